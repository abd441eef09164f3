#include "files/FileIo.h"

#include "cards/CardInfo.h"
#include "platform/MessageBox.h"
#include "util/StringUtils.h"

#include <cstring>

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

QString FieldFromUtf8(const char* data, size_t size)
{
    if (const void* nul = std::memchr(data, 0, size))
        size = size_t(static_cast<const char*>(nul) - data);
    for (size_t i = 0; i < size; ++i)
        if (static_cast<unsigned char>(data[i]) >= 0x80)
            return Utf8ToString(std::string(data, size));
    return QString::fromLatin1(data, qsizetype(size));
}

std::string_view FieldUtf8(const CCardInfo& card, int f, std::string& scratch)
{
    if (!card.m_fields.IsPlainUtf8())
    {
        scratch = StringToUtf8(card.m_fields[f]);
        return scratch;
    }
    std::string_view bytes = card.m_fields.Utf8(f);
    if (const void* nul = std::memchr(bytes.data(), 0, bytes.size()))
        bytes = bytes.substr(0, size_t(static_cast<const char*>(nul) - bytes.data()));
    return bytes;
}
