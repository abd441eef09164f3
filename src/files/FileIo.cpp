#include "files/FileIo.h"

#include "platform/MessageBox.h"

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
