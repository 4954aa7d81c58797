// The companion's save record and the two routines that restore her, on the default template:
// what the record holds, the card and record routines with their failures, and records that
// cannot be trusted.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>

#include "companion/CompanionTestKit.h"
#include "behaviours/jobs/ActiveBehaviors.h"
#include "core/save/QuomFileJson.h"
#include "engine/core/Json.h"

#include <nlohmann/json.hpp>
#include "companion/Companion.h"
#include "companion/look/CompanionAppearance.h"
#include "companion/body/Marionel.h"
#include "core/director/GameDirector.h"
#include "core/director/ProcessState.h"
#include "core/save/SaveLoad.h"
#include "core/foundations/Tools.h"
#include "core/standins/Outfit.h"
#include "engine/core/Core.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/physics/Physics.h"

namespace quom::test {
namespace {

using SerializedCompanion = GameDirector::QuomFile::SerializedCompanion;

// Takes companions from the canyon scene's pool, restores them from hand-built records, saves them
// and compares the two. Restoring takes two routines in a fixed order: the first loads the card's
// head model, and its callback starts InitializeCompanion, which applies outfit, place, task and
// service and then reports back. Both run on the director, so Restore steps the world before it
// returns. A bad part of a record, such as an unknown card or task index, costs that part and a
// log line, while the rest still applies.
class CompanionSaveTest : public CompanionContentTest {
protected:
  void SetUp() override {
    CompanionContentTest::SetUp();
    ASSERT_TRUE(engine::LoadScene("canyon"));
    // The scene brings the director with it, so the instance is read after the load.
    director = GameDirector::instance.Get();
    ASSERT_TRUE(director);
  }
  // A companion from the pool: not yet awake, as the load takes her.
  Companion* Pooled() { return director->GetCompanionFromPool(); }
  // Loads the card, then the record, as the director's load does.
  void Restore(Companion* c, const SerializedCompanion& record, bool* cardDone = nullptr, bool* recordDone = nullptr) {
    // The callback runs after this function's own arguments may have gone out of use, so it holds
    // a shared copy of the record. The two flags are captured as plain pointers: the caller's
    // variables have to stay alive until the routines are done.
    auto shared = std::make_shared<const SerializedCompanion>(record);
    director->StartRoutine(Companion::LoadCompanionFromSerializedCompanion(
        record.sourceCardFilename, engine::Ref<Companion>(c), [=, this] {
          if (cardDone) *cardDone = true;
          // Started from the first routine's callback, so her head model is settled, loaded or
          // failed, before the record is applied.
          director->StartRoutine(c->InitializeCompanion(shared, [=] {
            if (recordDone) *recordDone = true;
          }));
        }));
    Run(0.3f);
  }
  GameDirector*                  director = nullptr;
};

TEST_F(CompanionSaveTest, HerRecordNamesHerCardOutfitFloorPointUprightHeadingNoServiceAndIdle) {
  engine::LogCapture log;
  Companion* c = Pooled();
  bool done = false;
  SerializedCompanion made;  // the customiser's: no properties, idle, no service
  made.sourceCardFilename = "Wendrel.png";
  made.propertiesAsset.transform.position = {1, 0, -2};
  made.propertiesAsset.transform.rotation = engine::Quaternion::Euler(0, 90, 0);
  Restore(c, made, nullptr, &done);
  ASSERT_TRUE(done);
  EXPECT_TRUE(log.HasLine("[Companion] Loaded Wendrel.png"));
  EXPECT_TRUE(GameDirector::characters().Contains(engine::Ref<Character>(c)));
  // The record has no outfit property, yet she wears three pieces: without one she gets the
  // default outfit.
  EXPECT_TRUE(log.Contains("head Wendrel.png, outfit 3 pieces, hair chains 2, voice lines "));
  // Still asleep in the pool when her card came: her head fits the base pose, her voice has its lines.
  EXPECT_EQ(c->LookSummary().find("voice lines 0"), std::string::npos);
  for (const auto& line : log.lines()) EXPECT_NE(line.level, engine::LogLevel::ERROR) << line.text;

  // Lying on her side, tilted: the saved rotation is upright, facing the flat pelvis forward.
  engine::Rigidbody* pelvis = c->spine1RigidBody();
  ASSERT_TRUE(pelvis);
  pelvis->transform()->SetRotation(engine::Quaternion::Euler(70, 30, 20));
  GameDirector::QuomFile file;
  c->Save(file);
  ASSERT_EQ(file.companionAssets.size(), 1u);
  const SerializedCompanion& r = file.companionAssets[0];
  EXPECT_EQ(r.sourceCardFilename, "Wendrel.png");
  // -1 stands for no town service, and task index 0 below is IDLE.
  EXPECT_EQ(r.serviceIndex, -1);
  EXPECT_EQ(r.activeTaskSession.taskIndex, 0);
  ASSERT_EQ(r.propertiesAsset.properties.size(), 1u);
  EXPECT_EQ(r.propertiesAsset.properties[0].name, "outfit");
  // The number of pieces comes first, then their names, with an asterisk between the parts. Two
  // pieces read "2*shoes 1*skirt 1", as in the next test.
  EXPECT_EQ(r.propertiesAsset.properties[0].value, "3*top 1*shoes 1*skirt 1");
  const engine::Vector3 up = r.propertiesAsset.transform.rotation * engine::Vector3::up();
  EXPECT_NEAR(up.y, 1, 1e-4f);
  const engine::Vector3 f = r.propertiesAsset.transform.rotation * engine::Vector3::forward();
  const engine::Vector3 expected = Tools::FlatForward(pelvis->transform()->forward());
  // The dot product of two unit vectors is 1 when they point the same way, so this compares
  // headings without going through angles.
  EXPECT_NEAR(engine::Vector3::Dot(f, expected), 1, 1e-4f);
  // The saved place is the point on the floor and not the pelvis, whose height depends on how she
  // lies.
  EXPECT_EQ(r.propertiesAsset.transform.position, c->floorPos());

  // Flat on her back the pelvis has no flat forward: the root's heading, never NaN.
  pelvis->transform()->SetRotation(engine::Quaternion::LookRotation(engine::Vector3::up(), engine::Vector3::forward()));
  GameDirector::QuomFile back;
  c->Save(back);
  const engine::Quaternion q = back.companionAssets[0].propertiesAsset.transform.rotation;
  for (float v : {q.x, q.y, q.z, q.w}) EXPECT_TRUE(std::isfinite(v));
}

TEST_F(CompanionSaveTest, ARestoredRecordGivesBackHerOutfitAndPlace) {
  Companion* donor = Pooled();
  // The donor serves to write the outfit into the record. A different companion is restored from
  // it, so the outfit can have reached her through the record alone.
  donor->m_outfit  = Outfit::Parse("2*shoes 1*skirt 1");
  SerializedCompanion record("Wendrel.png", GameDirector::QuomFile::SerializedAsset(*donor));
  record.propertiesAsset.transform.position = {2, 0, 3};
  Companion* c = Pooled();
  bool done = false;
  Restore(c, record, nullptr, &done);
  ASSERT_TRUE(done);
  ASSERT_TRUE(c->m_outfit);
  EXPECT_EQ(c->m_outfit->Serialize(), "2*shoes 1*skirt 1");
  EXPECT_EQ(c->look().ClothingPieceCount(), 2);
  const engine::Vector3 floor = c->floorPos();
  // Only the horizontal distance is checked, because her height follows the terrain.
  EXPECT_LT(std::hypot(floor.x - 2, floor.z - 3), 0.3f);  // on whatever ground is there
}

TEST_F(CompanionSaveTest, MissingTargetsAndRecordsEndWithoutCallbackAFailedCardStillCallsBack) {
  engine::LogCapture log;
  bool called = false;
  director->StartRoutine(Companion::LoadCompanionFromSerializedCompanion("Wendrel.png", nullptr, [&] { called = true; }));
  // The line is expected before a single frame has run: the routine has to notice the missing
  // target as soon as it starts.
  EXPECT_TRUE(log.HasLine("[Companion] targetCompanion is null!"));
  Companion* c = Pooled();
  director->StartRoutine(c->InitializeCompanion(nullptr, [&] { called = true; }));
  EXPECT_TRUE(log.HasLine("[Companion] CompanionAsset is null!"));
  // Gives a late callback time to arrive, so the flag covers both routines above.
  Run(0.1f);
  EXPECT_FALSE(called);

  director->StartRoutine(Companion::LoadCompanionFromSerializedCompanion("Nobody.png", engine::Ref<Companion>(c), [&] { called = true; }));
  Run(0.1f);
  // The callback has to come even without a head model, because the second routine hangs on it:
  // otherwise a missing card would also cost her outfit, place and task.
  EXPECT_TRUE(called);
  EXPECT_FALSE(log.Contains("[Companion] Loaded Nobody.png"));
  EXPECT_TRUE(log.Contains("Could not load card \"Nobody.png\""));
  EXPECT_EQ(c->headModel(), nullptr);
}

// Every saved task index: idle, follow and social resume (the last two are stand-ins that hand
// her straight back to idle), the others fall back to idle, and a bad index makes her idle with
// one error line while the rest of her record is restored.
TEST_F(CompanionSaveTest, ASavedTaskIndexResumesFallsBackOrIsRefusedAndOnlyFollowingAndTheChatOutlastTheLoad) {
  struct Case {
    int32_t     taskIndex;
    bool        sessionValues;
    const char* logged;  // after "[Companion] " + her name, unless it starts with "["
    int         errors;
    // The last two fields default to no service and to ending in IDLE, so a row names them just
    // where it differs.
    int32_t     serviceIndex = -1;
    ActiveBehaviors::Behavior ends = ActiveBehaviors::Behavior::IDLE;
  } cases[] = {
      {0, false, " resumes IDLE", 0},
      {1, false, " resumes FOLLOW", 0, -1, ActiveBehaviors::Behavior::FOLLOW},
      {13, false, " resumes SOCIAL", 0, -1, ActiveBehaviors::Behavior::SOCIAL},
      {6, false, ": BEG does not resume after a load; IDLE", 0},
      {8, false, ": SLEEPING does not resume after a load; IDLE", 0},
      {9, true, ": HORSEBACK does not resume after a load; IDLE", 0},
      {17, false, ": ONSEN_SWIMMING does not resume after a load; IDLE", 0},
      {-1, false, "[Companion] No behaviour -1 to restore for ", 1},
      {2, false, "[Companion] No behaviour 2 to restore for ", 1},
      {18, false, "[Companion] No behaviour 18 to restore for ", 1},
      {9999, false, "[Companion] No behaviour 9999 to restore for ", 1},
      {0, true, "[Companion] Behaviour IDLE keeps no session; its saved values are left out", 1},
      {0, false, "[Companion] No town service 7 to employ ", 1, 7},
  };
  Run(1);  // the scene's first start has brought its own companion
  int placed = 0;
  for (const Case& k : cases) {
    engine::LogCapture log;
    Companion* c = Pooled();
    SerializedCompanion record;
    record.sourceCardFilename          = "Wendrel.png";
    record.activeTaskSession.taskIndex = k.taskIndex;
    record.serviceIndex                = k.serviceIndex;
    // Each on a spot of her own: stacked, they push each other about.
    const engine::Vector3 spot(1 + 0.8f * float(placed % 4), 0, -2 - 0.8f * float(placed / 4));
    // Rows of four, 0.8 m apart: the sixth companion, with placed at 5, gets x = 1 + 0.8 * 1 = 1.8
    // and z = -2 - 0.8 * 1 = -2.8.
    ++placed;
    record.propertiesAsset.transform.position = spot;
    // Two rows set this. HORSEBACK falls back to idle without an error about the values, while for
    // IDLE, which keeps no session, they are the error being tested.
    if (k.sessionValues) record.activeTaskSession.properties.push_back({"horseAsset", 6, "Nobody"});
    bool done = false;
    Restore(c, record, nullptr, &done);
    // The name is known only once she has left the pool, so the table holds the text after it: "
    // resumes IDLE" becomes "[Companion] ", her name and that ending.
    const std::string expected = k.logged[0] == '[' ? k.logged : "[Companion] " + c->gameObject()->name() + k.logged;
    EXPECT_TRUE(done) << expected;
    EXPECT_TRUE(log.Contains(expected)) << expected;
    size_t errors = 0;
    for (const auto& line : log.lines()) errors += line.level == engine::LogLevel::ERROR;
    // An exact count, so an additional error fails the row as surely as a missing one.
    EXPECT_EQ(errors, size_t(k.errors)) << expected;
    ASSERT_TRUE(c->active());
    ASSERT_TRUE(c->active()->currentTask()) << expected;
    EXPECT_EQ(c->active()->currentTask()->type(), k.ends) << expected;
    // A task that ends in IDLE may start idle just once; starting it twice, or starting it before
    // FOLLOW or SOCIAL resumes, shows up in this count.
    EXPECT_EQ(log.Count("#new Task [IDLE]"), k.ends == ActiveBehaviors::Behavior::IDLE ? 1u : 0u) << expected;
    if (k.ends == ActiveBehaviors::Behavior::FOLLOW) {
      EXPECT_TRUE(log.HasLine("[Follow] " + c->gameObject()->name() + " follows the player on foot again after the load"));
      EXPECT_TRUE(log.Contains("[Follow] " + c->gameObject()->name() + " follows "));
    }
    EXPECT_TRUE(GameDirector::characters().Contains(engine::Ref<Character>(c))) << expected;
    EXPECT_TRUE(c->headModel()) << expected;
    const engine::Vector3 floor = c->floorPos();
    // The tolerance of 0.3 m is less than half the spacing of 0.8 m, so standing on a neighbour's
    // spot does not pass.
    EXPECT_LT(std::hypot(floor.x - spot.x, floor.z - spot.z), 0.3f) << "the rest of the record holds: " << expected;
  }
}

// A task index that is no integer in the file reads as idle with one line; her card, place and
// outfit still come back.
TEST_F(CompanionSaveTest, ATaskIndexThatIsNoIntegerInTheFileReadsAsIdleAndTheRestOfHerRecordStays) {
  for (const char* bad : {"1.5", "\"FOLLOW\"", "4294967296", "null"}) {
    // The value is spliced in as raw JSON, which is why the text case above carries its own
    // quotes.
    const std::string text = std::string(R"({"languageName": "", "serializedAssets": [], "companionAssets": [{
        "sourceCardFilename": "Wendrel.png",
        "propertiesAsset": {"targetsSceneAsset": false, "assetName": "", "sessionReferenceName": "_9",
                            "properties": [{"name": "outfit", "storageIndex": 16, "value": "2*shoes 1*skirt 1"}],
                            "transform": {"position": {"x": 2, "y": 0, "z": 3}, "rotation": {"x": 0, "y": 0, "z": 0, "w": 1}}},
        "activeTaskSession": {"taskIndex": )") + bad + R"(, "properties": []},
        "serviceIndex": -1}]})";
    engine::LogCapture log;
    GameDirector::QuomFile file;
    std::string error;
    size_t skipped = 0;
    // A bad task index does not fail the whole file: reading succeeds and the value is counted in
    // skipped.
    ASSERT_TRUE(QuomFileFromJson(engine::Json::parse(text), file, error, &skipped)) << bad << " " << error;
    ASSERT_EQ(file.companionAssets.size(), 1u) << bad;
    const SerializedCompanion& record = file.companionAssets[0];
    EXPECT_EQ(record.activeTaskSession.taskIndex, 0) << bad;
    // The task index alone would not prove a refusal: 4294967296 is 2^32, and cut to 32 bits it
    // would be 0, the same as idle. The count shows that the value was left out and not wrapped.
    EXPECT_EQ(skipped, 1u) << bad;
    EXPECT_EQ(log.lines().size(), 1u) << bad;
    EXPECT_EQ(record.sourceCardFilename, "Wendrel.png") << bad;
    ASSERT_EQ(record.propertiesAsset.properties.size(), 1u) << bad;
    EXPECT_EQ(record.propertiesAsset.transform.position, engine::Vector3(2, 0, 3)) << bad;
  }
}

