/*
 * Scales a FreeImage picture to the grid's thumbnail size with a box filter, makes it 32-bit and
 * copies its rows into a QImage, giving a null image when any step fails.
 */
#include "images/CardThumbnail.h"

#include "cards/CardThumbSize.h"
#include "images/Bitmap.h"

#include <FreeImage.h>
#include <algorithm>
#include <cstring>

QImage MakeCardThumbnail(FIBITMAP* dib)
{
    if (!dib)
        return {};
    const CBitmap scaled(FreeImage_Rescale(dib, CARD_THUMB_WIDTH, CARD_THUMB_HEIGHT, FILTER_BOX));
    if (!scaled)
        return {};
    const CBitmap bits32(FreeImage_ConvertTo32Bits(scaled.get()));
    if (!bits32)
        return {};
    // 32-bit FreeImage pixels are B, G, R, A in memory, as QImage's ARGB32; rows are stored bottom-up.
    QImage image(CARD_THUMB_WIDTH, CARD_THUMB_HEIGHT, QImage::Format_ARGB32);
    const unsigned height = FreeImage_GetHeight(bits32.get());
    // Each copy takes the shorter of the two row lengths so neither buffer is overrun.
    const size_t rowBytes = std::min<size_t>(FreeImage_GetLine(bits32.get()), size_t(image.bytesPerLine()));
    for (unsigned y = 0; y < height && int(y) < image.height(); ++y)
        memcpy(image.scanLine(int(y)), FreeImage_GetScanLine(bits32.get(), int(height - 1 - y)), rowBytes);
    return image;
}
