#pragma once
// The save file's place, and reading and writing it safely.
//
// "Saves/save.quom" lies under one base folder, the process's working folder when it is first
// asked for (scripts/run.sh runs the game in the user's data folder); tests set their own.
// A write goes to a temporary file in the same folder, is flushed, and is renamed over the save;
// the save it replaces stays beside it as "save.quom.bak". A file that does not read is moved
// aside to "save.quom.broken" rather than overwritten.

#include <cstddef>
#include <functional>
#include <string>

#include "core/director/GameDirector.h"

namespace quom {

class SaveFiles {
public:
  static constexpr size_t kMaxFileBytes = size_t(64) << 20;
  static constexpr int    kMaxDepth     = 32;  // the records nest 6 deep

  // The folder that holds "Saves"; resolved once.
  static const std::string& BaseFolder();
  static void SetBaseFolder(std::string folder);
  static std::string SaveFolder();  // base + "/Saves"
  static std::string SavePath();    // base + "/Saves/save.quom"
  static std::string BackupPath();  // ... + ".bak"
  static std::string BrokenPath();  // ... + ".broken"

  enum class ReadResult { MISSING, LOADED, UNREADABLE };
  // Reads and checks the save file; outError says why an existing file did not read.
  static ReadResult Read(GameDirector::QuomFile& out, std::string& outError);
  static ReadResult ParseText(const std::string& text, GameDirector::QuomFile& out, std::string& outError);

  // Renames the save to a free ".broken" name; the path it took, or "" (logged) when it could not.
  static std::string MoveAside();

  // Pretty-printed UTF-8 JSON of the record, written safely (above). False with outError when
  // the new file could not be written; the previous save is then untouched.
  static bool Write(const GameDirector::QuomFile& file, std::string& outError);
  static std::string ToText(const GameDirector::QuomFile& file);

  // Tests: runs after the temporary file is complete and before any rename; false stops the
  // save there, as a crash would.
  inline static std::function<bool()> beforeRename;

  static void Reset();  // tests (see ProcessState.h)
};

}  // namespace quom
