#include "images/JpegDecode.h"

#include "platform/Platform.h"
#include "util/HttpClient.h"

#include <FreeImage.h>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

// jpeglib.h needs FILE and size_t declared first.
extern "C"
{
#include <jerror.h>
#include <jpeglib.h>
}

namespace
{
// Bytes handed to the decoder at a time. The cancel flag is read before each window, so a decoder busy
// with the segments of a head (where it reports no progress) still stops within one window.
constexpr size_t kWindow = 64 * 1024;

// Rows read per call; the cancel flag is read before each call.
constexpr int kRowsPerRead = 16;

// The decoder's own memory (coefficients of a progressive picture, row buffers): a picture of
// IMAGE_MAX_SIDE a side with four full-resolution components needs 128 MiB of coefficients.
constexpr long kMaxDecoderMemory = 192L << 20;

// The markers of codings no card site serves, slow to decode where the decoder has them at all: the
// lossless, hierarchical and arithmetic frames, and the arithmetic conditioning tables (DAC). What is left
// of C0-CF are the baseline, extended and progressive Huffman frames (C0-C2) and Huffman tables (C4).
bool IsRefusedCoding(int code)
{
    return code >= 0xC3 && code <= 0xCF && code != 0xC4;
}

// A pass over the markers of a JPEG fed to it in pieces, before the decoder sees a byte: it counts the
// scans, looks for a refused coding and sees whether the end marker comes, so that such a picture is
// refused at once rather than after the decoder has worked through the scans it is allowed or the whole
// body. It reads the markers as the decoder does: a segment's length is skipped whole, and between
// segments (entropy-coded data included) only an FF followed by neither 00 (a stuffed FF), another FF
// (fill) nor a restart marker is a marker. It stops at the end marker, so bytes after it are not looked
// at, and as soon as the count passes the limit.
class CMarkerPass
{
public:
    // Whether the end marker has come: without it the picture was cut short.
    bool ReachedEnd() const { return m_state == State::End; }

    // Feeds the next size bytes; false once the count has passed IMAGE_MAX_SCANS or a refused coding has
    // shown.
    bool Feed(const unsigned char* data, size_t size)
    {
        const unsigned char* p = data;
        const unsigned char* end = data + size;
        while (p < end && m_state != State::End)
        {
            switch (m_state)
            {
            case State::Search:
                p = static_cast<const unsigned char*>(std::memchr(p, 0xFF, size_t(end - p)));
                if (!p)
                    return true;
                ++p;
                m_state = State::Marker;
                break;
            case State::Marker:
                OnMarker(*p++);
                break;
            case State::LengthHigh:
                m_skip = size_t(*p++) << 8;
                m_state = State::LengthLow;
                break;
            case State::LengthLow:
                m_skip |= *p++;
                m_skip = m_skip > 2 ? m_skip - 2 : 0; // the length counts its own two bytes
                m_state = State::Skip;
                break;
            case State::Skip:
            {
                const size_t n = std::min(m_skip, size_t(end - p));
                p += n;
                m_skip -= n;
                break;
            }
            case State::End:
                break;
            }
            if (m_state == State::Skip && m_skip == 0)
                m_state = State::Search;
            if (m_refused || m_scans > IMAGE_MAX_SCANS)
                return false;
        }
        return true;
    }

private:
    enum class State
    {
        Search,     // looking for the next FF
        Marker,     // after an FF
        LengthHigh, // a segment's length
        LengthLow,
        Skip, // inside a segment
        End,  // after the end marker
    };

    void OnMarker(unsigned char code)
    {
        if (code == 0xFF)
            return; // fill byte: the marker code is still to come
        if (code == 0xD9)
            m_state = State::End;
        else if (code == 0x00 || code == 0x01 || code == 0xD8 || (code >= 0xD0 && code <= 0xD7))
            m_state = State::Search; // stuffed FF, or a marker without a segment
        else
        {
            if (code == 0xDA)
                ++m_scans;
            m_refused = m_refused || IsRefusedCoding(code);
            m_state = State::LengthHigh;
        }
    }

