#pragma once
// Files of the image side: existence as the planning sees it, whole-or-nothing writes, and FreeImage
// JPEG save through a FILE* (the wide-path FreeImage calls do nothing outside Windows). Pictures are
// decoded by images/JpegDecode.h.
#include "images/Bitmap.h"
#include "images/JpegDecode.h"

#include <QString>
#include <cstddef>

// JPEG quality of every Full and Crop written.
constexpr int IMAGE_JPEG_QUALITY = 75;

// Anything at the path counts, a dangling link included.
bool ImagePathExists(const QString& path);

// Writes the bytes beside path and puts the whole file in its place (CReplacingFile), so that a cut-short
// write never leaves a file that later runs would skip. A failed open (or replace) shows
// "Unable to save file: ", a write or close that fails "Unable to write to file: ", both with path.
bool WriteImageBytes(const QString& path, const char* data, size_t size);

// Saves dib as a JPEG at quality 75, whole or not at all; a failure shows "Unable to save file: " and
// path.
bool SaveJpegFile(FIBITMAP* dib, const QString& path);
