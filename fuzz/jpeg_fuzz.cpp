// Decodes arbitrary bytes as a card picture. Whatever comes back must be a picture the rest of the image
// code can cut and save: within the side limit, 24-bit colour or 8-bit grey. It also compares the two
// readers of a picture: the quick pass over the markers refuses with no scan read, and the decoder stops
// as soon as it starts one scan more than allowed, so a decoder that read more than IMAGE_MAX_SCANS scans,
// whatever the outcome, read scans the pass did not count.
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
    if (decoded.scans > IMAGE_MAX_SCANS || (decodedOutcome && decoded.scans < 1))
        __builtin_trap();
    if (!decodedOutcome)
        return 0;
    FIBITMAP* dib = decoded.dib.get();
    const unsigned width = FreeImage_GetWidth(dib), height = FreeImage_GetHeight(dib);
    const unsigned bpp = FreeImage_GetBPP(dib);
    if (width == 0 || height == 0 || width > IMAGE_MAX_SIDE || height > IMAGE_MAX_SIDE ||
        (bpp != 24 && bpp != 8))
        __builtin_trap();
    return 0;
}