TEST_F(CompanionSaveTest, ACardThatFailsToLoadIsStillHersAndSaved) {
  engine::LogCapture log;
  Companion* c = Pooled();
  SerializedCompanion record("Mira.png", GameDirector::QuomFile::SerializedAsset("Companion_8"));
  record.propertiesAsset.transform.position = {1, 0, -2};
  bool done = false;
  Restore(c, record, nullptr, &done);
  ASSERT_TRUE(done);
  EXPECT_TRUE(log.Contains("Could not load card \"Mira.png\""));
  EXPECT_EQ(c->headModel(), nullptr);
  GameDirector::QuomFile file;
  c->Save(file);
  ASSERT_EQ(file.companionAssets.size(), 1u);
  // The card's name outlives the failed load, since there is no head model here to take it from.
  // Saving just what had loaded would make one missing card file a permanent loss.
  EXPECT_EQ(file.companionAssets[0].sourceCardFilename, "Mira.png") << "her link to her head model is kept";
  EXPECT_FALSE(log.Contains("saved without a card"));
}

// Only her heading is saved: a pelvis that faces up or down has none, and her root's is taken.
TEST_F(CompanionSaveTest, HerSavedRotationIsHerHeadingAloneWhateverWayHerPelvisFaces) {
  Companion* c = Pooled();
  bool done = false;
  Restore(c, SerializedCompanion("Wendrel.png", GameDirector::QuomFile::SerializedAsset("Companion_5")), nullptr, &done);
  ASSERT_TRUE(done);
  engine::Rigidbody* pelvis = c->spine1RigidBody();
  ASSERT_TRUE(pelvis);
  using Q = engine::Quaternion;
  const engine::Vector3 up = engine::Vector3::up(), forward = engine::Vector3::forward();
  struct Case {
    const char* label;
    Q           pelvis;
    float       heading;  // degrees
  } cases[] = {
      {"standing, turned", Q::Euler(0, 30, 0), 30},
      {"on her side", Q::Euler(70, -120, 20), -120},
      {"face up, exactly", Q::LookRotation(up, forward), 45},
      {"face up, 89.99 degrees", Q::Euler(-89.99f, 30, 0), 45},
      {"face down, exactly", Q::LookRotation(engine::Vector3::down(), forward), 45},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    // 45 differs from the pelvis headings of 30 and -120, so the result tells which of the two was
    // saved. At 89.99 degrees the pelvis forward still has a flat part, but its length is about
    // 0.00017, too short to count, so 45 is expected there and not 30.
    c->anchor()->SetRotation(Q::Euler(0, 45, 0));  // her root's heading
    pelvis->transform()->SetRotation(k.pelvis);
    GameDirector::QuomFile file;
    c->Save(file);
    const Q saved = file.companionAssets[0].propertiesAsset.transform.rotation;
    const engine::Vector3 savedUp = saved * up;
    EXPECT_NEAR(savedUp.y, 1, 1e-6f) << "no tilt";
    const engine::Vector3 f = saved * forward;
    // The heading is the angle from z towards x, turned into degrees. Euler(0, 30, 0) faces (0.5,
    // 0, 0.866), and atan2(0.5, 0.866) gives 30.
    EXPECT_NEAR(std::atan2(f.x, f.z) * 57.2957795f, k.heading, 0.01f);
  }
}

