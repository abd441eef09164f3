// Decodes arbitrary bytes as a card picture. Whatever comes back must be a picture the rest of the image
// code can cut and save: within the side limit, 24-bit colour or 8-bit grey. An accepted picture must also
// hold no more scans than allowed as the decoder counted them, so that bytes the quick pass over the
// markers reads one way and libjpeg another show up here.
#include "images/JpegDecode.h"

#include <FreeImage.h>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const JpegDecoded decoded = DecodeJpeg(reinterpret_cast<const char*>(data), size);
    const bool decodedOutcome = decoded.outcome == JpegOutcome::Decoded;
    // A bitmap comes exactly with a decoded picture, and nothing cancels without a flag.
    if (bool(decoded.dib) != decodedOutcome || decoded.outcome == JpegOutcome::Canceled)
        __builtin_trap();
    if (!decodedOutcome)
        return 0;
    if (decoded.scans < 1 || decoded.scans > IMAGE_MAX_SCANS)
        __builtin_trap();
    FIBITMAP* dib = decoded.dib.get();
    const unsigned width = FreeImage_GetWidth(dib), height = FreeImage_GetHeight(dib);
    const unsigned bpp = FreeImage_GetBPP(dib);
    if (width == 0 || height == 0 || width > IMAGE_MAX_SIDE || height > IMAGE_MAX_SIDE ||
        (bpp != 24 && bpp != 8))
        __builtin_trap();
    return 0;
}
