#pragma once
// One entry per reader of outside input. In the fuzz build (scripts/fuzz.sh) each entry is a
// program of its own under libFuzzer; in the test build the same entries replay every file of
// tests/fuzz/corpus/<name>/ as a regression test, so an input that once crashed stays fixed.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "engine/core/Json.h"

namespace quom::fuzz {

using Entry = int (*)(const uint8_t* data, size_t size);
bool Register(const char* name, Entry entry);

// Quiet logs, the source content and a scratch folder of this process (removed at exit).
void Setup();
const std::filesystem::path& Scratch();
void WriteFile(const std::filesystem::path& path, const uint8_t* data, size_t size);
// The bytes as a content file's JSON record, as the content readers parse it; false when not JSON.
bool ParseJson(const uint8_t* data, size_t size, engine::Json& out);

}  // namespace quom::fuzz

#ifdef QUOM_FUZZ_PROGRAM
#define QUOM_FUZZ_TARGET(name) extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
#else
#define QUOM_FUZZ_TARGET(name)                                                                          \
  static int        FuzzEntry_##name(const uint8_t* data, size_t size);                                \
  static const bool kFuzzRegistered_##name = quom::fuzz::Register(#name, &FuzzEntry_##name);           \
  static int        FuzzEntry_##name(const uint8_t* data, size_t size)
#endif