TEST_F(CompanionSaveTest, ATiltedRecordRestoresHerUprightFacingItsHeading) {
  Companion* c = Pooled();
  SerializedCompanion record("Wendrel.png", GameDirector::QuomFile::SerializedAsset("Companion_5"));
  record.propertiesAsset.transform.position = {1, 0, -2};
  // Pitched by 80 degrees, her forward keeps a flat part of about 0.17, and that still points
  // along 30 degrees. The roll of 10 turns about the forward axis itself and does not change it.
  record.propertiesAsset.transform.rotation = engine::Quaternion::Euler(80, 30, 10);  // an old or hand-made file
  bool done = false;
  Restore(c, record, nullptr, &done);
  ASSERT_TRUE(done);
  const engine::Quaternion r = c->anchor()->rotation();
  EXPECT_NEAR((r * engine::Vector3::up()).y, 1, 1e-4f);
  const engine::Vector3 f = r * engine::Vector3::forward();
  // Wider than the tolerance for a saved heading, because the world has run since she was placed.
  EXPECT_NEAR(std::atan2(f.x, f.z) * 57.2957795f, 30, 0.5f);
}

// A place she could not stand at, or none, would leave her falling in the void or at the origin.
TEST_F(CompanionSaveTest, APlaceOutsideTheWorldOrNoneBringsHerBackAtTheRespawnPointWithALine) {
  engine::Transform* respawn = director->companionRespawnPoint.Get();
  ASSERT_TRUE(respawn);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char*     label;
    engine::Vector3 at;
    // The row without a pose has the same position as the one on the ground, so this flag alone
    // makes the difference between them.
    bool            poseRead;
    const char*     logged;  // nullptr: she stays where the record says
  } cases[] = {
      {"far out", {3e38f, 0, 0}, true, "places her at (3e+38, 0, 0), outside the world"},
      {"beyond the canyon", {5000, 100, 5000}, true, "places her at (5000, 100, 5000), outside the world"},
      {"high above", {0, 500, 0}, true, "places her at (0, 500, 0), outside the world"},
      {"not a number", {nan, 0, 0}, true, "places her at (nan, 0, 0), outside the world"},
      {"no pose in the file", {1, 0, -2}, false, "holds no place"},
      {"on the ground", {1, 0, -2}, true, nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    engine::LogCapture log;
    Companion* c = Pooled();
    SerializedCompanion record("Wendrel.png", GameDirector::QuomFile::SerializedAsset("Companion_30"));
    record.propertiesAsset.transform.position = k.at;
    record.propertiesAsset.poseRead           = k.poseRead;
    bool done = false;
    Restore(c, record, nullptr, &done);
    ASSERT_TRUE(done);
    // Her body's place in the world, not the record's, so this sees where she really ended up.
    const engine::Vector3 at = c->spine1RigidBody()->transform()->position();
    if (k.logged) {
      // The line uses the name from the record and not that of the pooled companion who receives
      // it.
      EXPECT_TRUE(log.Contains(std::string("[Companion] The record of Companion_30 ") + k.logged)) << k.logged;
      EXPECT_TRUE(log.Contains("; she comes back at the respawn point (0, 1, -2)"));
      EXPECT_LT(std::hypot(at.x - respawn->position().x, at.z - respawn->position().z), 0.3f);
    } else {
      EXPECT_FALSE(log.Contains("respawn point"));
      EXPECT_LT(std::hypot(at.x - k.at.x, at.z - k.at.z), 0.3f);
    }
  }
}

