#include "images/ImageFile.h"

#include "platform/Platform.h"

#include <FreeImage.h>
#include <QFile>
#include <cerrno>
#include <cstdint>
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
} // namespace

bool ImagePathExists(const QString& path)
{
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
    FIBITMAP* dib = FreeImage_LoadFromHandle(FIF_JPEG, FileIo(), file, JPEG_ACCURATE);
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
    if (size > UINT32_MAX)
        return nullptr;
    // The stream only reads the bytes; FreeImage's signature is not const.
    FIMEMORY* stream = FreeImage_OpenMemory(reinterpret_cast<BYTE*>(const_cast<char*>(data)), DWORD(size));
    if (!stream)
        return nullptr;
    FIBITMAP* dib = FreeImage_LoadFromMemory(FIF_JPEG, stream, JPEG_ACCURATE);
    FreeImage_CloseMemory(stream);
    return dib;
}
