#pragma once
// Rich text: the markup a Text element reads when its rich-text switch is on.
//   <color=#RRGGBB> <color=#RRGGBBAA> <color=name> ... </color>
//   <size=N> ... </size>   N canvas units, at most the cap the element gives
//   <b> ... </b>           bold (drawn as a doubled glyph)
// Tags nest. A tag the parser does not know, a closing tag that closes nothing, and an opening
// tag that is never closed are drawn as typed, character for character.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Math.h"

namespace engine {

struct RichTextStyle {
  Color color;            // meaningful when hasColor
  bool  hasColor = false;  // false: the element's own colour
  float size     = 0;      // canvas units
  bool  bold     = false;
  bool operator==(const RichTextStyle&) const = default;
};

struct RichText {
  std::vector<uint32_t>      codepoints;  // what is drawn, tags taken out
  std::vector<uint32_t>      styleOf;     // per code point: an index into styles
  std::vector<RichTextStyle> styles;      // styles[0] is the element's own (no colour, base size)

  const RichTextStyle& StyleAt(size_t codepoint) const { return styles[styleOf[codepoint]]; }
  std::string Plain() const;  // the drawn characters as UTF-8
};

// Reads markup for an element of font size baseSize; a size tag above maxSize draws at maxSize.
RichText ParseRichText(std::string_view markup, float baseSize, float maxSize);

// "#RRGGBB", "#RRGGBBAA" (hex digits of either case) or a colour name (orange, yellow, red ...).
bool ParseRichTextColor(std::string_view value, Color& outColor);

}  // namespace engine