TEST_F(CompanionSaveTest, ThePartsOfACompanionWaitingInThePoolAreNotSaved) {
  // A save in which no one is: the pooled companion stays in the pool, never woken.
  char pattern[] = "/tmp/quom-pool-save-XXXXXX";
  // mkdtemp writes the final name over the X's, so it needs a writable array, and the path is
  // built after the call.
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path base = pattern;
  std::filesystem::create_directories(base / "Saves");
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before the director looks for it. The base folder is set before the first step, as the load
  // runs during the frames below.
  std::ofstream(base / "Saves" / "save.quom") << R"({"languageName": "english", "serializedAssets": [], "companionAssets": []})";
  SaveFiles::SetBaseFolder(base.string());
  // At most 50 steps of 0.02 s, one second in all, and fewer when the load finishes sooner.
  for (int i = 0; i < 50 && !director->loadFinished(); ++i) world->StepFrame(0.02f);
  ASSERT_TRUE(director->loadFinished());
  ASSERT_TRUE(director->Save());
  GameDirector::QuomFile saved;
  std::string error;
  ASSERT_EQ(SaveFiles::Read(saved, error), SaveFiles::ReadResult::LOADED) << error;
  EXPECT_TRUE(saved.companionAssets.empty());
  // The scene's other assets were written, so the missing companion is not the result of an empty
  // save.
  EXPECT_FALSE(saved.serializedAssets.empty());
  for (const auto& a : saved.serializedAssets) {
    EXPECT_FALSE(a.sessionReferenceName.empty()) << "a record no load can find";
    EXPECT_GT(a.transform.position.y, -100) << a.sessionReferenceName;
  }
  std::filesystem::remove_all(base);
}

TEST_F(CompanionSaveTest, WithoutAHeadSheIsSavedWithAnEmptyCardAndAnErrorLine) {
  engine::LogCapture log;
  Companion* c = Pooled();
  // Woken without a restore, she has neither a head model nor a card name. That sets her apart
  // from a failed card, where the name is kept: here the record is still written, with an empty
  // name.
  c->gameObject()->SetActive(true);
  GameDirector::QuomFile file;
  c->Save(file);
  ASSERT_EQ(file.companionAssets.size(), 1u);
  EXPECT_EQ(file.companionAssets[0].sourceCardFilename, "");
  EXPECT_TRUE(log.Contains("has no head model; saved without a card"));
}

}  // namespace
}  // namespace quom::test
