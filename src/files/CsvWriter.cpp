/*
 * Writes the card list as delimited text: a title row, then one row per card, each row ending in
 * CR LF and each field passed through CsvQuoteA or CsvQuoteW. The UTF-8 writer begins with the
 * mark EF BB BF and writes bytes. The UTF-16 writer begins with FF FE and sends every text through
 * WriteUtf16LE. A failed mark or row end shows ShowWriteError and returns false. The file stays
 * open for the caller.
 */
#include "files/CsvWriter.h"

#include "cards/CardList.h"
#include "files/FileIo.h"
#include "util/StringUtils.h"

#include <bit>
#include <vector>

namespace
{
// Any separator, double quote, CR or LF anywhere in the n units means the field needs quoting.
template <typename Char> bool NeedsQuotes(const Char* p, qsizetype n, Char separator)
{
    for (qsizetype i = 0; i < n; ++i)
    {
        const Char c = p[i];
        if (c == separator || c == Char('"') || c == Char('\r') || c == Char('\n'))
            return true;
    }
    return false;
}

// The UTF-16 units of a text, low byte first, whatever the machine's byte order.
bool WriteUtf16LE(FILE* file, const QString& text)
{
    const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
    const size_t n = size_t(text.size());
    // On a little-endian machine the units are already in file order, so one write does it.
    // Otherwise each unit is split into low and high byte: U+00E9 becomes E9 00.
    if constexpr (std::endian::native == std::endian::little)
        return WriteBytes(file, reinterpret_cast<const char*>(p), n * 2);
    std::vector<char> bytes(n * 2);
    for (size_t i = 0; i < n; ++i)
    {
        bytes[2 * i] = char(p[i] & 0xFF);
        bytes[2 * i + 1] = char(p[i] >> 8);
    }
    return WriteBytes(file, bytes.data(), bytes.size());
}
} // namespace

std::string CsvQuoteA(const std::string& text, char separator)
{
    // With ',' as the separator, a"b becomes "a""b", while ab comes back unchanged.
    if (text.empty() || !NeedsQuotes(text.data(), qsizetype(text.size()), separator))
        return text;
    std::string quoted;
    // Room for the two enclosing quotes and a few doubled ones; longer results just grow.
    quoted.reserve(text.size() + 8);
    quoted += '"';
    for (char c : text)
    {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

QString CsvQuoteW(const QString& text, char16_t separator)
{
    if (text.isEmpty() ||
        !NeedsQuotes(reinterpret_cast<const char16_t*>(text.utf16()), text.size(), separator))
        return text;
    QString quoted;
    quoted.reserve(text.size() + 8);
    quoted += QLatin1Char('"');
    for (QChar c : text)
    {
        if (c == QLatin1Char('"'))
            quoted += QLatin1Char('"');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    return quoted;
}

bool WriteCsvUtf8(FILE* file, const CCardList& list, char separator)
{
    // ReadDelimitedFile recognises these three bytes and skips them.
    if (!WriteText(file, "\xEF\xBB\xBF"))
    {
        ShowWriteError();
        return false;
    }
    for (int f = 0; f < CARD_FIELD_COUNT; ++f)
    {
        if (f > 0)
            std::fputc(separator, file);
        WriteText(file, CsvQuoteA(StringToUtf8(WStr(g_CardFieldTitles[f])), separator));
    }
    WriteText(file, "\r\n");

    const int count = list.GetItemCount();
    // FieldUtf8 may convert into scratch and return a view of it. The view is copied into a
    // std::string before quoting because the next field overwrites scratch.
    std::string scratch;
    for (int r = 0; r < count; ++r)
    {
        const CCardInfo* card = list.GetCard(r);
        for (int f = 0; f < CARD_FIELD_COUNT; ++f)
        {
            if (f > 0)
                std::fputc(separator, file);
            WriteText(file, CsvQuoteA(std::string(FieldUtf8(*card, f, scratch)), separator));
        }
        // A failed row end stops the export with the message shown; rows already written stay in
        // the file.
        if (!WriteText(file, "\r\n"))
        {
            ShowWriteError();
            return false;
        }
    }
    return true;
}

bool WriteCsvUtf16(FILE* file, const CCardList& list, char16_t separator)
{
    if (!WriteText(file, "\xFF\xFE"))
    {
        ShowWriteError();
        return false;
    }
    // The separator as a one-unit string, so it is written through WriteUtf16LE like the fields.
    const QString sep(QChar{separator});
    const QString lineEnd = QStringLiteral("\r\n");
    for (int f = 0; f < CARD_FIELD_COUNT; ++f)
    {
        if (f > 0)
            WriteUtf16LE(file, sep);
        WriteUtf16LE(file, CsvQuoteW(WStr(g_CardFieldTitles[f]), separator));
    }
    WriteUtf16LE(file, lineEnd);

    const int count = list.GetItemCount();
    for (int r = 0; r < count; ++r)
    {
        const CCardInfo* card = list.GetCard(r);
        for (int f = 0; f < CARD_FIELD_COUNT; ++f)
        {
            if (f > 0)
                WriteUtf16LE(file, sep);
            // Fields are written from the card's UTF-16 text as they are, with no conversion.
            WriteUtf16LE(file, CsvQuoteW(card->m_fields[f], separator));
        }
        if (!WriteUtf16LE(file, lineEnd))
        {
            ShowWriteError();
            return false;
        }
    }
    return true;
}
