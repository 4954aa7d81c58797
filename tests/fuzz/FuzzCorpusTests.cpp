// Every file of the fuzz corpus, through the reader it was found for: inputs that once crashed,
// hung or leaked stay fixed, in Debug and Release alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include "FuzzSupport.h"
#include "core/director/ProcessState.h"

namespace quom::fuzz {

std::map<std::string, Entry>& Entries() {
  static std::map<std::string, Entry> entries;
  return entries;
}

namespace {

namespace fs = std::filesystem;
const fs::path kCorpus = fs::path(QUOM_SOURCE_DIR) / "tests/fuzz/corpus";

TEST(FuzzCorpus, EveryReaderHasSeedsAndEverySeedFolderHasAReader) {
  std::vector<std::string> folders;
  for (const auto& entry : fs::directory_iterator(kCorpus)) folders.push_back(entry.path().filename().string());
  std::sort(folders.begin(), folders.end());
  std::vector<std::string> readers;
  for (const auto& [name, entry] : Entries()) readers.push_back(name);
  EXPECT_EQ(folders, readers);
}

TEST(FuzzCorpus, EveryFileOfTheCorpusReadsWithoutAFault) {
  for (const auto& [name, entry] : Entries()) {
    std::vector<fs::path> files;
    for (const auto& f : fs::directory_iterator(kCorpus / name)) files.push_back(f.path());
    std::sort(files.begin(), files.end());
    EXPECT_FALSE(files.empty()) << name;
    for (const fs::path& file : files) {
      SCOPED_TRACE(file.string());
      std::ifstream in(file, std::ios::binary);
      std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(entry(bytes.data(), bytes.size()), 0);
    }
  }
  ResetProcessState();
}

}  // namespace
}  // namespace quom::fuzz
