#pragma once
// The save file's place, and reading and writing it safely.
//
// "Saves/save.quom" lies under one base folder, the process's working folder when it is first
// asked for (scripts/run.sh runs the game in the user's data folder); tests set their own.
// A write goes to a temporary file in the same folder, is flushed, and is renamed over the save;
// the save it replaces stays beside it as "save.quom.bak". A file that does not read is moved
// aside to "save.quom.broken" rather than overwritten, and the backup loads in its place; a
// file that loaded only in part is copied to "save.quom.partial" before the next save. Files
// set aside are numbered (".broken", ".broken.2", ...) and only the newest few are kept.

#include <cstddef>
#include <cstdio>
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

  static std::string PartialPath();  // ... + ".partial"
  static constexpr int kKeptBroken  = 10;
  static constexpr int kKeptPartial = 3;

  enum class ReadResult { MISSING, LOADED, UNREADABLE };
  // Reads and checks the save file; outError says why an existing file did not read.
  // outSkipped counts the parts of a loaded file that were dropped.
  static ReadResult Read(GameDirector::QuomFile& out, std::string& outError, size_t* outSkipped = nullptr);
  static ReadResult ReadPath(const std::string& path, GameDirector::QuomFile& out, std::string& outError,
                             size_t* outSkipped = nullptr);
  static ReadResult ParseText(const std::string& text, GameDirector::QuomFile& out, std::string& outError,
                              size_t* outSkipped = nullptr);

  // The read at the start of a run (everything logged): the save, or when it does not read,
  // the backup after the save was moved aside. False for a first start. A save that cannot be
  // moved aside turns saving off for the run, so nothing is written over it.
  static bool Open(GameDirector::QuomFile& out);
  // The file Open loaded ("" for none).
  static const std::string& openedPath();

  // Renames the save to a new ".broken" name; the path it took, or "" (logged) when it could not.
  static std::string MoveAside();
  // Why saving is off for this run ("" while it is on).
  static const std::string& savingRefused();

  // Pretty-printed UTF-8 JSON of the record, written safely (above). False with outError when
  // the new file could not be written; the previous save is then untouched.
  static bool Write(const GameDirector::QuomFile& file, std::string& outError);
  static std::string ToText(const GameDirector::QuomFile& file);

  // Tests: runs after the temporary file is complete and before any rename; false stops the
  // save there, as a crash would.
  inline static std::function<bool()> beforeRename;
  // Tests: how the save is moved aside (a folder that refuses it, as a read-only one would).
  inline static int (*renameAside)(const char* from, const char* to) = &std::rename;

  static void Reset();  // tests (see ProcessState.h)
};

}  // namespace quom
