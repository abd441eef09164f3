#include "SimJpegShapes.h"

#include "SimRandom.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio> // jpeglib.h wants FILE and size_t declared first
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include <jpeglib.h>

namespace tsim
{

namespace
{

struct ErrorManager
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// libjpeg's frames are C: an error leaves them by longjmp, never by a C++ exception.
[[noreturn]] void ErrorExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

void Silent(j_common_ptr) {}

struct Rgb
{
    int r, g, b;
};

Rgb Colour(uint64_t h, int shift)
{
    return {64 + int((h >> shift) & 0x7F), 64 + int((h >> (shift + 7)) & 0x7F),
            64 + int((h >> (shift + 14)) & 0x7F)};
}

// Everything the encoder touches lives here, outside the frame that an error jumps back to.
struct Encoder
{
    jpeg_compress_struct cinfo{};
    ErrorManager err{};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::vector<JSAMPLE> row;
    JSAMPROW rowPointer = nullptr;
    std::vector<jpeg_scan_info> script;
    uint64_t noise = 0;
    uint64_t hash = 0;
};

void PutPixel(JSAMPLE* p, int components, Rgb c)
{
    const auto clamp = [](int v) { return JSAMPLE(std::clamp(v, 0, 255)); };
    if (components == 1)
        p[0] = clamp((c.r * 77 + c.g * 150 + c.b * 29) >> 8);
    else if (components == 3)
    {
        p[0] = clamp(c.r);
        p[1] = clamp(c.g);
        p[2] = clamp(c.b);
    }
    else
    {
        // Plain CMY with the shared part moved to K, as a print separation would have it.
        const int cy = 255 - c.r, m = 255 - c.g, ye = 255 - c.b, k = std::min({cy, m, ye}) / 2;
        p[0] = clamp(cy - k);
        p[1] = clamp(m - k);
        p[2] = clamp(ye - k);
        p[3] = clamp(k);
    }
}

void FillRow(Encoder& e, const JpegOptions& options, int y)
{
    JSAMPLE* p = e.row.data();
    if (options.pixels == JpegPixels::Flat)
    {
        std::fill(e.row.begin(), e.row.end(), JSAMPLE(128));
        return;
    }
    if (options.pixels == JpegPixels::Noise)
    {
        const size_t n = e.row.size();
        for (size_t i = 0; i < n; i += 8)
        {
            const uint64_t v = SplitMix(e.noise);
            std::memcpy(p + i, &v, std::min<size_t>(8, n - i));
        }
        return;
    }
    const int w = options.width, h = options.height;
    const Rgb frame{24, 20, 18}, paper = Colour(e.hash, 0), art = Colour(e.hash, 9),
                                 stripe = Colour(e.hash, 3);
    const int border = std::max(6, w / 30);
    const int artLeft = w / 14, artRight = w - w / 14, artTop = h / 10, artBottom = h / 10 + h * 45 / 100;
    for (int x = 0; x < w; ++x, p += options.components)
    {
        Rgb c{paper.r, paper.g, paper.b - 24 + 48 * y / h}; // a soft gradient down the paper
        if (x < border || y < border || x >= w - border || y >= h - border)
            c = frame;
        else if (x >= artLeft && x < artRight && y >= artTop && y < artBottom)
            c = ((x + y + int(e.hash % 16)) / 12) % 2 ? art : stripe;
        PutPixel(p, options.components, c);
    }
}

// No C++ object with a destructor lives in this frame: an error comes back here by longjmp.
bool Compress(Encoder& e, const JpegOptions& options)
{
    if (setjmp(e.err.jump))
        return false;
    jpeg_create_compress(&e.cinfo);
    jpeg_mem_dest(&e.cinfo, &e.buffer, &e.size);
    e.cinfo.image_width = JDIMENSION(options.width);
    e.cinfo.image_height = JDIMENSION(options.height);
    e.cinfo.input_components = options.components;
    e.cinfo.in_color_space = options.components == 1   ? JCS_GRAYSCALE
                             : options.components == 3 ? JCS_RGB
                                                       : JCS_CMYK;
    jpeg_set_defaults(&e.cinfo);
    if (options.components == 4 && options.ycck)
        jpeg_set_colorspace(&e.cinfo, JCS_YCCK);
    jpeg_set_quality(&e.cinfo, options.quality, TRUE);
    if (options.full444)
        for (int c = 0; c < e.cinfo.num_components; ++c)
            e.cinfo.comp_info[c].h_samp_factor = e.cinfo.comp_info[c].v_samp_factor = 1;
    if (!e.script.empty())
    {
        e.cinfo.scan_info = e.script.data();
        e.cinfo.num_scans = int(e.script.size());
    }
    else if (options.progressive)
        jpeg_simple_progression(&e.cinfo);
    e.cinfo.arith_code = options.arithmetic ? TRUE : FALSE;
    e.cinfo.restart_in_rows = options.restartRows;
    if (options.densityUnit != 0)
    {
        e.cinfo.density_unit = UINT8(options.densityUnit);
        e.cinfo.X_density = UINT16(options.xDensity);
        e.cinfo.Y_density = UINT16(options.yDensity);
    }
    jpeg_start_compress(&e.cinfo, TRUE);
    if (!options.comment.empty())
        jpeg_write_marker(&e.cinfo, JPEG_COM, reinterpret_cast<const JOCTET*>(options.comment.data()),
                          unsigned(options.comment.size()));
    e.rowPointer = e.row.data();
    while (e.cinfo.next_scanline < e.cinfo.image_height)
    {
        FillRow(e, options, int(e.cinfo.next_scanline));
        jpeg_write_scanlines(&e.cinfo, &e.rowPointer, 1);
    }
    jpeg_finish_compress(&e.cinfo);
    return true;
}

// A progressive script of the given number of scans, at most 1 + 63 per component: the DC of all
// components in one scan, then each component's AC coefficients in bands, the scans shared out evenly.
std::vector<jpeg_scan_info> ScanScript(int components, int scans)
{
    std::vector<jpeg_scan_info> script;
    jpeg_scan_info dc{};
    dc.comps_in_scan = components;
    for (int c = 0; c < components; ++c)
        dc.component_index[c] = c;
    script.push_back(dc);
    const int ac = scans - 1;
    for (int c = 0; c < components; ++c)
    {
        const int bands = ac / components + (c < ac % components ? 1 : 0);
        for (int band = 0; band < bands; ++band)
        {
            jpeg_scan_info scan{};
            scan.comps_in_scan = 1;
            scan.component_index[0] = c;
            scan.Ss = 1 + 63 * band / bands;
            scan.Se = 63 * (band + 1) / bands;
            script.push_back(scan);
        }
    }
    return script;
}

struct Marker
{
    unsigned char code;
    size_t at;
};

// The markers of a picture in order, from its start marker to its end marker; restart markers and the
// entropy-coded data between them are stepped over.
std::vector<Marker> Walk(const std::string& jpeg)
{
    std::vector<Marker> markers;
    const auto* b = reinterpret_cast<const unsigned char*>(jpeg.data());
    const size_t n = jpeg.size();
    if (n < 2 || b[0] != 0xFF || b[1] != 0xD8)
        return markers;
    markers.push_back({0xD8, 0});
    size_t i = 2;
    while (i + 1 < n)
    {
        if (b[i] != 0xFF || b[i + 1] == 0xFF)
        {
            ++i;
            continue;
        }
        const unsigned char m = b[i + 1];
        if (m == 0x00 || (m >= 0xD0 && m <= 0xD7))
        {
            i += 2;
            continue;
        }
        markers.push_back({m, i});
        if (m == 0xD9)
            break;
        if (m == 0x01 || i + 3 >= n)
        {
            i += 2;
            continue;
        }
        i += 2 + ((size_t(b[i + 2]) << 8) | b[i + 3]);
        if (m != 0xDA)
            continue;
        // Entropy-coded data: FF 00 is a stuffed FF, FF D0-D7 a restart; any other FF xx ends it.
        while (i + 1 < n && !(b[i] == 0xFF && b[i + 1] != 0x00 && b[i + 1] != 0xFF &&
                              !(b[i + 1] >= 0xD0 && b[i + 1] <= 0xD7)))
            ++i;
    }
    return markers;
}

// A frame marker (SOFn): C0-CF but the Huffman tables (C4), the reserved JPG (C8) and the DAC (CC).
bool IsFrameCode(unsigned char code)
{
    return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

// The bytes inside a segment of the marker code hideIn: its length, then the bytes; false when they are
// too many for one segment.
bool AppendHidden(std::string& out, std::string_view bytes, unsigned char hideIn)
{
    const size_t length = bytes.size() + 2;
    if (length > 0xFFFF)
        return false;
    out += char(0xFF);
    out += char(hideIn);
    out += char(length >> 8);
    out += char(length & 0xFF);
    out += bytes;
    return true;
}

// The 4-byte empty segment repeated count times at out, by doubling copies (100 MB in a few ms).
void FillEmptySegments(char* out, unsigned char marker, size_t count)
{
    if (count == 0)
        return;
    const char segment[4] = {char(0xFF), char(marker), 0, 2};
    std::memcpy(out, segment, 4);
    const size_t total = 4 * count;
    for (size_t filled = 4; filled < total;)
    {
        const size_t n = std::min(filled, total - filled);
        std::memcpy(out + filled, out, n);
        filled += n;
    }
}

} // namespace

std::string EncodeJpeg(const JpegOptions& options)
{
    if (options.width <= 0 || options.height <= 0 || options.width > JPEG_MAX_DIMENSION ||
        options.height > JPEG_MAX_DIMENSION ||
        (options.components != 1 && options.components != 3 && options.components != 4))
        return {};
    Encoder e;
    e.cinfo.err = jpeg_std_error(&e.err.pub);
    e.err.pub.error_exit = ErrorExit;
    e.err.pub.output_message = Silent;
    e.row.resize(size_t(options.width) * size_t(options.components));
    const int legalScans = 1 + 63 * options.components;
    if (options.scans > 0)
        e.script = ScanScript(options.components, std::min(options.scans, legalScans));
    e.noise = options.seed;
    uint64_t h = options.seed;
    e.hash = SplitMix(h);
    std::string out;
    if (Compress(e, options))
        out.assign(reinterpret_cast<const char*>(e.buffer), e.size);
    else if (e.cinfo.dest)
        e.cinfo.dest->term_destination(&e.cinfo); // points e.buffer at the block the destination holds now
    jpeg_destroy_compress(&e.cinfo);
    std::free(e.buffer);
    if (options.scans > legalScans && !out.empty())
        return WithScans(out, options.scans);
    return out;
}

std::string WithEmptySegments(const std::string& jpeg, unsigned char marker, size_t count)
{
    if (jpeg.size() < 2)
        return jpeg;
    std::string out(jpeg.size() + 4 * count, '\0');
    std::memcpy(out.data(), jpeg.data(), 2);
    FillEmptySegments(out.data() + 2, marker, count);
    std::memcpy(out.data() + 2 + 4 * count, jpeg.data() + 2, jpeg.size() - 2);
    return out;
}

std::string EmptySegmentsOnly(unsigned char marker, size_t count)
{
    std::string out(2 + 4 * count, '\0');
    out[0] = char(0xFF);
    out[1] = char(0xD8);
    FillEmptySegments(out.data() + 2, marker, count);
    return out;
}

std::string CutInHalfWithEnd(const std::string& jpeg)
{
    return jpeg.substr(0, jpeg.size() / 2) + "\xFF\xD9";
}

std::string WithScans(const std::string& progressiveJpeg, int scans, unsigned char hideIn)
{
    const std::vector<Marker> markers = Walk(progressiveJpeg);
    if (markers.empty() || markers.back().code != 0xD9)
        return progressiveJpeg;
    const auto* b = reinterpret_cast<const unsigned char*>(progressiveJpeg.data());
    int held = 0;
    size_t unitFirst = 0, repeatFrom = 0, repeatTo = 0;
    for (size_t i = 0; i < markers.size(); ++i)
    {
        const unsigned char code = markers[i].code;
        if (IsFrameCode(code))
            unitFirst = i + 1;
        if (code != 0xDA)
            continue;
        ++held;
        // Ss, Se, then Ah and Al follow the components of the scan header.
        const size_t at = markers[i].at;
        const size_t approximation = at + 5 + 2 * size_t(b[at + 4]) + 2;
        if (approximation < progressiveJpeg.size() && (b[approximation] >> 4) == 0)
        {
            repeatFrom = markers[unitFirst].at;
            repeatTo = markers[i + 1].at;
        }
        unitFirst = i + 1;
    }
    if (held == 0 || held >= scans || repeatTo == 0)
        return progressiveJpeg;
    const size_t end = markers.back().at;
    const std::string_view unit(progressiveJpeg.data() + repeatFrom, repeatTo - repeatFrom);
    std::string out;
    out.reserve(progressiveJpeg.size() + unit.size() * size_t(scans - held));
    out.append(progressiveJpeg, 0, end);
    for (int i = held; i < scans; ++i)
        if (!hideIn)
            out += unit;
        else if (!AppendHidden(out, unit, hideIn))
            return {};
    out.append(progressiveJpeg, end);
    return out;
}

std::string WithFrameHidden(const std::string& jpeg, unsigned char hideIn)
{
    const std::vector<Marker> markers = Walk(jpeg);
    std::string out;
    out.reserve(jpeg.size() + 64);
    size_t copied = 0;
    for (size_t i = 0; i + 1 < markers.size(); ++i)
    {
        const unsigned char code = markers[i].code;
        if (!IsFrameCode(code) && code != 0xCC)
            continue;
        // A frame or a DAC segment runs to the next marker: nothing but its length lies between.
        const size_t at = markers[i].at, next = markers[i + 1].at;
        out.append(jpeg, copied, at - copied);
        if (!AppendHidden(out, std::string_view(jpeg).substr(at, next - at), hideIn))
            return {};
        copied = next;
    }
    out.append(jpeg, copied);
    return out;
}

std::string WithSecondFrame(const std::string& jpeg)
{
    const std::vector<Marker> markers = Walk(jpeg);
    if (markers.empty() || markers.back().code != 0xD9)
        return jpeg;
    for (size_t i = 0; i + 1 < markers.size(); ++i)
        if (IsFrameCode(markers[i].code))
        {
            const size_t end = markers.back().at;
            return jpeg.substr(0, end) + jpeg.substr(markers[i].at, markers[i + 1].at - markers[i].at) +
                   jpeg.substr(end);
        }
    return jpeg;
}

std::vector<unsigned char> JpegMarkers(const std::string& jpeg)
{
    std::vector<unsigned char> codes;
    for (const Marker& m : Walk(jpeg))
        codes.push_back(m.code);
    return codes;
}

int CountScans(const std::string& jpeg)
{
    const std::vector<Marker> markers = Walk(jpeg);
    return int(std::count_if(markers.begin(), markers.end(), [](const Marker& m) { return m.code == 0xDA; }));
}

} // namespace tsim
