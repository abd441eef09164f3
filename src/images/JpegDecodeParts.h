#pragma once
// The two halves of DecodeJpeg, apart so that each can be tried alone: the quick pass over the markers and
// libjpeg's decode. The program calls DecodeJpeg only; the tests run each half to see that it holds by
// itself.
#include "images/JpegDecode.h"
#include "util/CancelFlag.h"

#include <cstddef>
#include <optional>

// Bytes looked at between two reads of the cancel flag: by the quick pass, by the decoder's source and by
// the file reader. A decoder busy with the segments of a head (where it reports no progress) thus still
// stops within one window.
constexpr size_t kJpegWindow = 64 * 1024;

inline bool IsCancelSet(const CCancelFlag* pCancel)
{
    return pCancel && pCancel->load();
}

// The quick pass over the markers, before the decoder sees a byte. It gives Refused for what it can see:
// more than IMAGE_MAX_SCANS scans; a lossless, hierarchical or arithmetic frame, or a DAC; a second frame
// or a second start marker; no end marker. It gives Canceled when the flag is set between its windows, and
// nothing when the picture may go on to the decoder.
std::optional<JpegOutcome> CheckJpegMarkers(const unsigned char* data, size_t size,
                                            const CCancelFlag* pCancel);

// libjpeg's decode without the quick pass: its own state judges the scans, the arithmetic coding, the sides
// and a picture cut short. Settled as DecodeJpeg settles (a cancel wins).
JpegDecoded DecodeWithLibjpeg(const char* data, size_t size, const CCancelFlag* pCancel);
