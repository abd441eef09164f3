#pragma once
// The grid's tooltip: plain text (never read as HTML), at most 200 pixels wide with long lines wrapped
// and line feeds kept, shown at once and hidden after 30 seconds.
#include <QLabel>
#include <QTimer>

class CCardToolTip : public QLabel
{
    Q_OBJECT
public:
    static constexpr int MaxWidth = 200;
    static constexpr int AutoPopMs = 30000;

    explicit CCardToolTip(QWidget* owner);

    void ShowTip(const QPoint& globalPos, const QString& text);
    void HideTip();
    int AutoPopInterval() const { return m_autoPop.interval(); }

private:
    QTimer m_autoPop;
};
