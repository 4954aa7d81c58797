/*
 * Exercises the engine's core helpers: declared enums, JSON reading and number conversion, file
 * access, logging and the random streams. The JSON tests take nlohmann's own parser as the
 * yardstick: ExpectReadAsTheLibraryReads gives one text to both parsers and, when both succeed,
 * hands the two trees to ExpectSameTree, which walks them in step. The file tests work in a temp
 * folder named after the process id and remove it once their checks have run. Log switches and
 * random seeds outlive a single call, so the tests that depend on them set them first.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "StderrCapture.h"
#include "engine/core/Core.h"

using namespace engine;

namespace {

// The values leave a gap between 1 and 5, so a number can lie inside the range and still belong to
// no entry: 2 and 3 must be refused, and the count is 3, not 6.
#define SEASON_LIST(X) X(SPRING, 0) X(SUMMER, 1) X(WINTER, 5)
ENGINE_ENUM(Season, int, SEASON_LIST)

struct Holder {
// A negative value and an enum inside a struct: the same lookups have to work for both.
#define KIND_LIST(X) X(NONE, -1) X(HAT, 2)
  ENGINE_ENUM_NESTED(Kind, int, KIND_LIST)
};

TEST(Enum, NamesValuesAndValidation) {
  EXPECT_EQ(EnumName(Season::WINTER), "WINTER");
  // A cast can build a Season that no entry declares; its name is then empty text, not that of a
  // neighbour.
  EXPECT_EQ(EnumName(Season(3)), "");
  EXPECT_EQ(EnumCount<Season>(), 3u);
  EXPECT_TRUE(EnumFromInt<Season>(5).has_value());
  EXPECT_FALSE(EnumFromInt<Season>(2).has_value());
  EXPECT_EQ(EnumParse<Season>("SUMMER"), Season::SUMMER);
  EXPECT_EQ(EnumName(Holder::Kind::NONE), "NONE");
  EXPECT_EQ(EnumFromInt<Holder::Kind>(2), Holder::Kind::HAT);
}

TEST(Json, LimitsRefuseOversizedAndDeepTextAndSkipBom) {
  Json out;
  std::string error;
  EXPECT_TRUE(ParseJson("\xEF\xBB\xBF{\"a\": 1}", out, error));
  EXPECT_EQ(out["a"], 1);
  // The brackets balance, so the text is well-formed and only its depth of 100 can be the reason
  // for refusing it.
  std::string deep(100, '[');
  deep += std::string(100, ']');
  // Starts as an object because a default Json is null: a refused parse that cleared its output
  // would otherwise go unnoticed.
  Json untouched = Json::object();
  EXPECT_FALSE(ParseJson(deep, untouched, error));
  EXPECT_NE(error.find("nesting"), std::string::npos);
  EXPECT_TRUE(untouched.is_object());
  JsonLimits small;
  // The array below is 7 bytes long, 3 over this limit, and is otherwise valid.
  small.maxBytes = 4;
  EXPECT_FALSE(ParseJson("[1,2,3]", out, error, small));
  EXPECT_FALSE(ParseJson("{\"a\": ", out, error));
  // Key order is kept as written.
  ASSERT_TRUE(ParseJson(R"({"z": 1, "a": 2})", out, error));
  EXPECT_EQ(DumpJson(out), "{\n    \"z\": 1,\n    \"a\": 2\n}");
}

TEST(Json, TheTreeMatchesTheLibrarysOwnParseAlsoForRepeatedKeysAndWideObjects) {
  std::string wide = "{";
  // Keys k0 to k14 come twice, since i runs to 39 and wraps at 25: k0 holds [0, {}] first and [25,
  // {}] later. Each entry ends in a comma, so "last" has to follow to close the object properly.
  for (int i = 0; i < 40; ++i) wide += "\"k" + std::to_string(i % 25) + "\": [" + std::to_string(i) + ", {}],";
  wide += "\"last\": null}";
  const char* texts[] = {
      R"({"a": 1, "b": {"c": [true, false, null, "s", -2, 3.5, 18446744073709551615]}, "a": "again"})",
      R"([[], {}, [[{"x": []}]], 1e-7, ""])",
      R"("just a string")",
      wide.c_str(),
  };
  for (const char* text : texts) {
    Json mine;
    std::string error;
    ASSERT_TRUE(ParseJson(text, mine, error)) << error;
    // Comparing the dumps also compares key order, and so where a repeated key ends up as well as
    // which of its values is kept.
    EXPECT_EQ(DumpJson(mine), DumpJson(Json::parse(text))) << text;
  }
}

// The same kind and value at every node and the keys in the same order (the library's ==
// takes 1, 1u and 1.0 for equal).
void ExpectSameTree(const Json& a, const Json& b, const std::string& where) {
  // A failed ASSERT leaves only the current call, so after a mismatch in one child the caller
  // still goes on to compare its siblings.
  ASSERT_EQ(a.type(), b.type()) << where;
  if (a.is_object()) {
    // The loop below tests only i against its end; equal sizes are what keep j from running past
    // its own.
    ASSERT_EQ(a.size(), b.size()) << where;
    auto i = a.begin(), j = b.begin();
    for (; i != a.end(); ++i, ++j) {
      ASSERT_EQ(i.key(), j.key()) << where;
      ExpectSameTree(i.value(), j.value(), where + "/" + i.key());
    }
  } else if (a.is_array()) {
    ASSERT_EQ(a.size(), b.size()) << where;
    for (size_t k = 0; k < a.size(); ++k) ExpectSameTree(a[k], b[k], where + "/" + std::to_string(k));
  } else if (a.is_number_float()) {
    // Compares the bits, because == would accept 0.0 for -0.0 and hide a lost sign.
    EXPECT_EQ(std::memcmp(a.get_ptr<const double*>(), b.get_ptr<const double*>(), sizeof(double)), 0) << where;
  } else {
    EXPECT_EQ(a, b) << where;
  }
}

// Read as the library's own parser reads it: the same tree, or the same error.
void ExpectReadAsTheLibraryReads(std::string_view text, const std::string& name) {
  Json        mine;
  std::string error;
  const bool  ok = ParseJson(text, mine, error);
  Json        theirs;
  std::string theirError;
  // The library must start at the same character as ParseJson's parser, as its error messages
  // carry positions and are compared word for word below. Only one BOM goes; a second one stays in
  // the text for both.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // ParseJson skips one BOM first
  try {
    theirs = Json::parse(text.begin(), text.end());
  } catch (const Json::exception& e) {  // a parse fault, or a number out of range
    theirError = e.what();
  }
  // An empty theirError stands for success, so this line demands that both accept or both refuse.
  // On a mismatch it leaves this helper only, and the caller's loop continues with the next text.
  ASSERT_EQ(ok, theirError.empty()) << name << ": " << error << theirError;
  if (ok) ExpectSameTree(mine, theirs, name);
  else EXPECT_EQ(error, theirError) << name;
}

TEST(Json, EveryContentFileAndOddTextsReadAsTheLibrarysOwnParserReadsThem) {
  const char* texts[] = {
      // Escapes, code points, characters of every UTF-8 length.
      R"(["a\"b\\c\/d\b\f\n\r\t", "\u0041\u00e9\u4e2d", "\ud83d\ude00", "é中😀", ""])",
      // Numbers at the edges of their kinds.
      R"([0, -0, 1, -1, 18446744073709551615, 18446744073709551616, -9223372036854775808,
          -9223372036854775809, 0.5, -0.0, 1e2, 1E-2, 1.5e+3, 1e400, -1e400, 1e-400, 5e-324,
          2.2250738585072014e-308, 0.1, 123456789012345678901234567890])",
      "  {\"a\" :\t[ 1 ,\r\n 2 ] , \"b\":{} }  ",
      "\xEF\xBB\xBF\xEF\xBB\xBF[]",  // a second BOM
      // Faults.
      "", "   ", "[1,]", "{\"a\":1,}", "[01]", "[1.]", "[.5]", "[-]", "[1e]", "[+1]", "[1 2]",
      "{\"a\" 1}", "{a: 1}", "[\"\\x\"]", "[\"\\u12\"]", "[\"\\ud800\"]", "[\"\\udc00\"]",
      "[\"a\tb\"]", "[\"\xC0\x80\"]", "[\"\xED\xA0\x80\"]", "[\"\xF4\x90\x80\x80\"]", "[\"\xE4\xB8\"]",
      "[tru]", "[truex]", "[nul]", "[] []", "[1] x", "{\"a\": 1", "\"open", "// note\n[]", "[1]\x01",
  };
  int i = 0;
  // The texts have no names of their own, so a failure shows the index in the array, counted from
  // 0.
  for (const char* text : texts) ExpectReadAsTheLibraryReads(text, "text " + std::to_string(i++));
  size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(QUOM_SOURCE_DIR "/content")) {
    if (entry.path().extension() != ".json") continue;
    std::string text;
    ASSERT_TRUE(ReadTextFile(entry.path().string(), text));
    ExpectReadAsTheLibraryReads(text, entry.path().string());
    ++files;
  }
  // Without this check an empty or misplaced content folder would let the loop pass with nothing
  // compared.
  EXPECT_GT(files, 100u);
}

TEST(Json, NumbersConvertOnlyWhenTheTargetCanHoldThem) {
  // Range and fraction decide, not exactness. 2147483648 is one above the largest int32_t, so only
  // the float takes it; -2147483649 is accepted as a float although a float has to round it. 1e300
  // is beyond both, and 1.5 has a fraction no integer can hold. Strings and booleans are refused
  // even where they look convertible, as "7" does.
  struct Case { const char* text; bool asFloat; bool asInt; };
  const Case cases[] = {
      {"1.5", true, false},        {"1e300", false, false},  {"-3", true, true},
      {"2147483647", true, true},  {"2147483648", true, false}, {"-2147483649", true, false},
      {"\"7\"", false, false},     {"true", false, false},
  };
  for (const Case& c : cases) {
    Json j;
    std::string error;
    ASSERT_TRUE(ParseJson(c.text, j, error)) << c.text;
    // No accepted case yields -1, so finding it afterwards proves that a refused conversion wrote
    // nothing.
    float f = -1;
    int32_t i = -1;
    EXPECT_EQ(JsonToFloat(j, f), c.asFloat) << c.text;
    EXPECT_EQ(JsonToInt32(j, i), c.asInt) << c.text;
    // Untouched on refusal.
    if (!c.asFloat) {
      EXPECT_EQ(f, -1) << c.text;
    }
    if (!c.asInt) {
      EXPECT_EQ(i, -1) << c.text;
    }
  }
}

TEST(Files, AtomicWriteReplacesWholeFileAndReadCapsSize) {
  // The process id keeps test processes running at the same time out of each other's folder.
  auto dir = std::filesystem::temp_directory_path() / ("quom_files_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string path = (dir / "save.txt").string();
  ASSERT_TRUE(WriteFileAtomic(path, std::string("first")));
  // The second write meets an existing file, which is the case where replacing matters.
  ASSERT_TRUE(WriteFileAtomic(path, std::string("second")));
  std::string text, error;
  ASSERT_TRUE(ReadTextFile(path, text));
  EXPECT_EQ(text, "second");
  EXPECT_FALSE(FileExists(path + ".tmp"));
  // "second" is 6 bytes, so a cap of 3 refuses it although the same read has just succeeded
  // without one.
  EXPECT_FALSE(ReadTextFile(path, text, 3, &error));
  EXPECT_NE(error.find("limit"), std::string::npos);
  // A folder that does not exist: the write fails and says so.
  EXPECT_FALSE(WriteFileAtomic((dir / "missing" / "x").string(), std::string("y"), &error));
  std::filesystem::remove_all(dir);
}

// A pipe must not be opened (the read would wait for ever), and the reason names what is there.
TEST(Files, ReadsRefuseWhatIsNotAFileAndSayWhatIsInTheWay) {
  auto dir = std::filesystem::temp_directory_path() / ("quom_kinds_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
  ASSERT_TRUE(WriteFileAtomic((dir / "file").string(), std::string("text")));
  // The link leads to a regular file and must read like one: what counts is the target, not the
  // link itself.
  std::filesystem::create_symlink(dir / "file", dir / "link");
  struct Case {
    const char* name;
    const char* reason;  // "" reads
  } cases[] = {{"missing", "no such file"}, {"folder", "a folder"}, {"pipe", "a pipe"},
               {"/dev/null", "a device"}, {"file", ""}, {"link", ""}};
  for (const Case& c : cases) {
    const std::string path = c.name[0] == '/' ? std::string(c.name) : (dir / c.name).string();
    EXPECT_EQ(NotAFileReason(path), c.reason) << c.name;
    std::string text, error;
    std::vector<uint8_t> bytes;
    // An empty reason marks the cases that must read, so the expected result is derived from it.
    // The error has to equal the reason exactly, and has to stay empty after a successful read.
    EXPECT_EQ(ReadTextFile(path, text, 1024, &error), *c.reason == '\0') << c.name;
    EXPECT_EQ(error, c.reason) << c.name;
    // Otherwise the text left by ReadTextFile could satisfy the check meant for ReadBinaryFile.
    error.clear();
    EXPECT_EQ(ReadBinaryFile(path, bytes, 1024, &error), *c.reason == '\0') << c.name;
    EXPECT_EQ(error, c.reason) << c.name;
  }
  std::filesystem::remove_all(dir);
}

TEST(Log, DeveloperLinesAreCapturedAlwaysAndPrintedOnlyWhenVerbose) {
  for (bool verbose : {false, true}) {
    SetLogEcho(true);
    SetLogVerbose(verbose);
    LogCapture log(/*echo=*/true);
    quom::test::StderrCapture err;
    Log("for the player");
    LogDebug("for the developer");
    // Take the printed text and switch the log flags off before checking anything: a failed ASSERT
    // returns at once and would leave them on for later tests.
    const std::string printed = err.text();
    SetLogVerbose(false);
    SetLogEcho(false);
    EXPECT_NE(printed.find("for the player"), std::string::npos);
    EXPECT_EQ(printed.find("for the developer") != std::string::npos, verbose) << printed;
    ASSERT_EQ(log.lines().size(), 2u);
    // Index 1 is the developer line; it is in the capture in both rounds, including the one where
    // nothing of it was printed.
    EXPECT_EQ(log.lines()[1].level, LogLevel::DEBUG);
  }
}

