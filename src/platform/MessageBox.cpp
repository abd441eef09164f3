/*
 * Routes every box to the test hook, else the installed presenter, else logs the text and answers
 * with the default button. MessageBoxUnless runs each box on the UI thread; while a job question
 * from AskJobQuestion is open, a worker's box is refused there, and the worker waits on a
 * condition variable until the question closes, then tries again. EndJobQuestion stores an answer
 * and runs the close callback that the presenter registered through OnJobQuestionEnd.
 */
#include "platform/MessageBox.h"

#include "platform/UiThread.h"

#include <QtGlobal>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

namespace platform
{
namespace
{
std::mutex s_hookMutex;
MessageBoxHook s_hook;
MessageBoxHook s_presenter;

// Whether a job question is open; workers wait on it, so it is guarded.
std::mutex s_questionMutex;
std::condition_variable s_questionClosed;
bool s_bQuestionOpen = false;
// The open job question's box; UI thread only.
std::function<void()> s_closeQuestion;
// Set by EndJobQuestion and preferred over the button the box returned; reset whenever a new
// question opens.
std::optional<int> s_endAnswer;

bool IsQuestionOpen()
{
    std::lock_guard<std::mutex> lock(s_questionMutex);
    return s_bQuestionOpen;
}

void SetQuestionOpen(bool open)
{
    {
        std::lock_guard<std::mutex> lock(s_questionMutex);
        s_bQuestionOpen = open;
    }
    if (!open)
        s_questionClosed.notify_all();
}

// Shows a box on the UI thread.
int Show(const QString& text, unsigned flags)
{
    MessageBoxHook hook;
    {
        std::lock_guard<std::mutex> lock(s_hookMutex);
        // A test hook takes precedence over the presenter.
        hook = s_hook ? s_hook : s_presenter;
    }
    if (hook)
        return hook(text, flags);
    qWarning("%s", qUtf8Printable(text));
    // Example: MB_YESNO | MB_DEFBUTTON2 answers IDNO.
    return MessageBoxDefaultButton(flags);
}
} // namespace

std::vector<int> MessageBoxButtons(unsigned flags)
{
    switch (flags & MB_TYPEMASK)
    {
    case MB_OKCANCEL:
        return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
        return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
        return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
        return {IDYES, IDNO};
    case MB_RETRYCANCEL:
        return {IDRETRY, IDCANCEL};
    }
    // MB_OK and any unknown type offer OK alone.
    return {IDOK};
}

int MessageBoxDefaultButton(unsigned flags)
{
    std::vector<int> buttons = MessageBoxButtons(flags);
    // Example: MB_DEFBUTTON3 with MB_YESNO gives index 2, past the two buttons, so the first,
    // IDYES, is the default.
    size_t index = (flags & MB_DEFMASK) >> 8;
    return index < buttons.size() ? buttons[index] : buttons[0];
}

int MessageBox(const QString& text, unsigned flags)
{
    return MessageBoxUnless({}, text, flags);
}

int MessageBoxUnless(const std::function<bool()>& moot, const QString& text, unsigned flags)
{
    const bool fromWorker = !IsUiThread();
    for (;;)
    {
        const std::optional<int> answer = CallOnUiThread(
            [&]() -> std::optional<int>
            {
                // Judged on the UI thread, where the question opens: nothing can open it in between.
                if (fromWorker && IsQuestionOpen())
                    return std::nullopt;
                if (moot && moot())
                    return 0;
                return Show(text, flags);
            });
        // No answer means a job question was open: wait for it to close, then loop to ask again,
        // checking moot afresh.
        if (answer)
            return *answer;
        std::unique_lock<std::mutex> lock(s_questionMutex);
        s_questionClosed.wait(lock, [] { return !s_bQuestionOpen; });
    }
}

int AskJobQuestion(const QString& text, unsigned flags)
{
    // A question asked while another is open is shown as an ordinary box and is not tracked.
    if (IsQuestionOpen())
        return Show(text, flags);
    SetQuestionOpen(true);
    s_endAnswer.reset();
    // Its destructor runs on every return, dropping the close callback and waking the workers that
    // are waiting.
    struct Close
    {
        ~Close()
        {
            s_closeQuestion = nullptr;
            SetQuestionOpen(false);
        }
    } close;
    const int answer = Show(text, flags);
    return s_endAnswer ? *s_endAnswer : answer;
}

void EndJobQuestion(int answer)
{
    // Once an answer has been stored, later calls are ignored and the first answer stands.
    if (!IsQuestionOpen() || s_endAnswer)
        return;
    s_endAnswer = answer;
    // Taking the callback out before calling it makes it run at most once.
    if (std::function<void()> close = std::exchange(s_closeQuestion, nullptr))
        close();
}

bool OnJobQuestionEnd(std::function<void()> close)
{
    // Only the question's own box is closed this way, not a box shown on top of it.
    if (!IsUiThread() || !IsQuestionOpen() || s_closeQuestion || s_endAnswer)
        return false;
    s_closeQuestion = std::move(close);
    return true;
}

void SetMessageBoxHook(MessageBoxHook hook)
{
    std::lock_guard<std::mutex> lock(s_hookMutex);
    s_hook = std::move(hook);
}

void SetMessageBoxPresenter(MessageBoxHook presenter)
{
    std::lock_guard<std::mutex> lock(s_hookMutex);
    s_presenter = std::move(presenter);
}
} // namespace platform
