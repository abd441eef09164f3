/*
 * Keeps the one locked window in a QPointer touched only on the UI thread; every entry point hands
 * its work there through CallOnUiThread, so workers may lock and unlock too.
 */
#include "platform/WindowUpdateLock.h"

#include "platform/UiThread.h"

#include <QPointer>
#include <QWidget>

namespace platform
{
namespace
{
// Touched on the UI thread only.
QPointer<QWidget> s_locked;
} // namespace

bool LockWindowUpdate(QWidget* w)
{
    return CallOnUiThread(
        [w]
        {
            if (!w)
            {
                if (s_locked)
                    s_locked->setUpdatesEnabled(true); // draws it once
                s_locked = nullptr;
                return true;
            }
            // A second lock fails while one is held, even for the same window.
            if (s_locked)
                return false;
            s_locked = w;
            w->setUpdatesEnabled(false);
            return true;
        });
}

QWidget* LockedWindow()
{
    return CallOnUiThread([] { return s_locked.data(); });
}

WindowUpdateLock::WindowUpdateLock(QWidget* w) : m_locked(LockWindowUpdate(w)) {}

WindowUpdateLock::~WindowUpdateLock()
{
    if (m_locked)
        LockWindowUpdate(nullptr);
}
} // namespace platform
