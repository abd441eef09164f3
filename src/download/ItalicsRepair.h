#pragma once
// The repair of the site's italics faults, run on every page before it is parsed.
#include <string>

// Works around the italics faults of the site's pages, in place.
void RepairItalics(std::string& text);
