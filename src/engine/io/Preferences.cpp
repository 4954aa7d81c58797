/*
 * Keeps one JSON object in memory as the copy of a file and serves named integers from it. Reads
 * go through Values, which loads the file on first use. Changes edit a copy of that object and
 * hand it to Write, which replaces the one in memory only once the file is written. The shared
 * store has no lock, so callers must not use it from several threads at once.
 */
#include "engine/io/Preferences.h"

#include <nlohmann/json.hpp>

#include "engine/core/Files.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"

namespace engine {

namespace {
struct Store {
  std::string folder;
  bool        loaded = false;
  Json        values = Json::object();
};
Store& S() {
  static Store s;
  return s;
}

Json& Values() {
  Store& s = S();
  if (s.loaded) return s.values;
  // Set before the file is tried, so a missing or broken one is not read and logged again on each
  // call; SetFolder or Reset allows the next attempt.
  s.loaded = true;
  s.values = Json::object();
  const std::string path = Preferences::Path();
  if (!FileExists(path)) return s.values;
  std::string text, error;
  Json        read;
  if (!ReadTextFile(path, text, Preferences::kMaxBytes, &error)) {
    LogError("[Preferences] " + path + " cannot be read (" + error + "): read as empty");
  } else if (!ParseJson(text, read, error) || !read.is_object()) {
    LogError("[Preferences] " + path + " is not a JSON object" + (error.empty() ? "" : " (" + error + ")") +
             ": read as empty");
  } else {
    s.values = std::move(read);
  }
  return s.values;
}

// Writes next as the store; the store keeps its old values when that fails.
bool Write(Json next) {
  const std::string path = Preferences::Path();
  const std::string text = DumpJson(next);
  // The limit applies to the serialized text; exactly kMaxBytes (65536) is still written.
  if (text.size() > Preferences::kMaxBytes) {
    LogError("[Preferences] " + path + " would pass " + std::to_string(Preferences::kMaxBytes) + " bytes: not written");
    return false;
  }
  std::string error;
  if (!WriteFileAtomic(path, text, &error)) {
    LogError("[Preferences] " + path + " cannot be written (" + error + ")");
    return false;
  }
  S().values = std::move(next);
  return true;
}
}  // namespace

void Preferences::SetFolder(std::string folder) {
  S().folder = std::move(folder);
  S().loaded = false;
}

std::string Preferences::Path() { return S().folder.empty() ? std::string("prefs.json") : S().folder + "/prefs.json"; }

bool Preferences::HasKey(const std::string& key) { return Values().contains(key); }

std::optional<int64_t> Preferences::GetInt(const std::string& key) {
  const Json& values = Values();
  auto it = values.find(key);
  // A stored fraction such as 2.5, or a text, gives none rather than a converted number.
  if (it == values.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<int64_t>();
}

bool Preferences::SetInt(const std::string& key, int64_t value) {
  if (key.empty()) {
    LogError("[Preferences] a preference needs a name");
    return false;
  }
  Json next = Values();
  next[key] = value;
  return Write(std::move(next));
}

bool Preferences::DeleteKey(const std::string& key) {
  // An absent key returns before Write, so deleting it neither creates nor touches the file.
  if (!Values().contains(key)) return true;
  Json next = Values();
  next.erase(key);
  return Write(std::move(next));
}

void Preferences::Reset() {
  S().folder.clear();
  S().loaded = false;
  S().values = Json::object();
}

}  // namespace engine
