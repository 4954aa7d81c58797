/*
 * Turns markup into plain code points with a style index for each. FindTags first locates
 * well-formed tags and pairs them, then ParseRichText walks the text once, dropping paired tags
 * and leaving the rest as visible characters. Pairing must be finished before that walk, because
 * whether an opening tag is text depends on what follows it. Malformed markup is never an error;
 * it simply shows.
 */
#include "engine/ui/RichText.h"

#include <charconv>
#include <cmath>

#include "engine/core/Utf8.h"

namespace engine {

namespace {

// Longest tag body read between '<' and '>'; anything longer is text.
constexpr size_t kMaxTagLength = 32;

struct NamedColor {
  std::string_view name;
  uint32_t         rgb;
};
// Names are compared exactly, so only these lowercase spellings match. The value packs red, green
// and blue from the high byte down.
constexpr NamedColor kNamedColors[] = {
    {"aqua", 0x00ffff},   {"black", 0x000000},   {"blue", 0x0000ff},  {"brown", 0xa52a2a},
    {"cyan", 0x00ffff},   {"darkblue", 0x0000a0}, {"fuchsia", 0xff00ff}, {"green", 0x008000},
    {"grey", 0x808080},   {"lightblue", 0xadd8e6}, {"lime", 0x00ff00},  {"magenta", 0xff00ff},
    {"maroon", 0x800000}, {"navy", 0x000080},    {"olive", 0x808000}, {"orange", 0xffa500},
    {"purple", 0x800080}, {"red", 0xff0000},     {"silver", 0xc0c0c0}, {"teal", 0x008080},
    {"white", 0xffffff},  {"yellow", 0xffff00},
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

enum class TagKind { BOLD, COLOR, SIZE };

// The color and size fields carry meaning only in an opening tag of that kind. A tag that stays
// unmatched is printed as text.
struct Tag {
  size_t  begin = 0, end = 0;  // code points of "<...>", end past the '>'
  TagKind kind    = TagKind::BOLD;
  bool    close   = false;
  bool    matched = false;
  Color   color;
  float   size = 0;
};

// "0", "12", "12.5"; false for anything else (signs, exponents, a second point).
bool ReadSize(std::string_view v, float& out) {
  if (v.empty()) return false;
  int points = 0;
  for (char c : v) {
    if (c == '.') ++points;
    else if (c < '0' || c > '9') return false;
  }
  if (points > 1 || v == ".") return false;
  float value = 0;
  // from_chars ignores the locale, so the decimal separator is a point everywhere.
  auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
  if (ec != std::errc() || ptr != v.data() + v.size() || !std::isfinite(value) || value < 0) return false;
  out = value;
  return true;
}

// Bodies must match exactly: a capital or a stray space makes the tag text. The comma expressions
// fill in the tag and then yield true. On false the tag may be partly filled, and FindTags
// discards it.
bool ReadTag(std::string_view body, float maxSize, Tag& tag) {
  if (body == "b") return tag.kind = TagKind::BOLD, true;
  if (body == "/b") return tag.kind = TagKind::BOLD, tag.close = true, true;
  if (body == "/color") return tag.kind = TagKind::COLOR, tag.close = true, true;
  if (body == "/size") return tag.kind = TagKind::SIZE, tag.close = true, true;
  if (body.starts_with("color=")) {
    tag.kind = TagKind::COLOR;
    return ParseRichTextColor(body.substr(6), tag.color);
  }
  if (body.starts_with("size=")) {
    tag.kind = TagKind::SIZE;
    if (!ReadSize(body.substr(5), tag.size)) return false;
    // Caps the size: 500 with a maximum of 100 gives 100. A negative maximum acts as 0.
    tag.size = std::fmin(tag.size, std::fmax(maxSize, 0.0f));
    return true;
  }
  return false;
}

// The tags of the text: each '<' that opens a known tag closed by '>' within reach.
std::vector<Tag> FindTags(const std::vector<uint32_t>& cps, float maxSize) {
  std::vector<Tag> tags;
  std::string body;
  for (size_t i = 0; i < cps.size(); ++i) {
    if (cps[i] != '<') continue;
    body.clear();
    size_t j = i + 1;
    for (; j < cps.size(); ++j) {
      const uint32_t c = cps[j];
      // The '>' is tested before the length, so a body of exactly 32 characters still closes.
      // Stopping at another '<' lets the outer loop try that one next: in "<<b>" the second '<'
      // opens the tag.
      if (c == '>' || c == '<' || c >= 0x80 || body.size() >= kMaxTagLength) break;
      body.push_back(char(c));
    }
    if (j >= cps.size() || cps[j] != '>') continue;
    Tag tag;
    if (!ReadTag(body, maxSize, tag)) continue;
    tag.begin = i;
    tag.end   = j + 1;
    tags.push_back(tag);
    // Resumes after the '>', which keeps the tags ordered and free of overlap.
    i = j;
  }
  // A closing tag closes the innermost open one when that is of its kind; any other stays text.
  std::vector<size_t> open;
  // In "<b><color=red>x</b></color>" the "</b>" meets an open color and stays text, then
  // "</color>" closes the color. The "<b>" is never closed, so the result reads "<b>x</b>" with
  // the part from x on in red.
  for (size_t t = 0; t < tags.size(); ++t) {
    if (!tags[t].close) {
      open.push_back(t);
      continue;
    }
    if (open.empty() || tags[open.back()].kind != tags[t].kind) continue;
    tags[open.back()].matched = tags[t].matched = true;
    open.pop_back();
  }
  return tags;
}

}  // namespace

bool ParseRichTextColor(std::string_view v, Color& out) {
  if (!v.empty() && v[0] == '#') {
    // Six digits, or eight with alpha, plus the '#'. Alpha stays 255 when left out.
    if (v.size() != 7 && v.size() != 9) return false;
    uint8_t bytes[4] = {0, 0, 0, 255};
    // Each step reads two digits after the '#': "#ff8000" gives 255, 128, 0. On failure the
    // caller's color is untouched.
    for (size_t k = 0; k + 1 < v.size(); k += 2) {
      const int hi = HexDigit(v[k + 1]), lo = HexDigit(v[k + 2]);
      if (hi < 0 || lo < 0) return false;
      bytes[k / 2] = uint8_t(hi * 16 + lo);
    }
    out = Color32(bytes[0], bytes[1], bytes[2], bytes[3]);
    return true;
  }
  for (const NamedColor& n : kNamedColors)
    if (n.name == v) {
      out = Color32(uint8_t(n.rgb >> 16), uint8_t(n.rgb >> 8), uint8_t(n.rgb), 255);
      return true;
    }
  return false;
}

RichText ParseRichText(std::string_view markup, float baseSize, float maxSize) {
  RichText out;
  RichTextStyle base;
  base.size = baseSize;
  // Style 0 is the base, so text before the first tag already has a valid index. The maximum size
  // limits tags only, not baseSize.
  out.styles.push_back(base);
  const std::vector<uint32_t> cps = DecodeUtf8(markup);
  const std::vector<Tag> tags = FindTags(cps, maxSize);
  out.codepoints.reserve(cps.size());
  out.styleOf.reserve(cps.size());

  std::vector<Color> colors;
  std::vector<float> sizes;
  // A count rather than a flag, so closing an inner bold leaves the outer one in force.
  int bold = 0;
  uint32_t current = 0;
  size_t next = 0;
  for (size_t i = 0; i < cps.size(); ++i) {
    // Tags are in text order, so one cursor is enough; it moves on past unmatched tags too.
    if (next < tags.size() && tags[next].begin == i) {
      const Tag& tag = tags[next++];
      if (tag.matched) {
        switch (tag.kind) {
          case TagKind::BOLD: bold += tag.close ? -1 : 1; break;
          case TagKind::COLOR:
            // The stack can't be empty here: only a matched closing tag gets this far, and its
            // opening tag pushed an entry.
            if (tag.close) colors.pop_back();
            else colors.push_back(tag.color);
            break;
          case TagKind::SIZE:
            if (tag.close) sizes.pop_back();
            else sizes.push_back(tag.size);
            break;
        }
        RichTextStyle style;
        style.hasColor = !colors.empty();
        if (style.hasColor) style.color = colors.back();
        style.size = sizes.empty() ? baseSize : sizes.back();
        style.bold = bold > 0;
        // Compared with the current style only, so returning to an earlier look adds an entry:
        // "a<b>b</b>c" yields three styles, the last equal to the first.
        if (!(style == out.styles[current])) {
          current = uint32_t(out.styles.size());
          out.styles.push_back(style);
        }
        // The loop's increment then lands just past the '>'.
        i = tag.end - 1;
        continue;
      }
      // Unmatched: its characters are text like any other.
    }
    // Both arrays grow together, so each code point has its style at the same index.
    out.codepoints.push_back(cps[i]);
    out.styleOf.push_back(current);
  }
  return out;
}

std::string RichText::Plain() const {
  std::string s;
  // Counts code points, so text beyond ASCII takes more bytes and the string may still grow.
  s.reserve(codepoints.size());
  for (uint32_t cp : codepoints) AppendUtf8(s, cp);
  return s;
}

}  // namespace engine
