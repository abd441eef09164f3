#include "images/CardThumbnail.h"

#include "cards/CardThumbSize.h"

#include <FreeImage.h>
#include <algorithm>
#include <cstring>

QImage MakeCardThumbnail(FIBITMAP* dib)
{
    if (!dib)
        return {};
    FIBITMAP* scaled = FreeImage_Rescale(dib, CARD_THUMB_WIDTH, CARD_THUMB_HEIGHT, FILTER_BOX);
    if (!scaled)
        return {};
    FIBITMAP* bits32 = FreeImage_ConvertTo32Bits(scaled);
    FreeImage_Unload(scaled);
    if (!bits32)
        return {};
    // 32-bit FreeImage pixels are B, G, R, A in memory, as QImage's ARGB32; rows are stored bottom-up.
    QImage image(CARD_THUMB_WIDTH, CARD_THUMB_HEIGHT, QImage::Format_ARGB32);
    const unsigned height = FreeImage_GetHeight(bits32);
    const size_t rowBytes = std::min<size_t>(FreeImage_GetLine(bits32), size_t(image.bytesPerLine()));
    for (unsigned y = 0; y < height && int(y) < image.height(); ++y)
        memcpy(image.scanLine(int(y)), FreeImage_GetScanLine(bits32, int(height - 1 - y)), rowBytes);
    FreeImage_Unload(bits32);
    return image;
}
