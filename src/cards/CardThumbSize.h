#pragma once
// The size of a card's thumbnail: the images make them at this size and the grid shows them so.
constexpr int CARD_THUMB_WIDTH = 22;
constexpr int CARD_THUMB_HEIGHT = 16;
