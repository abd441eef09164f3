#include "images/ImageFile.h"

#include "platform/Platform.h"

#include <FreeImage.h>
#include <QFile>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace
{
// A NUL would end the path the system sees early, naming another file: such a path names none.
bool HoldsNul(const QString& path)
{
    return path.contains(QChar(u'\0'));
}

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

// The name a file is written under until it is whole.
QString TempPath(const QString& path)
{
    return path + QStringLiteral(".tmp");
}

// A fresh temporary file beside the final one. The exclusive open never follows a link placed there; the
// leftover of a run that crashed is removed and the open tried once more.
FILE* OpenTemp(const QString& temp)
{
    FILE* file = platform::OpenFile(temp, "wbx");
    if (!file && errno == EEXIST)
    {
        std::error_code ec;
        std::filesystem::remove(FsPath(temp), ec);
        file = platform::OpenFile(temp, "wbx");
    }
    return file;
}

void RemoveTemp(const QString& temp)
{
    std::error_code ec;
    std::filesystem::remove(FsPath(temp), ec);
}

bool RenameIntoPlace(const QString& temp, const QString& path)
{
    std::error_code ec;
    std::filesystem::rename(FsPath(temp), FsPath(path), ec);
    return !ec;
}

void ShowFileMessage(const char* text, const QString& path)
{
    platform::MessageBox(QString::fromLatin1(text) + path, MB_OK);
}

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

bool EndsWithEndMarker(const unsigned char* last2)
{
    return last2[0] == 0xFF && last2[1] == 0xD9;
}

// Decodes the picture that load(flags) reads from its start each time it is called. The head is read
// alone first, so that a declared size past the limit is refused before any pixel memory is taken; a
// decode that ran out of data fails as a whole rather than coming back filled with grey.
template <typename Load> FIBITMAP* DecodeBounded(Load load)
{
    DecodeWatch watch;
    FIBITMAP* head = load(FIF_LOAD_NOPIXELS | JPEG_ACCURATE);
    if (!head)
        return nullptr;
    const unsigned width = FreeImage_GetWidth(head);
    const unsigned height = FreeImage_GetHeight(head);
    FreeImage_Unload(head);
    if (width == 0 || height == 0 || width > IMAGE_MAX_SIDE || height > IMAGE_MAX_SIDE)
        return nullptr;
    FIBITMAP* dib = load(JPEG_ACCURATE);
    if (dib && watch.CutShort())
    {
        FreeImage_Unload(dib);
        return nullptr;
    }
    return dib;
}
} // namespace

bool ImagePathExists(const QString& path)
{
    if (HoldsNul(path))
        return false;
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(FsPath(path), ec));
}

bool WriteImageBytes(const QString& path, const char* data, size_t size)
{
    const QString temp = TempPath(path);
    FILE* file = OpenTemp(temp);
    if (!file)
    {
        ShowFileMessage("Unable to save file: ", path);
        return false;
    }
    bool written = std::fwrite(data, 1, size, file) == size;
    written = std::fclose(file) == 0 && written;
    if (!written)
    {
        RemoveTemp(temp);
        ShowFileMessage("Unable to write to file: ", path);
        return false;
    }
    if (!RenameIntoPlace(temp, path))
    {
        RemoveTemp(temp);
        ShowFileMessage("Unable to save file: ", path);
        return false;
    }
    return true;
}

FIBITMAP* LoadJpegFile(const QString& path)
{
    FILE* file = platform::OpenFile(path, "rb");
    if (!file)
        return nullptr;
    unsigned char last2[2];
    FIBITMAP* dib = nullptr;
    if (std::fseek(file, -2, SEEK_END) == 0 && std::fread(last2, 1, 2, file) == 2 && EndsWithEndMarker(last2))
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
    const QString temp = TempPath(path);
    FILE* file = OpenTemp(temp);
    bool saved = file && FreeImage_SaveToHandle(FIF_JPEG, dib, FileIo(), file, IMAGE_JPEG_QUALITY);
    if (file)
    {
        saved = !std::ferror(file) && saved;
        saved = std::fclose(file) == 0 && saved;
    }
    if (saved)
        saved = RenameIntoPlace(temp, path);
    if (!saved)
    {
        if (file)
            RemoveTemp(temp);
        ShowFileMessage("Unable to save file: ", path);
    }
    return saved;
}

FIBITMAP* DecodeJpeg(const char* data, size_t size)
{
    if (size < 2 || size > UINT32_MAX ||
        !EndsWithEndMarker(reinterpret_cast<const unsigned char*>(data) + size - 2))
        return nullptr;
    // The stream only reads the bytes; FreeImage's signature is not const.
    FIMEMORY* stream = FreeImage_OpenMemory(reinterpret_cast<BYTE*>(const_cast<char*>(data)), DWORD(size));
    if (!stream)
        return nullptr;
    FIBITMAP* dib = DecodeBounded(
        [stream](int flags)
        {
            return FreeImage_SeekMemory(stream, 0, SEEK_SET)
                       ? FreeImage_LoadFromMemory(FIF_JPEG, stream, flags)
                       : nullptr;
        });
    FreeImage_CloseMemory(stream);
    return dib;
}
