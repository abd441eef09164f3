#include "files/SqliteExport.h"

#include "cards/CardListCtrl.h"
#include "files/FileIo.h"
#include "util/StringUtils.h"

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
} // namespace

std::string SqlQuote(const QString& text)
{
    const std::string utf8 = StringToUtf8(text);
    std::string out;
    out.reserve(utf8.size() + 2);
    out += '\'';
    for (char c : utf8)
    {
        if (c == '\'')
            out += '\'';
        out += c;
    }
    out += '\'';
    return out;
}

bool WriteSqliteDatabase(const QString& path, const CCardListCtrl& list)
{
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
    for (int row = 0; row < count; ++row)
    {
        const CCardInfo* card = list.GetCard(row);
        sql = "INSERT INTO RUVCardInfo VALUES(";
        for (int f = 0; f < CARD_FIELD_COUNT; ++f)
        {
            if (f > 0)
                sql += ", ";
            sql += SqlQuote(card->m_fields[f]);
        }
        sql += ")";
        if (!Exec(db, sql))
            return Fail(db);
    }
    if (!Exec(db, "END TRANSACTION"))
        return Fail(db);
    // The close writes nothing more here, but a refused close means the file is not complete.
    if (sqlite3_close(db) != SQLITE_OK)
        return Fail(db);
    return true;
}
