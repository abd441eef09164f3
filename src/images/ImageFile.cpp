#include "images/ImageFile.h"

#include "files/ReplacingFile.h"
#include "platform/Platform.h"

#include <FreeImage.h>
#include <QFile>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace
{
std::filesystem::path FsPath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

unsigned ReadProc(void* buffer, unsigned size, unsigned count, fi_handle handle)
{
    return unsigned(std::fread(buffer, size, count, static_cast<FILE*>(handle)));
}

unsigned WriteProc(void* buffer, unsigned size, unsigned count, fi_handle handle)
{
    return unsigned(std::fwrite(buffer, size, count, static_cast<FILE*>(handle)));
}

int SeekProc(fi_handle handle, long offset, int origin)
{
    return std::fseek(static_cast<FILE*>(handle), offset, origin);
}

long TellProc(fi_handle handle)
{
    return std::ftell(static_cast<FILE*>(handle));
}

FreeImageIO* FileIo()
{
    static FreeImageIO io = {ReadProc, WriteProc, SeekProc, TellProc};
    return &io;
}

void ShowFileMessage(const char* text, const QString& path)
{
    platform::MessageBox(QString::fromLatin1(text) + path, MB_OK);
}

// Counts the start-of-scan markers of a JPEG fed to it in pieces and sees whether its end marker comes,
// reading the markers as the decoder does: a segment's length is skipped whole, and between segments
// (entropy-coded data included) only an FF followed by neither 00 (a stuffed FF), another FF (fill) nor a
// restart marker is a marker. It stops at the end marker, so bytes after it are not looked at, and as soon
// as the count passes the limit.
class CScanCounter
{
public:
    // Whether the end marker has come: without it the picture was cut short. The decoder says so too, but
    // only when it has not reported another fault first (it reports one per picture).
    bool ReachedEnd() const { return m_state == State::End; }

    // Feeds the next size bytes; false once the count has passed IMAGE_MAX_SCANS.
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
            if (m_scans > IMAGE_MAX_SCANS)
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
            m_state = State::LengthHigh;
        }
    }

    State m_state = State::Search;
    size_t m_skip = 0;
    int m_scans = 0;
};

// FreeImage has one message sink for the whole process, called on the thread that decodes. Each thread
// keeps its own flag, so decodes on two threads never see each other's warnings.
thread_local bool t_decoding = false;
thread_local bool t_cutShort = false;

// Whether text holds "premature end", in any case: libjpeg's warnings for data that ran out ("Premature
// end of JPEG file") and for a scan cut off by a marker ("premature end of data segment").
bool SaysPrematureEnd(const char* text) noexcept
{
    return text && strcasestr(text, "premature end") != nullptr;
}

// Called from inside the decoder: it only sets a flag, so nothing can be thrown back through C code.
void OnFreeImageMessage(FREE_IMAGE_FORMAT, const char* message) noexcept
{
    if (t_decoding && message && SaysPrematureEnd(message))
        t_cutShort = true;
}

// Installed while the program loads, before any thread could be decoding.
[[maybe_unused]] const bool g_messageSinkInstalled = (FreeImage_SetOutputMessage(OnFreeImageMessage), true);

// Marks the decodes of this thread for the message sink while it lives.
class DecodeWatch
{
public:
    DecodeWatch()
    {
        t_decoding = true;
        t_cutShort = false;
    }
    ~DecodeWatch() { t_decoding = false; }
    DecodeWatch(const DecodeWatch&) = delete;
    DecodeWatch& operator=(const DecodeWatch&) = delete;
    bool CutShort() const { return t_cutShort; }
};

// Decodes the picture that load(flags) reads from its start each time it is called. The head is read
// alone first, so that a declared size past the limit is refused before any pixel memory is taken; a
// decode that ran out of data fails as a whole rather than coming back filled with grey.
template <typename Load> CBitmap DecodeBounded(Load load)
{
    DecodeWatch watch;
    CBitmap head(load(FIF_LOAD_NOPIXELS | JPEG_ACCURATE));
    if (!head)
        return nullptr;
    const unsigned width = FreeImage_GetWidth(head.get());
    const unsigned height = FreeImage_GetHeight(head.get());
    head.reset();
    if (width == 0 || height == 0 || width > IMAGE_MAX_SIDE || height > IMAGE_MAX_SIDE)
        return nullptr;
    CBitmap dib(load(JPEG_ACCURATE));
    if (watch.CutShort())
        return nullptr;
    return dib;
}
} // namespace

bool ImagePathExists(const QString& path)
{
    if (platform::PathHoldsNul(path))
        return false;
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(FsPath(path), ec));
}

bool WriteImageBytes(const QString& path, const char* data, size_t size)
{
    CReplacingFile output(path);
    FILE* file = output.Open();
    if (!file)
    {
        ShowFileMessage("Unable to save file: ", path);
        return false;
    }
    bool written = std::fwrite(data, 1, size, file) == size;
    written = std::fclose(file) == 0 && written;
    if (!written)
    {
        ShowFileMessage("Unable to write to file: ", path);
        return false;
    }
    if (!output.Commit())
    {
        ShowFileMessage("Unable to save file: ", path);
        return false;
    }
    return true;
}

CBitmap LoadJpegFile(const QString& path)
{
    FILE* file = platform::OpenFile(path, "rb");
    if (!file)
        return nullptr;
    // The scans are counted in one pass before the decoder sees the file, up to the end marker.
    CScanCounter scans;
    unsigned char chunk[64 * 1024];
    bool fewScans = true;
    size_t got = 0;
    while (fewScans && !scans.ReachedEnd() && (got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        fewScans = scans.Feed(chunk, got);
    CBitmap dib;
    if (fewScans && scans.ReachedEnd())
        dib = DecodeBounded(
            [file](int flags)
            {
                return std::fseek(file, 0, SEEK_SET) == 0
                           ? FreeImage_LoadFromHandle(FIF_JPEG, FileIo(), file, flags)
                           : nullptr;
            });
    std::fclose(file);
    return dib;
}

bool SaveJpegFile(FIBITMAP* dib, const QString& path)
{
    CReplacingFile output(path);
    FILE* file = output.Open();
    bool saved = file && FreeImage_SaveToHandle(FIF_JPEG, dib, FileIo(), file, IMAGE_JPEG_QUALITY);
    if (file)
    {
        saved = !std::ferror(file) && saved;
        saved = std::fclose(file) == 0 && saved;
    }
    if (!saved || !output.Commit())
    {
        ShowFileMessage("Unable to save file: ", path);
        return false;
    }
    return true;
}

CBitmap DecodeJpeg(const char* data, size_t size)
{
    if (size == 0 || size > UINT32_MAX)
        return nullptr;
    CScanCounter scans;
    if (!scans.Feed(reinterpret_cast<const unsigned char*>(data), size) || !scans.ReachedEnd())
        return nullptr;
    // The stream only reads the bytes; FreeImage's signature is not const.
    FIMEMORY* stream = FreeImage_OpenMemory(reinterpret_cast<BYTE*>(const_cast<char*>(data)), DWORD(size));
    if (!stream)
        return nullptr;
    CBitmap dib = DecodeBounded(
        [stream](int flags)
        {
            return FreeImage_SeekMemory(stream, 0, SEEK_SET)
                       ? FreeImage_LoadFromMemory(FIF_JPEG, stream, flags)
                       : nullptr;
        });
    FreeImage_CloseMemory(stream);
    return dib;
}
