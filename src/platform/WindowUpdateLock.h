#pragma once
// LockWindowUpdate: one window at a time stops drawing until it is unlocked, then draws once.
class QWidget;

namespace platform
{
// Locks w; fails (false) while another window is locked. nullptr unlocks the locked window, which then
// draws once. Callable from any thread.
bool LockWindowUpdate(QWidget* w);
// The window locked now, or nullptr.
QWidget* LockedWindow();

// Scoped form: locks in the constructor and, when that lock was taken, unlocks in the destructor.
class WindowUpdateLock
{
public:
    explicit WindowUpdateLock(QWidget* w);
    ~WindowUpdateLock();
    WindowUpdateLock(const WindowUpdateLock&) = delete;
    WindowUpdateLock& operator=(const WindowUpdateLock&) = delete;
    bool Locked() const { return m_locked; }

private:
    bool m_locked;
};
} // namespace platform
