#pragma once
// The XML card database writer.
#include <cstdio>

class CCardList;

// The namespace URI on the root element of every XML card database this program writes.
extern const char* const g_CardDatabaseNamespace;

// UTF-8 XML with a byte-order mark, root element "ruv_card_information". A field's U+0000 is written as
// nothing (XML cannot carry it; every reader drops it).
bool WriteXmlDatabase(FILE* file, const CCardList& list);
