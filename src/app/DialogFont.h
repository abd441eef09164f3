#pragma once
// The dialogs' font: Tahoma 8 points. Where Tahoma is missing it stands for the application's own font,
// so that every dialog finds its font directly instead of searching the fallbacks each time.
#include <QFont>

QFont GetDialogFont();