TEST(Random, RangesAndSeeding) {
  Random::InitState(42);
  float first = Random::value();
  Random::InitState(42);
  EXPECT_EQ(Random::value(), first);
  for (int i = 0; i < 2000; ++i) {
    float v = Random::value();
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, 1.0f);
    // For integers the upper bound is excluded, so this gives 2, 3 or 4, while value() above may
    // reach 1.0 itself.
    int k = Random::Range(2, 5);
    EXPECT_GE(k, 2);
    EXPECT_LT(k, 5);
    EXPECT_LE(Random::insideUnitSphere().sqrMagnitude(), 1.0f);
  }
  // An empty range gives back its lower bound.
  EXPECT_EQ(Random::Range(3, 3), 3);
}

// Effects draw from their own stream: however many particles a scene emits, her choices stay the same.
TEST(Random, EffectDrawsNeverShiftTheMainStream) {
  Random::InitState(9);
  // The first two main draws after seed 9, kept as reference for the runs below.
  const float a = Random::value(), b = Random::value();
  Random::InitState(9);
  const float e = Random::Effects().value();
  // An effect draw came first, yet the main stream still gives its first number; after 500 more
  // effect draws it must go on with its second.
  EXPECT_EQ(Random::value(), a);
  for (int i = 0; i < 500; ++i) Random::Effects().Range(0.0f, 1.0f);
  EXPECT_EQ(Random::value(), b);
  Random::InitState(9);
  EXPECT_EQ(Random::Effects().value(), e) << "seeded with the main stream";
  // One seed feeds both streams, but they must not run through the same numbers.
  EXPECT_NE(e, a);
}

// The shared test main reseeds before each test: a test draws what it draws in a process of its
// own, whatever ran before it in this one (run with --gtest_repeat=2 to see it).
TEST(Random, EveryTestStartsFromTheStreamsOfAFreshProcess) {
  const float first = Random::value(), firstEffect = Random::Effects().value();
  Random::InitState(5489u);
  EXPECT_EQ(Random::value(), first);
  EXPECT_EQ(Random::Effects().value(), firstEffect);
  for (int i = 0; i < 10; ++i) Random::value();  // a later test must not start here
}

}  // namespace
