#pragma once
// The user's documents folder, where the program starts its file dialogs.
#include <QString>

// The desktop's documents folder (on Linux the XDG one, from user-dirs.dirs); where that folder is not
// there, the home folder, as the desktop's own lookup answers; empty when neither exists.
QString GetDocumentsFolder();
