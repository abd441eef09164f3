#include "platform/MessageBox.h"

#include "platform/UiThread.h"

#include <QtGlobal>
#include <mutex>

namespace platform
{
namespace
{
std::mutex s_hookMutex;
MessageBoxHook s_hook;
MessageBoxHook s_presenter;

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
    return {IDOK};
}

int MessageBoxDefaultButton(unsigned flags)
{
    std::vector<int> buttons = MessageBoxButtons(flags);
    size_t index = (flags & MB_DEFMASK) >> 8;
    return index < buttons.size() ? buttons[index] : buttons[0];
}

int MessageBox(const QString& text, unsigned flags)
{
    return CallOnUiThread(
        [&]() -> int
        {
            MessageBoxHook hook;
            {
                std::lock_guard<std::mutex> lock(s_hookMutex);
                hook = s_hook ? s_hook : s_presenter;
            }
            if (hook)
                return hook(text, flags);
            qWarning("%s", qUtf8Printable(text));
            return MessageBoxDefaultButton(flags);
        });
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
