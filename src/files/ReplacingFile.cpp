#include "files/ReplacingFile.h"

#include "platform/OpenFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace
{
std::filesystem::path FsPath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// A temporary file's name: the prefix, the tag in lower-case hex digits, the suffix.
constexpr int kTagDigits = 8;
constexpr QLatin1StringView kTemporarySuffix(".tmp");
QString TemporaryPrefix(const QString& targetName)
{
    return QLatin1Char('.') + targetName + QLatin1Char('.');
}

// A save holds an exclusive lock on its temporary file from its creation until it is put in place or
// removed. A temporary file that nobody holds was left by a save that never finished (the program was
// killed): it is removed. Taking the lock blocks the save that made the file until it is gone, and that
// save then sees its file unlinked and makes another.
void RemoveIfStale(const QString& filePath)
{
    const QByteArray path = QFile::encodeName(filePath);
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat held, named;
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::lstat(path.constData(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
        ::unlink(path.constData());
    ::close(fd);
}

// The target name whose temporary file name is name, or an empty string when name is none.
QString TargetOfTemporary(const QString& name)
{
    const qsizetype fixed = 2 + kTagDigits + kTemporarySuffix.size(); // the two dots, the tag, the suffix
    if (name.size() <= fixed || !name.startsWith(QLatin1Char('.')))
        return QString();
    const QString targetName = name.mid(1, name.size() - fixed);
    bool bHex = false;
    const uint tag = QStringView(name)
                         .mid(name.size() - kTagDigits - kTemporarySuffix.size(), kTagDigits)
                         .toUInt(&bHex, 16);
    // The name is a temporary file's only when the form gives it back from its own tag.
    return bHex && name == CReplacingFile::TemporaryName(targetName, tag) ? targetName : QString();
}

// Removes the target's leftover temporary files. Leftovers come only from saves that ended without
// cleaning up, in a program that was killed, so each folder is listed once in a run; listing it at every
// save would make a folder of n images cost n * n to fill. What is found stays known by target until that
// target is saved.
void RemoveStaleTemporaries(const QFileInfo& target)
{
    static std::mutex s_mutex;
    static QSet<QString> s_listedFolders;
    static QHash<QString, QStringList> s_leftovers; // by the target's path
    const QString folder = target.absolutePath();
    const QDir dir(folder);
    QStringList leftovers;
    {
        const std::lock_guard<std::mutex> lock(s_mutex);
        if (!s_listedFolders.contains(folder))
        {
            s_listedFolders.insert(folder);
            // No name filter: the target's name may hold wildcard characters.
            const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
            for (const QString& name : names)
            {
                const QString targetName = TargetOfTemporary(name);
                if (!targetName.isEmpty())
                    s_leftovers[dir.filePath(targetName)].append(name);
            }
        }
        leftovers = s_leftovers.take(dir.filePath(target.fileName()));
    }
    for (const QString& name : leftovers)
        RemoveIfStale(dir.filePath(name));
}
} // namespace

CReplacingFile::CReplacingFile(const QString& target) : m_target(target)
{
    if (platform::PathHoldsNul(target))
        return;
    // Saving through a link replaces the file it points to, as writing to the link did.
    const QFileInfo info(target);
    if (info.isSymLink())
        m_target = info.symLinkTarget();
}

CReplacingFile::~CReplacingFile()
{
    if (!m_bCommitted)
        Remove();
    Unlock();
}

void CReplacingFile::Unlock()
{
    if (m_lockFd >= 0)
        ::close(m_lockFd);
    m_lockFd = -1;
}

FILE* CReplacingFile::Open()
{
    if (platform::PathHoldsNul(m_target))
        return nullptr;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(FsPath(m_target), error);
    if (std::filesystem::exists(status))
    {
        if (!std::filesystem::is_regular_file(status))
            return platform::OpenFile(m_target, "wb"); // a device, or refused when a folder or pipe
        // A target that cannot be written to is not replaced behind the user's back.
        FILE* probe = platform::OpenFile(m_target, "ab");
        if (!probe)
            return nullptr;
        std::fclose(probe);
    }
    const QFileInfo info(m_target);
    RemoveStaleTemporaries(info);
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const QString temp =
            info.dir().filePath(TemporaryName(info.fileName(), QRandomGenerator::global()->generate()));
        if (FILE* file = platform::OpenFile(temp, "wbx"))
        {
            // The lock outlives the stream: the SQLite writer closes it and writes through the path.
            const int lockFd = ::fcntl(fileno(file), F_DUPFD_CLOEXEC, 0);
            struct stat st;
            const bool bLocked = lockFd >= 0 && ::flock(lockFd, LOCK_EX) == 0 && ::fstat(lockFd, &st) == 0;
            if (!bLocked || st.st_nlink == 0)
            {
                if (lockFd >= 0)
                    ::close(lockFd);
                std::fclose(file);
                if (bLocked)
                    continue; // another save took it for a stale one and removed it before it was locked
                std::filesystem::remove(FsPath(temp), error);
                return nullptr;
            }
            m_lockFd = lockFd;
            m_temp = temp;
            // The new file keeps the old one's permissions.
            if (std::filesystem::exists(status))
                std::filesystem::permissions(FsPath(temp), status.permissions(), error);
            return file;
        }
        if (errno != EEXIST)
            return nullptr;
    }
    return nullptr;
}

QString CReplacingFile::TemporaryName(const QString& targetName, quint32 tag)
{
    // Joined, not formatted: the target's name may hold "%1".
    return TemporaryPrefix(targetName) + QStringLiteral("%1").arg(tag, kTagDigits, 16, QLatin1Char('0')) +
           kTemporarySuffix;
}

bool CReplacingFile::Commit()
{
    if (m_temp.isEmpty())
        return m_bCommitted = true;
    std::error_code error;
    std::filesystem::rename(FsPath(m_temp), FsPath(m_target), error);
    if (error)
        return false;
    m_bCommitted = true;
    Unlock();
    return true;
}

void CReplacingFile::Remove()
{
    if (m_temp.isEmpty())
        return;
    std::error_code error;
    std::filesystem::remove(FsPath(m_temp), error);
}
