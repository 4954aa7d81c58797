// Voice assets (61 line slots, pickers that play nothing for an empty or unknown line) and the
// stored base pose (one entry per body bone), on small content folders of their own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "companion/animation/CompanionAnimations.h"
#include "companion/animation/PoseCache.h"
#include "companion/look/Voice.h"
#include "core/director/ProcessState.h"
#include "core/sound/SoundSet.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"

namespace quom::test {
namespace {

namespace fs = std::filesystem;
using Line = CompanionAnimations::VoiceLine;

// Fills a temporary content folder with small JSON files and checks what Voice::Load,
// VoiceLinePicker and PoseCache::Load make of them. A voice names a sound set for each slot, and a
// picker draws clips from those sets. The voice and sound set caches outlive a single test, so
// they are cleared both before and after each one, or a test could get what another had loaded.
// The last test leaves the folder aside and follows the same path through the real voices, for the
// lines that the animation table speaks.
class ContentFolderTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetProcessState();
    Voice::ClearCache();
    SoundSet::ClearCache();
    // The process id and the test's name keep the folders apart, so tests run in parallel do not
    // delete each other's files.
    root = fs::temp_directory_path() / ("quom_voice_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(root / "companion/voices");
    fs::create_directories(root / "soundsets");
    fs::create_directories(root / "audio");
    // Two separate clips under new names, so that the set "two" can show whether a picker
    // alternates.
    fs::copy_file(fs::path(QUOM_SOURCE_DIR) / "content/audio/click.wav", root / "audio/tick.wav");
    fs::copy_file(fs::path(QUOM_SOURCE_DIR) / "content/audio/footstep.wav", root / "audio/tock.wav");
    Write("soundsets/two.json", R"({"sounds": ["tick", "tock"]})");
    Write("soundsets/none.json", R"({"sounds": []})");
    engine::Content::SetRoot(root.string());
  }
  void TearDown() override {
    Voice::ClearCache();
    SoundSet::ClearCache();
    // The root goes back before the folder is removed, so it is not left pointing at a deleted
    // place.
    engine::Content::SetRoot(std::string(QUOM_SOURCE_DIR) + "/content");
    fs::remove_all(root);
    ResetProcessState();
  }
  void Write(const std::string& relative, const std::string& text) { std::ofstream(root / relative) << text; }
  // A voice file whose first `filled` slots name the set; the rest stay empty.
  void WriteVoice(const std::string& name, int slots, int filled, const char* set = "two") {
    std::string lines;
    // With 3 slots and 2 filled this writes "two", "two", "": the comma comes before every entry
    // but the first, and an empty string marks an empty slot.
    for (int i = 0; i < slots; ++i) lines += std::string(i ? ", " : "") + "\"" + (i < filled ? set : "") + "\"";
    Write("companion/voices/" + name + ".json", R"({"type": "VETTLE", "voiceLines": [)" + lines + "]}");
  }
  fs::path root;
};

TEST_F(ContentFolderTest, AVoiceAlwaysHasSixtyOneSlotsWhateverItsFileLists) {
  struct Case {
    const char* name;
    int         slots;
    size_t      logLines;
  };
  for (const Case& c : {Case{"exact", 61, 0}, Case{"short", 3, 1}, Case{"long", 70, 1}}) {
    SCOPED_TRACE(c.name);
    WriteVoice(c.name, c.slots, c.slots);
    engine::LogCapture log;
    const auto voice = Voice::Load(c.name);
    ASSERT_TRUE(voice);
    EXPECT_EQ(voice->voiceLines.size(), 61u);
    EXPECT_EQ(voice->type, Voice::VoiceType::VETTLE);
    EXPECT_EQ(log.Count("voice lines, not 61"), c.logLines);
    // The file with 3 lines leaves slots 3 to 60 null, and the one with 70 loses its last 9.
    // Either way one log line reports the count.
    const int filled = c.slots < 61 ? c.slots : 61;
    for (int i = 0; i < 61; ++i) EXPECT_EQ(voice->voiceLines[size_t(i)] != nullptr, i < filled) << i;
  }
}

TEST_F(ContentFolderTest, ALineOutsideTheVoiceOrUnusedOrEmptyPlaysNothing) {
  WriteVoice("voice", 61, 61);
  auto voice = Voice::Load("voice");
  ASSERT_TRUE(voice);
  // Loaded voices are cached, so the edits go to a copy.
  auto edited = std::make_shared<Voice>(*voice);
  edited->voiceLines[size_t(Line::HUMPH)] = SoundSet::Load("none");  // a set without clips
  edited->voiceLines[size_t(Line::WIN)]   = nullptr;                  // an empty slot
  VoiceLinePicker picker(edited);
  // -1, 61 and 1000 lie outside the slots; 27, 28 and 36 lie inside them but are unused; the last
  // two are valid lines that were left without clips above.
  for (int32_t line : {-1, 27, 28, 36, 61, 1000, int32_t(Line::HUMPH), int32_t(Line::WIN)}) {
    EXPECT_EQ(picker.GetNextVoiceLine(line), nullptr) << line;
    // For the first six the voice itself returns no set, even though the file filled slots 27, 28
    // and 36. HUMPH is not checked here because its slot does hold a set, just one without clips.
    if (line < 0 || line > 60 || line == 27 || line == 28 || line == 36) {
      EXPECT_EQ(edited->GetVoiceLine(line), nullptr) << line;
    }
  }
  // A filled line hands out both of its clips before any repeats.
  const auto first  = picker.GetNextVoiceLine(Line::GIGGLE);
  const auto second = picker.GetNextVoiceLine(Line::GIGGLE);
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  EXPECT_NE(first, second);
  // A picker made without a voice plays nothing either.
  EXPECT_EQ(VoiceLinePicker().GetNextVoiceLine(Line::GIGGLE), nullptr);
}

TEST_F(ContentFolderTest, ABrokenVoiceFileIsRefusedWithALogLine) {
  // One file that does not parse, one that parses but has no voiceLines, and below a name without
  // a file: three refusals, one log line each.
  Write("companion/voices/text.json", "not json");
  Write("companion/voices/nolines.json", R"({"type": "QUARN"})");
  engine::LogCapture log;
  EXPECT_FALSE(Voice::Load("text"));
  EXPECT_FALSE(Voice::Load("nolines"));
  EXPECT_FALSE(Voice::Load("missing"));
  EXPECT_EQ(log.Count("[Voice]"), 3u);
}

TEST_F(ContentFolderTest, ABasePoseMustHoldOneEntryPerBodyBone) {
  Write("companion/pose.json",
        R"({"positions": [[0, 1, 0], [0, 0.2, 0]], "quaternions": [[0, 0, 0, 1], [0, 0, 0, 2]]})");
  Write("companion/uneven.json", R"({"positions": [[0, 1, 0]], "quaternions": [[0, 0, 0, 1], [0, 0, 0, 1]]})");
  Write("companion/bad.json", R"({"positions": [[0, 1]], "quaternions": [[0, 0, 0, 1]]})");
  const auto pose = PoseCache::Load("pose", 2);
  ASSERT_TRUE(pose);
  EXPECT_EQ(pose->positions.size(), 2u);
  EXPECT_FLOAT_EQ(pose->positions[0].y, 1.0f);
  EXPECT_FLOAT_EQ(pose->quaternions[1].w, 1.0f);  // stored as a unit rotation

  engine::LogCapture log;
  // The file that loaded for 2 bones a moment ago is refused for 3, so an earlier success does not
  // spare it the count check.
  EXPECT_FALSE(PoseCache::Load("pose", 3));
  EXPECT_TRUE(log.Contains("holds 2 bones but the body has 3; refused"));
  // No bone count is given from here on, so these files fail on their own content: one position
  // against two rotations, then a position of two numbers.
  EXPECT_FALSE(PoseCache::Load("uneven"));
  EXPECT_FALSE(PoseCache::Load("bad"));
  EXPECT_FALSE(PoseCache::Load("missing"));
  EXPECT_EQ(log.Count("[PoseCache]"), 4u);
}

}  // namespace
}  // namespace quom::test

