/*
 * Turns a card list into source code for other languages: a C++ array with its header, a Java
 * class, and PHP or JSON keyed objects. Each writer streams into a FILE the caller has opened and
 * shows its own message when a write fails. The C++ writer also opens, writes and commits the
 * header itself, through a CReplacingFile of its own. Per-language literal builders turn each
 * field's UTF-16 text into pure ASCII, sharing the escapes that C++ and Java spell alike. The PHP
 * and JSON writers share one loop, driven by a table of punctuation strings.
 */
#include "files/SourceExports.h"

#include "cards/CardList.h"
#include "files/FileIo.h"
#include "files/ReplacingFile.h"
#include "util/StringUtils.h"

#include <QFile>
#include <filesystem>
#include <system_error>

namespace
{
const char kHexDigits[] = "0123456789abcdef";

// Appends the low digits*4 bits of value as lowercase hex, most significant first: 0x3a with 4
// digits gives "003a".
void AppendHex(std::string& out, unsigned value, int digits)
{
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out += kHexDigits[(value >> shift) & 15];
}

bool IsHexDigit(char16_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Both C++ and Java spell these the same way.
bool AppendCommonEscape(std::string& out, char16_t c)
{
    switch (c)
    {
    case '\t':
        out += "\\t";
        return true;
    case '\n':
        out += "\\n";
        return true;
    case '\r':
        out += "\\r";
        return true;
    case '"':
        out += "\\\"";
        return true;
    case '\\':
        out += "\\\\";
        return true;
    default:
        return false;
    }
}

// Equal strings match without touching the disk. Otherwise the file system compares them, and a
// path that does not exist yet, or any error, counts as a different file, since the error_code
// overload reports errors instead of throwing.
bool SameFile(const QString& a, const QString& b)
{
    if (a == b)
        return true;
    std::error_code error;
    const std::filesystem::path pa(QFile::encodeName(a).toStdString()),
        pb(QFile::encodeName(b).toStdString());
    return std::filesystem::equivalent(pa, pb, error) && !error;
}
} // namespace

std::string CppStringLiteral(const QString& text)
{
    const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    // The compiler joins adjacent _T("...") pieces, which lets the loop split one text into
    // several literals without changing it.
    std::string out = "_T(\"";
    out.reserve(size_t(n) + 16);
    for (qsizetype i = 0; i < n; ++i)
    {
        const qsizetype first = i;
        const char16_t c = p[i];
        bool hexEscape = false; // a following hex digit would extend it
        if (AppendCommonEscape(out, c))
        {
        }
        else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1]))
        {
            // One escape for the whole character: surrogate escapes do not compile.
            out += "\\U";
            AppendHex(out, QChar::surrogateToUcs4(c, p[i + 1]), 8);
            ++i;
        }
        else if (QChar::isSurrogate(c))
        {
            // A lone surrogate has no character escape; a hex escape keeps the unit as it is.
            out += "\\x";
            AppendHex(out, c, 4);
            hexEscape = true;
        }
        else if (c < 32)
        {
            out += "\\x";
            // A control unit takes two hex digits. A \x escape ends only at a non-hex character,
            // so the flag makes the loop close the piece when a hex digit comes next.
            AppendHex(out, c, 2);
            hexEscape = true;
        }
        else if (c < 127)
            out += char(c);
        else
        {
            out += "\\u";
            AppendHex(out, c, 4);
        }
        // No split after the last unit, so the output never ends in an empty piece. first keeps
        // the index from before a surrogate pair moved i on: with a pair at 999 and 1000, i ends
        // at 1000 while first is 999, so the split falls after the 1001st unit and the pair stays
        // together.
        if (i + 1 >= n)
            break;
        // Break after every 1,000 units; a character's two units stay in one piece.
        if ((i + 1) / 1000 > first / 1000 || (hexEscape && IsHexDigit(p[i + 1])))
            out += "\")_T(\"";
    }
    out += "\")";
    return out;
}

std::string JavaStringLiteral(const QString& text)
{
    const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    std::string out = "\"";
    out.reserve(size_t(n) + 2);
    for (qsizetype i = 0; i < n; ++i)
    {
        const char16_t c = p[i];
        if (AppendCommonEscape(out, c))
            continue;
        if (c >= 32 && c < 127)
            out += char(c);
        else
        {
            out += "\\u";
            AppendHex(out, c, 4);
        }
    }
    out += '"';
    return out;
}

