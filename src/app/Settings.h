#pragma once
// What the program remembers between runs: the names and meanings of the stored values. The values are
// members of CMainDlg, read when it is constructed and written when its window is destroyed
// (CMainDlg::LoadSettings / CMainDlg::SaveSettings).
#include "images/ImageOptions.h"

#include <QString>
#include <memory>

class QSettings;

// The settings store: HKCU\Software\Kestrelon on Windows, ~/.config/Kestrelon.conf elsewhere, every
// value at the top level.
std::unique_ptr<QSettings> OpenProfile();

// Written with every save; older stores are brought up to date when read.
constexpr int SETTINGS_VERSION = 3;

// The image and symbol option bits ("imagesource" to "symbolsize") are those of images/ImageOptions.h.

// Defaults of a first start.
constexpr int DEFAULT_USESKIN = 1;
constexpr int DEFAULT_SET = -1; // the newest set
constexpr int DEFAULT_ALLAFTER = 0;
constexpr int DEFAULT_LANGUAGE = 0; // English
constexpr int DEFAULT_EXTRAINFO = 0;
constexpr int DEFAULT_IMAGESOURCE = IMAGESOURCE_TESSARIL;
constexpr int DEFAULT_IMAGEFORMAT = IMAGEFORMAT_ORIGINALS;
constexpr int DEFAULT_SUBFOLDER = SUBFOLDER_FORMAT;
constexpr int DEFAULT_FILENAME = FILENAME_NAME_PRINTED | FILENAME_FULL_SUFFIX | FILENAME_KEEP_ORIGINALS;
constexpr int DEFAULT_SYMBOLSIZE = SYMBOLSIZE_SMALL;

// The lists the program comes with (CR LF after every line): 108 sets from the oldest to the newest,
// and 47 mana symbols.
const QString& GetBuiltInSetList();
const QString& GetBuiltInSymbolList();
