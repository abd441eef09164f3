#include "platform/TaskbarProgress.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

namespace platform
{
TaskbarProgress::TaskbarProgress(const QString& desktopFile)
    : m_appUri(QStringLiteral("application://") + desktopFile)
{
    // The session bus is looked for when there is first something to show, not while the window opens.
}

void TaskbarProgress::SetProgressState(int state)
{
    m_state = state;
    Send();
}

void TaskbarProgress::SetProgressValue(uint64_t completed, uint64_t total)
{
    m_completed = completed;
    m_total = total;
    Send();
}

void TaskbarProgress::Send()
{
    if (!m_busChecked)
    {
        m_busChecked = true;
        m_bus = QDBusConnection::sessionBus().isConnected();
    }
    if (!m_bus)
        return;
    // The launcher entry knows a fraction and a visibility; the states map onto the visibility.
    double progress = 0.0;
    if (m_total > 0)
        progress = double(std::min(m_completed, m_total)) / double(m_total);
    QVariantMap props;
    props.insert(QStringLiteral("progress"), progress);
    props.insert(QStringLiteral("progress-visible"), m_state != TBPF_NOPROGRESS);
    props.insert(QStringLiteral("urgent"), m_state == TBPF_ERROR);
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/com/canonical/unity/launcherentry/kestrelon"),
        QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    signal << m_appUri << props;
    QDBusConnection::sessionBus().send(signal);
}
} // namespace platform