std::string PhpStringLiteral(const QString& text)
{
    const std::string utf8 = StringToUtf8Whole(text);
    bool printable = true;
    for (unsigned char b : utf8)
        if (b < 32 || b > 126)
        {
            printable = false;
            break;
        }
    std::string out;
    out.reserve(utf8.size() + 2);
    if (printable)
    {
        out += '\'';
        for (char b : utf8)
        {
            if (b == '\\' || b == '\'')
                out += '\\';
            out += b;
        }
        out += '\'';
        return out;
    }
    out += '"';
    for (unsigned char b : utf8)
    {
        switch (b)
        {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '"':
            out += "\\\"";
            break;
        case '$':
            out += "\\$";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            if (b >= 32 && b <= 126)
                out += char(b);
            else
            {
                out += "\\x";
                AppendHex(out, b, 2);
            }
        }
    }
    out += '"';
    return out;
}

QString CppHeaderPath(const QString& cppPath)
{
    // lastIndexOf gives -1 when there is no separator, so a bare name starts at 0. A dot before
    // nameStart belongs to a folder: "a.b/card" becomes "a.b/card.h", while "out/cards.cpp"
    // becomes "out/cards.h".
    const qsizetype nameStart =
        std::max(cppPath.lastIndexOf(QLatin1Char('/')), cppPath.lastIndexOf(QLatin1Char('\\'))) + 1;
    const qsizetype dot = cppPath.lastIndexOf(QLatin1Char('.'));
    if (dot >= nameStart)
        return cppPath.left(dot) + QStringLiteral(".h");
    return cppPath + QStringLiteral(".h");
}

bool WriteCppArray(FILE* file, const CCardList& list, const QString& path)
{
    const QString headerPath = CppHeaderPath(path);
    const qsizetype nameStart =
        std::max(headerPath.lastIndexOf(QLatin1Char('/')), headerPath.lastIndexOf(QLatin1Char('\\'))) + 1;
    // The include names the header by its file name only, because the header is written beside the
    // array file.
    const std::string includeLine = "#include \"" + StringToUtf8(headerPath.mid(nameStart)) + "\"\n\n";
    if (!WriteText(file, includeLine))
    {
        ShowWriteError();
        return false;
    }
    WriteText(file, "RUVCardInfo_s g_RUVCardInfo[] = {\n");
    const int count = list.GetItemCount();
    for (int row = 0; row < count; ++row)
    {
        const CCardInfo* card = list.GetCard(row);
        WriteText(file, "\t{");
        for (int f = 0; f < CARD_FIELD_COUNT; ++f)
        {
            std::string literal = CppStringLiteral(card->m_fields[f]);
            if (f + 1 < CARD_FIELD_COUNT)
                literal += ", ";
            if (!WriteText(file, literal))
            {
                ShowWriteError();
                return false;
            }
        }
        // The last initializer has no trailing comma.
        WriteText(file, row + 1 < count ? "},\n" : "}\n");
    }
    if (!WriteText(file, "};\n"))
    {
        ShowWriteError();
        return false;
    }

    // Saved under a ".h" name, the header would be the file just written.
    if (SameFile(headerPath, path))
    {
        ShowPlainMessage(QStringLiteral("Unable to save file: ") + headerPath);
        return false;
    }
    // The header, too, replaces its old self only when whole.
    CReplacingFile output(headerPath);
    FILE* header = output.Open();
    if (!header)
    {
        ShowPlainMessage(QStringLiteral("Unable to save file: ") + headerPath);
        return false;
    }
    // The header is committed here, before the caller commits the array file. Any failure returns
    // false, so the caller then leaves the array's old file in place.
    if (!FinishWrittenFile(header, WriteCppHeader(header, list)))
        return false;
    if (!output.Commit())
    {
        ShowPlainMessage(QStringLiteral("Unable to save file: ") + headerPath);
        return false;
    }
    return true;
}

