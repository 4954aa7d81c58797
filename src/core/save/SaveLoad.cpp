#include "core/save/SaveLoad.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/save/LoadLeftovers.h"
#include "core/save/QuomFileJson.h"
#include "engine/core/Files.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"

namespace quom {

namespace fs = std::filesystem;

namespace {
std::optional<std::string>& Base() {
  static std::optional<std::string> base;
  return base;
}

// What this run's read found, for the writes that follow.
struct RunState {
  std::string opened;          // the file that loaded
  std::string partialSource;   // a loaded file that lost parts, copied aside before the next save
  std::string savingRefused;   // why this run must not save
};
RunState& Run() {
  static RunState run;
  return run;
}

std::string Errno() { return std::strerror(errno); }

// Makes a finished rename survive a power cut.
void SyncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::string NextAsideName(const std::string& base, int keep);

// Whatever an earlier run (or a player) left under a name the save writes goes first: a file,
// pipe or link is removed (a pipe would make the open wait for ever, a link would send the save
// elsewhere), anything else, a folder, is moved aside whole. False when it stays in the way.
bool ClearPlace(const std::string& path, std::string& outError) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (status.type() == fs::file_type::not_found) return true;
  if (status.type() != fs::file_type::directory) {
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
    outError = path + ": " + Errno();
    return false;
  }
  const std::string aside = NextAsideName(path + ".aside", SaveFiles::kKeptBroken);
  if (SaveFiles::renameAside(path.c_str(), aside.c_str()) != 0) {
    outError = "a folder is in the place of " + path + " and cannot be moved aside: " + Errno();
    return false;
  }
  engine::Log("[Persistance] Moved the folder in the place of " + path + " aside to " + aside);
  return true;
}

bool WriteAll(const std::string& path, const std::string& text, std::string& outError) {
  if (!ClearPlace(path, outError)) return false;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    outError = path + ": " + Errno();
    return false;
  }
  const char* p    = text.data();
  size_t      left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      outError = path + ": " + Errno();
      ::close(fd);
      return false;
    }
    p += n;
    left -= size_t(n);
  }
  // A full disk may only show here.
  if (::fsync(fd) != 0) {
    outError = path + ": " + Errno();
    ::close(fd);
    return false;
  }
  if (::close(fd) != 0) {
    outError = path + ": " + Errno();
    return false;
  }
  return true;
}

// A new name "<base>", "<base>.2", ... after the highest number in use; the lowest are deleted
// first so that at most keep of them remain.
std::string NextAsideName(const std::string& base, int keep) {
  const fs::path    basePath(base);
  const std::string prefix = basePath.filename().string();
  std::vector<std::pair<uint64_t, fs::path>> taken;
  std::error_code ec;
  for (fs::directory_iterator it(basePath.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name == prefix) {
      taken.push_back({1, it->path()});
    } else if (name.size() > prefix.size() + 1 && name.compare(0, prefix.size() + 1, prefix + ".") == 0) {
      uint64_t n = 0;
      const char* first = name.data() + prefix.size() + 1;
      const char* last  = name.data() + name.size();
      auto [stop, err]  = std::from_chars(first, last, n);
      // Numbers past a billion are not ours; counting on from them would wrap.
      if (err == std::errc() && stop == last && n >= 2 && n < 1000000000) taken.push_back({n, it->path()});
    }
  }
  std::sort(taken.begin(), taken.end());
  const uint64_t next = taken.empty() ? 1 : taken.back().first + 1;
  for (size_t i = 0; i + size_t(keep) <= taken.size(); ++i) {
    std::error_code rm;
    fs::remove_all(taken[i].second, rm);
    if (rm) engine::LogError("[Persistance] Could not remove the old " + taken[i].second.string() + ": " + rm.message());
    else engine::Log("[Persistance] Removed the old " + taken[i].second.string());
  }
  return next == 1 ? base : base + "." + std::to_string(next);
}

