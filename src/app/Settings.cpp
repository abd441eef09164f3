#include "app/Settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSettings>
#include <climits>

#include "app/MainDlg.h"
#include "cards/CardInfo.h"

std::unique_ptr<QSettings> OpenProfile()
{
#ifdef Q_OS_WIN
    auto pProfile = std::make_unique<QSettings>(QStringLiteral("HKEY_CURRENT_USER\\Software\\Kestrelon"),
                                                QSettings::NativeFormat);
#else
    // An organisation with no application name: the file is Kestrelon.conf in the user's config folder.
    auto pProfile = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                QStringLiteral("Kestrelon"));
#endif
    pProfile->setFallbacksEnabled(false);
    return pProfile;
}

namespace
{
// A stored number is a 32-bit value read as signed; anything that is not a number counts as absent.
int GetProfileInt(const QSettings& profile, const QString& key, int nDefault)
{
    const QVariant value = profile.value(key);
    if (!value.isValid())
        return nDefault;
    bool bOk = false;
    const qlonglong n = value.toLongLong(&bOk);
    if (!bOk || n < INT_MIN || n > qlonglong(UINT_MAX))
        return nDefault;
    return static_cast<int>(static_cast<quint32>(n));
}

QString GetProfileString(const QSettings& profile, const QString& key, const QString& strDefault)
{
    const QVariant value = profile.value(key);
    return value.isValid() ? value.toString() : strDefault;
}
} // namespace

void CMainDlg::LoadSettings()
{
    const std::unique_ptr<QSettings> pProfile = OpenProfile();
    const QSettings& profile = *pProfile;

    const int nVersion = GetProfileInt(profile, QStringLiteral("version"), 1);
    if (nVersion < 2)
    {
        // The lists of the first versions are not used: the built-in ones replace them.
        m_strSetList = GetBuiltInSetList();
        m_strSymbolList = GetBuiltInSymbolList();
    }
    else
    {
        m_strSetList = GetProfileString(profile, QStringLiteral("setlist"), GetBuiltInSetList());
        m_strSymbolList = GetProfileString(profile, QStringLiteral("symbollist"), GetBuiltInSymbolList());
    }

    m_bUseSkin = GetProfileInt(profile, QStringLiteral("useskin"), DEFAULT_USESKIN);
    m_nSet = GetProfileInt(profile, QStringLiteral("set"), DEFAULT_SET);
    m_bAllAfter = GetProfileInt(profile, QStringLiteral("allafter"), DEFAULT_ALLAFTER);
    m_nLanguage = GetProfileInt(profile, QStringLiteral("language"), DEFAULT_LANGUAGE);
    m_bExtraInfo = GetProfileInt(profile, QStringLiteral("extrainfo"), DEFAULT_EXTRAINFO);
    m_nImageSource = GetProfileInt(profile, QStringLiteral("imagesource"), DEFAULT_IMAGESOURCE);
    m_nImageFormat = GetProfileInt(profile, QStringLiteral("imageformat"), DEFAULT_IMAGEFORMAT);
    m_nSubfolder = GetProfileInt(profile, QStringLiteral("subfolder"), DEFAULT_SUBFOLDER);
    m_nFilename = GetProfileInt(profile, QStringLiteral("filename"), DEFAULT_FILENAME);
    m_nSymbolSize = GetProfileInt(profile, QStringLiteral("symbolsize"), DEFAULT_SYMBOLSIZE);

    // The language indexes the language table everywhere; an unknown one falls back to English.
    if (m_nLanguage < 0 || m_nLanguage >= LANGUAGE_COUNT)
        m_nLanguage = DEFAULT_LANGUAGE;

    if (nVersion < 3)
    {
        m_nSubfolder |= SUBFOLDER_FORMAT;
        m_nFilename |= FILENAME_KEEP_ORIGINALS;
    }
    // The alternate server has no originals.
    if (m_nImageSource == IMAGESOURCE_ALTERNATE)
        m_nImageFormat &= ~IMAGEFORMAT_ORIGINALS;
    // Several renditions (or none) need a folder per rendition.
    if (m_nImageFormat != IMAGEFORMAT_ORIGINALS && m_nImageFormat != IMAGEFORMAT_FULLS &&
        m_nImageFormat != IMAGEFORMAT_CROPS)
        m_nSubfolder |= SUBFOLDER_FORMAT;
}

void CMainDlg::SaveSettings()
{
    const std::unique_ptr<QSettings> pProfile = OpenProfile();
    QSettings& profile = *pProfile;

    profile.setValue(QStringLiteral("version"), SETTINGS_VERSION);
    profile.setValue(QStringLiteral("setlist"), m_strSetList);
    profile.setValue(QStringLiteral("symbollist"), m_strSymbolList);
    profile.setValue(QStringLiteral("useskin"), m_bUseSkin);
    // From here on the controls hold the set and the check box, not the members they were seeded from.
    profile.setValue(QStringLiteral("set"), m_comboSets.currentIndex());
    profile.setValue(QStringLiteral("allafter"), m_checkAllAfter.isChecked() ? 1 : 0);
    profile.setValue(QStringLiteral("language"), m_nLanguage);
    profile.setValue(QStringLiteral("extrainfo"), m_bExtraInfo);
    profile.setValue(QStringLiteral("imagesource"), m_nImageSource);
    profile.setValue(QStringLiteral("imageformat"), m_nImageFormat);
    profile.setValue(QStringLiteral("subfolder"), m_nSubfolder);
    profile.setValue(QStringLiteral("filename"), m_nFilename);
    profile.setValue(QStringLiteral("symbolsize"), m_nSymbolSize);
    profile.sync();
}
