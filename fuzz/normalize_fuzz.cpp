// Feeds arbitrary bytes to the card-text normaliser and stops at the first text on which it differs from
// the plain 140-pass form.
#include "download/CardText.h"

#include "../tests/download/NormalizeReference.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const QString expected = reference::NormalizeCardText(text.c_str());
    const QString actual = NormalizeCardText(text.c_str());
    if (actual != expected)
    {
        std::fprintf(stderr, "normaliser differs\nexpected: %s\nactual:   %s\n",
                     expected.toUtf8().constData(), actual.toUtf8().constData());
        std::abort();
    }
    return 0;
}
