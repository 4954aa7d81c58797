#include "engine/core/Json.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

namespace engine {

bool ParseJson(std::string_view text, Json& out, std::string& outError, const JsonLimits& limits) {
  if (text.size() >= 3 && (unsigned char)text[0] == 0xEF && (unsigned char)text[1] == 0xBB &&
      (unsigned char)text[2] == 0xBF)
    text.remove_prefix(3);
  if (text.size() > limits.maxBytes) {
    outError = "text of " + std::to_string(text.size()) + " bytes is over the limit of " +
               std::to_string(limits.maxBytes);
    return false;
  }
  // Depth is checked while parsing, so a hostile file never builds a deep tree.
  bool tooDeep = false;
  auto callback = [&](int depth, Json::parse_event_t event, Json&) {
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
        depth >= limits.maxDepth)
      tooDeep = true;
    return !tooDeep;
  };
  try {
    Json parsed = Json::parse(text.begin(), text.end(), callback, /*allow_exceptions=*/true);
    if (tooDeep) {
      outError = "nesting deeper than " + std::to_string(limits.maxDepth);
      return false;
    }
    out = std::move(parsed);
    return true;
  } catch (const std::exception& e) {
    outError = tooDeep ? "nesting deeper than " + std::to_string(limits.maxDepth) : std::string(e.what());
    return false;
  }
}

bool JsonToFloat(const Json& value, float& out) {
  if (!value.is_number()) return false;
  const double d = value.get<double>();
  if (!std::isfinite(d) || std::fabs(d) > double(std::numeric_limits<float>::max())) return false;
  out = float(d);
  return true;
}

bool JsonToInt32(const Json& value, int32_t& out) {
  if (value.is_number_unsigned()) {
    const uint64_t u = value.get<uint64_t>();
    if (u > uint64_t(std::numeric_limits<int32_t>::max())) return false;
    out = int32_t(u);
    return true;
  }
  if (!value.is_number_integer()) return false;
  const int64_t i = value.get<int64_t>();
  if (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max()) return false;
  out = int32_t(i);
  return true;
}

std::string DumpJson(const Json& value) {
  return value.dump(4, ' ', false, nlohmann::detail::error_handler_t::replace);
}

}  // namespace engine
