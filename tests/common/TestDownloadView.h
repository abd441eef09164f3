#pragma once
// A view of the tests' own for download jobs, without widgets: the card list, the status and count
// texts, both bars' states, the download buttons' states and the thumbnails, kept the way the main
// window keeps its own.
#include "cards/CardList.h"
#include "download/DownloadView.h"
#include "platform/Platform.h"
#include "platform/ProgressRange.h"
#include "platform/UiThread.h"
#include "util/StringUtils.h"

#include <QImage>
#include <map>

class TestDownloadView : public IDownloadView, private ICardListListener
{
public:
    // What a label or a button of the window would hold; touched on the UI thread.
    struct Text
    {
        QString text() const { return m_text; }
        void setText(const QString& text) { m_text = text; }
        QString m_text;
    };
    struct Button
    {
        bool isEnabled() const { return m_enabled; }
        void setEnabled(bool enabled) { m_enabled = enabled; }
        bool m_enabled = true;
    };

    TestDownloadView()
    {
        m_btnCancel.setEnabled(false);
        m_listCards.SetListener(this);
    }
    ~TestDownloadView() override { m_listCards.SetListener(nullptr); }

    // As the main window: a new range goes over at once, a position alone is coalesced.
    void SetTotalProgress(int pos, int range) override
    {
        auto show = [this, pos, range] { m_progressTotal.SetProgress(pos, range); };
        if (range >= 0)
            platform::RunOnUiThread(show);
        else
            m_latestTotal.Post(show);
    }
    void SetDownloadProgress(int pos, int range) override
    {
        auto show = [this, pos, range, status = m_strStatus]
        {
            const int upper = m_progressCurrent.SetProgress(pos, range);
            if (upper > 0)
                m_staticStatus.setText(DownloadStatusLine(status, pos, upper));
        };
        if (range >= 0)
            platform::RunOnUiThread(show);
        else
            m_latestCurrent.Post(show);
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
                m_staticCount.setText(CardCountText(m_listCards.GetItemCount()));
                m_bSaved = false;
            });
    }
    void SetRunningState() override { SetButtons(false); }
    void SetIdleState() override { SetButtons(true); }
    void DisableCancelButton() override
    {
        platform::RunOnUiThread([&] { m_btnCancel.setEnabled(false); });
    }
    void ReadCards(const std::function<void(const CCardList&)>& read) override
    {
        platform::RunOnUiThread([&] { read(m_listCards); });
    }
    void ChangeCards(const std::function<void(CCardList&)>& change) override
    {
        platform::RunOnUiThread([&] { change(m_listCards); });
        UpdateCardCount();
    }
    void SetCardThumbnail(const QString& id, const QImage& thumbnail) override
    {
        platform::RunOnUiThread([&] { m_thumbnails[id] = thumbnail; });
    }
    void FlashWindow() override
    {
        platform::RunOnUiThread([&] { ++m_flashes; });
    }

    // The thumbnail shown for an id, or a null image.
    QImage GetThumbnail(const QString& id) const
    {
        auto it = m_thumbnails.find(id);
        return it == m_thumbnails.end() ? QImage() : it->second;
    }

    CCardList m_listCards;
    Text m_staticStatus;
    Text m_staticCount;
    platform::ProgressRange m_progressTotal;
    platform::ProgressRange m_progressCurrent;
    Button m_btnDownload;
    Button m_btnCancel;
    bool m_bSaved = true;
    int m_flashes = 0;
    std::map<QString, QImage> m_thumbnails;

private:
    // As the grid: a card's thumbnail goes with its row, and all go when the list is cleared.
    void RowsAppended(int, int) override {}
    void RowAboutToBeInserted(int) override {}
    void RowInserted(int) override {}
    void RowAboutToBeRemoved(int row) override
    {
        m_thumbnails.erase(m_listCards.GetCard(row)->m_fields[FIELD_ID]);
    }
    void RowRemoved(int) override {}
    void RowChanged(int) override {}
    void AboutToReset() override { m_thumbnails.clear(); }
    void Reset() override {}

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
    platform::LatestOnUiThread m_latestTotal, m_latestCurrent;
};
