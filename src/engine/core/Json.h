#pragma once
// The JSON record type the game handles directly, and a reader with limits for outside files.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace engine {

using Json = nlohmann::ordered_json;

struct JsonLimits {
  size_t maxBytes = size_t(64) << 20;  // text larger than this is refused
  int    maxDepth = 64;                // deeper nesting is refused
};

// Parses text (a leading UTF-8 BOM is skipped). On failure returns false, leaves out untouched
// and describes the fault in outError.
bool ParseJson(std::string_view text, Json& out, std::string& outError, const JsonLimits& limits = {});

// A JSON number that a float can hold (finite, within float's range); false for anything else.
bool JsonToFloat(const Json& value, float& out);
// A JSON whole number that fits a 32-bit signed integer; false for anything else.
bool JsonToInt32(const Json& value, int32_t& out);

// Text from outside for a log line: cut at a character boundary to about maxBytes, with the
// full length said when it was cut.
std::string ClipForLog(std::string_view text, size_t maxBytes = 200);

// Pretty-printed text, four spaces per level, UTF-8 without BOM.
std::string DumpJson(const Json& value);

}  // namespace engine
