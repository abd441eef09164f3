#pragma once
// The program's resources (res/kestrelon.qrc) and where each one is found.
#include <QString>
#include <cstddef>

// The resources are compiled into the static library kestrelon_app, whose registration the linker would
// drop unless someone calls it: the program, the tests and every reader of a resource call this first.
void InitAppResources();

// Bitmap 132, left to right: the commands whose normal image it holds.
extern const unsigned g_CommandIcons[17];
// The image of entry i of bitmap 132, and of entry i (a language, in menu order) of bitmap 133.
QString CommandIconPath(size_t i);
QString LanguageIconPath(size_t i);

// The program icon (128), the About picture (131) and the help text (134, UTF-8 with a byte-order mark).
inline const QString kProgramIcon = QStringLiteral(":/icons/kestrelon.svg");
inline const QString kAboutPicture = QStringLiteral(":/about.svg");
inline const QString kHelpText = QStringLiteral(":/TXT/134");
