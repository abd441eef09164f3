#pragma once
// Modal message boxes with the Windows flag and result names. Callable from any thread: a call from a
// worker runs on the UI thread and the worker waits for the answer. The boxes themselves are windows: the
// program installs them at start (platform/MessageBoxWindow.h); without them a box answers with its
// default button.
#include <QString>
#include <functional>
#include <vector>

// Buttons
constexpr unsigned MB_OK = 0x00000000u;
constexpr unsigned MB_OKCANCEL = 0x00000001u;
constexpr unsigned MB_ABORTRETRYIGNORE = 0x00000002u;
constexpr unsigned MB_YESNOCANCEL = 0x00000003u;
constexpr unsigned MB_YESNO = 0x00000004u;
constexpr unsigned MB_RETRYCANCEL = 0x00000005u;
constexpr unsigned MB_TYPEMASK = 0x0000000Fu;
// Icons
constexpr unsigned MB_ICONHAND = 0x00000010u;
constexpr unsigned MB_ICONQUESTION = 0x00000020u;
constexpr unsigned MB_ICONEXCLAMATION = 0x00000030u;
constexpr unsigned MB_ICONASTERISK = 0x00000040u;
constexpr unsigned MB_ICONERROR = MB_ICONHAND;
constexpr unsigned MB_ICONSTOP = MB_ICONHAND;
constexpr unsigned MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr unsigned MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr unsigned MB_ICONMASK = 0x000000F0u;
// Default button
constexpr unsigned MB_DEFBUTTON1 = 0x00000000u;
constexpr unsigned MB_DEFBUTTON2 = 0x00000100u;
constexpr unsigned MB_DEFBUTTON3 = 0x00000200u;
constexpr unsigned MB_DEFMASK = 0x00000F00u;
// Results
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

namespace platform
{
// Shows text in a box titled with the application's name; returns the ID* of the button pressed.
int MessageBox(const QString& text, unsigned flags = MB_OK);

// As MessageBox, for a question that can become moot: when moot() is true by the time the box would
// show (checked on the UI thread, after any job question has closed), no box shows and the result is 0.
int MessageBoxUnless(const std::function<bool()>& moot, const QString& text, unsigned flags);

// A question the UI thread asks about the running job (whether to cancel it). While it is open, boxes
// that workers ask wait until it has closed, so that no prompt of the job comes on top of it. UI thread.
int AskJobQuestion(const QString& text, unsigned flags);
// Closes the open job question as if answered with answer, which AskJobQuestion then returns; nothing
// when none is open. UI thread.
void EndJobQuestion(int answer);
// For what shows the boxes (the presenter, a test hook), before it shows one: when that box is the job
// question, close is how EndJobQuestion closes it, and the result is true. UI thread.
bool OnJobQuestionEnd(std::function<void()> close);

// The buttons a box with these flags offers, in order, and the one that is its default.
std::vector<int> MessageBoxButtons(unsigned flags);
int MessageBoxDefaultButton(unsigned flags);

// Test hook: while set, every box is handed to it (on the UI thread) instead of being shown, and its
// return value is the answer. Pass an empty function to show real boxes again.
using MessageBoxHook = std::function<int(const QString& text, unsigned flags)>;
void SetMessageBoxHook(MessageBoxHook hook);
// What shows a box when no test hook is set; called on the UI thread.
void SetMessageBoxPresenter(MessageBoxHook presenter);

} // namespace platform
