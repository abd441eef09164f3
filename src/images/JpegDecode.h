#pragma once
// Card pictures from outside (downloads and the files they were saved to) are decoded here, with libjpeg
// itself, into the FreeImage bitmaps the rest of the image code cuts and saves. FreeImage's own loader is
// not used on them: it keeps every comment and APPn segment (n of them cost n squared), parses metadata
// nothing reads, and cannot be stopped.
#include "images/Bitmap.h"

#include <QString>
#include <cstddef>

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

// Decodes a JPEG held in memory as FreeImage's accurate load does (slow integer DCT, fancy upsampling):
// 24-bit colour, or 8-bit grey with a grey palette; CMYK and YCCK become colour; the JFIF density is
// kept as dots per metre. No comment or APPn segment is kept. Null when the picture is refused: its head
// declares more than IMAGE_MAX_SIDE pixels a side; it holds more than IMAGE_MAX_SCANS scans; it is
// arithmetic-coded, lossless or hierarchical (no card site serves those); it is cut short (the data ran
// out, or a scan ended early); or the decoder finds it broken. Bytes after the end marker are not looked
// at.
// While pCancel is given and set, the decode stops within milliseconds, gives null and sets *pCanceled.
CBitmap DecodeJpeg(const char* data, size_t size, const CCancelFlag* pCancel = nullptr,
                   bool* pCanceled = nullptr);

// The same for a JPEG file; null also when it cannot be opened.
CBitmap LoadJpegFile(const QString& path, const CCancelFlag* pCancel = nullptr, bool* pCanceled = nullptr);
