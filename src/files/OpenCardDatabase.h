#pragma once
// Reading card databases into the card list: XML, and delimited text (comma or tab, UTF-8 or UTF-16LE).
#include <QString>
#include <cstdio>

class CCardList;

// Open types, in the order of the open dialog's filters.
enum CardDatabaseOpenType
{
    OPEN_XML = 0,
    OPEN_CSV,
    OPEN_TSV,
};

// Units read per chunk by the delimited parser (bytes for UTF-8, 16-bit units for UTF-16).
constexpr int DELIMITED_CHUNK_UNITS = 4096;

// Adds every card of the file to the list (a listed id is replaced in its row); shows every message.
bool OpenCardDatabase(const QString& path, int type, CCardList& list);

bool ReadXmlDatabase(FILE* file, CCardList& list);
// Chooses the encoding by the byte-order mark, then parses with the given separator.
bool ReadDelimitedFile(FILE* file, CCardList& list, char separator);
bool ReadDelimitedA(FILE* file, CCardList& list, char separator);
bool ReadDelimitedW(FILE* file, CCardList& list, char16_t separator);
