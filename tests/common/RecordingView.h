#pragma once
// The tests' view that also keeps every status text and every total-bar call a job makes, and can run a
// hook on the worker at each total-bar step.
#include "common/TestDownloadView.h"

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

class RecordingView : public TestDownloadView
{
public:
    void SetStatusText(const QString& text) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_statuses << text;
        }
        TestDownloadView::SetStatusText(text);
    }
    void SetTotalProgress(int pos, int range) override
    {
        if (m_onTotalProgress)
            m_onTotalProgress(pos, range);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_totals.emplace_back(pos, range);
        }
        TestDownloadView::SetTotalProgress(pos, range);
    }
    // Runs on the worker at every total-progress step; set while no job runs.
    std::function<void(int pos, int range)> m_onTotalProgress;

    QStringList Statuses() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_statuses;
    }
    std::vector<std::pair<int, int>> Totals() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_totals;
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_statuses;
    std::vector<std::pair<int, int>> m_totals;
};
