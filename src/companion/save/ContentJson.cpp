/*
 * Reads a text file of up to maxBytes and parses it into out, logging a failed read and a failed
 * parse differently; after a failed read out is untouched.
 */
#include "companion/save/ContentJson.h"

#include <nlohmann/json.hpp>

#include "engine/core/Files.h"
#include "engine/core/Log.h"

namespace quom {

bool ReadContentJson(const std::string& path, std::string_view logTag, size_t maxBytes, engine::Json& out) {
  std::string text, error;
  if (!engine::ReadTextFile(path, text, maxBytes, &error)) {
    engine::LogError(std::string(logTag) + " Could not read " + path + ": " + error);
    return false;
  }
  if (!engine::ParseJson(text, out, error)) {
    engine::LogError(std::string(logTag) + " Could not parse " + path + ": " + error);
    return false;
  }
  return true;
}

}  // namespace quom
