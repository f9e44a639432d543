// The fixed 7×13 bitmap font of the debug images: printable ASCII and a replacement
// glyph for every other character. Our own glyphs, 5×7 strokes in a 7×13 cell.
#pragma once

#include <array>
#include <cstdint>

namespace brendolax::face {

inline constexpr int kGlyphWidth = 7;
inline constexpr int kGlyphHeight = 13;
// Cell rows above the baseline; the other three hold descenders.
inline constexpr int kGlyphAscent = 10;

// One row of the cell per entry, top first; bit 6 is the leftmost column.
using GlyphRows = std::array<uint8_t, kGlyphHeight>;

// The glyph of `c`, or the replacement glyph (U+FFFD) when the font lacks it.
const GlyphRows& Glyph(char32_t c);

}  // namespace brendolax::face
