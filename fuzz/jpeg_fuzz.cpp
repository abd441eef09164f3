// Decodes arbitrary bytes as a card picture. Whatever comes back must be a picture the rest of the image
// code can cut and save: within the side limit, 24-bit colour or 8-bit grey.
#include "images/JpegDecode.h"

#include <FreeImage.h>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const CBitmap dib = DecodeJpeg(reinterpret_cast<const char*>(data), size);
    if (!dib)
        return 0;
    const unsigned width = FreeImage_GetWidth(dib.get()), height = FreeImage_GetHeight(dib.get());
    const unsigned bpp = FreeImage_GetBPP(dib.get());
    if (width == 0 || height == 0 || width > IMAGE_MAX_SIDE || height > IMAGE_MAX_SIDE ||
        (bpp != 24 && bpp != 8))
        __builtin_trap();
    return 0;
}
