#pragma once
// Progress on the program's taskbar button. On Linux this is the launcher entry progress sent over the
// session D-Bus (shown by KDE and GNOME docks); without a session bus it only keeps the values. The bus
// is first looked for by the first update.
#include <QString>
#include <cstdint>

// Progress states, as the Windows taskbar names them.
constexpr int TBPF_NOPROGRESS = 0;
constexpr int TBPF_INDETERMINATE = 0x1;
constexpr int TBPF_NORMAL = 0x2;
constexpr int TBPF_ERROR = 0x4;
constexpr int TBPF_PAUSED = 0x8;

namespace platform
{
class TaskbarProgress
{
public:
    // desktopFile names the launcher entry, e.g. "kestrelon.desktop".
    explicit TaskbarProgress(const QString& desktopFile = QStringLiteral("kestrelon.desktop"));

    void SetProgressState(int state);
    void SetProgressValue(uint64_t completed, uint64_t total);

    int State() const { return m_state; }
    uint64_t Completed() const { return m_completed; }
    uint64_t Total() const { return m_total; }
    bool HasBus() const { return m_bus; }

private:
    void Send();

    QString m_appUri;
    bool m_busChecked = false;
    bool m_bus = false;
    int m_state = TBPF_NOPROGRESS;
    uint64_t m_completed = 0;
    uint64_t m_total = 0;
};
} // namespace platform
