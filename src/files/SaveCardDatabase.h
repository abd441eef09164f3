#pragma once
// Writing the card database: the save dispatcher over the writers of every format.
#include <QString>

class CCardList;

// Save types, in the order of the save dialog's filters.
enum CardDatabaseSaveType
{
    SAVE_XML = 0,
    SAVE_CSV_UTF8,
    SAVE_CSV_UTF16,
    SAVE_CPP,
    SAVE_JAVA,
    SAVE_PHP,
    SAVE_JSON,
    SAVE_SQLITE,
};

// Writes every card of the list to path in the given format; shows every message itself.
bool SaveCardDatabase(const QString& path, int type, const CCardList& list);
