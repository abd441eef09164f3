/*
 * Frees each FreeImage bitmap with FreeImage_Unload when its CBitmap releases it.
 */
#include "images/Bitmap.h"

#include <FreeImage.h>

void CBitmapDeleter::operator()(FIBITMAP* dib) const noexcept
{
    FreeImage_Unload(dib);
}
