#include "files/SaveCardDatabase.h"

#include "cards/CardList.h"
#include "files/CsvWriter.h"
#include "files/FileIo.h"
#include "files/ReplacingFile.h"
#include "files/SourceExports.h"
#include "files/SqliteExport.h"
#include "util/StringUtils.h"

const char* const g_CardDatabaseNamespace = "urn:kestrelon:ruv-card-information:1";

namespace
{
// Appends StringToUtf8(XmlEscape(text)) of a field's UTF-8 bytes (which end at no NUL) in one pass: the
// five entities, every other byte as it is.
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

bool SaveCardDatabase(const QString& path, int type, const CCardList& list)
{
    // The output goes to a file beside the target, which replaces it only once it is whole: a save that
    // fails leaves the old file as it was.
    CReplacingFile output(path);
    FILE* file = output.Open();
    if (!file)
    {
        ShowPlainMessage(QStringLiteral("Unable to save file: ") + path);
        return false;
    }
    bool result = false;
    switch (type)
    {
    case SAVE_XML:
        result = WriteXmlDatabase(file, list);
        break;
    case SAVE_CSV_UTF8:
        result = WriteCsvUtf8(file, list, ',');
        break;
    case SAVE_CSV_UTF16:
        result = WriteCsvUtf16(file, list, u'\t');
        break;
    case SAVE_CPP:
        result = WriteCppArray(file, list, path);
        break;
    case SAVE_JAVA:
        result = WriteJavaClass(file, list);
        break;
    case SAVE_PHP:
        result = WritePhpInclude(file, list);
        break;
    case SAVE_JSON:
        result = WriteJsonObject(file, list);
        break;
    case SAVE_SQLITE:
        // The new file is empty, so SQLite builds a new database in it.
        std::fclose(file);
        result = WriteSqliteDatabase(output.Path(), list);
        break;
    default:
        // Nothing to write: the target stays as it is.
        std::fclose(file);
        return false;
    }
    // A full disk often shows only when the buffer is flushed at the close.
    if (type != SAVE_SQLITE)
        result = FinishWrittenFile(file, result);
    if (result && !output.Commit())
    {
        ShowPlainMessage(QStringLiteral("Unable to save file: ") + path);
        result = false;
    }
    return result;
}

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
