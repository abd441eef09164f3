/*
 * Turns card names into file names and makes the download folders. ImageServerName appends the
 * altart field to the name. It then rewrites a few characters through a fixed table and strips
 * whatever SanitizeFileName forbids. EnsureFolder accepts an existing folder or creates one level,
 * and shows a message box when it cannot.
 */
#include "images/ImagePaths.h"

#include "cards/CardInfo.h"
#include "images/ImageFile.h"
#include "platform/MessageBox.h"
#include "util/StringUtils.h"

#include <QFile>
#include <filesystem>
#include <system_error>

void SanitizeFileName(QString& name)
{
    // Compacts in place. out trails i and each kept character is copied down to it. For example
    // "a:b" keeps 'a' and 'b', so out ends at 2 and the truncate drops the stale tail.
    qsizetype out = 0;
    for (qsizetype i = 0; i < name.size(); ++i)
    {
        const char16_t c = name.at(i).unicode();
        switch (c)
        {
        case u'\\':
        case u'/':
        case u':':
        case u'*':
        case u'?':
        case u'"':
        case u'<':
        case u'>':
        case u'|':
        case u'\r':
        case u'\n':
        case u'\0': // would end the path the system sees
            break;
        default:
            name[out++] = QChar(c);
        }
    }
    name.truncate(out);
}

bool EnsureFolder(const QString& path)
{
    // encodeName gives the path in the local 8-bit encoding, which std::filesystem takes as a
    // narrow string.
    const std::filesystem::path fsPath(QFile::encodeName(path).toStdString());
    std::error_code ec;
    // A link to a folder is a folder; a dangling link is something else that is there.
    if (std::filesystem::is_directory(fsPath, ec))
        return true;
    if (ImagePathExists(path))
    {
        platform::MessageBox(QStringLiteral("File exists and is not a folder: ") + path,
                             MB_OK | MB_ICONERROR);
        return false;
    }
    // Only the last level is created, so the parent must already exist. Either a false return or a
    // set error code counts as failure.
    if (!std::filesystem::create_directory(fsPath, ec) || ec)
    {
        platform::MessageBox(QStringLiteral("Failed to create folder: ") + path, MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

QString ImageServerName(const CCardInfo& card)
{
    // The rows are applied in order, each to the result of the one before. For example an em dash
    // becomes '-'.
    static const char16_t* const kTransliteration[][2] = {
        {u" // ", u""},     {u" token card", u""}, {u"\u2014", u"-"}, {u"\u00AE", u"r"}, {u"\u00E6", u"ae"},
        {u"\u00C6", u"Ae"}, {u"\u00E0", u"a"},     {u"\u00E1", u"a"}, {u"\u00E2", u"a"}, {u"\u00E9", u"e"},
        {u"\u00ED", u"i"},  {u"\u00F6", u"o"},     {u"\u00FA", u"u"}, {u"\u00FB", u"u"},
    };
    QString name = card.m_fields[FIELD_NAME] + card.m_fields[FIELD_ALTART];
    for (const auto& row : kTransliteration)
        name = ReplaceAll(name, row[0], row[1]);
    // Sanitising runs after the table, so a lone '/' that the table leaves is still removed.
    SanitizeFileName(name);
    return name;
}
