#include "images/JpegDecode.h"

#include "images/JpegDecodeParts.h"

#include "platform/Platform.h"
#include "util/CancelFlag.h"

#include <FreeImage.h>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <sys/stat.h>

// jpeglib.h needs FILE and size_t declared first.
extern "C"
{
#include <jerror.h>
#include <jpeglib.h>
}

// The decoder writes FreeImage's rows as they lie in memory: blue, green, red.
static_assert(FI_RGBA_RED == 2 && FI_RGBA_GREEN == 1 && FI_RGBA_BLUE == 0,
              "FreeImage keeps its pixels in RGB order here; the decode writes BGR rows (JCS_EXT_BGR)");

namespace
{
// Rows read per call; the cancel flag is read before each call.
constexpr int kRowsPerRead = 16;

// The decoder's own memory (coefficients of a progressive picture, row buffers): a picture of
// IMAGE_MAX_SIDE a side with four full-resolution components needs 128 MiB of coefficients.
constexpr long kMaxDecoderMemory = 192L << 20;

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
    const unsigned char* data;
    size_t size;
    size_t pos;
    JpegOutcome outcome; // Decoded only once the last row is in
    FIBITMAP* dib;
};

Decode& Of(j_common_ptr cinfo)
{
    return *static_cast<Decode*>(cinfo->client_data);
}

[[noreturn]] void Stop(Decode& d, JpegOutcome outcome)
{
    d.outcome = outcome;
    std::longjmp(d.jump, 1);
}

void StopIfCanceled(Decode& d)
{
    if (IsCancelSet(d.pCancel))
        Stop(d, JpegOutcome::Canceled);
}

// What the decoder has read so far decides: more scans than allowed, or an arithmetic frame, is refused
// however the markers that brought them looked to the quick pass. A lossless frame shows in no public
// field: the quick pass alone refuses it (libjpeg-turbo before 3 refuses it itself).
void StopIfRefused(Decode& d)
{
    if (d.cinfo.input_scan_number > IMAGE_MAX_SCANS || d.cinfo.arith_code)
        Stop(d, JpegOutcome::Refused);
}

void OnError(j_common_ptr cinfo)
{
    // A marker code of no known kind is passed over, as FreeImage's loader does: libjpeg goes on with a
    // search for the next marker right after the code, and so does the quick pass.
    const int code = cinfo->err->msg_code;
    if (code == JERR_UNKNOWN_MARKER)
        return;
    // libjpeg found no memory; its own cap (max_memory_to_use) ends as "no backing store" and refuses.
    Stop(Of(cinfo), code == JERR_OUT_OF_MEMORY ? JpegOutcome::OutOfMemory : JpegOutcome::Refused);
}

// Every warning and trace message comes here, whatever the trace level. What only the decoder can see is
// a scan that runs out before its blocks do (the source never makes up an end marker: the data running
// out stops the decode in FillInput). Such a picture is refused as a whole rather than written filled
// with grey.
void OnMessage(j_common_ptr cinfo, int level)
{
    if (level < 0 && cinfo->err->msg_code == JWRN_HIT_MARKER)
        Stop(Of(cinfo), JpegOutcome::Refused);
}

