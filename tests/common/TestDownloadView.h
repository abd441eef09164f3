#pragma once
// A window of the tests' own for download jobs: the grid, the status and count labels, both bars and
// the download buttons, driven the way the main window drives its own.
#include "cards/CardListCtrl.h"
#include "download/DownloadView.h"
#include "platform/Platform.h"
#include "platform/ProgressCtrl.h"
#include "util/StringUtils.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>

class TestDownloadView : public QWidget, public IDownloadView
{
public:
    TestDownloadView()
    {
        m_btnCancel.setEnabled(false);
    }

    void SetTotalProgress(int pos, int range) override { SetBar(m_progressTotal, pos, range); }
    void SetDownloadProgress(int pos, int range) override
    {
        const QString status = m_strStatus;
        platform::RunOnUiThread(
            [&]
            {
                const int upper = SetBar(m_progressCurrent, pos, range);
                if (upper > 0)
                    m_staticStatus.setText(status + QStringLiteral(" - ") + FormatThousands(pos / 1024) +
                                           QLatin1Char('/') + FormatThousands(upper / 1024) +
                                           QStringLiteral(" KB"));
            });
    }
    void SetStatusText(const QString& text) override
    {
        m_strStatus = text;
        platform::RunOnUiThread([&] { m_staticStatus.setText(text); });
    }
    QString GetStatusText() const override { return m_strStatus; }
    void UpdateCardCount() override
    {
        platform::RunOnUiThread(
            [&]
            {
                m_staticCount.setText(FormatThousands(m_listCards.GetItemCount()) + QStringLiteral(" Cards"));
                m_bSaved = false;
            });
    }
    void SetRunningState() override { SetButtons(false); }
    void SetIdleState() override { SetButtons(true); }
    void DisableCancelButton() override
    {
        platform::RunOnUiThread([&] { m_btnCancel.setEnabled(false); });
    }
    CCardListCtrl& GetCardList() override { return m_listCards; }
    QWidget* GetOwnerWindow() override { return this; }

    CCardListCtrl m_listCards;
    QLabel m_staticStatus;
    QLabel m_staticCount;
    platform::ProgressCtrl m_progressTotal;
    platform::ProgressCtrl m_progressCurrent;
    QPushButton m_btnDownload;
    QPushButton m_btnCancel;
    bool m_bSaved = true;

private:
    // Applies the range rule of both bars; returns the bar's upper bound afterwards.
    static int SetBar(platform::ProgressCtrl& bar, int pos, int range)
    {
        int upper = range;
        platform::RunOnUiThread(
            [&]
            {
                if (range >= 0)
                {
                    bar.SetRange(0, range);
                }
                else
                {
                    int lower;
                    bar.GetRange(lower, upper);
                }
                bar.SetPos(pos);
            });
        return upper;
    }
    void SetButtons(bool idle)
    {
        platform::RunOnUiThread(
            [&]
            {
                m_btnDownload.setEnabled(idle);
                m_btnCancel.setEnabled(!idle);
            });
    }

    QString m_strStatus;
};
