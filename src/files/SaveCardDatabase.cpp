#include "files/SaveCardDatabase.h"

#include "cards/CardList.h"
#include "files/CsvWriter.h"
#include "files/FileIo.h"
#include "files/ReplacingFile.h"
#include "files/SourceExports.h"
#include "files/SqliteExport.h"
#include "files/XmlDatabaseWriter.h"
#include "util/StringUtils.h"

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
