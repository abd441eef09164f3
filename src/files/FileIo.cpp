/*
 * Shows the program's file messages through platform::MessageBox, and closes a written file so
 * that a failure is reported once. Also gives a card field as UTF-8, borrowing the card's bytes
 * when it holds plain UTF-8.
 */
#include "files/FileIo.h"

#include "cards/CardInfo.h"
#include "platform/MessageBox.h"
#include "util/StringUtils.h"

void ShowWriteError()
{
    platform::MessageBox(QStringLiteral("Error writing to file."), MB_OK | MB_ICONERROR);
}

void ShowReadError()
{
    platform::MessageBox(QStringLiteral("Error reading file."), MB_OK | MB_ICONERROR);
}

void ShowPlainMessage(const QString& text)
{
    platform::MessageBox(text, MB_OK);
}

void ShowErrorMessage(const QString& text)
{
    platform::MessageBox(text, MB_OK | MB_ICONERROR);
}

bool FinishWrittenFile(FILE* file, bool result)
{
    // Flushing first pushes buffered bytes out, so ferror also covers writes that fail only then.
    if (result && (std::fflush(file) != 0 || std::ferror(file)))
    {
        ShowWriteError();
        result = false;
    }
    if (std::fclose(file) != 0 && result)
    {
        ShowWriteError();
        result = false;
    }
    return result;
}

std::string_view FieldUtf8(const CCardInfo& card, int f, std::string& scratch)
{
    if (card.m_fields.IsPlainUtf8())
        return card.m_fields.Utf8(f);
    // The returned view points into scratch and lasts until scratch changes.
    scratch = StringToUtf8Whole(card.m_fields[f]);
    return scratch;
}
