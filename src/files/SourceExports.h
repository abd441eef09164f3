#pragma once
// The card database as source text: a C++ array with its header, a Java class, a PHP include and a
// JSON object. The program never reads these back.
#include <QString>
#include <cstdio>
#include <string>

class CCardList;

// Writes the array into file, then the header of the same name with ".h" beside it.
bool WriteCppArray(FILE* file, const CCardList& list, const QString& path);
bool WriteCppHeader(FILE* file, const CCardList& list);
bool WriteJavaClass(FILE* file, const CCardList& list);
bool WritePhpInclude(FILE* file, const CCardList& list);
bool WriteJsonObject(FILE* file, const CCardList& list);

// The header that belongs to a .cpp path: the file name's extension replaced by ".h" (or ".h" appended).
QString CppHeaderPath(const QString& cppPath);

// Literals that spell a text in pure ASCII: _T("...") for C++, "..." for Java and JSON, and a single-
// or double-quoted PHP string.
std::string CppStringLiteral(const QString& text);
std::string JavaStringLiteral(const QString& text);
std::string PhpStringLiteral(const QString& text);

// Cards per generated Java method and methods per nested class: a method's code and a class's constant
// pool both have fixed limits, so a large database is spread over several of each.
constexpr int JAVA_CARDS_PER_METHOD = 100;
constexpr int JAVA_METHODS_PER_CLASS = 5;
