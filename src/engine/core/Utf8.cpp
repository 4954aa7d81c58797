#include "engine/core/Utf8.h"

namespace engine {

// Malformed input follows the usual "maximal subpart" rule: each longest prefix of a valid
// sequence becomes one U+FFFD, and a byte that can start nothing becomes one U+FFFD.
std::vector<uint32_t> DecodeUtf8(std::string_view s) {
  std::vector<uint32_t> out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const uint8_t c = uint8_t(s[i]);
    if (c < 0x80) {
      out.push_back(c);
      ++i;
      continue;
    }
    int      extra = 0;
    uint32_t cp    = 0;
    uint8_t  lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) { extra = 1; cp = c & 0x1Fu; }
    else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2; cp = c & 0x0Fu;
      if (c == 0xE0) lo = 0xA0;  // overlong
      if (c == 0xED) hi = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3; cp = c & 0x07u;
      if (c == 0xF0) lo = 0x90;  // overlong
      if (c == 0xF4) hi = 0x8F;  // past U+10FFFF
    } else {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    size_t j = i + 1;
    int    got = 0;
    for (; got < extra && j < s.size(); ++got, ++j) {
      const uint8_t cc = uint8_t(s[j]);
      const uint8_t min = got == 0 ? lo : 0x80, max = got == 0 ? hi : 0xBF;
      if (cc < min || cc > max) break;
      cp = (cp << 6) | (cc & 0x3Fu);
    }
    out.push_back(got == extra ? cp : 0xFFFD);
    i = j;
  }
  return out;
}

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

size_t Utf8Length(std::string_view text) { return DecodeUtf8(text).size(); }

void PopUtf8(std::string& text) {
  if (text.empty()) return;
  size_t i = text.size() - 1;
  // Step back over continuation bytes, at most three.
  for (int k = 0; k < 3 && i > 0 && (uint8_t(text[i]) & 0xC0) == 0x80; ++k) --i;
  text.erase(i);
}

}  // namespace engine
