// Feeds arbitrary bytes to the delimited card database reader, as UTF-8 or (behind a byte-order mark) as
// UTF-16, with a comma or a tab. What it reads holds no U+0000, and must survive being written in the same
// form and read again unchanged.
#include "FuzzSupport.h"
#include "cards/CardList.h"
#include "files/CsvWriter.h"
#include "files/OpenCardDatabase.h"
#include "platform/MessageBox.h"
#include "util/StringUtils.h"

#include <QApplication>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
void Read(const std::string& bytes, CCardList& list, char separator)
{
    FILE* file = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
    if (!file)
        std::abort();
    ReadDelimitedFile(file, list, separator);
    std::fclose(file);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    StartOffscreenApp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const char separator = (data[0] & 1) ? '\t' : ',';
    const bool utf16 = data[0] & 2;
    std::string bytes = utf16 ? std::string("\xFF\xFE") : std::string();
    bytes.append(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (bytes.empty())
        return 0;

    CCardList list;
    Read(bytes, list, separator);
    // What should come back: the UTF-16 form keeps every unit, the UTF-8 form every character.
    std::vector<std::vector<QString>> expected = Fields(list);
    for (std::vector<QString>& row : expected)
        for (QString& field : row)
        {
            if (field.contains(QChar(0)))
            {
                std::fprintf(stderr, "a field read holds U+0000\n");
                std::abort();
            }
            if (!utf16)
                field = Utf8ToString(StringToUtf8(field)); // an unpaired surrogate becomes U+FFFD
        }

    char* buffer = nullptr;
    size_t length = 0;
    FILE* out = open_memstream(&buffer, &length);
    if (utf16)
        WriteCsvUtf16(out, list, char16_t(separator));
    else
        WriteCsvUtf8(out, list, separator);
    std::fclose(out);
    const std::string written(buffer, length);
    std::free(buffer);

    CCardList again;
    Read(written, again, separator);
    if (Fields(again) != expected)
    {
        std::fprintf(stderr, "cards differ after writing and reading them again\n");
        std::abort();
    }
    return 0;
}