// Keeps the current save as the backup without a moment in which no save exists: a second
// name for the same file, then that name renamed over the old backup.
void KeepBackup(const std::string& save, const std::string& backup) {
  std::error_code ec;
  if (!fs::is_regular_file(save, ec)) return;
  const std::string staging = backup + ".tmp";
  std::string       error;
  // An old backup is replaced by the rename alone (never a moment without one); a folder there
  // would refuse it.
  const bool folderAsBackup = fs::is_directory(fs::symlink_status(backup, ec));
  if (!ClearPlace(staging, error) || (folderAsBackup && !ClearPlace(backup, error))) {
    engine::LogError("[Persistance] Could not keep a backup of the save: " + error);
    return;
  }
  if (::link(save.c_str(), staging.c_str()) != 0) {
    fs::copy_file(save, staging, fs::copy_options::overwrite_existing, ec);
    if (ec) {
      engine::LogError("[Persistance] Could not keep a backup of the save: " + ec.message());
      return;
    }
  }
  if (std::rename(staging.c_str(), backup.c_str()) != 0) {
    engine::LogError("[Persistance] Could not keep a backup of the save: " + Errno());
    ::unlink(staging.c_str());
  }
}
}  // namespace

const std::string& SaveFiles::BaseFolder() {
  if (!Base()) {
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    Base() = ec ? std::string(".") : cwd.string();
  }
  return *Base();
}

void SaveFiles::SetBaseFolder(std::string folder) { Base() = std::move(folder); }
void SaveFiles::Reset() {
  Base().reset();
  Run() = RunState();
  LoadLeftovers::Clear();
  beforeRename = nullptr;
  renameAside  = &std::rename;
}

std::string SaveFiles::SaveFolder() { return BaseFolder() + "/Saves"; }
std::string SaveFiles::SavePath() { return SaveFolder() + "/save.quom"; }
std::string SaveFiles::BackupPath() { return SavePath() + ".bak"; }
std::string SaveFiles::BrokenPath() { return SavePath() + ".broken"; }
std::string SaveFiles::PartialPath() { return SavePath() + ".partial"; }
const std::string& SaveFiles::openedPath() { return Run().opened; }
const std::string& SaveFiles::savingRefused() { return Run().savingRefused; }

SaveFiles::ReadResult SaveFiles::ParseText(const std::string& text, GameDirector::QuomFile& out,
                                           std::string& outError, size_t* outSkipped) {
  engine::Json json;
  engine::JsonLimits limits;
  limits.maxBytes = kMaxFileBytes;
  limits.maxDepth = kMaxDepth;
  if (!engine::ParseJson(text, json, outError, limits)) return ReadResult::UNREADABLE;
  if (!QuomFileFromJson(json, out, outError, outSkipped)) return ReadResult::UNREADABLE;
  return ReadResult::LOADED;
}

SaveFiles::ReadResult SaveFiles::ReadPath(const std::string& path, GameDirector::QuomFile& out,
                                          std::string& outError, size_t* outSkipped) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (status.type() == fs::file_type::not_found) return ReadResult::MISSING;
  // Never open a pipe or a device: the read would wait for ever.
  if (status.type() == fs::file_type::directory) {
    outError = "a folder is in the place of the file";
    return ReadResult::UNREADABLE;
  }
  if (status.type() != fs::file_type::regular) {
    outError = ec ? ec.message() : "a pipe, socket or device is in the place of the file";
    return ReadResult::UNREADABLE;
  }
  std::string text;
  if (!engine::ReadTextFile(path, text, kMaxFileBytes, &outError)) return ReadResult::UNREADABLE;
  return ParseText(text, out, outError, outSkipped);
}

SaveFiles::ReadResult SaveFiles::Read(GameDirector::QuomFile& out, std::string& outError, size_t* outSkipped) {
  return ReadPath(SavePath(), out, outError, outSkipped);
}

