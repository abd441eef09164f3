#include "app/BufferedStatic.h"

CBufferedStatic::CBufferedStatic(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    // Qt paints widgets double-buffered; filling with the face colour keeps the label opaque, as the
    // memory DC filled with the 3D-face colour did.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
}

CBufferedStatic::~CBufferedStatic() = default;
