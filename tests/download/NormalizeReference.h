#pragma once
// The card-text normaliser written the plain way: decode, trim, then each of the 140 replacements as one
// whole pass over the text, in order. NormalizeCardText must give exactly this result; the tests, the
// fuzzer and the benchmark compare the two.
#include "download/NormalizeTable.h"
#include "util/StringUtils.h"

#include <QString>

namespace reference
{

inline qsizetype Length(const char16_t* s)
{
    return qsizetype(std::char_traits<char16_t>::length(s));
}

inline QString NormalizeCardText(const char* utf8)
{
    QString text = Utf8ToString(utf8);
    text = XmlUnescape(text);
    text = TrimWhiteSpace(text);
    for (const ReplacementRow& row : kNormalizeRows)
        text.replace(reinterpret_cast<const QChar*>(row.from), Length(row.from),
                     reinterpret_cast<const QChar*>(row.to), Length(row.to));
    return text;
}

} // namespace reference
