/*
 * Shows a ProgressRange in a QProgressBar: each setter updates the range state, which does the
 * clamping, and Apply then copies the range and position into the bar.
 */
#include "platform/ProgressCtrl.h"

namespace platform
{
ProgressCtrl::ProgressCtrl(QWidget* parent) : QProgressBar(parent)
{
    // Shows the initial state, 0..100 at position 0.
    setTextVisible(false);
    Apply();
}

void ProgressCtrl::SetRange(int lower, int upper)
{
    m_state.SetRange(lower, upper);
    Apply();
}

int ProgressCtrl::SetPos(int pos)
{
    const int old = m_state.SetPos(pos);
    Apply();
    return old;
}

int ProgressCtrl::SetProgress(int pos, int range)
{
    const int upper = m_state.SetProgress(pos, range);
    Apply();
    return upper;
}

void ProgressCtrl::Apply()
{
    int lower, upper;
    m_state.GetRange(lower, upper);
    // Example: a range of 0 to 0 shows as 0..1 at 0, an empty bar.
    if (upper <= lower)
    {
        // An empty range draws an empty bar, not Qt's busy animation.
        QProgressBar::setRange(0, 1);
        QProgressBar::setValue(0);
        return;
    }
    QProgressBar::setRange(lower, upper);
    QProgressBar::setValue(m_state.GetPos());
}
} // namespace platform
