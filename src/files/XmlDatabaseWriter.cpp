#include "files/XmlDatabaseWriter.h"

#include "cards/CardList.h"
#include "files/FileIo.h"
#include "util/StringUtils.h"

#include <string>
#include <string_view>

const char* const g_CardDatabaseNamespace = "urn:kestrelon:ruv-card-information:1";

namespace
{
// Appends XmlEscape of a field's UTF-8 bytes in one pass: the five entities, a NUL as nothing, every other
// byte as it is. XML cannot carry U+0000 (our reader takes a raw NUL for a parse error) and every reader
// drops it from a field anyway, so a database saved as XML always reads back. The bytes are valid UTF-8,
// where a NUL byte is always U+0000, never part of a longer sequence.
void AppendXmlEscapedUtf8(std::string& out, std::string_view text)
{
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char* entity;
        switch (text[i])
        {
        case '&':
            entity = "&amp;";
            break;
        case '<':
            entity = "&lt;";
            break;
        case '>':
            entity = "&gt;";
            break;
        case '\'':
            entity = "&apos;";
            break;
        case '"':
            entity = "&quot;";
            break;
        case '\0':
            entity = "";
            break;
        default:
            continue;
        }
        out.append(text.data() + start, i - start);
        out += entity;
        start = i + 1;
    }
    out.append(text.data() + start, text.size() - start);
}
} // namespace

bool WriteXmlDatabase(FILE* file, const CCardList& list)
{
    static const char kDeclaration[] = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    if (!WriteText(file, kDeclaration))
    {
        ShowWriteError();
        return false;
    }
    std::string line = "<ruv_card_information xmlns:ruv_card_information=\"";
    line += g_CardDatabaseNamespace;
    line += "\">\n\t<cards>\n";
    WriteText(file, line);

    // Each field line is "\t\t\t<key>" value "</key>\n"; the tags are made once per file.
    std::string openTags[CARD_FIELD_COUNT], closeTags[CARD_FIELD_COUNT];
    for (int f = 0; f < CARD_FIELD_COUNT; ++f)
    {
        const std::string key = StringToUtf8(WStr(g_CardFieldKeys[f]));
        openTags[f] = "\t\t\t<" + key + ">";
        closeTags[f] = "</" + key + ">\n";
    }

    const int count = list.GetItemCount();
    std::string scratch;
    for (int row = 0; row < count; ++row)
    {
        const CCardInfo* card = list.GetCard(row);
        WriteText(file, "\t\t<card>\n");
        for (int f = 0; f < CARD_FIELD_COUNT; ++f)
        {
            line = openTags[f];
            AppendXmlEscapedUtf8(line, FieldUtf8(*card, f, scratch));
            line += closeTags[f];
            if (!WriteText(file, line))
            {
                ShowWriteError();
                return false;
            }
        }
        WriteText(file, "\t\t</card>\n");
    }
    WriteText(file, "\t</cards>\n");
    if (!WriteText(file, "</ruv_card_information>\n"))
    {
        ShowWriteError();
        return false;
    }
    return true;
}
