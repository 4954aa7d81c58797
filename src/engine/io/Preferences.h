#pragma once
// The stored preferences: named whole numbers kept in "prefs.json" in the data folder (the
// working folder unless set otherwise). The file is read on first use; every change writes it
// whole again through a temporary file, so a crash never leaves half of it. A file that cannot
// be read is logged and read as empty.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace engine {

class Preferences {
public:
  // A larger file is not read; a change that would make it larger is not written.
  static constexpr size_t kMaxBytes = size_t(64) << 10;

  // The folder that holds "prefs.json"; empty is the working folder. Forgets what was read.
  static void        SetFolder(std::string folder);
  static std::string Path();

  static bool                   HasKey(const std::string& key);
  static std::optional<int64_t> GetInt(const std::string& key);  // none unless a whole number is stored
  // False (logged) when the key is empty or the file could not be written; the store then keeps
  // what it had.
  static bool SetInt(const std::string& key, int64_t value);
  static bool DeleteKey(const std::string& key);  // true also when there was no such key

  static void Reset();  // the working folder, nothing read yet
};

}  // namespace engine
