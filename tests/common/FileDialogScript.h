#pragma once
// Scripted answers to file dialogs: installs the test hook for its lifetime, records every request and
// answers from a queue; once the queue is empty every dialog is cancelled. Any thread.
#include "platform/FileDialog.h"

#include <mutex>
#include <vector>

class FileDialogScript
{
public:
    explicit FileDialogScript(std::vector<platform::FileDialogResult> answers = {})
        : m_answers(std::move(answers))
    {
        platform::SetFileDialogHook([this](const platform::FileDialogRequest& request)
                                    { return OnDialog(request); });
    }
    ~FileDialogScript() { platform::SetFileDialogHook({}); }
    FileDialogScript(const FileDialogScript&) = delete;
    FileDialogScript& operator=(const FileDialogScript&) = delete;

    // Appends an accepted dialog, or a cancelled one, to the queue.
    void Answer(const QString& path, int filterIndex = 0)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_answers.push_back({true, path, filterIndex});
    }
    void Cancel()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_answers.push_back({});
    }
    std::vector<platform::FileDialogRequest> Requests() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }
    size_t Count() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests.size();
    }

private:
    platform::FileDialogResult OnDialog(const platform::FileDialogRequest& request)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(request);
        return m_next < m_answers.size() ? m_answers[m_next++] : platform::FileDialogResult{};
    }

    mutable std::mutex m_mutex;
    std::vector<platform::FileDialogResult> m_answers;
    size_t m_next = 0;
    std::vector<platform::FileDialogRequest> m_requests;
};
