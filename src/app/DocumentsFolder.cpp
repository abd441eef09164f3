#include "app/DocumentsFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString GetDocumentsFolder()
{
    // Without a documents folder set up Qt still answers ~/Documents, which may not exist; a fresh account
    // then starts in its home folder rather than wherever the program was started from.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    const QString home = QDir::homePath();
    return QFileInfo(home).isDir() ? home : QString();
}
