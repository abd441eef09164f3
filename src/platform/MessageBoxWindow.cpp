/*
 * Presents platform::MessageBox boxes as QMessageBox windows once InstallMessageBoxWindows has
 * made ShowBox the presenter. ShowBox maps the icon flags, builds the buttons from
 * MessageBoxButtons, marks the default and escape buttons, and offers box.done(0) as the job
 * question's close. It then maps the clicked standard button back to an ID* result.
 * MessageBoxOwner picks each box's parent from the registered owner.
 */
#include "platform/MessageBoxWindow.h"

#include "platform/MessageBox.h"
#include "platform/UiThread.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <algorithm>

namespace platform
{
namespace
{
// The QPointer turns null when the owner is destroyed, and MessageBoxOwner then falls back to the
// active window.
QPointer<QWidget> s_owner; // UI thread only

// Each answer's id and the standard button that gives it.
struct ButtonId
{
    int id;
    QMessageBox::StandardButton button;
};
constexpr ButtonId kButtonIds[] = {
    {IDOK, QMessageBox::Ok},       {IDCANCEL, QMessageBox::Cancel}, {IDABORT, QMessageBox::Abort},
    {IDRETRY, QMessageBox::Retry}, {IDIGNORE, QMessageBox::Ignore}, {IDYES, QMessageBox::Yes},
    {IDNO, QMessageBox::No},
};

QMessageBox::StandardButton ToStandard(int id)
{
    const auto it = std::ranges::find(kButtonIds, id, &ButtonId::id);
    return it != std::ranges::end(kButtonIds) ? it->button : QMessageBox::NoButton;
}

int FromStandard(QMessageBox::StandardButton button)
{
    const auto it = std::ranges::find(kButtonIds, button, &ButtonId::button);
    // A button outside the table answers IDCANCEL.
    return it != std::ranges::end(kButtonIds) ? it->id : IDCANCEL;
}

// The button that closing the box (Escape, the window's close button) answers with, or 0 for none.
int EscapeButton(unsigned flags)
{
    switch (flags & MB_TYPEMASK)
    {
    case MB_OK:
        return IDOK;
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL:
        return IDCANCEL;
    }
    // Abort/Retry/Ignore and Yes/No get 0, so no escape button is set.
    return 0;
}

int ShowBox(const QString& text, unsigned flags)
{
    QMessageBox box(MessageBoxOwner());
    box.setWindowTitle(QCoreApplication::applicationName());
    box.setText(text);
    box.setTextFormat(Qt::PlainText);
    switch (flags & MB_ICONMASK)
    {
    case MB_ICONHAND:
        box.setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case MB_ICONEXCLAMATION:
        box.setIcon(QMessageBox::Warning);
        break;
    case MB_ICONASTERISK:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
    for (int id : MessageBoxButtons(flags))
    {
        QPushButton* button = box.addButton(ToStandard(id));
        if (id == MessageBoxDefaultButton(flags))
            box.setDefaultButton(button);
        if (id == EscapeButton(flags))
            box.setEscapeButton(button);
    }
    // The job question closes when the job ends while it is open.
    OnJobQuestionEnd([&box] { box.done(0); });
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    // No clicked button, as after done(0) or a close without an escape button, answers the escape
    // button, else the default: MB_YESNO gives IDYES.
    if (!clicked)
        return EscapeButton(flags) ? EscapeButton(flags) : MessageBoxDefaultButton(flags);
    return FromStandard(box.standardButton(clicked));
}
} // namespace

void SetMessageBoxOwner(QWidget* owner)
{
    // s_owner is read and written only on the UI thread; a worker's call waits there.
    RunOnUiThread([owner] { s_owner = owner; });
}

QWidget* MessageBoxOwner()
{
    QWidget* owner = s_owner.data();
    if (!owner)
        return QApplication::activeWindow();
    // A modal dialog whose parent chain reaches the owner takes the box, so the box sits above
    // that dialog.
    if (QWidget* modal = QApplication::activeModalWidget())
        for (QWidget* w = modal->parentWidget(); w; w = w->parentWidget())
            if (w == owner)
                return modal;
    return owner;
}

void InstallMessageBoxWindows()
{
    SetMessageBoxPresenter(ShowBox);
}
} // namespace platform
