/*
 * Reads a skin's INI text out of the Qt resources into a QString and hands it out line by line.
 * Open must come first, since it resets the name, the text and the read position that ReadString
 * walks.
 */
#include "app/SkinResourceFile.h"

#include <QFile>

QString CSkinResourceFile::ResourceName(const QString& iniName)
{
    QString name = iniName;
    // Example: "Skins\Blue.ini" gives "Skins_Blue_ini".
    name.replace(QLatin1Char('.'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    return name;
}

bool CSkinResourceFile::Open(const QString& path, const QString& iniName)
{
    m_strPath = path;
    m_strIniName = iniName;
    m_text.clear();
    m_pos = 0;

    // Resource names compare without regard to case; ours are stored in capitals.
    QFile file(QStringLiteral(":/TEXTFILE/") + ResourceName(iniName).toUpper());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    // An odd last byte is no whole code unit.
    const qsizetype units = bytes.size() / 2;
    m_text.resize(units);
    // Each code unit is read low byte first: the bytes 41 00 give 'A'.
    for (qsizetype i = 0; i < units; ++i)
        m_text[i] = QChar(char16_t(uchar(bytes[2 * i]) | (uchar(bytes[2 * i + 1]) << 8)));
    // Reading then starts past the byte-order mark.
    if (!m_text.isEmpty() && m_text.front() == QChar(0xFEFF))
        m_pos = 1;
    return true;
}

bool CSkinResourceFile::ReadString(QString& line)
{
    if (m_pos >= m_text.size())
        return false;
    qsizetype end = m_text.indexOf(QLatin1Char('\n'), m_pos);
    if (end < 0)
        end = m_text.size();
    line = m_text.mid(m_pos, end - m_pos);
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    // Steps over the '\n'. After a last line without one, m_pos is past the size and the next call
    // returns false.
    m_pos = end + 1;
    return true;
}