// Declares one LPCTSTR member per field key, in the same order as the initializers WriteCppArray
// writes. Outside MSVC it defines LPCTSTR and _T so that the wide literals compile. The list is
// not read.
bool WriteCppHeader(FILE* file, const CCardList& /*list*/)
{
    if (!WriteText(file, "#ifndef _RUV_CARD_INFORMATION_H_\n"))
    {
        ShowWriteError();
        return false;
    }
    std::string text = "#define _RUV_CARD_INFORMATION_H_\n\n"
                       "#ifdef _MSC_VER\n"
                       "#include <windows.h>\n"
                       "#include <tchar.h>\n"
                       "#else\n"
                       "#include <wchar.h>\n"
                       "typedef const wchar_t * LPCTSTR;\n"
                       "#define _T(x) L ## x\n"
                       "#endif\n\n"
                       "struct RUVCardInfo_s\n"
                       "{\n"
                       "\tLPCTSTR ";
    for (int f = 0; f < CARD_FIELD_COUNT; ++f)
    {
        text += StringToUtf8(WStr(g_CardFieldKeys[f]));
        text += f + 1 < CARD_FIELD_COUNT ? ", " : ";\n";
    }
    text += "};\n\n"
            "extern RUVCardInfo_s g_RUVCardInfo[];\n\n";
    WriteText(file, text);
    if (!WriteText(file, "#endif\n"))
    {
        ShowWriteError();
        return false;
    }
    return true;
}

bool WriteJavaClass(FILE* file, const CCardList& list)
{
    if (!WriteText(file, "package ruvcardinfo;\n\n"))
    {
        ShowWriteError();
        return false;
    }
    std::string keys[CARD_FIELD_COUNT];
    for (int f = 0; f < CARD_FIELD_COUNT; ++f)
        keys[f] = StringToUtf8(WStr(g_CardFieldKeys[f]));

    // card is an inner, non-static class, so each one is built through the singleton, as
    // instance.new card(...).
    std::string text = "public final class RUVCardInfo {\n"
                       "\tprivate static final RUVCardInfo instance = new RUVCardInfo();\n"
                       "\tprivate RUVCardInfo() { }\n\n"
                       "\tpublic final class card {\n"
                       "\t\tpublic final String ";
    for (int f = 0; f < CARD_FIELD_COUNT; ++f)
        text += keys[f] + (f + 1 < CARD_FIELD_COUNT ? ", " : ";\n");
    text += "\t\tprivate card( ";
    for (int f = 0; f < CARD_FIELD_COUNT; ++f)
        text += "String _" + keys[f] + (f + 1 < CARD_FIELD_COUNT ? ", " : ") {\n");
    for (int f = 0; f < CARD_FIELD_COUNT; ++f)
        text += "\t\t\t" + keys[f] + " = _" + keys[f] + ";\n";
    text += "\t\t}\n\t}\n\n";

    // The array is filled by private methods of private nested classes, a chunk of cards each, so that
    // neither a method's code nor a class's constant pool outgrows what javac accepts.
    const int count = list.GetItemCount();
    // Ceiling division: 1,234 cards give 13 methods, fill0 to fill12, spread over Cards0 to Cards2
    // at five methods per class. With no cards there are no methods, and fill only returns the
    // empty array.
    const int methods = (count + JAVA_CARDS_PER_METHOD - 1) / JAVA_CARDS_PER_METHOD;
    text += "\tpublic static final card cards[] = fill(new card[" + std::to_string(count) + "]);\n\n";
    text += "\tprivate static card[] fill(card[] c) {\n";
    for (int m = 0; m < methods; ++m)
        text +=
            "\t\tCards" + std::to_string(m / JAVA_METHODS_PER_CLASS) + ".fill" + std::to_string(m) + "(c);\n";
    text += "\t\treturn c;\n\t}\n";
    WriteText(file, text);

    for (int row = 0; row < count; ++row)
    {
        const int m = row / JAVA_CARDS_PER_METHOD;
        // The first row of a chunk opens its method. It opens the method's class too when the
        // method index is a multiple of five.
        if (row % JAVA_CARDS_PER_METHOD == 0)
        {
            text.clear();
            if (m % JAVA_METHODS_PER_CLASS == 0)
                text += "\n\tprivate static final class Cards" + std::to_string(m / JAVA_METHODS_PER_CLASS) +
                        " {\n";
            text += "\t\tprivate static void fill" + std::to_string(m) + "(card[] c) {\n";
            WriteText(file, text);
        }
        const CCardInfo* card = list.GetCard(row);
        // The row index picks the slot, so the cards keep the list's order.
        text = "\t\t\tc[" + std::to_string(row) + "] = instance.new card(";
        for (int f = 0; f < CARD_FIELD_COUNT; ++f)
        {
            text += JavaStringLiteral(card->m_fields[f]);
            if (f + 1 < CARD_FIELD_COUNT)
                text += ", ";
        }
        text += ");\n";
        if (!WriteText(file, text))
        {
            ShowWriteError();
            return false;
        }
        // A method closes after each 100th row or after the last row. Its class closes after its
        // fifth method or after the last row: fill4 closes Cards0.
        const bool lastOfMethod = row + 1 == count || (row + 1) % JAVA_CARDS_PER_METHOD == 0;
        if (lastOfMethod)
        {
            WriteText(file, "\t\t}\n");
            if (row + 1 == count || (m + 1) % JAVA_METHODS_PER_CLASS == 0)
                WriteText(file, "\t}\n");
        }
    }
    if (!WriteText(file, "}\n"))
    {
        ShowWriteError();
        return false;
    }
    return true;
}

