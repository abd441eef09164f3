#pragma once
// Dialog, resource, control and command ids. Controls carry their id as object name (see ControlName)
// so that code and tests find them.
#include "download/DownloadView.h"

#include <QString>

// Dialogs
constexpr int IDD_ABOUTBOX = 100;
constexpr int IDD_KESTRELON_DIALOG = 101;
constexpr int IDD_TEXTEDIT_DIALOG = 102;
constexpr int IDD_IMAGEFORMATS_DIALOG = 103;

// Resources
constexpr int IDR_MAINFRAME = 128;    // program icon
constexpr int IDR_MENU = 129;         // main menu
constexpr int IDR_ACCELERATORS = 130; // main accelerators
constexpr int IDB_ABOUT = 131;        // About picture
constexpr int IDB_COMMANDS = 132;     // command icons, 17 x 16x16
constexpr int IDB_LANGUAGES = 133;    // language icons, 11 x 16x16
constexpr int IDR_HELPTEXT = 134;     // help text shown by Information

// Main window (dialog 101)
constexpr int IDC_STATIC_SELECT_SET = 1000;
constexpr int IDC_COMBO_SETS = 1001;
constexpr int IDC_CHECK_ALL_AFTER = 1002;
constexpr int IDC_BUTTON_DOWNLOAD = 1003;
constexpr int IDC_LIST_CARDS = 1004;
constexpr int IDC_BUTTON_SAVE = 1005;
constexpr int IDC_BUTTON_IMAGES = 1006;
constexpr int IDC_STATIC_COUNT = 1007;
constexpr int IDC_BUTTON_CANCEL = 1008;
constexpr int IDC_STATIC_TOTAL = 1009;
constexpr int IDC_PROGRESS_TOTAL = 1010;
constexpr int IDC_STATIC_CURRENT = 1011;
constexpr int IDC_PROGRESS_CURRENT = 1012;
constexpr int IDC_STATIC_STATUS = 1013;

// Text edit dialog (102)
constexpr int IDC_EDIT_TEXT = 1014;
constexpr int IDC_COMBO_PRESETS = 1015;
constexpr int IDC_BUTTON_DEFAULTS = 1016;

// About box (100)
constexpr int IDC_STATIC_LINK = 1017;

// Image Formats dialog (103)
constexpr int IDC_RADIO_SOURCE_TESSARIL = 1018;
constexpr int IDC_RADIO_SOURCE_ALTERNATE = 1019;
constexpr int IDC_CHECK_ORIGINALS = 1020;
constexpr int IDC_CHECK_FULLS = 1021;
constexpr int IDC_CHECK_FULL_SUFFIX = 1022;
constexpr int IDC_CHECK_KEEP_ORIGINALS = 1023;
constexpr int IDC_CHECK_CROPS = 1024;
constexpr int IDC_RADIO_NAME_ID = 1025;
constexpr int IDC_RADIO_NAME_NAME = 1026;
constexpr int IDC_RADIO_NAME_PRINTED = 1027;
constexpr int IDC_STATIC_ALT_SUFFIX = 1028;
constexpr int IDC_RADIO_ALT_NUMBER = 1029;
constexpr int IDC_RADIO_ALT_PARENS = 1030;
constexpr int IDC_RADIO_ALT_BRACKETS = 1031;
constexpr int IDC_CHECK_ALT_SPACE = 1032;
constexpr int IDC_STATIC_SPLIT_SEPARATOR = 1033;
constexpr int IDC_RADIO_SPLIT_NONE = 1034;
constexpr int IDC_RADIO_SPLIT_UNDERSCORE = 1035;
constexpr int IDC_CHECK_FORMAT_FOLDER = 1036;
constexpr int IDC_CHECK_CATEGORY_FOLDER = 1037;
constexpr int IDC_RADIO_SET_NAME = 1038;
constexpr int IDC_RADIO_SET_ALTNAME = 1039;
constexpr int IDC_RADIO_SET_CODE = 1040;
constexpr int IDC_RADIO_SET_NONE = 1041;
constexpr int IDC_RADIO_LANG_NAME = 1042;
constexpr int IDC_RADIO_LANG_CODE3 = 1043;
constexpr int IDC_RADIO_LANG_CODE2 = 1044;
constexpr int IDC_RADIO_LANG_NONE = 1045;

// Commands (menu 129)
constexpr int ID_FILE_APPEND = 32771;
constexpr int ID_FILE_EXIT = 32772;
constexpr int ID_EDIT_SETLIST = 32773;
constexpr int ID_EDIT_SYMBOLLIST = 32774;
constexpr int ID_VIEW_SKIN = 32775;
constexpr int ID_LANGUAGE_ENGLISH = 32776;
constexpr int ID_LANGUAGE_CHINESE_SIMPLIFIED = 32777;
constexpr int ID_LANGUAGE_CHINESE_TRADITIONAL = 32778;
constexpr int ID_LANGUAGE_FRENCH = 32779;
constexpr int ID_LANGUAGE_GERMAN = 32780;
constexpr int ID_LANGUAGE_ITALIAN = 32781;
constexpr int ID_LANGUAGE_JAPANESE = 32782;
constexpr int ID_LANGUAGE_KOREAN = 32783;
constexpr int ID_LANGUAGE_PORTUGUESE = 32784;
constexpr int ID_LANGUAGE_RUSSIAN = 32785;
constexpr int ID_LANGUAGE_SPANISH = 32786;
constexpr int ID_OPTIONS_EXTRAINFO = 32787;
constexpr int ID_OPTIONS_IMAGEFORMATS = 32788;
constexpr int ID_SYMBOLSIZE_SMALL = 32789;
constexpr int ID_SYMBOLSIZE_MEDIUM = 32790;
constexpr int ID_SYMBOLSIZE_LARGE = 32791;
// ID_DOWNLOAD_DATABASE 32792 to ID_DOWNLOAD_MANASYMBOLS 32795 come with the download (DownloadView.h).
constexpr int ID_DOWNLOAD_CANCEL = 32796;
constexpr int ID_HELP_INFORMATION = 32797;
constexpr int ID_HELP_ABOUT = 32798;

// Standard file commands
constexpr int ID_FILE_NEW = 57600;
constexpr int ID_FILE_OPEN = 57601;
constexpr int ID_FILE_CLOSE = 57602;
constexpr int ID_FILE_SAVE = 57603;
constexpr int ID_FILE_SAVE_AS = 57604;

// The object name a control with this id carries: "1004" for the grid.
inline QString ControlName(int id)
{
    return QString::number(id);
}
