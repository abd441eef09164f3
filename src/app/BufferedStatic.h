#pragma once
// A label that the worker changes often (status line, card count, bar labels). It paints its whole
// rectangle itself, background first, so a changing text never shows what was behind it.
#include <QLabel>

class CBufferedStatic : public QLabel
{
    Q_OBJECT
public:
    explicit CBufferedStatic(const QString& text, QWidget* parent = nullptr);
    explicit CBufferedStatic(QWidget* parent = nullptr) : CBufferedStatic(QString(), parent) {}
    ~CBufferedStatic() override;
};
