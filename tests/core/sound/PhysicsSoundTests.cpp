// Impact and drag sounds: thresholds, shaping, throttling, and the routine's ends.
#include "SoundTestKit.h"

#include "core/items/HeadState.h"
#include "core/items/Item.h"
#include "core/sound/PhysicsSound.h"
#include "engine/physics/Physics.h"

#include <filesystem>
#include <fstream>

namespace quom::test {
namespace {

using engine::Collision;
using engine::ContactPoint;
using engine::Rigidbody;
using engine::Vector3;

// Most tests call the collision handlers directly with made-up collisions, so speeds and contacts
// are exact and do not depend on the solver. The last test goes through real physics.
class PhysicsSoundTest : public SoundTest {
protected:
  void SetUp() override {
    SoundTest::SetUp();
    engine::Physics::ResetSettings();
    director = Spawn<GameDirector>("GameDirector");
    pool     = MakePool(4, "");
    soft = std::make_shared<SoundSet>();
    soft->sounds = {ToneClip("soft", 5.0f)};  // long, so one-shots are still counted later
    hard = std::make_shared<SoundSet>();
    hard->sounds = {ToneClip("hard", 5.0f)};
    prop = engine::GameObject::Create("Crate");
    // Kept inactive while it is wired up, so the component comes alive with its settings, sounds
    // and body already set.
    prop->SetActive(false);
    body = prop->AddComponent<Rigidbody>();
    // Without gravity the crate stays where it is while time runs, and keeps the velocity a test
    // gives it.
    body->SetUseGravity(false);
    prop->AddComponent<engine::BoxCollider>();
    sound = prop->AddComponent<PhysicsSound>();
    sound->settings            = std::make_shared<PhysicsSoundSettings>();
    sound->collisionSoundsSoft = soft;
    sound->collisionSoundsHard = hard;
    sound->dragSoundLoop       = ToneClip("drag", 1.0f);
    sound->rigidBody           = body;
    prop->SetActive(true);
    world->RunFor(2.05f, 0.02f);  // past the quiet start
  }

  // The default contacts check the averaging: the first two give x = (1 + 3) / 2 = 2, while
  // including the third would give 104 / 3, about 34.7.
  static Collision Hit(float speed, std::vector<Vector3> points = {{1, 0, 0}, {3, 0, 0}, {100, 0, 0}}) {
    Collision c;
    c.relativeVelocity = {0, -speed, 0};
    for (const Vector3& p : points) {
      ContactPoint cp;
      cp.point = p;
      c.contacts.push_back(cp);
    }
    return c;
  }
  // The pooled sources that got a one-shot, with what they were set to.
  struct Played {
    float       volume, pitch;
    Vector3     position;
  };
  // Goes by source, in pool order and not in the order played. Two one-shots on one source would
  // count once, and a handle whose source is gone is skipped.
  std::vector<Played> Impacts() const {
    std::vector<Played> out;
    for (const auto& h : pool->handles) {
      engine::AudioSource* s = h->source.Get();
      if (s && s->oneShotCount() > 0) out.push_back({s->volume(), s->pitch(), s->transform()->position()});
    }
    return out;
  }

