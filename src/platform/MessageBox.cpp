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
std::mutex s_hookMutex;
MessageBoxHook s_hook;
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

int MessageBox(const QString& text, unsigned flags)
{
    return CallOnUiThread(
        [&]() -> int
        {
            MessageBoxHook hook;
            {
                std::lock_guard<std::mutex> lock(s_hookMutex);
                hook = s_hook;
            }
            if (hook)
                return hook(text, flags);
            return ShowBox(text, flags);
        });
}

void SetMessageBoxHook(MessageBoxHook hook)
{
    std::lock_guard<std::mutex> lock(s_hookMutex);
    s_hook = std::move(hook);
}

MessageBoxScript::MessageBoxScript(std::vector<int> answers) : m_answers(std::move(answers))
{
    SetMessageBoxHook([this](const QString& text, unsigned flags) { return OnBox(text, flags); });
}

MessageBoxScript::~MessageBoxScript()
{
    SetMessageBoxHook({});
}

void MessageBoxScript::Answer(int id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers.push_back(id);
}

std::vector<MessageBoxScript::Box> MessageBoxScript::Boxes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_boxes;
}

QStringList MessageBoxScript::Texts() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QStringList texts;
    for (const Box& box : m_boxes)
        texts << box.text;
    return texts;
}

size_t MessageBoxScript::Count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_boxes.size();
}

int MessageBoxScript::OnBox(const QString& text, unsigned flags)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int answer = m_next < m_answers.size() ? m_answers[m_next++] : MessageBoxDefaultButton(flags);
    m_boxes.push_back({text, flags, answer});
    return answer;
}
} // namespace platform
