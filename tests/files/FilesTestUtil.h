#pragma once
// Shared by the card database file tests: cards with awkward texts, writers run into memory, temporary
// files and the external tools that check the exports.
#include "cards/CardInfo.h"
#include "cards/CardList.h"

#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <string>

namespace filestest
{
// A card whose every field is "<key>-<id>".
CCardInfo MakeCard(int id);
// A card whose fields hold everything a format must quote or escape: quotes, apostrophes, backslashes,
// tabs, CR/LF line breaks, "$", "&lt;", commas, accents, Japanese text and a character above U+FFFF.
CCardInfo MakeNastyCard(int id);
void Fill(CCardList& list, const std::vector<CCardInfo>& cards);

// Runs a writer on an in-memory stream and returns what it wrote.
std::string WriteToMemory(const std::function<bool(FILE*)>& writer, bool* result = nullptr);

std::string ReadFileBytes(const QString& path);
void WriteFileBytes(const QString& path, const std::string& bytes);

// The 21 fields of every card of the list, for comparisons.
std::vector<std::vector<QString>> Fields(const CCardList& list);

// Runs a shell command, returns its exit status and collects its standard output.
int RunCommand(const std::string& command, std::string* output = nullptr);
bool HaveTool(const char* name);
} // namespace filestest
