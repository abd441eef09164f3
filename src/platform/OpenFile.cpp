#include "platform/OpenFile.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
bool PathHoldsNul(const QString& path)
{
    return path.contains(QChar(u'\0'));
}

FILE* OpenFile(const QString& path, const char* mode)
{
    if (!mode || path.isEmpty())
        return nullptr;
    if (PathHoldsNul(path))
    {
        errno = EINVAL;
        return nullptr;
    }
    const bool plus = std::strchr(mode, '+') != nullptr;
    int flags;
    char base = mode[0];
    switch (base)
    {
    case 'r':
        flags = plus ? O_RDWR : O_RDONLY;
        break;
    case 'w':
        flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT;
        break;
    case 'a':
        flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
        break;
    default:
        errno = EINVAL;
        return nullptr;
    }
    if (std::strchr(mode, 'x'))
        flags |= O_EXCL;
    // O_NONBLOCK so that a named pipe can neither block the open nor be mistaken for a file.
    const QByteArray name = QFile::encodeName(path);
    int fd = ::open(name.constData(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0;
    if (ok)
    {
        if (base == 'r' && !plus)
            ok = S_ISREG(st.st_mode); // reading: regular files only
        else
            ok = S_ISREG(st.st_mode) || S_ISCHR(st.st_mode); // writing may go to a device too
    }
    // An empty file needs no truncation, which costs a journal update on some file systems.
    if (ok && base == 'w' && S_ISREG(st.st_mode) && st.st_size > 0)
        ok = ::ftruncate(fd, 0) == 0;
    // O_NONBLOCK means nothing for a regular file; a device gets its blocking writes back.
    if (ok && !S_ISREG(st.st_mode))
        ok = ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0;
    if (!ok)
    {
        int err = errno;
        ::close(fd);
        errno = err ? err : EINVAL;
        return nullptr;
    }
    char fdMode[4] = {base, 0, 0, 0};
    if (plus)
        fdMode[1] = '+';
    FILE* file = ::fdopen(fd, fdMode);
    if (!file)
        ::close(fd);
    return file;
}
} // namespace platform