namespace
{
// The literals of a keyed object of the cards, id -> {key: value, ...}, in PHP or JSON.
struct KeyedObjectSyntax
{
    const char* firstLine;   // its write is checked
    const char* head;        // opens the object
    const char* cardIndent;  // before a card's id
    const char* cardOpen;    // after it
    const char* fieldIndent; // before a field's key
    const char* keySeparator;
    const char* cardClose; // followed by ",\n" or "\n"
    const char* foot;      // closes the object
    const char* lastLine;  // its write is checked
    // Quotes the keys, the ids and the values alike.
    std::string (*literal)(const QString& text);
};

// Each card is keyed by the literal of its id and lists every field, the id again among them. In
// JSON a card opens as \t\t"123":\n\t\t{\n.
bool WriteKeyedObject(FILE* file, const CCardList& list, const KeyedObjectSyntax& syntax)
{
    if (!WriteText(file, syntax.firstLine))
    {
        ShowWriteError();
        return false;
    }
    WriteText(file, syntax.head);
    std::string keys[CARD_FIELD_COUNT];
    for (int f = 0; f < CARD_FIELD_COUNT; ++f)
        keys[f] = syntax.fieldIndent + syntax.literal(WStr(g_CardFieldKeys[f])) + syntax.keySeparator;
    const int count = list.GetItemCount();
    std::string line;
    for (int row = 0; row < count; ++row)
    {
        const CCardInfo* card = list.GetCard(row);
        WriteText(file, syntax.cardIndent + syntax.literal(card->m_fields[FIELD_ID]) + syntax.cardOpen);
        for (int f = 0; f < CARD_FIELD_COUNT; ++f)
        {
            line = keys[f];
            line += syntax.literal(card->m_fields[f]);
            line += f + 1 < CARD_FIELD_COUNT ? ",\n" : "\n";
            if (!WriteText(file, line))
            {
                ShowWriteError();
                return false;
            }
        }
        // No comma after the last card, since JSON forbids a trailing one.
        WriteText(file, std::string(syntax.cardClose) + (row + 1 < count ? ",\n" : "\n"));
    }
    WriteText(file, syntax.foot);
    if (!WriteText(file, syntax.lastLine))
    {
        ShowWriteError();
        return false;
    }
    return true;
}
} // namespace

bool WritePhpInclude(FILE* file, const CCardList& list)
{
    static const KeyedObjectSyntax php = {
        "<?php\n", "$RUVCardInfo = array(\n", "\t", " => array(\n", "\t\t", " => ", "\t)", ");\n",
        "?>\n",    PhpStringLiteral};
    return WriteKeyedObject(file, list, php);
}

bool WriteJsonObject(FILE* file, const CCardList& list)
{
    static const KeyedObjectSyntax json = {"{\n",    "\t\"RUVCardInfo\":\n\t{\n",
                                           "\t\t",   ":\n\t\t{\n",
                                           "\t\t\t", ": ",
                                           "\t\t}",  "\t}\n",
                                           "}\n",    JavaStringLiteral};
    return WriteKeyedObject(file, list, json);
}
