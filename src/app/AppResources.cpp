/*
 * Registers the compiled-in resource set once per process and maps command and language indexes to
 * icon files inside it. g_CommandIcons and s_commandIconNames run in parallel: entry i of each
 * belongs to the same command.
 */
#include "app/AppResources.h"

#include "app/ResourceIds.h"

#include <QtGlobal>

static void InitKestrelonResource()
{
    Q_INIT_RESOURCE(kestrelon);
}

void InitAppResources()
{
    // A function-local static is initialised only once, even under concurrent calls, so repeated
    // calls register the resources once.
    static const bool bDone = (InitKestrelonResource(), true);
    (void)bDone;
}

const unsigned g_CommandIcons[17] = {
    ID_FILE_NEW,
    ID_FILE_OPEN,
    ID_FILE_SAVE,
    ID_LANGUAGE_ENGLISH,
    ID_LANGUAGE_CHINESE_SIMPLIFIED,
    ID_LANGUAGE_CHINESE_TRADITIONAL,
    ID_LANGUAGE_FRENCH,
    ID_LANGUAGE_GERMAN,
    ID_LANGUAGE_ITALIAN,
    ID_LANGUAGE_JAPANESE,
    ID_LANGUAGE_KOREAN,
    ID_LANGUAGE_PORTUGUESE,
    ID_LANGUAGE_RUSSIAN,
    ID_LANGUAGE_SPANISH,
    ID_DOWNLOAD_DATABASE,
    ID_DOWNLOAD_IMAGES,
    ID_DOWNLOAD_CANCEL,
};

namespace
{
const char* const s_commandIconNames[17] = {
    "new",     "open",    "save",    "lang-en", "lang-zhs", "lang-zht", "lang-fr", "lang-de", "lang-it",
    "lang-ja", "lang-ko", "lang-pt", "lang-ru", "lang-es",  "database", "images",  "cancel",
};
const char* const s_languageIconNames[11] = {"en", "zhs", "zht", "fr", "de", "it",
                                             "ja", "ko",  "pt",  "ru", "es"};
} // namespace

// i must be below 17 here and below 11 in LanguageIconPath; for example, 1 gives
// :/icons/commands/open.svg.
QString CommandIconPath(size_t i)
{
    return QStringLiteral(":/icons/commands/%1.svg").arg(QLatin1String(s_commandIconNames[i]));
}

QString LanguageIconPath(size_t i)
{
    return QStringLiteral(":/icons/languages/%1.svg").arg(QLatin1String(s_languageIconNames[i]));
}
