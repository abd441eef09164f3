/*
 * Builds the simulator's pictures from request values alone. A 32-bit FNV-1a hash of the id or key
 * picks the colours and pattern offsets, and Colour turns three 7-bit slices of that hash into a
 * mid-range RGB. Card pictures are painted pixel by pixel into a QImage and saved as JPEG through
 * Qt. Symbol GIFs are written byte by byte with an LZW stream that never compresses. CardBackJpeg
 * reads one file once and keeps it.
 */
#include "SimImages.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <cstdint>

namespace tsim
{

namespace
{
uint32_t Hash(const std::string& s)
{
    uint32_t h = 2166136261u;
    for (unsigned char c : s)
        h = (h ^ c) * 16777619u;
    return h;
}

QRgb Colour(uint32_t h, int shift)
{
    // Each channel is 64 plus 7 hash bits, so it lies in 64..191; shift 0 takes bits 0-6, 7-13 and
    // 14-20.
    return qRgb(64 + ((h >> shift) & 0x7F), 64 + ((h >> (shift + 7)) & 0x7F),
                64 + ((h >> (shift + 14)) & 0x7F));
}
} // namespace

std::string MakeCardJpeg(int id, int width, int height)
{
    const uint32_t h = Hash(std::to_string(id));
    QImage img(width, height, QImage::Format_RGB32);
    const QRgb frame = qRgb(24, 20, 18), paper = Colour(h, 0), art = Colour(h, 9), stripe = Colour(h, 3);
    // A frame, a text area and an art box in the upper half, roughly where a card has them.
    const int border = std::max(6, width / 30);
    // Inset by width/14 on each side and 45% of the height tall: for 300x420 it spans x 21..278
    // and y 42..230.
    const QRect artBox(width / 14, height / 10, width - 2 * (width / 14), height * 45 / 100);
    for (int y = 0; y < height; ++y)
    {
        QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < width; ++x)
        {
            QRgb c = paper;
            if (x < border || y < border || x >= width - border || y >= height - border)
                c = frame;
            else if (artBox.contains(x, y))
                c = ((x + y + static_cast<int>(h % 16)) / 12) % 2 ? art : stripe;
            line[x] = c;
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "JPG", 85);
    return bytes.toStdString();
}

std::string CardBackJpeg()
{
    // The static is filled on first call only; if the open fails, the empty string stays cached
    // for the rest of the run.
    static const std::string bytes = []
    {
        QFile file(QStringLiteral(TESSARIL_SIM_CARD_BACK));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }();
    return bytes;
}

std::string MakeSymbolGif(const std::string& key, int edge)
{
    const uint32_t h = Hash(key);
    std::string g = "GIF89a";
    auto put16 = [&](int v)
    {
        g += char(v & 0xFF);
        g += char((v >> 8) & 0xFF);
    };
    put16(edge);
    put16(edge);
    g += char(0xB3); // global colour table of 16 entries, 4 bits per primary
    // Background colour index 0 and no pixel aspect ratio.
    g += char(0);
    g += char(0);
    for (int i = 0; i < 16; ++i)
    {
        // Index 0 is the white outside, 1 the black ring, 2-15 colours drawn from the hash.
        const QRgb c = i == 0 ? qRgb(255, 255, 255) : (i == 1 ? qRgb(0, 0, 0) : Colour(h * (i + 1), i % 8));
        g += char(qRed(c));
        g += char(qGreen(c));
        g += char(qBlue(c));
    }
    g += char(0x2C);
    put16(0);
    put16(0);
    put16(edge);
    put16(edge);
    g += char(0);
    g += char(4); // LZW minimum code size

    // Codes of 5 bits with a clear code every 12 pixels, so the table never grows: no compression needed.
    std::string data;
    uint32_t acc = 0;
    int bits = 0;
    auto putCode = [&](int code)
    {
        // GIF packs codes least significant bit first, so each new code goes above the bits still
        // pending.
        acc |= static_cast<uint32_t>(code) << bits;
        bits += 5;
        while (bits >= 8)
        {
            data += char(acc & 0xFF);
            acc >>= 8;
            bits -= 8;
        }
    };
    const double r = edge / 2.0 - 0.5, c = (edge - 1) / 2.0;
    int run = 0;
    putCode(16);
    for (int y = 0; y < edge; ++y)
        for (int x = 0; x < edge; ++x)
        {
            const double dx = x - c, dy = y - c, d2 = dx * dx + dy * dy;
            int index = 0;
            if (d2 <= r * r)
                index = d2 >= (r - 1.2) * (r - 1.2) ? 1 : 2 + static_cast<int>((x * 3 + y * 5 + h) % 14);
            // After clear code 16 and end code 17, the next free code is 18; at most 11 more
            // entries bring it to 29, still under 32, so codes stay 5 bits.
            if (run == 12)
            {
                putCode(16);
                run = 0;
            }
            putCode(index);
            ++run;
        }
    putCode(17);
    // Flushes the last partial byte, with its unused high bits zero.
    if (bits > 0)
        data += char(acc & 0xFF);
    // Image data goes out in sub-blocks of at most 255 bytes, each led by its length; 139 writes
    // the empty terminating block.
    for (size_t pos = 0; pos < data.size(); pos += 255)
    {
        const size_t n = std::min<size_t>(255, data.size() - pos);
        g += char(n);
        g.append(data, pos, n);
    }
    g += char(0);
    g += char(0x3B);
    return g;
}

int SymbolEdge(const std::string& sizeWord, bool manaSymbol)
{
    if (sizeWord == "small")
        return manaSymbol ? 15 : 16;
    if (sizeWord == "medium")
        return manaSymbol ? 25 : 24;
    if (sizeWord == "large")
        return manaSymbol ? 40 : 36;
    return 0;
}

} // namespace tsim
