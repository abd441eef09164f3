#include "files/OpenCardDatabase.h"

#include "cards/CardList.h"
#include "files/FileIo.h"
#include "platform/OpenFile.h"
#include "util/StringUtils.h"
#include "util/XmlDocument.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>

namespace
{
// A run of NUL units keeps only its first unit: SetField drops U+0000, and one NUL parts the units on
// either side as the whole run did (a UTF-8 sequence cut by it is still cut, a CR before it is still no line
// end, a quote before it still no doubled quote), so the fields read are the same, and a long run costs no
// memory. Squeezes the units from old to end in place; a run that goes on from the unit before old (across
// a chunk border) keeps none of them. Returns where the kept units end.
template <typename Unit> size_t SqueezeNulRuns(Unit* units, size_t old, size_t end)
{
    const Unit* nul = std::char_traits<Unit>::find(units + old, end - old, Unit(0));
    if (!nul)
        return end;
    size_t out = size_t(nul - units);
    for (size_t i = out; i < end; ++i)
    {
        const Unit c = units[i];
        if (c == Unit(0) && out > 0 && units[out - 1] == Unit(0))
            continue;
        units[out++] = c;
    }
    return out;
}

// Reads one chunk of units; returns the number read (before NUL runs are squeezed), or -1 when the read
// failed.
qsizetype ReadChunk(FILE* file, std::string& pending)
{
    const size_t old = pending.size();
    pending.resize(old + DELIMITED_CHUNK_UNITS);
    const size_t got = std::fread(pending.data() + old, 1, DELIMITED_CHUNK_UNITS, file);
    pending.resize(SqueezeNulRuns(pending.data(), old, old + got));
    return std::ferror(file) ? -1 : qsizetype(got);
}

qsizetype ReadChunk(FILE* file, std::u16string& pending)
{
    unsigned char bytes[DELIMITED_CHUNK_UNITS * 2];
    const size_t got = std::fread(bytes, 2, DELIMITED_CHUNK_UNITS, file);
    if (std::ferror(file))
        return -1;
    const size_t old = pending.size();
    pending.resize(old + got);
    for (size_t i = 0; i < got; ++i)
        pending[old + i] = char16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    pending.resize(SqueezeNulRuns(pending.data(), old, old + got));
    return qsizetype(got);
}

// U+0000 has no place in a card field (an XML file cannot hold it), so every reader drops it and keeps
// the rest of the field.

// A field read as UTF-8: valid bytes go into the record as they are, without a trip through UTF-16.
void SetField(CCardInfo& record, int f, const char* text, size_t size)
{
    if (!std::memchr(text, 0, size))
    {
        record.m_fields.SetUtf8(f, std::string_view(text, size));
        return;
    }
    // A NUL byte is always the character U+0000 (it is never part of a longer sequence), so it is
    // dropped after decoding: the bytes on either side of it do not join into one character.
    record.m_fields[f] = Utf8ToStringWhole(std::string_view(text, size)).remove(QChar(0));
}

void SetField(CCardInfo& record, int f, const char16_t* text, size_t size)
{
    // The units as they are: QString::fromUtf16 would take a leading U+FEFF or U+FFFE for a byte-order mark
    // and drop it or swap the bytes of the rest.
    QString field(reinterpret_cast<const QChar*>(text), qsizetype(size));
    if (std::char_traits<char16_t>::find(text, size, u'\0'))
        field.remove(QChar(0));
    record.m_fields[f] = field;
}

// The chunked parser shared by both encodings. Fields are cut off the front of the pending text as
// soon as they are complete, so a chunk that ends inside a field, a UTF-8 sequence or between CR and
// LF is completed by the next one.
template <typename Unit> bool ReadDelimited(FILE* file, CCardList& list, Unit separator)
{
    using Text = std::basic_string<Unit>;
    const Unit quote = Unit('"'), cr = Unit('\r'), lf = Unit('\n');

    Text pending;
    size_t start = 0;    // the unparsed text begins here
    size_t resume = 0;   // where the search for the end of the current field goes on
    size_t quoteEnd = 0; // closing quote of the current field, when it has been found
    bool quoteClosed = false;
    bool needMore = true;
    bool eof = false;
    int rowCount = 0;
    int fieldIndex = 0;
    CCardInfo record;
    Text fieldText;

    for (;;)
    {
        if (needMore)
        {
            if (eof)
                break;
            // Positions below are relative to start, so they survive dropping the parsed text.
            pending.erase(0, start);
            start = 0;
            const qsizetype got = ReadChunk(file, pending);
            if (got < 0)
            {
                ShowReadError();
                return false;
            }
            needMore = false;
            if (got < DELIMITED_CHUNK_UNITS)
                eof = true;
            // At the end of the data a field still pending is finished below, even when the data
            // filled the last chunk exactly.
            if (pending.empty())
                break;
        }

        const Unit* p = pending.data() + start;
        const size_t len = pending.size() - start;
        size_t scanStart = 0;
        const bool quoted = p[0] == quote;
        if (quoted && !quoteClosed)
        {
            size_t k = resume > 0 ? resume : 1;
            bool closed = false;
            while (k < len)
            {
                const Unit* q = std::char_traits<Unit>::find(p + k, len - k, quote);
                if (!q)
                {
                    k = len;
                    break;
                }
                const size_t at = size_t(q - p);
                if (at + 1 < len)
                {
                    if (p[at + 1] == quote)
                    {
                        k = at + 2;
                        continue;
                    }
                    quoteEnd = at;
                    closed = true;
                    break;
                }
                // A quote at the end of the data closes the field; otherwise it may be half of a pair.
                if (eof)
                {
                    quoteEnd = at;
                    closed = true;
                }
                k = at;
                break;
            }
            if (!closed)
            {
                resume = k;
                needMore = true;
                continue;
            }
            quoteClosed = true;
            resume = quoteEnd + 1;
        }
        if (quoted)
            scanStart = quoteEnd + 1;

        // The field ends at the first separator, LF or CR LF; a lone CR is part of the field.
        size_t end = len;
        size_t lineEnd = 0;
        bool endsRow = false;
        bool found = false;
        size_t i = std::max(scanStart, resume);
        for (; i < len; ++i)
        {
            const Unit c = p[i];
            if (c == separator)
            {
                found = true;
                break;
            }
            if (c == lf)
            {
                found = endsRow = true;
                lineEnd = 1;
                break;
            }
            if (c == cr && i + 1 < len && p[i + 1] == lf)
            {
                found = endsRow = true;
                lineEnd = 2;
                break;
            }
        }
        if (found)
            end = i;
        else
        {
            needMore = true;
            if (!eof)
            {
                // A CR at the end may be the first half of a line end.
                resume = (len > scanStart && p[len - 1] == cr) ? len - 1 : len;
                continue;
            }
            endsRow = true;
        }

        if (fieldIndex < CARD_FIELD_COUNT)
        {
            if (quoted)
            {
                fieldText.clear();
                for (size_t j = 1; j < quoteEnd; ++j)
                {
                    fieldText += p[j];
                    if (p[j] == quote)
                        ++j; // the second of a doubled quote
                }
                fieldText.append(p + quoteEnd + 1, end - quoteEnd - 1);
                SetField(record, fieldIndex, fieldText.data(), fieldText.size());
            }
            else
                SetField(record, fieldIndex, p, end);
        }

        if (endsRow)
        {
            if (rowCount > 0 && fieldIndex >= CARD_FIELD_COUNT - 1)
            {
                record.BuildDisplay();
                list.AddCard(std::move(record));
            }
            record.Clear();
            start += end + lineEnd;
            ++rowCount;
            fieldIndex = 0;
        }
        else
        {
            start += end + 1;
            ++fieldIndex;
        }
        resume = 0;
        quoteEnd = 0;
        quoteClosed = false;
        if (start == pending.size())
            needMore = true;
    }

    // A row left open by an unclosed quote still counts when it has 20 complete fields.
    if (rowCount > 0 && fieldIndex >= CARD_FIELD_COUNT - 1)
    {
        record.BuildDisplay();
        list.AddCard(std::move(record));
    }
    if (list.GetItemCount() == 0)
    {
        ShowPlainMessage(QStringLiteral("No cards found in file."));
        return false;
    }
    return true;
}
} // namespace

