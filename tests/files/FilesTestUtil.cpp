/*
 * Builds the test cards and runs the plumbing the file tests share. Writers are pointed at an
 * open_memstream buffer, files are read and written whole through QFile, and shell commands run
 * through popen with their output collected. Both card makers set every field first and call
 * BuildDisplay last, after the final override.
 */
#include "FilesTestUtil.h"

#include "util/StringUtils.h"

#include <QFile>
#include <gtest/gtest.h>

namespace filestest
{
CCardInfo MakeCard(int id)
{
    CCardInfo card;
    for (int f = 0; f < CARD_FIELD_COUNT; ++f)
        card.m_fields[f] = WStr(g_CardFieldKeys[f]) + QLatin1Char('-') + QString::number(id);
    // Replaces "<key>-<id>" with the bare number, so the id stays an integer. For example,
    // MakeCard(7) has id "7" while every other field reads "<key>-7".
    card.m_fields[FIELD_ID] = QString::number(id);
    card.BuildDisplay();
    return card;
}

CCardInfo MakeNastyCard(int id)
{
    CCardInfo card = MakeCard(id);
    card.m_fields[FIELD_NAME] = QStringLiteral("Jace's \"Mind\" \\ Sculptor");
    card.m_fields[FIELD_COST] = QStringLiteral("{2}{U}, $x & <y> 'z'");
    card.m_fields[FIELD_RULES] = QStringLiteral("Line one,\tTab\r\nLine two\n\"quoted\" &lt; &amp;");
    card.m_fields[FIELD_PRINTEDNAME] = QString::fromUtf8("精神を刻む者、ジェイス");
    card.m_fields[FIELD_FLAVOR] = QString::fromUtf8("Élan vital — naïve café ") +
                                  QString::fromUcs4(U"\U0001F600", 1) + QStringLiteral("0F");
    card.m_fields[FIELD_WATERMARK] = QString();
    card.m_fields[FIELD_ARTIST] = QStringLiteral(" leading and trailing ");
    // Split into three literals because a hex escape takes every hex digit that follows it:
    // written as one literal, \x01ab would be a single escape and so would \x1f9.
    card.m_fields[FIELD_RULINGS] = QStringLiteral("\x01"
                                                  "ab\x1f"
                                                  "9 \x7f end");
    card.BuildDisplay();
    return card;
}

void Fill(CCardList& list, const std::vector<CCardInfo>& cards)
{
    for (const CCardInfo& card : cards)
        list.AddCard(card);
}

std::string WriteToMemory(const std::function<bool(FILE*)>& writer, bool* result)
{
    char* buffer = nullptr;
    size_t size = 0;
    // open_memstream grows the buffer itself, and buffer and size are final only once the stream
    // is closed, which is why the copy comes after fclose and the buffer is freed here.
    FILE* file = open_memstream(&buffer, &size);
    const bool ok = writer(file);
    std::fclose(file);
    std::string bytes(buffer, size);
    std::free(buffer);
    if (result)
        *result = ok;
    return bytes;
}

std::string ReadFileBytes(const QString& path)
{
    QFile file(path);
    // An unreadable file and an empty one both give an empty string.
    if (!file.open(QIODevice::ReadOnly))
        return std::string();
    return file.readAll().toStdString();
}

void WriteFileBytes(const QString& path, const std::string& bytes)
{
    QFile file(path);
    // A fatal assertion here leaves only this helper, and the calling test carries on after it.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes.data(), qint64(bytes.size()));
}

std::vector<std::vector<QString>> Fields(const CCardList& list)
{
    std::vector<std::vector<QString>> rows;
    for (int r = 0; r < list.GetItemCount(); ++r)
    {
        const CCardInfo* card = list.GetCard(r);
        rows.emplace_back(card->m_fields.begin(), card->m_fields.end());
    }
    return rows;
}

int RunCommand(const std::string& command, std::string* output)
{
    // Standard error is redirected into the pipe, so output holds what the command writes to both
    // streams.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return -1;
    std::string text;
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        text.append(chunk, got);
    const int status = pclose(pipe);
    if (output)
        *output = text;
    // pclose gives a wait status, and a command ended by a signal yields -1, just like a failed
    // popen.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveTool(const char* name)
{
    // command -v exits with 0 only when the name resolves, and the path it prints goes to
    // /dev/null.
    return RunCommand(std::string("command -v ") + name + " >/dev/null") == 0;
}
} // namespace filestest
