#pragma once
// The one owner of a FreeImage bitmap: it is unloaded on every path, and handed on by moving it.
#include <memory>

struct FIBITMAP;

struct CBitmapDeleter
{
    void operator()(FIBITMAP* dib) const noexcept;
};
using CBitmap = std::unique_ptr<FIBITMAP, CBitmapDeleter>;
