#include "files/ReplacingFile.h"

#include "platform/OpenFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace
{
std::filesystem::path FsPath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}
} // namespace

CReplacingFile::CReplacingFile(const QString& target) : m_target(target)
{
    // Saving through a link replaces the file it points to, as writing to the link did.
    const QFileInfo info(target);
    if (info.isSymLink())
        m_target = info.symLinkTarget();
}

CReplacingFile::~CReplacingFile()
{
    if (!m_bCommitted)
        Remove();
}

FILE* CReplacingFile::Open()
{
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
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const QString name = QStringLiteral(".%1.%2.tmp")
                                 .arg(info.fileName())
                                 .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        const QString temp = info.dir().filePath(name);
        if (FILE* file = platform::OpenFile(temp, "wbx"))
        {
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

bool CReplacingFile::Commit()
{
    if (m_temp.isEmpty())
        return m_bCommitted = true;
    std::error_code error;
    std::filesystem::rename(FsPath(m_temp), FsPath(m_target), error);
    if (error)
        return false;
    m_bCommitted = true;
    return true;
}

void CReplacingFile::Remove()
{
    if (m_temp.isEmpty())
        return;
    std::error_code error;
    std::filesystem::remove(FsPath(m_temp), error);
}