bool OpenCardDatabase(const QString& path, int type, CCardList& list)
{
    FILE* file = platform::OpenFile(path, "rb");
    if (!file)
    {
        ShowPlainMessage(QStringLiteral("Unable to open file: ") + path);
        return false;
    }
    bool result = false;
    switch (type)
    {
    case OPEN_XML:
        result = ReadXmlDatabase(file, list);
        break;
    case OPEN_CSV:
        result = ReadDelimitedFile(file, list, ',');
        break;
    case OPEN_TSV:
        result = ReadDelimitedFile(file, list, '\t');
        break;
    default:
        break;
    }
    std::fclose(file);
    return result;
}

bool ReadDelimitedFile(FILE* file, CCardList& list, char separator)
{
    unsigned char head[3];
    if (std::fread(head, 1, 3, file) != 3)
    {
        ShowReadError();
        return false;
    }
    if (head[0] == 0xFF && head[1] == 0xFE)
    {
        std::fseek(file, 2, SEEK_SET);
        return ReadDelimitedW(file, list, char16_t(static_cast<unsigned char>(separator)));
    }
    const bool bom = head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF;
    std::fseek(file, bom ? 3 : 0, SEEK_SET);
    return ReadDelimitedA(file, list, separator);
}

bool ReadDelimitedA(FILE* file, CCardList& list, char separator)
{
    return ReadDelimited<char>(file, list, separator);
}