namespace quom::test {
namespace {

TEST(VoiceContentTest, EveryLineTheTableSpeaksHasAClipInEachVoice) {
  ResetProcessState();
  engine::Content::SetRoot(std::string(QUOM_SOURCE_DIR) + "/content");
  CompanionAnimations::GenerateAnimations();
  // A set, because several animations may speak the same line and one check per voice is enough.
  std::set<int32_t> spoken;
  for (const auto& [key, info] : CompanionAnimations::animationInfos)
    if (info->animationEvents)
      for (const auto& e : *info->animationEvents)
        if (const auto say = CompanionAnimations::ReadSpeakEvent(e)) spoken.insert(say->voiceLine);
  // Guards the loop below: if no speak events were read, it would have almost nothing to check and
  // would pass.
  EXPECT_GT(spoken.size(), 40u);
  spoken.insert(int32_t(Line::HEADPAT_HAPPY));  // said by the headpat sound event
  for (const char* name : {"WENDREL", "VETTLE", "QUARN"}) {
    engine::LogCapture log;
    const auto voice = Voice::Load(name);
    ASSERT_TRUE(voice) << name;
    EXPECT_EQ(std::string(engine::EnumName(voice->type)), name);
    VoiceLinePicker picker(voice);
    for (int32_t line : spoken) EXPECT_TRUE(picker.GetNextVoiceLine(line)) << name << " line " << line;
    // The message is built just when the expectation fails, so front() is read from a list that
    // has lines.
    EXPECT_TRUE(log.lines().empty()) << log.lines().front().text;
  }
  ResetProcessState();
}

}  // namespace
}  // namespace quom::test
