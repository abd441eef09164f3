#pragma once
// Files of the image side: existence as the planning sees it, whole-or-nothing writes, and FreeImage
// JPEG load and save through a FILE* (the wide-path FreeImage calls do nothing outside Windows).
#include <QString>
#include <cstddef>

struct FIBITMAP;

// JPEG quality of every Full and Crop written.
constexpr int IMAGE_JPEG_QUALITY = 75;

// Anything at the path counts, a dangling link included.
bool ImagePathExists(const QString& path);

// Writes the bytes under a temporary name beside path and renames the whole file into place, so that a
// cut-short write never leaves a file that later runs would skip. A failed open (or rename) shows
// "Unable to save file: ", a write or close that fails "Unable to write to file: ", both with path.
bool WriteImageBytes(const QString& path, const char* data, size_t size);

// Decodes a JPEG file at full accuracy; null when it cannot be read or decoded.
FIBITMAP* LoadJpegFile(const QString& path);

// Saves dib as a JPEG at quality 75, whole or not at all; a failure shows "Unable to save file: " and
// path.
bool SaveJpegFile(FIBITMAP* dib, const QString& path);

// Decodes a JPEG held in memory; null when it does not decode.
FIBITMAP* DecodeJpeg(const char* data, size_t size);