bool ReadDelimitedW(FILE* file, CCardList& list, char16_t separator)
{
    return ReadDelimited<char16_t>(file, list, separator);
}

bool ReadXmlDatabase(FILE* file, CCardList& list)
{
    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0)
        length = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    if (length <= 0)
    {
        ShowReadError();
        return false;
    }
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[size_t(length) + 1]);
    if (!buffer)
    {
        ShowErrorMessage(QStringLiteral("Out of memory."));
        return false;
    }
    if (std::fread(buffer.get(), 1, size_t(length), file) != size_t(length))
    {
        ShowReadError();
        return false;
    }
    buffer[size_t(length)] = '\0';
    CXmlDocument document;
    const int parsed = document.Parse(buffer.get());
    buffer.reset();
    if (parsed != 0)
    {
        ShowPlainMessage(QStringLiteral("XML parse error reading file"));
        return false;
    }
    if (document.m_name != "ruv_card_information" || !document.HasChild("cards"))
    {
        ShowPlainMessage(QStringLiteral("XML file is not a card database"));
        return false;
    }

    std::string keys[CARD_FIELD_COUNT];
    for (int f = 0; f < CARD_FIELD_COUNT; ++f)
        keys[f] = StringToUtf8(WStr(g_CardFieldKeys[f]));

    CXmlNode* cards = document.GetChild("cards");
    const int cardCount = cards->GetChildCount();
    CCardInfo record;
    for (int c = 0; c < cardCount; ++c)
    {
        CXmlNode* card = cards->GetChild(c);
        if (card->m_name != "card")
            continue;
        record.Clear();
        const int fieldCount = card->GetChildCount();
        for (int e = 0; e < fieldCount; ++e)
        {
            CXmlNode* element = card->GetChild(e);
            for (int f = 0; f < CARD_FIELD_COUNT; ++f)
            {
                if (element->m_name == keys[f])
                {
                    // The document reader has decoded the entities already; decoding again would turn
                    // a stored "&lt;" into "<".
                    SetField(record, f, element->m_text.data(), element->m_text.size());
                    break;
                }
            }
        }
        record.BuildDisplay();
        // Moved in; the next card starts from a cleared record.
        list.AddCard(std::move(record));
    }
    return true;
}
