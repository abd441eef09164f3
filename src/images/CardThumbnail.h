#pragma once
// The grid's small picture of a card.
#include <QImage>

struct FIBITMAP;

// dib (which stays the caller's) scaled to the grid's 22x16 thumbnail, 32-bit ARGB; a null image when
// dib is null or cannot be scaled. Any thread.
QImage MakeCardThumbnail(FIBITMAP* dib);
