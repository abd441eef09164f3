#pragma once
// The stand-ins for the Windows platform that need no widgets, all in one include. The window pieces
// (progress bars, the update lock, file dialogs, the boxes' windows) have headers of their own.
#include "platform/MessageBox.h"
#include "platform/OpenFile.h"
#include "platform/TaskbarProgress.h"
#include "platform/UiThread.h"