    State m_state = State::Search;
    size_t m_skip = 0;
    int m_scans = 0;
    bool m_refused = false;
};

enum class End
{
    Running,
    Decoded,
    Refused,
    Canceled
};

// One decode: libjpeg's state and ours. Everything libjpeg's callbacks touch lives here, so that nothing
// with a destructor sits between the setjmp and a longjmp out of the decoder.
struct Decode
{
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    jpeg_source_mgr src;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    const CCancelFlag* pCancel;
    // The bytes: all in memory, or a file read a window at a time into buffer.
    const unsigned char* data;
    size_t size;
    size_t pos;
    FILE* file;
    unsigned char* buffer;
    End end;
    FIBITMAP* dib;
};

Decode& Of(j_common_ptr cinfo)
{
    return *static_cast<Decode*>(cinfo->client_data);
}

[[noreturn]] void Stop(Decode& d, End end)
{
    d.end = end;
    std::longjmp(d.jump, 1);
}

void StopIfCanceled(Decode& d)
{
    if (d.pCancel && d.pCancel->load())
        Stop(d, End::Canceled);
}

void OnError(j_common_ptr cinfo)
{
    // A marker code of no known kind is passed over, as the decoder the program used before did; the
    // decoder goes on at the next marker.
    if (cinfo->err->msg_code == JERR_UNKNOWN_MARKER)
        return;
    Stop(Of(cinfo), End::Refused);
}

// Every warning and trace message comes here, whatever the trace level. The structure of the picture
// (its coding, its scans) has been judged by the marker pass before; what only the decoder can see is a
// scan that runs out: the data ended, or a scan ended before its blocks did. Such a picture is refused as
// a whole rather than written filled with grey.
void OnMessage(j_common_ptr cinfo, int level)
{
    const int code = cinfo->err->msg_code;
    if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER))
        Stop(Of(cinfo), End::Refused);
}

void OnProgress(j_common_ptr cinfo)
{
    StopIfCanceled(Of(cinfo));
}

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr cinfo)
{
    Decode& d = Of(reinterpret_cast<j_common_ptr>(cinfo));
    StopIfCanceled(d);
    size_t n = 0;
    if (d.file)
    {
        n = std::fread(d.buffer, 1, kWindow, d.file);
        d.src.next_input_byte = d.buffer;
    }
    else
    {
        n = std::min(kWindow, d.size - d.pos);
        d.src.next_input_byte = d.data + d.pos;
        d.pos += n;
    }
    // The data ran out before the end marker.
    if (n == 0)
        Stop(d, End::Refused);
    d.src.bytes_in_buffer = n;
    return TRUE;
}

// A segment the decoder does not want: skipped without reading it.
void SkipInput(j_decompress_ptr cinfo, long count)
{
    Decode& d = Of(reinterpret_cast<j_common_ptr>(cinfo));
    if (count <= 0)
        return;
    size_t n = size_t(count);
    if (n <= d.src.bytes_in_buffer)
    {
        d.src.next_input_byte += n;
        d.src.bytes_in_buffer -= n;
        return;
    }
    n -= d.src.bytes_in_buffer;
    d.src.bytes_in_buffer = 0;
    if (d.file)
        std::fseek(d.file, long(n), SEEK_CUR); // past the end, the next read finds no data
    else
        d.pos += std::min(n, d.size - d.pos);
}

void SetDensity(Decode& d)
{
    const jpeg_decompress_struct& c = d.cinfo;
    if (c.density_unit == 1) // dots per inch
    {
        FreeImage_SetDotsPerMeterX(d.dib, unsigned(float(c.X_density) / 0.0254 + 0.5));
        FreeImage_SetDotsPerMeterY(d.dib, unsigned(float(c.Y_density) / 0.0254 + 0.5));
    }
    else if (c.density_unit == 2) // dots per centimetre
    {
        FreeImage_SetDotsPerMeterX(d.dib, unsigned(c.X_density * 100));
        FreeImage_SetDotsPerMeterY(d.dib, unsigned(c.Y_density * 100));
    }
}

// The steps between the setjmp and the end; every failure leaves through Stop.
void DecodeSteps(Decode& d)
{
    jpeg_decompress_struct& c = d.cinfo;
    jpeg_create_decompress(&c);
    c.mem->max_memory_to_use = kMaxDecoderMemory;
    c.src = &d.src;
    c.progress = &d.progress;
    jpeg_read_header(&c, TRUE);

    // Judged on the head, before any pixel memory is taken.
    if (c.image_width > IMAGE_MAX_SIDE || c.image_height > IMAGE_MAX_SIDE)
        Stop(d, End::Refused);
    int bpp = 24;
    switch (c.jpeg_color_space)
    {
    case JCS_GRAYSCALE:
        c.out_color_space = JCS_GRAYSCALE;
        bpp = 8;
        break;
    case JCS_YCbCr:
    case JCS_RGB:
        c.out_color_space = JCS_EXT_BGR; // FreeImage's byte order
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        c.out_color_space = JCS_CMYK;
        break;
    default:
        Stop(d, End::Refused);
    }
    c.dct_method = JDCT_ISLOW;
    c.do_fancy_upsampling = TRUE;
    jpeg_start_decompress(&c);

    const unsigned width = c.output_width, height = c.output_height;
    d.dib = FreeImage_Allocate(int(width), int(height), bpp, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                               FI_RGBA_BLUE_MASK);
    if (!d.dib)
        Stop(d, End::Refused);
    if (bpp == 8)
    {
        RGBQUAD* palette = FreeImage_GetPalette(d.dib);
        for (int i = 0; i < 256; ++i)
            palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = BYTE(i);
    }
    SetDensity(d);

    // FreeImage keeps its rows bottom up.
    if (c.out_color_space == JCS_CMYK)
    {
        // As FreeImage converts (the decoder gives Adobe's inverted CMYK): each colour scaled by K.
        JSAMPARRAY row =
            (*c.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&c), JPOOL_IMAGE, width * 4, 1);
        while (c.output_scanline < height)
        {
            BYTE* dst = FreeImage_GetScanLine(d.dib, int(height - 1 - c.output_scanline));
            jpeg_read_scanlines(&c, row, 1);
            const JSAMPLE* src = row[0];
            for (unsigned x = 0; x < width; ++x, src += 4, dst += 3)
            {
                const unsigned k = src[3];
                dst[FI_RGBA_RED] = BYTE(k * src[0] / 255);
                dst[FI_RGBA_GREEN] = BYTE(k * src[1] / 255);
                dst[FI_RGBA_BLUE] = BYTE(k * src[2] / 255);
            }
        }
    }
    else
    {
        JSAMPROW rows[kRowsPerRead];
        while (c.output_scanline < height)
        {
            const unsigned first = c.output_scanline;
            const unsigned n = std::min(unsigned(kRowsPerRead), height - first);
            for (unsigned i = 0; i < n; ++i)
                rows[i] = FreeImage_GetScanLine(d.dib, int(height - 1 - (first + i)));
            jpeg_read_scanlines(&c, rows, n);
        }
    }
    jpeg_finish_decompress(&c);
    d.end = End::Decoded;
}

