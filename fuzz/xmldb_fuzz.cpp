// Feeds arbitrary bytes to the XML card database reader. Whatever it reads must survive being saved as
// XML and read again unchanged (entities are decoded exactly once).
#include "FuzzSupport.h"
#include "cards/CardList.h"
#include "files/OpenCardDatabase.h"
#include "files/XmlDatabaseWriter.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
bool Read(const std::string& bytes, CCardList& list)
{
    FILE* file = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
    if (!file)
        std::abort();
    const bool result = ReadXmlDatabase(file, list);
    std::fclose(file);
    return result;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    StartOffscreenApp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    CCardList list;
    if (!Read(std::string(reinterpret_cast<const char*>(data), size), list))
        return 0;

    char* buffer = nullptr;
    size_t length = 0;
    FILE* out = open_memstream(&buffer, &length);
    WriteXmlDatabase(out, list);
    std::fclose(out);
    const std::string written(buffer, length);
    std::free(buffer);

    CCardList again;
    if (!Read(written, again) || Fields(again) != Fields(list))
    {
        std::fprintf(stderr, "cards differ after saving and reading them again\n");
        std::abort();
    }
    return 0;
}