  GameDirector*             director = nullptr;
  SoundManager*             pool     = nullptr;
  std::shared_ptr<SoundSet> soft, hard;
  engine::GameObject*       prop  = nullptr;
  Rigidbody*                body  = nullptr;
  PhysicsSound*             sound = nullptr;
};

TEST_F(PhysicsSoundTest, ImpactsAreShapedBySpeed) {
  struct Case {
    float speed;
    bool  withHard;
    int   sounds;
    float volume, pitch;
  };
  // The expected values follow a share of (speed - 1) / 7. Speed 4 gives 3/7, so volume 0.43 and
  // pitch 0.75 + 0.25 * 0.43 = 0.86. Speed 10 without a hard set gives 9/7: the volume stops at 1
  // while the pitch goes on to 1.07.
  const Case cases[] = {
      {10, true, 1, 1, 1},                                  // hard clip at full volume
      {4, true, 1, 3.0f / 7, 0.75f + 0.25f * 3.0f / 7},      // soft clip, shaped
      {10, false, 1, 1, 0.75f + 0.25f * 9.0f / 7},           // no hard set: soft, pitch not clamped
      {0.9f, true, 0, 0, 0},                                 // too soft to hear
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    sound->collisionSoundsHard = c.withHard ? hard : nullptr;
    // Clears the one-shots of the case before; the clips last 5 s and would still be counted.
    for (const auto& h : pool->handles) {
      h->Setup(Vector3::zero(), nullptr);
      h->Stop();
    }
    // No time passes between the cases, so without this reset the throttle would swallow the later
    // impacts.
    sound->lastCollisionSoundTime = -1;
    sound->OnCollisionEnter(Hit(c.speed));
    auto played = Impacts();
    ASSERT_EQ(int(played.size()), c.sounds);
    if (c.sounds == 0) continue;
    EXPECT_NEAR(played[0].volume, c.volume, 1e-5);
    EXPECT_NEAR(played[0].pitch, c.pitch, 1e-5);
    EXPECT_EQ(played[0].position, Vector3(2, 0, 0));  // mean of the first two contacts
  }
}

// The second hit comes 0.04 s after the first and is dropped; the third comes at 0.14 s and is
// heard. The first clip is still playing by then, so the count rises to two.
TEST_F(PhysicsSoundTest, ImpactsAreThrottledAndSilencedWhereTheyShouldBe) {
  sound->OnCollisionEnter(Hit(10));
  world->RunFor(0.04f, 0.02f);
  sound->OnCollisionEnter(Hit(10));  // 0.04 s later: one sound only
  EXPECT_EQ(Impacts().size(), 1u);
  world->RunFor(0.1f, 0.02f);
  sound->OnCollisionEnter(Hit(10));
  EXPECT_EQ(Impacts().size(), 2u);

  // Waits out the throttle, so the silence that follows comes from the missing contacts.
  world->RunFor(0.2f, 0.02f);
  sound->OnCollisionEnter(Hit(10, {}));  // no contact, no sound
  EXPECT_EQ(Impacts().size(), 2u);

  engine::GameObject* wall = engine::GameObject::Create("wall");
  Rigidbody* wallBody = wall->AddComponent<Rigidbody>();
  // The ignore list is matched against the rigidbody named in the collision; otherwise this hit
  // equals the ones heard above.
  sound->ignoreSoundsFrom.push_back(wallBody);
  Collision fromWall = Hit(10);
  fromWall.rigidbody = wallBody;
  sound->OnCollisionEnter(fromWall);
  EXPECT_EQ(Impacts().size(), 2u);
}

TEST_F(PhysicsSoundTest, NothingInTheFirstTwoSecondsAndNothingWithoutSettings) {
  // A fresh world starts its clock again.
  world.reset();
  // The old world is destroyed before the new one is built, so the two never exist together. The
  // prop, body and sound pointers from SetUp belonged to the old one and must not be used below;
  // director and pool are taken anew.
  world = std::make_unique<engine::World>();
  director = Spawn<GameDirector>("GameDirector");
  pool     = Spawn<SoundManager>("SoundManager", [](SoundManager& m) { m.audioSources.push_back(MakeSource("p")); });
  auto* quiet = Spawn<PhysicsSound>("Quiet", [&](PhysicsSound& s) {
    s.settings            = std::make_shared<PhysicsSoundSettings>();
    s.collisionSoundsHard = hard;
  });
  // Stops short of the two quiet seconds, so even a hard hit makes no sound.
  world->RunFor(1.9f, 0.02f);
  quiet->OnCollisionEnter(Hit(10));
  EXPECT_EQ(Impacts().size(), 0u);

  // The clock still stands inside the quiet time, so the log line also shows that missing settings
  // are reported during it.
  quiet->settings = nullptr;
  engine::LogCapture log;
  quiet->OnCollisionEnter(Hit(10));
  EXPECT_TRUE(log.HasLine("[PhysicsSound] Missing settings Quiet"));
}

// Being held silences impacts but not dragging: the same sound component ignores a hard hit and
// then starts its drag loop.
TEST_F(PhysicsSoundTest, AHeldItemMakesNoImpactsButStillDrags) {
  auto* item = Spawn<Item>("Duck", [](Item& i) { i.SetSettings(std::make_shared<ItemSettings>()); });
  item->m_occupyStates.emplace_back(Spawn<HeadState>("Head"));  // one holder
  sound->sourceItem = item;
  sound->OnCollisionEnter(Hit(10));
  EXPECT_EQ(Impacts().size(), 0u);
  body->SetVelocity({0.2f, 0, 0});
  sound->OnCollisionStay(Hit(0.2f));
  EXPECT_TRUE(sound->dragRoutine.Running());
}

TEST_F(PhysicsSoundTest, TheDragLoopFollowsTheSpeedAndStopsWhenSlow) {
  body->SetVelocity({0.2f, 0, 0});
  sound->OnCollisionStay(Hit(0.2f));
  ASSERT_TRUE(sound->dragRoutine.Running());
  // handleIndex points at the handle given out last, here the one the drag loop took. Keeping the
  // pointer lets the later check see whether another was taken.
  SoundManager::HandlePtr h = pool->handles[size_t(pool->handleIndex)];
  engine::AudioSource* s = h->source.Get();
  EXPECT_EQ(s->transform()->parent(), prop->transform());
  EXPECT_EQ(s->clip(), sound->dragSoundLoop);
  EXPECT_TRUE(s->loop());
  EXPECT_TRUE(s->isPlayingClip());
  // The speed lies 0.13 / 0.23, or about 0.57, of the way through the drag range, so the pitch
  // lies as far between 0.5 and 1.2: about 0.9.
  EXPECT_NEAR(s->pitch(), 0.5f + 0.7f * (0.13f / 0.23f), 1e-4);
  EXPECT_NEAR(s->volume(), 0.1f, 1e-4);

  sound->OnCollisionStay(Hit(0.2f));  // one routine at most
  EXPECT_EQ(pool->handles[size_t(pool->handleIndex)], h);

  // No further collision call is made. The running routine reads the body's speed itself and ends
  // within one frame once it is too low.
  body->SetVelocity({0.05f, 0, 0});
  world->StepFrame(0.02f);
  EXPECT_FALSE(sound->dragRoutine.Running());
  EXPECT_FALSE(s->isPlaying());
}

// The routine lives across frames, so it has to check at each step that its body still exists, and
// stop the source when it does not.
TEST_F(PhysicsSoundTest, TheDragLoopStopsWhenItsBodyIsGone) {
  body->SetVelocity({1, 0, 0});
  sound->OnCollisionStay(Hit(1));
  ASSERT_TRUE(sound->dragRoutine.Running());
  engine::AudioSource* s = pool->handles[size_t(pool->handleIndex)]->source.Get();
  s->transform()->SetParent(nullptr);  // keep the source alive to see it stop
  engine::Destroy(body);
  world->StepFrame(0.02f);
  EXPECT_FALSE(sound->dragRoutine.Running());
  EXPECT_FALSE(s->isPlaying());
}

// The drag takes its speed from the body, so without one there is nothing to follow; the log names
// the game object to help find it.
TEST_F(PhysicsSoundTest, WithoutABodyTheDragIsLoggedAndSkipped) {
  sound->rigidBody = nullptr;
  engine::LogCapture log;
  sound->OnCollisionStay(Hit(1));
  EXPECT_TRUE(log.HasLine("[PhysicsSound] missing rigidBody reference for Crate"));
  EXPECT_FALSE(sound->dragRoutine.Running());
}

TEST_F(PhysicsSoundTest, SettingsLoadFromContent) {
  auto s = PhysicsSoundSettings::Load("default");
  ASSERT_NE(s, nullptr);
  EXPECT_FLOAT_EQ(s->hardMinVel, 8);
  EXPECT_FLOAT_EQ(s->dragMaxPitch, 1.2f);
  engine::LogCapture log;
  EXPECT_EQ(PhysicsSoundSettings::Load("nope"), nullptr);
  EXPECT_TRUE(log.Contains("[PhysicsSound] Could not read settings"));
}

// A number beyond float's range is refused like any other bad value; the default stays.
TEST_F(PhysicsSoundTest, SettingsOutsideFloatRangeKeepTheDefault) {
  // Builds the folders that Load looks in below the content root: settings/physics_sounds, with
  // one JSON file per name.
  const std::string root = ::testing::TempDir() + "physics_sound_range";
  std::filesystem::create_directories(root + "/settings/physics_sounds");
  // The temporary stream closes at the end of this statement, so the file is complete before Load
  // reads it. 1e300 fits a double but lies far beyond float's limit of about 3.4e38.
  std::ofstream(root + "/settings/physics_sounds/huge.json") << R"({"hardMinVel": 1e300, "softMinVel": 2})";
  engine::Content::SetRoot(root);
  engine::LogCapture log;
  auto s = PhysicsSoundSettings::Load("huge");
  // The root is shared by all tests, so it is put back before the first ASSERT, which would leave
  // the test on failure and skip anything after it.
  engine::Content::SetRoot(QUOM_SOURCE_DIR "/content");
  ASSERT_NE(s, nullptr);
  EXPECT_FLOAT_EQ(s->hardMinVel, PhysicsSoundSettings().hardMinVel);
  EXPECT_FLOAT_EQ(s->softMinVel, 2);
  EXPECT_TRUE(log.Contains("\"hardMinVel\" is not a number"));
}

// A crate thrown onto a floor in the running physics world is heard where it lands.
TEST_F(PhysicsSoundTest, AThrownCrateIsHeardWhenItLands) {
  engine::GameObject* floor = engine::GameObject::Create("Floor");
  // The floor is 1 high and centred at -0.5, which puts its top at y = 0, where the contact is
  // expected.
  floor->transform()->SetPosition({0, -0.5f, 0});
  floor->AddComponent<engine::BoxCollider>()->SetSize({20, 1, 20});
  prop->transform()->SetPosition({0, 3, 0});
  body->SetUseGravity(true);
  body->SetVelocity({2, 0, 0});
  // Stops at the first sound, so a bounce cannot add a second one. A fall of 3 m takes about 0.8
  // s, or 40 steps, well within the 100 allowed.
  for (int i = 0; i < 100 && Impacts().empty(); ++i) world->StepFrame(0.02f);
  auto played = Impacts();
  ASSERT_EQ(played.size(), 1u);
  EXPECT_NEAR(played[0].position.y, 0, 0.1f);
  EXPECT_GT(played[0].volume, 0.5f);  // ~7.7 m/s from 3 m: a loud soft knock
}

}  // namespace
}  // namespace quom::test
