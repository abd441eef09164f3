#pragma once
// The stand-ins for the Windows platform, all in one include.
#include "platform/MessageBox.h"
#include "platform/OpenFile.h"
#include "platform/ProgressCtrl.h"
#include "platform/TaskbarProgress.h"
#include "platform/UiThread.h"
#include "platform/WindowUpdateLock.h"
