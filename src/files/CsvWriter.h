#pragma once
// Delimited text with a title row: UTF-8 with commas, and UTF-16LE with tabs for spreadsheets.
#include <QString>
#include <cstdio>
#include <string>

class CCardList;

bool WriteCsvUtf8(FILE* file, const CCardList& list, char separator);
bool WriteCsvUtf16(FILE* file, const CCardList& list, char16_t separator);

// A text that holds the separator, a double quote, CR or LF is quoted with its quotes doubled;
// any other text, the empty one included, is returned as it is.
std::string CsvQuoteA(const std::string& text, char separator);
QString CsvQuoteW(const QString& text, char16_t separator);