// Holds the setjmp that every failure returns to; nothing here has a destructor.
void RunDecode(Decode& d)
{
    if (setjmp(d.jump) == 0)
        DecodeSteps(d);
}

// The pass over the markers, fed by next(window) until it gives no more bytes.
template <typename Next> End CheckMarkers(const CCancelFlag* pCancel, Next next)
{
    CMarkerPass pass;
    const unsigned char* bytes = nullptr;
    size_t n = 0;
    while (!pass.ReachedEnd() && (n = next(bytes)) > 0)
    {
        if (pCancel && pCancel->load())
            return End::Canceled;
        if (!pass.Feed(bytes, n))
            return End::Refused;
    }
    return pass.ReachedEnd() ? End::Running : End::Refused;
}

CBitmap Run(Decode& d, bool* pCanceled)
{
    d.cinfo.err = jpeg_std_error(&d.err);
    d.err.error_exit = OnError;
    d.err.emit_message = OnMessage;
    d.cinfo.client_data = &d;
    d.src.init_source = InitSource;
    d.src.fill_input_buffer = FillInput;
    d.src.skip_input_data = SkipInput;
    d.src.resync_to_restart = jpeg_resync_to_restart;
    d.src.term_source = TermSource;
    d.progress.progress_monitor = OnProgress;
    d.end = End::Running;
    RunDecode(d);
    jpeg_destroy_decompress(&d.cinfo);
    CBitmap dib(d.dib);
    if (pCanceled)
        *pCanceled = d.end == End::Canceled;
    return d.end == End::Decoded ? std::move(dib) : nullptr;
}
} // namespace

CBitmap DecodeJpeg(const char* data, size_t size, const CCancelFlag* pCancel, bool* pCanceled)
{
    if (pCanceled)
        *pCanceled = false;
    if (size == 0)
        return nullptr;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    size_t at = 0;
    const End marked = CheckMarkers(pCancel,
                                    [&](const unsigned char*& window)
                                    {
                                        window = bytes + at;
                                        const size_t n = std::min(kWindow, size - at);
                                        at += n;
                                        return n;
                                    });
    if (marked != End::Running)
    {
        if (pCanceled)
            *pCanceled = marked == End::Canceled;
        return nullptr;
    }
    Decode d{};
    d.pCancel = pCancel;
    d.data = bytes;
    d.size = size;
    return Run(d, pCanceled);
}

CBitmap LoadJpegFile(const QString& path, const CCancelFlag* pCancel, bool* pCanceled)
{
    if (pCanceled)
        *pCanceled = false;
    FILE* file = platform::OpenFile(path, "rb");
    if (!file)
        return nullptr;
    const std::unique_ptr<unsigned char[]> buffer(new unsigned char[kWindow]);
    const End marked = CheckMarkers(pCancel,
                                    [&](const unsigned char*& window)
                                    {
                                        window = buffer.get();
                                        return std::fread(buffer.get(), 1, kWindow, file);
                                    });
    CBitmap dib;
    if (marked == End::Running && std::fseek(file, 0, SEEK_SET) == 0)
    {
        Decode d{};
        d.pCancel = pCancel;
        d.file = file;
        d.buffer = buffer.get();
        dib = Run(d, pCanceled);
    }
    else if (pCanceled)
        *pCanceled = marked == End::Canceled;
    std::fclose(file);
    return dib;
}