bool SaveFiles::Open(GameDirector::QuomFile& out) {
  Run() = RunState();
  auto loaded = [&](const std::string& path, size_t skipped) {
    Run().opened = path;
    if (skipped > 0) {
      Run().partialSource = path;
      engine::LogError("[Persistance] " + path + " loaded without " + std::to_string(skipped) +
                       " unreadable parts; the file is kept as it was before the next save");
    }
    return true;
  };
  // The backup stands in for a save that is gone or does not read; silent when there is none.
  const std::string backup     = BackupPath();
  auto              fromBackup = [&](const std::string& why) {
    GameDirector::QuomFile file;
    std::string            error;
    size_t                 skipped = 0;
    switch (ReadPath(backup, file, error, &skipped)) {
      case ReadResult::LOADED:
        engine::Log("[Persistance] " + why + "; loaded the backup " + backup);
        out = std::move(file);
        return loaded(backup, skipped);
      case ReadResult::MISSING:
        engine::Log("[Persistance] No backup to load; a first start");
        break;
      case ReadResult::UNREADABLE:
        engine::LogError("[Persistance] The backup " + backup + " does not read either: " + error + "; a first start");
        break;
    }
    return false;
  };
  std::string error;
  size_t      skipped = 0;
  const std::string save = SavePath();
  switch (ReadPath(save, out, error, &skipped)) {
    case ReadResult::LOADED: return loaded(save, skipped);
    // Only our own move aside leaves a backup without its save (a run that ended unsaved):
    // its world must not give way to a first start.
    case ReadResult::MISSING: return engine::FileExists(backup) && fromBackup("No save file");
    case ReadResult::UNREADABLE: break;
  }
  engine::LogError("[Persistance] ERROR Could not load QuomFile!");
  engine::LogError("[Persistance] " + save + ": " + error);
  if (MoveAside().empty()) {
    Run().savingRefused = "the unreadable " + save + " could not be moved aside";
    engine::LogError("[Persistance] Saving is off for this run: " + Run().savingRefused);
  }
  return fromBackup("The save does not read");
}

std::string SaveFiles::MoveAside() {
  const std::string save   = SavePath();
  const std::string target = NextAsideName(BrokenPath(), kKeptBroken);
  if (renameAside(save.c_str(), target.c_str()) != 0) {
    engine::LogError("[Persistance] Could not move the unreadable save aside to " + target + ": " + Errno());
    return {};
  }
  SyncFolder(SaveFolder());
  engine::Log("[Persistance] Moved the unreadable save aside to " + target);
  return target;
}

std::string SaveFiles::ToText(const GameDirector::QuomFile& file) { return engine::DumpJson(QuomFileToJson(file)); }

bool SaveFiles::Write(const GameDirector::QuomFile& file, std::string& outError) {
  if (!Run().savingRefused.empty()) {
    outError = "saving is off for this run: " + Run().savingRefused;
    return false;
  }
  const std::string folder = SaveFolder();
  if (!engine::DirectoryExists(folder)) {
    engine::Log("Creating directory...");
    if (!engine::CreateDirectories(folder)) {
      outError = folder + ": cannot create the folder";
      return false;
    }
  }
  const std::string save = SavePath();
  const std::string temp = save + ".tmp";
  if (!Run().partialSource.empty()) {
    // What the last load could not read survives in the original bytes.
    const std::string copy = NextAsideName(PartialPath(), kKeptPartial);
    std::error_code   ec;
    fs::copy_file(Run().partialSource, copy, fs::copy_options::overwrite_existing, ec);
    if (ec) {
      outError = "could not keep " + Run().partialSource + " as " + copy + ": " + ec.message();
      return false;
    }
    engine::Log("[Persistance] Kept the file that loaded in part as " + copy);
    Run().partialSource.clear();
  }
  if (!WriteAll(temp, ToText(file), outError)) {
    ::unlink(temp.c_str());
    return false;
  }
  if (beforeRename && !beforeRename()) {
    outError = "interrupted before the rename";
    return false;
  }
  KeepBackup(save, BackupPath());
  if (std::rename(temp.c_str(), save.c_str()) != 0) {
    outError = save + ": " + Errno();
    ::unlink(temp.c_str());
    return false;
  }
  SyncFolder(folder);
  return true;
}

}  // namespace quom
