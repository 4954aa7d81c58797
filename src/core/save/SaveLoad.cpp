#include "core/save/SaveLoad.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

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

std::string Errno() { return std::strerror(errno); }

// Makes a finished rename survive a power cut.
void SyncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool WriteAll(const std::string& path, const std::string& text, std::string& outError) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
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

// Keeps the current save as the backup without a moment in which no save exists: a second
// name for the same file, then that name renamed over the old backup.
void KeepBackup(const std::string& save, const std::string& backup) {
  std::error_code ec;
  if (!fs::is_regular_file(save, ec)) return;
  const std::string staging = backup + ".tmp";
  ::unlink(staging.c_str());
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
  beforeRename = nullptr;
}

std::string SaveFiles::SaveFolder() { return BaseFolder() + "/Saves"; }
std::string SaveFiles::SavePath() { return SaveFolder() + "/save.quom"; }
std::string SaveFiles::BackupPath() { return SavePath() + ".bak"; }
std::string SaveFiles::BrokenPath() { return SavePath() + ".broken"; }

SaveFiles::ReadResult SaveFiles::ParseText(const std::string& text, GameDirector::QuomFile& out,
                                           std::string& outError) {
  engine::Json json;
  engine::JsonLimits limits;
  limits.maxBytes = kMaxFileBytes;
  limits.maxDepth = kMaxDepth;
  if (!engine::ParseJson(text, json, outError, limits)) return ReadResult::UNREADABLE;
  if (!QuomFileFromJson(json, out, outError)) return ReadResult::UNREADABLE;
  return ReadResult::LOADED;
}

SaveFiles::ReadResult SaveFiles::Read(GameDirector::QuomFile& out, std::string& outError) {
  const std::string path = SavePath();
  std::error_code ec;
  if (!fs::exists(path, ec)) return ReadResult::MISSING;
  std::string text;
  if (!engine::ReadTextFile(path, text, kMaxFileBytes, &outError)) return ReadResult::UNREADABLE;
  return ParseText(text, out, outError);
}

std::string SaveFiles::MoveAside() {
  const std::string save = SavePath();
  std::error_code ec;
  for (int n = 1; n <= 100; ++n) {
    std::string target = BrokenPath();
    if (n > 1) target += '.' + std::to_string(n);  // not "." + ...: GCC 12 warns falsely (-Wrestrict)
    if (fs::exists(target, ec)) continue;  // an older broken file stays too
    if (std::rename(save.c_str(), target.c_str()) != 0) {
      engine::LogError("[Persistance] Could not move the unreadable save aside: " + Errno());
      return {};
    }
    SyncFolder(SaveFolder());
    engine::Log("[Persistance] Moved the unreadable save aside to " + target);
    return target;
  }
  engine::LogError("[Persistance] Could not move the unreadable save aside: too many broken saves");
  return {};
}

std::string SaveFiles::ToText(const GameDirector::QuomFile& file) { return engine::DumpJson(QuomFileToJson(file)); }

bool SaveFiles::Write(const GameDirector::QuomFile& file, std::string& outError) {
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
