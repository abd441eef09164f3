#pragma once
// Scripted answers to message boxes: installs the test hook for its lifetime, records every box and
// answers from a queue; once the queue is empty each box gets its default button. Any thread.
#include "platform/MessageBox.h"

#include <QStringList>
#include <mutex>
#include <vector>

class MessageBoxScript
{
public:
    struct Box
    {
        QString text;
        unsigned flags;
        int answer;
    };

    explicit MessageBoxScript(std::vector<int> answers = {}) : m_answers(std::move(answers))
    {
        platform::SetMessageBoxHook([this](const QString& text, unsigned flags)
                                    { return OnBox(text, flags); });
    }
    ~MessageBoxScript() { platform::SetMessageBoxHook({}); }
    MessageBoxScript(const MessageBoxScript&) = delete;
    MessageBoxScript& operator=(const MessageBoxScript&) = delete;

    // Appends an answer to the queue.
    void Answer(int id)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_answers.push_back(id);
    }
    std::vector<Box> Boxes() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_boxes;
    }
    QStringList Texts() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        QStringList texts;
        for (const Box& box : m_boxes)
            texts << box.text;
        return texts;
    }
    size_t Count() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_boxes.size();
    }

private:
    int OnBox(const QString& text, unsigned flags)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const int answer =
            m_next < m_answers.size() ? m_answers[m_next++] : platform::MessageBoxDefaultButton(flags);
        m_boxes.push_back({text, flags, answer});
        return answer;
    }

    mutable std::mutex m_mutex;
    std::vector<int> m_answers;
    size_t m_next = 0;
    std::vector<Box> m_boxes;
};
