/*
 * Gives the fuzz entries their shared process state: one-time engine setup, a scratch folder named
 * after the process id, and in the test build a table of entries by name that fills before main
 * runs.
 */
#include "FuzzSupport.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "engine/core/Core.h"

namespace quom::fuzz {

namespace fs = std::filesystem;

std::map<std::string, Entry>& Entries();  // FuzzCorpusTests.cpp in the test build

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  engine::SetLogEcho(false);  // thousands of runs a second: the lines would be the cost
  // The final 0 keeps a driver choice already present in the environment.
  setenv("ALSOFT_DRIVERS", "null", 0);
  engine::Content::SetRoot(QUOM_SOURCE_DIR "/content");
}

const fs::path& Scratch() {
  static const fs::path folder = [] {
    fs::path p = fs::temp_directory_path() / ("quom-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(p);
    // atexit takes a plain function, so the lambda cannot capture p and builds the path again. The
    // error code keeps a failed removal from throwing during exit.
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(fs::temp_directory_path() / ("quom-fuzz-" + std::to_string(::getpid())), ec);
    });
    return p;
  }();
  return folder;
}

void WriteFile(const fs::path& path, const uint8_t* data, size_t size) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

bool ParseJson(const uint8_t* data, size_t size, engine::Json& out) {
  std::string error;
  return engine::ParseJson(std::string_view(reinterpret_cast<const char*>(data), size), out, error);
}

#ifndef QUOM_FUZZ_PROGRAM
bool Register(const char* name, Entry entry) {
  // Runs during static initialization, so the map must come from a function that builds it on
  // first use.
  Entries()[name] = entry;
  return true;
}
#endif

}  // namespace quom::fuzz
