/*
 * Wraps file access so that failures come back as return values, not exceptions: the
 * std::filesystem calls take an error_code, and the reads and writes can put a reason in outError.
 * Both read functions share one template that checks the kind of file, then its size, and only
 * then opens it. Writing goes through a temporary file beside the target, which takes the target's
 * name as the last step.
 */
#include "engine/core/Files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace engine {

namespace fs = std::filesystem;

bool FileExists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

std::string NotAFileReason(const std::string& path) {
  std::error_code ec;
  // status() follows links, so a link is judged by what it points to.
  const fs::file_status status = fs::status(path, ec);
  switch (status.type()) {
    case fs::file_type::regular: return {};
    case fs::file_type::not_found: return "no such file";
    case fs::file_type::directory: return "a folder";
    case fs::file_type::fifo: return "a pipe";
    case fs::file_type::socket: return "a socket";
    case fs::file_type::block:
    case fs::file_type::character: return "a device";
    // With an error set, the system's own message says more, such as a refused permission.
    default: return ec ? ec.message() : "not a file";
  }
}

bool DirectoryExists(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool CreateDirectories(const std::string& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  // create_directories returns false when the folder was already there, so the answer comes from
  // looking at the path afterwards.
  return fs::is_directory(path, ec);
}

int64_t FileSize(const std::string& path) {
  std::error_code ec;
  auto size = fs::file_size(path, ec);
  return ec ? -1 : int64_t(size);
}

template <class Buffer>
static bool ReadWhole(const std::string& path, Buffer& out, size_t maxBytes, std::string* outError) {
  // Never opened unless it is a file: a pipe would make the read wait for ever.
  if (std::string why = NotAFileReason(path); !why.empty()) {
    if (outError) *outError = std::move(why);
    return false;
  }
  std::error_code ec;
  auto size = fs::file_size(path, ec);
  if (ec) {
    if (outError) *outError = ec.message();
    return false;
  }
  // A file of exactly maxBytes still passes. Testing before the resize keeps a huge file from
  // claiming memory.
  if (size > maxBytes) {
    if (outError) *outError = "file of " + std::to_string(size) + " bytes is over the limit of " + std::to_string(maxBytes);
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (outError) *outError = "cannot open";
    return false;
  }
  // Filled apart from out, so a failed read leaves the caller's buffer as it was.
  Buffer data;
  data.resize(size);
  in.read(reinterpret_cast<char*>(data.data()), std::streamsize(size));
  // Fewer bytes than measured, for instance because the file shrank after its size was taken.
  if (size_t(in.gcount()) != size) {
    if (outError) *outError = "short read";
    return false;
  }
  out = std::move(data);
  return true;
}

bool ReadTextFile(const std::string& path, std::string& out, size_t maxBytes, std::string* outError) {
  return ReadWhole(path, out, maxBytes, outError);
}

bool ReadBinaryFile(const std::string& path, std::vector<uint8_t>& out, size_t maxBytes, std::string* outError) {
  return ReadWhole(path, out, maxBytes, outError);
}

bool WriteFileAtomic(const std::string& path, const void* data, size_t size, std::string* outError) {
  std::string tmp = path + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (outError) *outError = std::strerror(errno);
    return false;
  }
  const char* p = static_cast<const char*>(data);
  size_t left = size;
  // write may take only part of the data: if 4 of 10 bytes go out, p moves on by 4 and the loop
  // tries the remaining 6. An interrupted call is simply repeated.
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (outError) *outError = std::strerror(errno);
      ::close(fd);
      ::unlink(tmp.c_str());
      return false;
    }
    p += n;
    left -= size_t(n);
  }
  // The data is flushed before the rename, so the new name is not given to contents still waiting
  // to be written.
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    if (outError) *outError = std::strerror(errno);
    ::unlink(tmp.c_str());
    return false;
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    if (outError) *outError = std::strerror(errno);
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

// Looks at this folder only, not its subfolders. The extension includes its dot, as in ".json",
// and an empty one accepts every regular file. A folder that cannot be opened gives an empty list.
std::vector<std::string> ListFiles(const std::string& folder, const std::string& extension) {
  std::vector<std::string> result;
  std::error_code ec;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::string p = it->path().string();
    if (extension.empty() || it->path().extension() == extension) result.push_back(p);
  }
  // Directory order is unspecified, so sorting gives callers the same order on each run.
  std::sort(result.begin(), result.end());
  return result;
}

}  // namespace engine
