#pragma once
// The state of a Windows progress bar: a range and a position clamped into it (an empty range holds its
// lower bound). platform::ProgressCtrl shows one; a view without widgets keeps one.
#include <algorithm>

namespace platform
{
class ProgressRange
{
public:
    void SetRange(int lower, int upper)
    {
        m_lower = lower;
        m_upper = upper;
        Clamp();
    }
    void GetRange(int& lower, int& upper) const
    {
        lower = m_lower;
        upper = m_upper;
    }
    int SetPos(int pos) // returns the previous position
    {
        const int old = m_pos;
        m_pos = pos;
        Clamp();
        return old;
    }
    int GetPos() const { return m_pos; }
    // The download bars' rule: range >= 0 sets the range to 0..range, a negative range keeps the range;
    // then the position. Returns the upper bound afterwards.
    int SetProgress(int pos, int range)
    {
        const int upper = UpperFor(range);
        if (range >= 0)
            SetRange(0, upper);
        SetPos(pos);
        return upper;
    }
    // The upper bound that SetProgress with this range leaves.
    int UpperFor(int range) const { return range >= 0 ? range : m_upper; }

private:
    void Clamp() { m_pos = m_upper <= m_lower ? m_lower : std::clamp(m_pos, m_lower, m_upper); }

    int m_lower = 0;
    int m_upper = 100;
    int m_pos = 0;
};
} // namespace platform
