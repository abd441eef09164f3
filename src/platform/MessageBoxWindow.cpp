#include "platform/MessageBoxWindow.h"

#include "platform/MessageBox.h"
#include "platform/UiThread.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace platform
{
namespace
{
QPointer<QWidget> s_owner; // UI thread only

QMessageBox::StandardButton ToStandard(int id)
{
    switch (id)
    {
    case IDOK:
        return QMessageBox::Ok;
    case IDCANCEL:
        return QMessageBox::Cancel;
    case IDABORT:
        return QMessageBox::Abort;
    case IDRETRY:
        return QMessageBox::Retry;
    case IDIGNORE:
        return QMessageBox::Ignore;
    case IDYES:
        return QMessageBox::Yes;
    case IDNO:
        return QMessageBox::No;
    }
    return QMessageBox::NoButton;
}

int FromStandard(int button)
{
    switch (button)
    {
    case QMessageBox::Ok:
        return IDOK;
    case QMessageBox::Cancel:
        return IDCANCEL;
    case QMessageBox::Abort:
        return IDABORT;
    case QMessageBox::Retry:
        return IDRETRY;
    case QMessageBox::Ignore:
        return IDIGNORE;
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    }
    return IDCANCEL;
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
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    if (!clicked)
        return EscapeButton(flags) ? EscapeButton(flags) : MessageBoxDefaultButton(flags);
    return FromStandard(box.standardButton(clicked));
}
} // namespace

void SetMessageBoxOwner(QWidget* owner)
{
    RunOnUiThread([owner] { s_owner = owner; });
}

QWidget* MessageBoxOwner()
{
    QWidget* owner = s_owner.data();
    if (!owner)
        return QApplication::activeWindow();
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
