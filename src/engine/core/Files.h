#pragma once
// Whole-file reads and safe writes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

bool FileExists(const std::string& path);
// Why path cannot be read as a file: "" for a regular file (or a link to one), else what is in
// the way: "no such file", "a folder", "a pipe", "a socket", "a device", or the system's reason.
std::string NotAFileReason(const std::string& path);
bool DirectoryExists(const std::string& path);
bool CreateDirectories(const std::string& path);
// Reads a whole file; refuses files over maxBytes (outError says why).
bool ReadTextFile(const std::string& path, std::string& out, size_t maxBytes = size_t(64) << 20,
                  std::string* outError = nullptr);
bool ReadBinaryFile(const std::string& path, std::vector<uint8_t>& out, size_t maxBytes = size_t(256) << 20,
                    std::string* outError = nullptr);
// Writes to a temporary file in the same folder, flushes it, then renames it over path, so a
// failed write never leaves the old file half-written.
bool WriteFileAtomic(const std::string& path, const void* data, size_t size, std::string* outError = nullptr);
inline bool WriteFileAtomic(const std::string& path, const std::string& text, std::string* outError = nullptr) {
  return WriteFileAtomic(path, text.data(), text.size(), outError);
}
int64_t FileSize(const std::string& path);  // -1 when missing
std::vector<std::string> ListFiles(const std::string& folder, const std::string& extension = "");

}  // namespace engine
