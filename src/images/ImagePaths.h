#pragma once
// File names and folders of the image and symbol downloads.
#include <QString>

class CCardInfo;

// Removes the characters file names on Windows may not hold: \ / : * ? " < > | CR LF, and NUL, which
// would cut the path short.
void SanitizeFileName(QString& name);

// Makes the last level of path (no trailing separator) or accepts a folder there; false with a message
// when it cannot.
bool EnsureFolder(const QString& path);

// The alternate server's file name of a card, without extension: name and altart, transliterated and
// sanitised.
QString ImageServerName(const CCardInfo& card);
