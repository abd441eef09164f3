#pragma once
// Card pictures from outside (downloads and the files they were saved to) are decoded here, with libjpeg
// itself, into the FreeImage bitmaps the rest of the image code cuts and saves. FreeImage's own loader is
// not used on them: it keeps every comment and APPn segment (n of them cost n squared), parses metadata
// nothing reads, and cannot be stopped.
#include "images/Bitmap.h"

#include <QString>
#include <cstddef>
#include <cstdint>

class CCancelFlag;

// The largest width or height a picture may declare to be decoded. No card picture comes near it, and a
// head declaring 50000 x 50000 would otherwise take gigabytes before a byte of it is looked at.
constexpr unsigned IMAGE_MAX_SIDE = 4096;

// The most scans a picture may hold to be decoded. The decoder walks every block of the picture once per
// scan, so a picture of a few hundred kilobytes holding thousands of near-empty scans takes minutes. A
// progressive picture as encoders write it has ten scans (six for grey); a little over three times that
// leaves room for finer scripts, and a picture of IMAGE_MAX_SIDE a side with this many scans still decodes
// in under two seconds.
constexpr int IMAGE_MAX_SCANS = 32;

// How a decode ended. A cancel wins: a decode that gives no picture while the flag is set was canceled.
enum class JpegOutcome
{
    Decoded,
    Refused,     // not a picture we decode (see DecodeJpeg), or a file that cannot be read
    Canceled,    // the cancel flag was set
    OutOfMemory, // the decoder or the bitmap found no memory (the decoder's own cap refuses instead)
};

struct JpegDecoded
{
    CBitmap dib; // the picture, exactly when the outcome is Decoded
    JpegOutcome outcome = JpegOutcome::Refused;
    int scans = 0; // the scans the decoder started reading
};

// Decodes a JPEG held in memory as FreeImage's accurate load does (slow integer DCT, fancy upsampling):
// 24-bit colour, or 8-bit grey with a grey palette; CMYK and YCCK become colour; the JFIF density is
// kept as dots per metre. No comment or APPn segment is kept. Refused when: its head declares more than
// IMAGE_MAX_SIDE pixels a side; it holds more than IMAGE_MAX_SCANS scans; it is arithmetic-coded,
// lossless or hierarchical (no card site serves those); it holds a second frame or start marker; it is cut
// short (the data ran out, or a scan ran into a marker before its blocks were done); or the decoder finds
// it broken. Entropy-coded data that libjpeg only warns about (a bad Huffman code, stray bytes before a
// marker, a progression out of order) is accepted, as FreeImage's load accepts it. Bytes after the end
// marker are not looked at.
// Two readers judge: a quick pass over the markers refuses at once what it can see, and the decoder's own
// state (its scan count and its coding) judges whatever the pass let through. libjpeg shows no lossless
// frame in its public state, so there the pass is the only judge.
// While pCancel is given and set, the decode stops within milliseconds as Canceled.
JpegDecoded DecodeJpeg(const char* data, size_t size, const CCancelFlag* pCancel = nullptr);

// The same for a JPEG file, read whole first so that every check sees the bytes the decoder sees. A file
// of more than maxBytes is refused before it is read, as is one that cannot be opened or read.
JpegDecoded LoadJpegFile(const QString& path, int64_t maxBytes, const CCancelFlag* pCancel = nullptr);
