#pragma once
// The language file: "Languages/" + name + ".lang" in the working folder, JSON text with the
// manual chapters the pause menu shows.
//
//   { "name": "english",
//     "manualEntries": [ { "manualTitle": "...", "pages": ["...", "..."] } ] }

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quom {

struct Language {
  struct ManualEntry {
    std::string              manualTitle;
    std::vector<std::string> pages;  // one text per manual page
  };

  std::string              name;
  std::vector<ManualEntry> manualEntries;

  enum class ParseResult { RECORD, NO_RECORD, ERROR };
  // Reads a language record; unknown keys are ignored, missing ones stay empty. NO_RECORD
  // for a JSON null; ERROR (outError says why) for bad JSON or values of the wrong kind.
  static ParseResult Parse(std::string_view text, Language& out, std::string& outError);

  // Letters, digits, '_' and '-' only, and not empty: such a name cannot leave "Languages/".
  static bool IsPlainName(std::string_view name);

  static std::string PathFor(std::string_view name) { return "Languages/" + std::string(name) + ".lang"; }
};

}  // namespace quom
