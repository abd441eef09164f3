// The grid's 22x16 picture of a card, scaled from its Crop.
#include "images/CardThumbnail.h"

#include <FreeImage.h>
#include <QColor>
#include <gtest/gtest.h>

namespace
{
// A 24-bit picture of one colour, released by the caller.
FIBITMAP* MakeBitmap(int width, int height, QColor color)
{
    FIBITMAP* dib = FreeImage_Allocate(width, height, 24);
    RGBQUAD quad{BYTE(color.blue()), BYTE(color.green()), BYTE(color.red()), 0};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            FreeImage_SetPixelColor(dib, unsigned(x), unsigned(y), &quad);
    return dib;
}
} // namespace

TEST(CardThumbnail, ScaledToTwentyTwoBySixteenTheRightWayUp)
{
    EXPECT_TRUE(MakeCardThumbnail(nullptr).isNull());

    // Larger and smaller pictures both come out at the thumbnail's size, opaque.
    for (QSize size : {QSize(223, 310), QSize(10, 10)})
    {
        FIBITMAP* red = MakeBitmap(size.width(), size.height(), Qt::red);
        const QImage image = MakeCardThumbnail(red);
        FreeImage_Unload(red);
        ASSERT_EQ(image.size(), QSize(22, 16));
        EXPECT_EQ(image.pixel(0, 0), qRgba(255, 0, 0, 255));
        EXPECT_EQ(image.pixel(21, 15), qRgba(255, 0, 0, 255));
    }

    // FreeImage keeps its rows bottom-up: its row 15 is the top row of the image.
    FIBITMAP* split = MakeBitmap(22, 16, Qt::green);
    RGBQUAD white{255, 255, 255, 0};
    for (unsigned x = 0; x < 22; ++x)
        FreeImage_SetPixelColor(split, x, 15, &white);
    const QImage image = MakeCardThumbnail(split);
    FreeImage_Unload(split);
    EXPECT_EQ(image.pixel(3, 0), qRgba(255, 255, 255, 255));
    EXPECT_EQ(image.pixel(3, 15), qRgba(0, 255, 0, 255));
}
