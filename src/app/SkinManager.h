#pragma once
// The skin: an INI that names colours, turned into one style sheet for the whole application.
#include "app/SkinResourceFile.h"

#include <QMap>
#include <QString>
#include <memory>

class CSkinManager
{
public:
    static CSkinManager& Instance();

    // Takes over the reader through which skins are read.
    void SetResourceFile(CSkinResourceFile* file);
    CSkinResourceFile* GetResourceFile() const { return m_file.get(); }

    // Loads the skin iniName and applies it; an empty iniName removes the skin. False when the skin
    // cannot be read (the window then stays plain).
    bool LoadSkin(const QString& path, const QString& iniName);
    bool IsLoaded() const { return !m_styleSheet.isEmpty(); }
    QString GetStyleSheet() const { return m_styleSheet; }

    // Section "Colors" of an INI text, and the style sheet those colours give.
    static QMap<QString, QString> ReadColors(CSkinResourceFile& file);
    static QString BuildStyleSheet(const QMap<QString, QString>& colors);

private:
    void Apply(const QString& styleSheet);

    std::unique_ptr<CSkinResourceFile> m_file;
    QString m_styleSheet;
};
