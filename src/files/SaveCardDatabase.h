#pragma once
// Writing the card database: the save dispatcher and the XML card database writer.
#include <QString>
#include <cstdio>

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

// The namespace URI on the root element of every XML card database this program writes.
extern const char* const g_CardDatabaseNamespace;

// Writes every card of the list to path in the given format; shows every message itself.
bool SaveCardDatabase(const QString& path, int type, const CCardList& list);

// UTF-8 XML with a byte-order mark, root element "ruv_card_information".
bool WriteXmlDatabase(FILE* file, const CCardList& list);
