#pragma once
// UTF-8 text: code points, lengths and safe truncation.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// UTF-8 to code points; each malformed piece becomes one U+FFFD.
std::vector<uint32_t> DecodeUtf8(std::string_view text);
void                  AppendUtf8(std::string& out, uint32_t codepoint);
size_t                Utf8Length(std::string_view text);  // code points
// Drops the last code point (a whole multi-byte sequence).
void                  PopUtf8(std::string& text);

}  // namespace engine
