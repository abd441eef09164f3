/*
 * Tests whether an image path is taken and writes image files through CReplacingFile, so the path
 * gets a file only after all its content was written, closed and committed. JPEG saves go through
 * a FILE* and a FreeImageIO table of stdio calls, and every failure shows a message naming the
 * path.
 */
#include "images/ImageFile.h"

#include "files/ReplacingFile.h"
#include "platform/Platform.h"

#include <FreeImage.h>
#include <QFile>
#include <filesystem>
#include <system_error>

namespace
{
std::filesystem::path FsPath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// Saves never read; should FreeImage ask, there is nothing.
unsigned ReadNothing(void*, unsigned, unsigned, fi_handle)
{
    return 0;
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
    // One static table serves every save.
    static FreeImageIO io = {ReadNothing, WriteProc, SeekProc, TellProc};
    return &io;
}

void ShowFileMessage(const char* text, const QString& path)
{
    platform::MessageBox(QString::fromLatin1(text) + path, MB_OK);
}
} // namespace

bool ImagePathExists(const QString& path)
{
    // A path holding a NUL counts as absent.
    if (platform::PathHoldsNul(path))
        return false;
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link counts; an error leaves a status
    // that exists reports as false.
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
    // The file is closed even after a short write; a failure of either gives false.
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

bool SaveJpegFile(FIBITMAP* dib, const QString& path)
{
    CReplacingFile output(path);
    FILE* file = output.Open();
    bool saved = file && FreeImage_SaveToHandle(FIF_JPEG, dib, FileIo(), file, IMAGE_JPEG_QUALITY);
    if (file)
    {
        // ferror also catches stream errors that FreeImage's result may not show.
        saved = !std::ferror(file) && saved;
        saved = std::fclose(file) == 0 && saved;
    }
    // When saving failed, the short-circuit skips Commit, so nothing replaces the path.
    if (!saved || !output.Commit())
    {
        ShowFileMessage("Unable to save file: ", path);
        return false;
    }
    return true;
}
