/*
 * Turns JSON text into a Language record and tests names before they are used to build a path.
 * Parse fills a local record and moves it to the caller only after the whole text was accepted, so
 * an error or a JSON null leaves out as it was. The first value of a wrong kind ends the parse,
 * with the reason in outError.
 */
#include "core/sound/Language.h"

#include <nlohmann/json.hpp>

#include "engine/core/Json.h"

namespace quom {

namespace {

// True means carry on, not that a value was read: an absent or null key leaves out unchanged, and
// only a value of another kind fails.
bool ReadString(const engine::Json& obj, const char* key, std::string& out, std::string& error) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return true;
  if (!it->is_string()) {
    error = std::string("\"") + key + "\" is not a string";
    return false;
  }
  out = it->get<std::string>();
  return true;
}

}  // namespace

Language::ParseResult Language::Parse(std::string_view text, Language& out, std::string& outError) {
  engine::Json json;
  // A manual is a few pages of text; anything near these limits is not a language file.
  engine::JsonLimits limits;
  // 4 << 20 is 4,194,304 bytes, the same cap LoadLanguage puts on reading the file, so raising
  // just one of them admits no larger file.
  limits.maxBytes = size_t(4) << 20;
  limits.maxDepth = 16;
  if (!engine::ParseJson(text, json, outError, limits)) return ParseResult::ERROR;
  if (json.is_null()) return ParseResult::NO_RECORD;
  if (!json.is_object()) {
    outError = "the file is not a JSON object";
    return ParseResult::ERROR;
  }

  Language lang;
  if (!ReadString(json, "name", lang.name, outError)) return ParseResult::ERROR;
  if (auto entries = json.find("manualEntries"); entries != json.end() && !entries->is_null()) {
    if (!entries->is_array()) {
      outError = "\"manualEntries\" is not a list";
      return ParseResult::ERROR;
    }
    for (const auto& e : *entries) {
      if (!e.is_object()) {
        outError = "a manual entry is not an object";
        return ParseResult::ERROR;
      }
      ManualEntry entry;
      if (!ReadString(e, "manualTitle", entry.manualTitle, outError)) return ParseResult::ERROR;
      if (auto pages = e.find("pages"); pages != e.end() && !pages->is_null()) {
        if (!pages->is_array()) {
          outError = "\"pages\" is not a list";
          return ParseResult::ERROR;
        }
        for (const auto& p : *pages) {
          if (!p.is_string()) {
            outError = "a page is not a string";
            return ParseResult::ERROR;
          }
          entry.pages.push_back(p.get<std::string>());
        }
      }
      lang.manualEntries.push_back(std::move(entry));
    }
  }
  out = std::move(lang);
  return ParseResult::RECORD;
}

bool Language::IsPlainName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    // Dots and slashes fail here, so "../x" is refused at its first character.
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace quom
