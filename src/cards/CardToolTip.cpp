/*
 * Makes the grid's tooltip a top-level plain-text label, sizes it to its text on each ShowTip, and
 * hides it when the single-shot timer fires or HideTip is called.
 */
#include "cards/CardToolTip.h"

#include <QFontMetrics>
#include <QStyle>

CCardToolTip::CCardToolTip(QWidget* owner) : QLabel(owner, Qt::ToolTip | Qt::BypassGraphicsProxyWidget)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setForegroundRole(QPalette::ToolTipText);
    setBackgroundRole(QPalette::ToolTipBase);
    setPalette(QPalette(palette().color(QPalette::ToolTipText), palette().color(QPalette::ToolTipBase)));
    setAutoFillBackground(true);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setMargin(2);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_autoPop.setSingleShot(true);
    m_autoPop.setInterval(AutoPopMs);
    connect(&m_autoPop, &QTimer::timeout, this, &CCardToolTip::HideTip);
}

void CCardToolTip::ShowTip(const QPoint& globalPos, const QString& text)
{
    setText(text);
    // As narrow as the longest line needs, never wider than MaxWidth; longer lines wrap.
    const int frame = 2 * (frameWidth() + margin());
    QFontMetrics fm(font());
    int natural = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        natural = std::max(natural, fm.horizontalAdvance(line));
    // For example, a 150-pixel longest line and a 6-pixel frame give 157; a 300-pixel line is
    // capped at MaxWidth and wraps.
    const int width = std::min(MaxWidth, natural + frame + 1);
    setFixedWidth(width);
    // The height is taken from the wrapped text at that width, so it must follow setFixedWidth.
    setFixedHeight(heightForWidth(width));
    move(globalPos + QPoint(2, 20));
    show();
    raise();
    // start() restarts a running timer, so each show gets the full AutoPopMs again.
    m_autoPop.start();
}

void CCardToolTip::HideTip()
{
    m_autoPop.stop();
    hide();
}
