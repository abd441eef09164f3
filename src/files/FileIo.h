#pragma once
// Helpers every card database reader and writer shares: checked writes, the final flush and close,
// and the messages of a failed save or read.
#include <QString>
#include <cstdio>
#include <string>
#include <string_view>

class CCardInfo;

// The one text every writer shows when a write fails.
void ShowWriteError();
// "Error reading file." with the error icon.
void ShowReadError();
// A message with an OK button and no icon ("Unable to save file: ..." and the like).
void ShowPlainMessage(const QString& text);
// A message with the error icon ("SQLite Error: ...", "Out of memory.").
void ShowErrorMessage(const QString& text);

inline bool WriteBytes(FILE* file, const char* data, size_t size)
{
    return size == 0 || std::fwrite(data, 1, size, file) == size;
}
inline bool WriteText(FILE* file, const std::string& text)
{
    return WriteBytes(file, text.data(), text.size());
}
template <size_t N> inline bool WriteText(FILE* file, const char (&text)[N])
{
    return WriteBytes(file, text, N - 1);
}

// Field f of a card in UTF-8, every character of it (an unpaired surrogate as U+FFFD): the card's own
// bytes when it holds plain UTF-8, else converted into scratch.
std::string_view FieldUtf8(const CCardInfo& card, int f, std::string& scratch);

// Flushes and closes a file that a writer filled. A write that failed anywhere (the stream's error flag),
// a failed flush or a failed close turns a successful result into "Error writing to file." and false;
// a result that is already false has shown its message, so nothing more is said.
bool FinishWrittenFile(FILE* file, bool result);
