#pragma once
// A progress bar that behaves as the Windows one: the range 0-0 shows an empty bar (not a busy
// animation) and positions outside the range are clamped into it.
#include <QProgressBar>

namespace platform
{
class ProgressCtrl : public QProgressBar
{
    Q_OBJECT
public:
    explicit ProgressCtrl(QWidget* parent = nullptr);

    void SetRange(int lower, int upper);
    void GetRange(int& lower, int& upper) const;
    int SetPos(int pos); // returns the previous position
    int GetPos() const { return m_pos; }

private:
    void Apply();

    int m_lower = 0;
    int m_upper = 100;
    int m_pos = 0;
};
} // namespace platform
