#include "files/SqliteExport.h"

#include "cards/CardList.h"
#include "files/FileIo.h"
#include "util/StringUtils.h"

#include <algorithm>
#include <cstring>
#include <sqlite3.h>

namespace
{
bool Fail(sqlite3* db)
{
    // sqlite3_errmsg16 is native-endian UTF-16, as QString holds it.
    // (A connection the library could not even allocate reads as "out of memory".)
    const QString text = QString::fromUtf16(static_cast<const char16_t*>(sqlite3_errmsg16(db)));
    ShowErrorMessage(QStringLiteral("SQLite Error: ") + text);
    sqlite3_close(db);
    return false;
}

bool Exec(sqlite3* db, const std::string& sql)
{
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// An SQL text cannot hold a NUL, so a NUL of a value is joined in as a blob, which the concatenation
// turns into text: 'a' || x'00' || 'b' stores the three characters.
constexpr char kNulPiece[] = "' || x'00' || '";
constexpr size_t kNulRoom = sizeof kNulPiece - 1;

char* PutNul(char* out)
{
    std::memcpy(out, kNulPiece, kNulRoom);
    return out + kNulRoom;
}

// The NUL bytes of a value, each of which takes kNulRoom bytes in its literal.
size_t NulCount(std::string_view text)
{
    return std::memchr(text.data(), 0, text.size()) ? size_t(std::count(text.begin(), text.end(), '\0')) : 0;
}

// SqlQuote written at out, which has room for the text's length times three plus two and kNulRoom for
// each NUL; returns the end. Each statement is built in one reused buffer, with no temporaries per value.
char* PutSqlQuoted(char* out, const QString& text)
{
    const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    *out++ = '\'';
    for (qsizetype i = 0; i < n; ++i)
    {
        // Runs of plain ASCII, the bulk of card text, eight units at a time.
        while (i + 8 <= n)
        {
            unsigned special = 0;
            for (int k = 0; k < 8; ++k)
                special |= unsigned(p[i + k] >= 0x80) | unsigned(p[i + k] == u'\'') | unsigned(p[i + k] == 0);
            if (special)
                break;
            for (int k = 0; k < 8; ++k)
                out[k] = char(p[i + k]);
            out += 8;
            i += 8;
        }
        if (i == n)
            break;
        char32_t c = p[i];
        if (c < 0x80)
        {
            if (c == 0)
            {
                out = PutNul(out);
                continue;
            }
            // An apostrophe is never part of a longer UTF-8 sequence, so doubling it here is safe.
            if (c == '\'')
                *out++ = '\'';
            *out++ = char(c);
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1]))
            c = QChar::surrogateToUcs4(char16_t(c), p[++i]);
        else if (QChar::isSurrogate(c))
            c = 0xFFFD;
        if (c < 0x800)
        {
            *out++ = char(0xC0 | (c >> 6));
            *out++ = char(0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            *out++ = char(0xE0 | (c >> 12));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
            *out++ = char(0x80 | (c & 0x3F));
        }
        else
        {
            *out++ = char(0xF0 | (c >> 18));
            *out++ = char(0x80 | ((c >> 12) & 0x3F));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
            *out++ = char(0x80 | (c & 0x3F));
        }
    }
    *out++ = '\'';
    return out;
}

// The same for UTF-8 bytes, with room for twice their length plus two and kNulRoom for each NUL.
char* PutSqlQuoted(char* out, std::string_view text)
{
    *out++ = '\'';
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\'')
        {
            std::memcpy(out, text.data() + start, i + 1 - start);
            out += i + 1 - start;
            *out++ = '\'';
            start = i + 1;
        }
        else if (text[i] == '\0')
        {
            std::memcpy(out, text.data() + start, i - start);
            out = PutNul(out + (i - start));
            start = i + 1;
        }
    std::memcpy(out, text.data() + start, text.size() - start);
    out += text.size() - start;
    *out++ = '\'';
    return out;
}
} // namespace

std::string SqlQuote(const QString& text)
{
    std::string out(size_t(text.size()) * 3 + 2 + size_t(text.count(QChar(0))) * kNulRoom, '\0');
    out.resize(size_t(PutSqlQuoted(out.data(), text) - out.data()));
    return out;
}

bool WriteSqliteDatabase(const QString& path, const CCardList& list)
{
    // Nothing reads the library's memory statistics, and keeping them costs a lock per allocation. The
    // setting only takes before the library's first use; later it is refused and changes nothing.
    static const bool statisticsOff = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    (void)statisticsOff;
    sqlite3* db = nullptr;
    if (sqlite3_open(StringToUtf8(path).c_str(), &db) != SQLITE_OK)
        return Fail(db);
    if (!Exec(db, "PRAGMA page_size = 4096; PRAGMA synchronous = OFF; PRAGMA journal_mode = OFF"))
        return Fail(db);

    std::string keys[CARD_FIELD_COUNT];
    for (int f = 0; f < CARD_FIELD_COUNT; ++f)
        keys[f] = StringToUtf8(WStr(g_CardFieldKeys[f]));
    std::string sql = "CREATE TABLE RUVCardInfo(";
    for (int f = 0; f < CARD_FIELD_COUNT; ++f)
    {
        if (f > 0)
            sql += ", ";
        sql += "`" + keys[f] + "`" + (f == FIELD_ID ? " INTEGER PRIMARY KEY" : " TEXT NOT NULL");
    }
    sql += ")";
    if (!Exec(db, sql))
        return Fail(db);
    const std::string& name = keys[FIELD_NAME];
    if (!Exec(db, "CREATE INDEX `" + name + "_index` ON RUVCardInfo(`" + name + "`)"))
        return Fail(db);
    if (!Exec(db, "BEGIN TRANSACTION"))
        return Fail(db);

    const int count = list.GetItemCount();
    static constexpr char kInsert[] = "INSERT INTO RUVCardInfo VALUES(";
    std::string statement;
    std::string scratch[CARD_FIELD_COUNT];
    for (int row = 0; row < count; ++row)
    {
        const CCardInfo* card = list.GetCard(row);
        // Room for the worst case: every byte an apostrophe, the quotes, the separators, the
        // parentheses and the NUL that ends the statement.
        std::string_view values[CARD_FIELD_COUNT];
        size_t room = sizeof kInsert + 2;
        for (int f = 0; f < CARD_FIELD_COUNT; ++f)
        {
            values[f] = FieldUtf8(*card, f, scratch[f]);
            room += values[f].size() * 2 + 4 + NulCount(values[f]) * kNulRoom;
        }
        if (statement.size() < room)
            statement.resize(std::max(room, statement.size() * 2));
        char* out = statement.data();
        std::memcpy(out, kInsert, sizeof kInsert - 1);
        out += sizeof kInsert - 1;
        for (int f = 0; f < CARD_FIELD_COUNT; ++f)
        {
            if (f > 0)
            {
                *out++ = ',';
                *out++ = ' ';
            }
            out = PutSqlQuoted(out, values[f]);
        }
        *out++ = ')';
        *out = '\0';
        if (sqlite3_exec(db, statement.data(), nullptr, nullptr, nullptr) != SQLITE_OK)
            return Fail(db);
    }
    if (!Exec(db, "END TRANSACTION"))
        return Fail(db);
    // The close writes nothing more here, but a refused close means the file is not complete.
    if (sqlite3_close(db) != SQLITE_OK)
        return Fail(db);
    return true;
}
