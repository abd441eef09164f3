#include "platform/ProgressCtrl.h"

#include <algorithm>

namespace platform
{
ProgressCtrl::ProgressCtrl(QWidget* parent) : QProgressBar(parent)
{
    setTextVisible(false);
    Apply();
}

void ProgressCtrl::SetRange(int lower, int upper)
{
    m_lower = lower;
    m_upper = upper;
    Apply();
}

void ProgressCtrl::GetRange(int& lower, int& upper) const
{
    lower = m_lower;
    upper = m_upper;
}

int ProgressCtrl::SetPos(int pos)
{
    int old = m_pos;
    m_pos = pos;
    Apply();
    return old;
}

void ProgressCtrl::Apply()
{
    if (m_upper <= m_lower)
    {
        // An empty range draws an empty bar, not Qt's busy animation.
        m_pos = m_lower;
        QProgressBar::setRange(0, 1);
        QProgressBar::setValue(0);
        return;
    }
    m_pos = std::clamp(m_pos, m_lower, m_upper);
    QProgressBar::setRange(m_lower, m_upper);
    QProgressBar::setValue(m_pos);
}
} // namespace platform
