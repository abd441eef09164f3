#pragma once
// A progress bar that behaves as the Windows one: the range 0-0 shows an empty bar (not a busy
// animation) and positions outside the range are clamped into it.
#include "platform/ProgressRange.h"

#include <QProgressBar>

namespace platform
{
class ProgressCtrl : public QProgressBar
{
    Q_OBJECT
public:
    explicit ProgressCtrl(QWidget* parent = nullptr);

    void SetRange(int lower, int upper);
    void GetRange(int& lower, int& upper) const { m_state.GetRange(lower, upper); }
    int SetPos(int pos); // returns the previous position
    int GetPos() const { return m_state.GetPos(); }
    // range >= 0 sets the range to 0..range, a negative range keeps it; then the position. Returns the
    // upper bound afterwards.
    int SetProgress(int pos, int range);
    // The upper bound that SetProgress with this range leaves, for a text shown before the bar moves.
    int UpperFor(int range) const { return m_state.UpperFor(range); }

private:
    void Apply();

    ProgressRange m_state;
};
} // namespace platform
