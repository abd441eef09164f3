#pragma once
// The card database as an SQLite file: table RUVCardInfo, one row per card, an index on the name.
#include <QString>
#include <string>

class CCardList;

bool WriteSqliteDatabase(const QString& path, const CCardList& list);

// The text as an SQL string literal: UTF-8, apostrophes doubled, enclosed in apostrophes; a NUL, which
// an SQL text cannot hold, is joined in as x'00'.
std::string SqlQuote(const QString& text);
