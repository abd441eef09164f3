#pragma once
// Hand-made text and compact spoiler pages of the worker tests, and the two sets they belong to.
#include "DownloadFixture.h"

#include <string>
#include <vector>

namespace dltest
{
inline const char* const kHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html><body>";
inline const char* const kTail = "</body></html>";

inline std::string SpoilerPage(const std::string& rows)
{
    return std::string(kHead) + "<div class=\"textspoiler\"><table>" + rows + "</table></div>" + kTail;
}

inline std::string CompactPage(const std::string& rows)
{
    return std::string(kHead) +
           "<table class=\"compact\"><tr><th>Name</th><th>Cost</th><th>Type</th><th>P</th><th>T</th>"
           "<th>Printings</th></tr>" +
           rows + "</table>" + kTail;
}

inline SetListFile TwoSets()
{
    SetListFile s;
    s.categories = QStringList{"Expansions", "Expansions"};
    s.codes = QStringList{"HI", "TM"};
    s.names = QStringList{"Hollow Isles", "Tin Moon"};
    return s;
}

// How many of the requested targets contain part.
inline int Count(const std::vector<std::string>& targets, const std::string& part)
{
    int n = 0;
    for (const std::string& t : targets)
        n += t.find(part) != std::string::npos;
    return n;
}
} // namespace dltest
