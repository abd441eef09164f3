#pragma once
// Files of the image side: existence as the planning sees it, whole-or-nothing writes, and FreeImage
// JPEG load and save through a FILE* (the wide-path FreeImage calls do nothing outside Windows).
#include "images/Bitmap.h"

#include <QString>
#include <cstddef>

// JPEG quality of every Full and Crop written.
constexpr int IMAGE_JPEG_QUALITY = 75;

// The largest width or height a picture may declare to be decoded. No card picture comes near it, and a
// head declaring 50000 x 50000 would otherwise take gigabytes before a byte of it is looked at.
constexpr unsigned IMAGE_MAX_SIDE = 4096;

// The most scans a picture may hold to be decoded. The decoder walks every block of the picture once per
// scan, so a picture of a few hundred kilobytes holding thousands of near-empty scans takes minutes. A
// progressive picture as encoders write it has ten scans (six for grey); a little over three times that
// leaves room for finer scripts, and a picture of IMAGE_MAX_SIDE a side with this many scans still decodes
// in under two seconds (about 1.6 s at worst here, against 1 s for the same picture with ten).
constexpr int IMAGE_MAX_SCANS = 32;

// Anything at the path counts, a dangling link included.
bool ImagePathExists(const QString& path);

// Writes the bytes beside path and puts the whole file in its place (CReplacingFile), so that a cut-short
// write never leaves a file that later runs would skip. A failed open (or replace) shows
// "Unable to save file: ", a write or close that fails "Unable to write to file: ", both with path.
bool WriteImageBytes(const QString& path, const char* data, size_t size);

// Decodes a JPEG file at full accuracy; null when it cannot be read or decoded, when its head declares
// more than IMAGE_MAX_SIDE pixels a side, when it holds more than IMAGE_MAX_SCANS scans, or when it is
// cut short (its end marker never comes, or the decoder ran out of data). Bytes after the end marker are
// not looked at.
CBitmap LoadJpegFile(const QString& path);

// Saves dib as a JPEG at quality 75, whole or not at all; a failure shows "Unable to save file: " and
// path.
bool SaveJpegFile(FIBITMAP* dib, const QString& path);

// Decodes a JPEG held in memory; null as for LoadJpegFile.
CBitmap DecodeJpeg(const char* data, size_t size);
