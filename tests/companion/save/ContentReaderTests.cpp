// Content is outside input: its names come from scenes, templates, saves and players' cards,
// and its files from any --content folder. A name that leads out of the content folder is
// refused with a line, even when a readable file waits there, and every odd value a reader
// refuses, leaves out or changes is said.
#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>
#include <functional>
#include <string>

#include "companion/CompanionTestKit.h"
#include "companion/animation/PoseCache.h"
#include "companion/look/Voice.h"
#include "companion/save/CompanionSettings.h"
#include "companion/standins/ModelCustomizer.h"
#include "companion/standins/QuomModel.h"
#include "core/items/Item.h"
#include "core/sound/PhysicsSound.h"
#include "core/sound/SoundSet.h"
#include "engine/animation/AnimationClip.h"
#include "engine/animation/AnimatorController.h"
#include "engine/audio/Audio.h"
#include "engine/core/Files.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/input/InputActions.h"
#include "engine/ui/Graphic.h"

namespace quom::test {
namespace {

namespace fs = std::filesystem;

// Gives each test a content root of its own inside a fresh temporary folder, so a name with enough
// "../" parts reaches a real place on disk beside "content" and not the shipped files.
class ContentNameTest : public CompanionTest {
protected:
  void SetUp() override {
    CompanionTest::SetUp();
    // mkdtemp writes the unique ending over the six X's, so this has to be a writable array with
    // the X's last.
    char pattern[] = "/tmp/quom-content-names-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    // Set after the base SetUp, so this root is the one in force during the test. The folder
    // itself does not exist yet; the test creates the parts it needs.
    engine::Content::SetRoot((folder / "content").string());
  }
  void TearDown() override {
    CompanionTest::TearDown();
    // GoogleTest calls TearDown even when the ASSERT in SetUp fails, and folder is then an empty
    // path. The error_code form of remove_all reports a failure here instead of throwing.
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  fs::path folder;
};

TEST_F(ContentNameTest, NamesThatLeadOutOfTheContentFolderAreRefusedWithALine) {
  const fs::path shipped = fs::path(QUOM_SOURCE_DIR) / "content";
  using Loads = std::function<bool(const std::string& name)>;
  // One row per reader. The same loader gets a good and a bad name, so the two results differ by
  // the name alone.
  struct Case {
    const char* kind;
    const char* shippedFile;  // a good file of the kind
    const char* insideFile;   // where the reader finds the good name, under content/
    const char* goodName;
    // The number of "../" parts depends on the folder the reader starts from. A voice starts in
    // content/companion/voices, so three steps up reach the temporary folder and "outside/voice"
    // plus ".json" is the copied file. The clip name enters companion/ first and needs four.
    const char* badName;      // leads to outside/<kind> beside the content folder
    const char* outsideFile;  // what the bad name would read
    // Turns each reader's own result type into a bool, so that all of them fit in one table.
    Loads       loads;
  } cases[] = {
      {"voice", "companion/voices/WENDREL.json", "companion/voices/good.json", "good", "../../../outside/voice",
       "voice.json", [](const std::string& n) { return bool(Voice::Load(n)); }},
      {"base pose", "companion/base_pose.json", "companion/good.json", "good", "../../outside/pose", "pose.json",
       [](const std::string& n) { return bool(PoseCache::Load(n)); }},
      {"companion settings", "settings/companion/default.json", "settings/companion/good.json", "good",
       "../../../outside/companion", "companion.json", [](const std::string& n) { return bool(CompanionSettings::Load(n)); }},
      {"sound set", "soundsets/clapping.json", "soundsets/good.json", "good", "../../outside/set", "set.json",
       [](const std::string& n) { return bool(SoundSet::Load(n)); }},
      {"item settings", "settings/items/Donut.json", "settings/items/good.json", "good", "../../../outside/item",
       "item.json", [](const std::string& n) { return bool(Item::ItemSettings::Load(n)); }},
      {"physics-sound settings", "settings/physics_sounds/default.json", "settings/physics_sounds/good.json", "good",
       "../../../outside/physics", "physics.json", [](const std::string& n) { return bool(PhysicsSoundSettings::Load(n)); }},
      {"clip", "animation/clips/companion/stand_stretch.json", "animation/clips/companion/stand_stretch.json",
       "companion/stand_stretch",
       "companion/../../../../outside/clip", "clip.json",
       [](const std::string& n) { return bool(engine::AnimationClip::Load(n)); }},
      {"controller", "animation/book.controller.json", "animation/good.controller.json", "good", "../../outside/book",
       "book.controller.json", [](const std::string& n) { return bool(engine::AnimatorController::Load(n)); }},
      {"sound", "audio/book_close.wav", "audio/good.wav", "good", "../../outside/sound", "sound.wav",
       [](const std::string& n) { return bool(engine::AudioClip::Load(n)); }},
      {"sprite", "textures/bubble_full.png", "textures/good.png", "textures/good.png", "textures/../../outside/sprite.png",
       "sprite.png", [](const std::string& n) { return bool(engine::Image::LoadSprite(n)); }},
      {"input-action asset", "input/inputActions_quom.json", "input/good.json", "good", "../../outside/input",
       "input.json", [](const std::string& n) {
         // The error text is dropped because the refusal is checked through the log, as for the
         // other kinds.
         std::string error;
         return bool(engine::InputActionAsset::Load(n, error));
       }},
  };
  fs::create_directories(folder / "outside");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const fs::path inside = folder / "content" / c.insideFile;
    fs::create_directories(inside.parent_path());
    // copy_file throws when the target exists, and the folder is shared by all the cases, so each
    // row needs an insideFile and an outsideFile that no other row uses.
    fs::copy_file(shipped / c.shippedFile, inside);
    // The outside copy holds the same good bytes. Without it a reader that followed the bad name
    // would still fail, merely for want of a file, and the test would prove nothing.
    fs::copy_file(shipped / c.shippedFile, folder / "outside" / c.outsideFile);
    EXPECT_TRUE(c.loads(c.goodName)) << "the file reads where it belongs";
    // Opened after the good load, so that the line looked for below belongs to the bad name.
    engine::LogCapture log;
    EXPECT_FALSE(c.loads(c.badName)) << c.badName;
    // Either wording passes: the first is the one the [Content] lines carry, the second speaks of
    // clips.
    EXPECT_TRUE(log.Contains("Refused the") || log.Contains("refused the clip name")) << c.badName;
  }
}

// A plain name is a single part; an inside path may also join parts with single forward slashes.
// Every plain row is therefore inside too. Dots within a name pass, as in "a.b", but "a/../b" is
// refused although it would end up inside the folder.
TEST(ContentPaths, PlainNamesAndPathsInsideTheFolder) {
  struct Case {
    const char* text;
    bool        plain;
    bool        inside;
  } cases[] = {
      {"Wendrel", true, true},         {"good voice", true, true},      {"a.b", true, true},
      {"companion/stand_x", false, true}, {"textures/bubble.png", false, true},
      {"..", false, false},            {"../x", false, false},          {"a/../b", false, false},
      {"a/./b", false, false},         {"./a", false, false},           {"/etc/passwd", false, false},
      {"a//b", false, false},          {"a/", false, false},            {"", false, false},
      {"a\\b", false, false},          {"...", false, false},           {"a\nb", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(engine::Content::IsPlainName(c.text), c.plain) << c.text;
    EXPECT_EQ(engine::Content::IsInsidePath(c.text), c.inside) << c.text;
  }
  // The explicit length keeps the zero byte in the string. The table holds C strings, which would
  // end there and test only "a".
  EXPECT_FALSE(engine::Content::IsInsidePath(std::string("a\0b", 3)));
  engine::LogCapture log;
  // One ".." cancels "settings" and the next leaves the root. A refusal comes back as an empty
  // string.
  EXPECT_EQ(engine::Content::Path("settings/../../x.json"), "");
  EXPECT_TRUE(log.Contains("[Content] Refused the path \"settings/../../x.json\""));
  // "a/b" has the form of an inside path, but NamedPath wants a plain name, so the slash is enough
  // for a refusal. The last argument supplies the kind named in the message.
  EXPECT_EQ(engine::Content::NamedPath("soundsets", "a/b", ".json", "sound set"), "");
  EXPECT_TRUE(log.Contains("[Content] Refused the sound set name \"a/b\": not a plain name"));
}

// Each case changes one value of a shipped file; the reader still reads the rest and says what it did.
class ContentReaderTest : public CompanionContentTest {
protected:
  // Reads from the source tree by full path, whatever the content root is. It uses EXPECT because
  // ASSERT cannot be used in a function that returns a value; after a failure the caller goes on
  // with whatever json holds.
  static engine::Json Shipped(const char* file) {
    engine::Json json;
    std::string  text, error;
    EXPECT_TRUE(engine::ReadTextFile(std::string(QUOM_SOURCE_DIR) + "/content/" + file, text));
    EXPECT_TRUE(engine::ParseJson(text, json, error)) << error;
    return json;
  }
  using Edit = std::function<void(engine::Json&)>;
  // The edit changes a copy of the shipped JSON, and said is a fragment of the expected log line.
  struct Case {
    Edit        edit;
    const char* said;
  };
};

TEST_F(ContentReaderTest, OddValuesOfAHeadModelAreSaidAndTheRestReads) {
  const engine::Json card = Shipped("models/Wendrel.json");
  // A wrong type and a wrong value have separate messages even when the outcome is the same:
  // voiceIndex 7 "names no voice", "two" "is not a byte", and both are read as 0.
  const Case cases[] = {
      {[](engine::Json& j) { j["voiceIndex"] = 7; }, "\"voiceIndex\" names no voice; 0"},
      {[](engine::Json& j) { j["voiceIndex"] = "two"; }, "\"voiceIndex\" is not a byte; 0"},
      {[](engine::Json& j) { j["skinColor"] = {2, 0.5, -1}; }, "\"skinColor\" has parts outside 0 to 1; clamped"},
      {[](engine::Json& j) { j["headpatWorldSphere"] = {0, 1, 0, -1}; }, "\"headpatWorldSphere\" has a negative radius"},
      {[](engine::Json& j) { j["flexaInfos"] = engine::Json::object(); }, "\"flexaInfos\" is not a list; no hair chains"},
      {[](engine::Json& j) { j["flexaInfos"][0]["damping"] = 3; }, "chain 0 (hairSide_r1): \"damping\" is not a number from 0 to 1; left out"},
      {[](engine::Json& j) { j["flexaInfos"][0]["useGravity"] = "yes"; }, "chain 0 (hairSide_r1): \"useGravity\" is not true or false; true"},
      {[](engine::Json& j) { j["head"] = 5; }, "\"head\" is not a mesh record; no head mesh"},
      {[](engine::Json& j) { j.erase("head"); }, "no \"head\" mesh"},
      {[](engine::Json& j) { j["materials"] = engine::Json::object(); }, "\"materials\" is not a list"},
      {[](engine::Json& j) { j["pupilTexture"] = 5; }, "\"pupilTexture\" is not a record"},
      {[](engine::Json& j) { j["pupilTexture"]["iris"] = {5, 5, 5}; }, "\"iris\" has parts outside 0 to 1; clamped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    // A fresh copy for each case, so that edits do not pile up and each line has one cause.
    engine::Json odd = card;
    c.edit(odd);
    engine::LogCapture log;
    ModelBuildSettings settings;
    auto model = QuomModel::Decode(odd, "Wendrel.png", settings);
    // A model is expected even when the head mesh is gone. ASSERT ends the whole test here, not
    // just this case.
    ASSERT_TRUE(model);
    EXPECT_TRUE(log.Contains(std::string("[QuomModel] Wendrel.png: ") + c.said));
    // Exactly one line also means that the untouched parts of the shipped card log nothing, and
    // that one odd value sets off no second message.
    EXPECT_EQ(log.lines().size(), 1u) << "only the odd value";
  }
}

TEST_F(ContentReaderTest, OddValuesOfVoicesPosesAndCompanionSettingsAreSaid) {
  const engine::Json voice = Shipped("companion/voices/WENDREL.json");
  // A bad voice line can be caught at three points: [Voice] reports a wrong type, [Content] a name
  // that is not plain, [SoundSet] a file that cannot be read. The voice itself is still returned
  // each time.
  const Case voices[] = {
      {[](engine::Json& j) { j.erase("type"); }, "[Voice] odd names no \"type\"; read as WENDREL"},
      {[](engine::Json& j) { j["type"] = "ROBOT"; }, "[Voice] odd: \"type\" is not a voice type"},
      {[](engine::Json& j) { j["voiceLines"][3] = 5; }, "[Voice] odd: voice line 3 must name a sound set"},
      {[](engine::Json& j) { j["voiceLines"][3] = "../../settings/companion/default"; }, "[Content] Refused the sound set name"},
      {[](engine::Json& j) { j["voiceLines"][3] = "no_such_set"; }, "[SoundSet] Could not read"},
      {[](engine::Json& j) { j["voiceLines"].push_back("voice_wendrel_happy"); }, "voice lines, not 61; read as 61"},
  };
  for (const Case& c : voices) {
    SCOPED_TRACE(c.said);
    engine::Json odd = voice;
    c.edit(odd);
    engine::LogCapture log;
    EXPECT_TRUE(Voice::FromJson(odd, "odd", "odd"));
    EXPECT_TRUE(log.Contains(c.said));
  }

  const engine::Json pose = Shipped("companion/base_pose.json");
  // Unlike a voice, a pose with one bad bone is refused whole. The last case empties both lists
  // together, so that it tests a pose without bones and not two lists of different lengths.
  const Case poses[] = {
      {[](engine::Json& j) { j["quaternions"][2] = {0, 0, 0, 0}; }, "bone 2 has a rotation of length 0; refused"},
      {[](engine::Json& j) { j["quaternions"][2] = {0, 0, 1}; }, "bone 2 needs a position of three numbers"},
      {[](engine::Json& j) {
         j["positions"]   = engine::Json::array();
         j["quaternions"] = engine::Json::array();
       },
       "holds no bones; refused"},
  };
  // The unedited pose has to read first, otherwise the refusals below could come from the file
  // itself.
  ASSERT_TRUE(PoseCache::FromJson(pose, "odd", "odd"));
  for (const Case& c : poses) {
    SCOPED_TRACE(c.said);
    engine::Json odd = pose;
    c.edit(odd);
    engine::LogCapture log;
    EXPECT_FALSE(PoseCache::FromJson(odd, "odd", "odd"));
    // Messages about a bone follow "odd: ", while "holds no bones" follows "odd " directly. The
    // first letter decides, so a new case whose text starts with 'h' gets the form without a
    // colon.
    EXPECT_TRUE(log.Contains(std::string("[PoseCache] odd") + (c.said[0] == 'h' ? " " : ": ") + c.said));
  }

  const engine::Json settings = Shipped("settings/companion/default.json");
  // The path "../settings/companion/default" would lead from soundsets/ to a file still inside the
  // content folder; it is refused because a sound set name must be plain.
  const Case companion[] = {
      {[](engine::Json& j) { j["getUpSond"] = "companion_get_up"; }, "\"getUpSond\" is not a companion setting; ignored"},
      {[](engine::Json& j) { j["getUpSound"] = ""; }, "\"getUpSound\" is not a sound set name; silent"},
      {[](engine::Json& j) { j["getUpSound"] = 5; }, "\"getUpSound\" is not a sound set name; silent"},
      {[](engine::Json& j) { j["getUpSound"] = "../settings/companion/default"; }, "[Content] Refused the sound set name"},
      {[](engine::Json& j) { j["maxReachAttempts"] = 0; }, "\"maxReachAttempts\" is not a whole number from 1 to 1000; 3 is kept"},
      {[](engine::Json& j) { j["maxReachAttempts"] = "3"; }, "\"maxReachAttempts\" is not a whole number from 1 to 1000; 3 is kept"},
  };
  for (const Case& c : companion) {
    SCOPED_TRACE(c.said);
    engine::Json odd = settings;
    c.edit(odd);
    engine::LogCapture log;
    auto read = CompanionSettings::FromJson(odd, "odd");
    ASSERT_TRUE(read);
    EXPECT_TRUE(log.Contains(c.said));
    EXPECT_TRUE(read->bodyImpactSoftSound()) << "the other sounds still load";
    // Checked for every case: a refused count falls back to 3, and an odd sound must leave the
    // count alone.
    EXPECT_EQ(read->maxReachAttempts, 3);
  }
}

}  // namespace
}  // namespace quom::test
