#pragma once
// Reads a skin's INI text from the program's resources: "NormalBlue.ini" is the resource
// TEXTFILE/NORMALBLUE_INI, UTF-16LE with a byte-order mark.
#include <QString>

class CSkinResourceFile
{
public:
    virtual ~CSkinResourceFile() = default;

    // Finds the INI's resource and sets the text range over it; false when there is no such resource.
    virtual bool Open(const QString& path, const QString& iniName);
    // The resource stays loaded for the life of the program: nothing to release.
    virtual void Close() {}

    // The next line of the text range without its line end; false at the end of the range.
    bool ReadString(QString& line);

    // The resource name an INI name gives: '.' and '\' become '_'.
    static QString ResourceName(const QString& iniName);

    QString m_strPath;
    QString m_strIniName;

protected:
    // The text range: UTF-16 code units, the byte-order mark skipped.
    QString m_text;
    qsizetype m_pos = 0;
};
