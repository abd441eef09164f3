#pragma once
// Pictures the simulator serves: card pictures as JPEG, symbols as GIF. All are made from the request's
// values alone, so the same request always gets the same bytes.
#include <string>

namespace tsim
{

// A card picture of the given size whose colours and pattern follow the id.
std::string MakeCardJpeg(int id, int width, int height);

// The back-of-a-card picture the image handler serves for a printing without a picture of its own. It is a
// fixed file (data/card-back.jpg), so its MD5 digest never changes.
std::string CardBackJpeg();

// A square symbol picture (GIF89a, 16 colours) of the given edge length whose pattern follows the key.
std::string MakeSymbolGif(const std::string& key, int edge);

// Edge lengths of the three symbol sizes ("small", "medium", "large"); 0 for any other word.
int SymbolEdge(const std::string& sizeWord, bool manaSymbol);

} // namespace tsim