// libjpeg calls this from jpeg_start_decompress before each step of input (a marker segment or a row of
// MCUs) while it reads every scan of a progressive or multi-scan picture into its buffer, and from
// jpeg_read_scanlines before each batch of output rows, which is also when a single-scan picture's data is
// read. It is not called while the head is read (the input windows read the flag there) nor while
// jpeg_finish_decompress reads on to the end marker, whose markers the quick pass has seen.
void OnProgress(j_common_ptr cinfo)
{
    Decode& d = Of(cinfo);
    StopIfCanceled(d);
    StopIfRefused(d);
}

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr cinfo)
{
    Decode& d = Of(reinterpret_cast<j_common_ptr>(cinfo));
    StopIfCanceled(d);
    const size_t n = std::min(kJpegWindow, d.size - d.pos);
    // The data ran out before the end marker.
    if (n == 0)
        Stop(d, JpegOutcome::Refused);
    d.src.next_input_byte = d.data + d.pos;
    d.src.bytes_in_buffer = n;
    d.pos += n;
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
    d.pos += std::min(n, d.size - d.pos); // past the end, the next read finds no data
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
    StopIfRefused(d);
    if (c.image_width > IMAGE_MAX_SIDE || c.image_height > IMAGE_MAX_SIDE)
        Stop(d, JpegOutcome::Refused);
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
        Stop(d, JpegOutcome::Refused);
    }
    c.dct_method = JDCT_ISLOW;
    c.do_fancy_upsampling = TRUE;
    jpeg_start_decompress(&c);

    const unsigned width = c.output_width, height = c.output_height;
    d.dib = FreeImage_Allocate(int(width), int(height), bpp, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK,
                               FI_RGBA_BLUE_MASK);
    if (!d.dib) // the sides are within bounds: only memory can be missing
        Stop(d, JpegOutcome::OutOfMemory);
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
        // As FreeImage converts: each colour scaled by K. libjpeg hands over the samples as they are stored;
        // they are inverted CMYK (255: no ink) only when the picture's Adobe marker says so, but FreeImage
        // reads them as inverted either way, and so does this.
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
    d.outcome = JpegOutcome::Decoded;
}

// Holds the setjmp that every failure returns to; nothing here has a destructor.
void RunDecode(Decode& d)
{
    if (setjmp(d.jump) == 0)
        DecodeSteps(d);
}

// The one place an outcome is settled: a decode that gives no picture while the flag is set was
// canceled, whatever stopped it.
JpegDecoded Settle(CBitmap dib, JpegOutcome outcome, int scans, const CCancelFlag* pCancel)
{
    if (outcome != JpegOutcome::Decoded)
    {
        dib.reset();
        if (IsCancelSet(pCancel))
            outcome = JpegOutcome::Canceled;
    }
    return {std::move(dib), outcome, scans};
}

} // namespace

JpegDecoded DecodeWithLibjpeg(const char* data, size_t size, const CCancelFlag* pCancel)
{
    Decode d{};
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
    d.pCancel = pCancel;
    d.data = reinterpret_cast<const unsigned char*>(data);
    d.size = size;
    d.outcome = JpegOutcome::Refused;
    RunDecode(d);
    const int scans = d.cinfo.input_scan_number;
    jpeg_destroy_decompress(&d.cinfo);
    return Settle(CBitmap(d.dib), d.outcome, scans, pCancel);
}

JpegDecoded DecodeJpeg(const char* data, size_t size, const CCancelFlag* pCancel)
{
    if (const auto early = CheckJpegMarkers(reinterpret_cast<const unsigned char*>(data), size, pCancel))
        return Settle(nullptr, *early, 0, pCancel);
    return DecodeWithLibjpeg(data, size, pCancel);
}

JpegDecoded LoadJpegFile(const QString& path, int64_t maxBytes, const CCancelFlag* pCancel)
{
    FILE* file = platform::OpenFile(path, "rb");
    if (!file)
        return Settle(nullptr, JpegOutcome::Refused, 0, pCancel);
    const std::unique_ptr<FILE, int (*)(FILE*)> closer(file, std::fclose);
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || info.st_size < 0 || info.st_size > maxBytes)
        return Settle(nullptr, JpegOutcome::Refused, 0, pCancel);

    // Read once, whole: the quick pass and the decoder see the same bytes, whatever happens to the file
    // meanwhile. What is appended after its size was taken is not read.
    const size_t size = size_t(info.st_size);
    const std::unique_ptr<char[]> bytes(new (std::nothrow) char[std::max<size_t>(size, 1)]);
    if (!bytes)
        return Settle(nullptr, JpegOutcome::OutOfMemory, 0, pCancel);
    size_t read = 0;
    while (read < size)
    {
        if (IsCancelSet(pCancel))
            return Settle(nullptr, JpegOutcome::Canceled, 0, pCancel);
        const size_t n = std::fread(bytes.get() + read, 1, std::min(kJpegWindow, size - read), file);
        if (n == 0)
            break; // the file has become shorter: what was read is judged as it is
        read += n;
    }
    if (std::ferror(file))
        return Settle(nullptr, JpegOutcome::Refused, 0, pCancel);
    return DecodeJpeg(bytes.get(), read, pCancel);
}
