#pragma once
// The Tessaril site's XHTML pages, written from the model with plain string building (no XML library, so
// that a fault of the program's XML code cannot hide behind the same fault here).
#include "SimModel.h"

#include <string>

namespace tsim
{

std::string TextSpoilerPage(const SimSet& set);
std::string CompactSpoilerPage(const SimSet& set);
// The language table of the card that owns the id, page 0 upwards; an empty text for an unknown id.
std::string LanguagePage(int id, int page);
// The details page of any printing; an empty text for an unknown id.
std::string DetailsPage(int id);
// The site's answer to a search that matches no set: a page without the result tables.
std::string NoResultsPage(const std::string& query);
// A page of exactly size bytes for speed measurements.
std::string BenchPage(int n, size_t size);

// What the pages write for "{sym:X}" in a model text.
std::string ExpandSymbols(const std::string& text);

} // namespace tsim
