// The firework rocket and its fuse, lit in a player rig's hand, and its burst in the sky.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/sound/SoundManager.h"
#include "engine/audio/Audio.h"
#include "engine/render/Lighting.h"
#include "engine/render/Material.h"
#include "engine/render/Particles.h"
#include "engine/render/Renderer.h"
#include "player/PlayerTestKit.h"
#include "props/PropsTestKit.h"
#include "props/items/bag/Bag.h"
#include "props/items/fireworks/Firework.h"
#include "props/items/fireworks/FireworkExplosion.h"
#include "props/items/fireworks/Fuse.h"

namespace quom::test {
namespace {

using engine::Vector3;

// Follows a firework through its three stages: a fuse that burns for 4 s, a rocket that flies as
// long as its sound, and a burst whose flash, light and boom each keep their own time. The end of
// the fuse launches the rocket, and the end of the flight replaces the rocket with the burst
// object. The tests step fixed frames up to moments just before and just after each deadline,
// measured from the start time the component or the test recorded. Some go through the player's
// hand or the bag, while others build a bare fuse or rocket to try missing paths and sounds.
struct FireworkTest : PlayerRigTest {
  void SetUp() override {
    PlayerRigTest::SetUp();
    Instance::ApplyPhysicsLayers();
  }
  // Frames until the game time is `seconds` past `from`.
  void FramesUntil(double from, float seconds) {
    while (engine::Time::time() - from < double(seconds) - 1e-6) world->StepFrame(1.0f / 60);
  }
  // Reads the cord's own material, where the fuse writes how far it has burned and whether it
  // glows.
  static float Cord(engine::MeshRenderer* cord, const char* property) { return cord->material()->GetFloat(property); }
  static bool Near(const Vector3& a, const Vector3& b, float within = 1e-4f) { return (a - b).magnitude() < within; }
};

// [SECTION] Fuse

TEST_F(FireworkTest, TheFuseBurnsForItsDurationWithTheSparkAlongItsPathThenFiresOnceUnlessPutOutFirst) {
  // The points lie 1 cm apart and the last one turns upward, so resting at the end differs from
  // the fourth point in y alone.
  const std::vector<Vector3> five = {{0, 0, 0}, {0.01f, 0, 0}, {0.02f, 0, 0}, {0.03f, 0, 0}, {0.03f, 0.01f, 0}};
  struct Case { const char* why; size_t points; float putOutAt; };
  // points is how many of the five the fuse gets. A negative putOutAt lets it burn to its end.
  const Case cases[] = {
      {"a path of five points", 5, -1},
      {"one point", 1, -1},
      {"no path", 0, -1},
      {"put out at 2 s", 5, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    engine::GameObject* go = engine::GameObject::Create("Fuse");
    // The object stays inactive while it is put together, so the fuse does not run before its
    // cord, spark and path are set.
    go->SetActive(false);
    engine::GameObject* spark = engine::GameObject::Create("Spark", go->transform());
    spark->SetActive(false);
    // This place is well off the path, so a spark that was never moved can be told from one placed
    // on a point.
    const Vector3 sparkAtRest(0.5f, 0.5f, 0.5f);
    spark->transform()->SetLocalPosition(sparkAtRest);
    engine::GameObject* cordGo = engine::GameObject::Create("Cord", go->transform());
    auto* cord = cordGo->AddComponent<engine::MeshRenderer>();
    cord->SetSharedMaterials({engine::Material::Create("Lit")});
    auto* fuse = go->AddComponent<Fuse>();
    // The fuse starts disabled, which is its unlit state: Light makes it burn, and disabling it
    // again is how it is put out.
    fuse->SetEnabled(false);
    fuse->fuseMR          = cord;
    fuse->fuseFXContainer = spark;
    fuse->localFusePath.assign(five.begin(), five.begin() + long(c.points));
    int fired = 0;
    // The callback holds fired by reference, and fired lives for one case only. The fuse is
    // therefore destroyed before the case ends, on the early exit too.
    fuse->onFuseEnd.Add(engine::CallbackKey::Tag(this, 1), [&] { ++fired; });
    go->SetActive(true);
    Frames(0.5f);
    EXPECT_FALSE(spark->activeSelf()) << "unlit";

    fuse->Light();
    const double lit = engine::Time::time();
    EXPECT_TRUE(spark->activeSelf());
    EXPECT_EQ(Cord(cord, "_FuseGlow"), 1.0f);
    FramesUntil(lit, 2.0f);
    // 2 s of the 4 s burn is half, whatever the number of points, so the cord burns down even with
    // no path.
    EXPECT_NEAR(Cord(cord, "_Fuse"), 0.5f, 0.01f);
    const Vector3 halfway = spark->transform()->localPosition();
    if (c.points == 5) {
      // Half the time is 2.5 of its five steps: midway between its third and fourth points.
      EXPECT_TRUE(Near(halfway, Vector3(0.025f, 0, 0), 2e-4f)) << halfway.x;
    } else {
      EXPECT_TRUE(Near(halfway, sparkAtRest)) << "no way to run along";
    }
    if (c.putOutAt >= 0) {
      // Spark and glow must go off within this call, since no frame is stepped before they are
      // checked.
      fuse->SetEnabled(false);
      EXPECT_FALSE(spark->activeSelf());
      EXPECT_EQ(Cord(cord, "_FuseGlow"), 0.0f);
      // 2 s burned plus 3 s more is past the 4 s end, so a fuse that had only been hidden would
      // fire in this time.
      Frames(3);
      EXPECT_EQ(fired, 0) << "put out, it never ends";
      engine::Destroy(go);
      Frames(0.1f);
      continue;
    }
    // The burn is split into as many steps as there are points: 4 s / 5 = 0.8 s each. The spark
    // leaves the first point at 0 and reaches the fifth after four steps, at 3.2 s, then rests for
    // the last 0.8 s.
    FramesUntil(lit, 3.25f);
    if (c.points == 5) {
      EXPECT_TRUE(Near(spark->transform()->localPosition(), five.back())) << "at the last point from 3.2 s";
    }
    FramesUntil(lit, 3.95f);
    EXPECT_TRUE(fuse->burning());
    EXPECT_EQ(fired, 0);
    if (c.points == 5) {
      EXPECT_TRUE(Near(spark->transform()->localPosition(), five.back())) << "and rests there";
    }
    // 3.95 s and 4.05 s enclose the 4 s duration, so the end is pinned to within a tenth of a
    // second.
    FramesUntil(lit, 4.05f);
    EXPECT_FALSE(fuse->burning());
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(spark->activeSelf());
    EXPECT_EQ(Cord(cord, "_FuseGlow"), 0.0f);
    // A further second shows that the end callback does not repeat.
    Frames(1);
    EXPECT_EQ(fired, 1);
    engine::Destroy(go);
    Frames(0.1f);
  }
}

// [SECTION] Rocket

TEST_F(FireworkTest, ThePlayersActionLightsTheRocketWhichLeavesTheHandAtFourSecondsFliesUpAndBursts) {
  engine::LogCapture log;
  engine::GameObject* go = engine::Instantiate(engine::Template::Load("Firework"), head->TransformPoint(Vector3(0, 0, 0.35f)),
                                               engine::Quaternion::identity());
  ASSERT_NE(go, nullptr);
  auto* rocket = go->GetComponent<Firework>();
  ASSERT_NE(rocket, nullptr);
  Fuse* fuse = rocket->fuse.Get();
  ASSERT_NE(fuse, nullptr);
  rocket->targetsSceneAsset = false;
  right->GrabItemRigidBody(rocket);
  ASSERT_EQ(right->heldItem.Get(), rocket);
  Frames(0.5f);
  EXPECT_FALSE(fuse->burning()) << "held is not lit";

  // An update with false and then one with true make a fresh press even if the button was down
  // before. The rocket's late update is called directly, so it sees the press before another frame
  // can change it.
  auto press = [&] {
    right->actionState.UpdateState(false);
    right->actionState.UpdateState(true);
    rocket->OnItemLateUpdate();
  };
  player->keyboardAlt = true;
  press();
  EXPECT_FALSE(fuse->burning()) << "with the alternative key the click is a drop";
  player->keyboardAlt = false;
  press();
  ASSERT_TRUE(fuse->burning());
  EXPECT_TRUE(right->actionState.isDown()) << "the press is left for others";
  EXPECT_TRUE(log.HasLine("[Firework] Firework lit"));
  const double lit = fuse->timeStart;
  Frames(1);
  press();
  // An unchanged start time means a second press a second later does not give the fuse another 4
  // s.
  EXPECT_EQ(fuse->timeStart, lit) << "lighting it again changes nothing";
  EXPECT_EQ(log.Count(" lit"), 1u);

  FramesUntil(lit, 3.9f);
  EXPECT_EQ(right->heldItem.Get(), rocket);
  EXPECT_FALSE(rocket->launched());
  FramesUntil(lit, 4.1f);
  ASSERT_TRUE(rocket->launched());
  EXPECT_EQ(right->heldItem.Get(), nullptr) << "it leaves the hand";
  EXPECT_FALSE(fuse->burning());
  ASSERT_NE(rocket->propelFXContainer.Get(), nullptr);
  EXPECT_TRUE(rocket->propelFXContainer->activeSelf());
  EXPECT_GT(rocket->timeToExplode, 1.0f) << "as long as its flight sound";
  // Flight time and launch time are copied now, because the rocket will be gone when the last wait
  // needs them.
  const float flight = rocket->timeToExplode;
  const double launched = rocket->timeStart;
  const Vector3 from = rocket->transform()->position();
  Frames(0.5f);
  EXPECT_GT(rocket->transform()->position().y, from.y + 0.5f) << "pushed up harder than it falls";
  // An up vector with y above 0.99 leans less than about 8 degrees.
  EXPECT_GT(rocket->transform()->up().y, 0.99f) << "upright, though the hand held it pointing ahead";

  // The reference turns false once the rocket is destroyed. The raw pointer must not be used after
  // that, so the checks past the burst go through this one.
  const engine::Ref<Firework> kept(rocket);
  FramesUntil(launched, flight - 0.05f);
  ASSERT_TRUE(kept);
  // This position is 0.05 s before the burst. The burst must appear above it and hardly to the
  // side, so it took the rocket's place at the end and not an earlier one.
  const Vector3 last = rocket->transform()->position();
  FramesUntil(launched, flight + 0.1f);
  EXPECT_FALSE(kept) << "gone in its burst";
  EXPECT_TRUE(log.HasLine("[Firework] Firework bursts"));
  engine::GameObject* burst = engine::GameObject::Find("Firework Burst");
  ASSERT_NE(burst, nullptr);
  EXPECT_NE(burst->GetComponent<FireworkExplosion>(), nullptr);
  const Vector3 rise = burst->transform()->position() - last;
  EXPECT_GT(rise.y, 0) << "where it had flown on to";
  EXPECT_LT(Vector3(rise.x, 0, rise.z).magnitude(), 0.05f) << "straight up";
}

// A rocket burning in the hand and put in the bag goes out; taken out again it is a rocket to be
// lit, not one that lights itself.
TEST_F(FireworkTest, ALitRocketPutInTheBagGoesOutAndComesBackUnlit) {
  // In VR a taken item is in the hand when TakeOutOfBag returns, so the rocket can be checked
  // without playing an animation.
  player->SetControls(Player::ControlType::VR);
  engine::GameObject* go = engine::Instantiate(engine::Template::Load("Firework"), head->TransformPoint(Vector3(0, 0, 0.35f)),
                                               engine::Quaternion::identity());
  engine::GameObject* bagGo = engine::Instantiate(engine::Template::Load("Bag"), head->TransformPoint(Vector3(-0.2f, 0, 0.35f)),
                                                  engine::Quaternion::identity());
  ASSERT_TRUE(go && bagGo);
  auto* rocket = go->GetComponent<Firework>();
  auto* bag    = bagGo->GetComponent<Bag>();
  ASSERT_TRUE(rocket && bag && rocket->fuse.Get());
  Fuse* fuse = rocket->fuse.Get();
  rocket->targetsSceneAsset = false;
  ASSERT_TRUE(left->Pickup(bag));
  right->GrabItemRigidBody(rocket);
  fuse->Light();
  Frames(1);
  ASSERT_TRUE(fuse->burning());

  bag->StoreItem(rocket);
  ASSERT_FALSE(go->activeSelf());
  EXPECT_FALSE(fuse->burning()) << "put away, it goes out";
  // 1 s had burned and 3 s were left, so 4 s would be enough for a fuse that went on burning in
  // the bag.
  Frames(4);
  EXPECT_FALSE(rocket->launched());

  bag->TakeOutOfBag(0);
  ASSERT_EQ(right->heldItem.Get(), rocket);
  EXPECT_TRUE(go->activeSelf());
  EXPECT_FALSE(fuse->burning()) << "taken out, it waits to be lit";
  ASSERT_NE(fuse->fuseFXContainer.Get(), nullptr);
  EXPECT_FALSE(fuse->fuseFXContainer->activeSelf()) << "no spark";
  // 5 s is longer than a whole fuse, so this also rules out one that started afresh when the
  // rocket came out.
  Frames(5);
  EXPECT_FALSE(rocket->launched());
  EXPECT_EQ(right->heldItem.Get(), rocket);

  right->actionState.UpdateState(false);
  right->actionState.UpdateState(true);
  rocket->OnItemLateUpdate();
  EXPECT_TRUE(fuse->burning()) << "and the player can light it again";
}

// Bad content must not burst the rocket in the hand: without a flight clip it flies a while.
TEST_F(FireworkTest, WithoutAFlightSoundTheRocketSaysSoAndStillFliesAWhile) {
  struct Case { const char* why; const char* sounds; bool silent; };
  // silent tells whether the complaint and the fallback time are expected. An empty name and an
  // unknown one must end the same way.
  const Case cases[] = {
      {"no sound set named", "", true},
      {"a sound set that is not there", "no_such_rocket_sound", true},
      {"its own sound set", "firework_propel", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    auto settings      = std::make_shared<Item::ItemSettings>();
    settings->itemType = Item::Type::FIREWORK_ROCKET;
    engine::LogCapture log;
    auto* rocket = Spawn<Firework>("Rocket", [&](Firework& f) {
      f.gameObject()->AddComponent<engine::Rigidbody>()->SetUseGravity(false);
      f.gameObject()->AddComponent<engine::SphereCollider>()->SetRadius(0.05f);
      f.SetSettings(settings);
      f.propelSound  = c.sounds;
      // With neither push nor gravity the rocket stays where it is put, and only the length of its
      // flight matters.
      f.propelForce  = 0;
    });
    ASSERT_NE(rocket, nullptr);
    rocket->transform()->SetPosition(Vector3(0, 5, 3));
    const engine::Ref<Firework> kept(rocket);
    // Fire is called directly, so no fuse or hand takes part.
    rocket->Fire();
    const bool complained = log.Contains("[Firework] Rocket has no flight sound");
    EXPECT_EQ(complained, c.silent);
    if (c.silent) {
      EXPECT_TRUE(log.Contains("it flies 1.5 s"));
      EXPECT_EQ(rocket->timeToExplode, Firework::kSilentFlightTime);
    } else {
      EXPECT_GT(rocket->timeToExplode, 1.0f) << "as long as its clip";
    }
    const float flight = rocket->timeToExplode;
    FramesUntil(rocket->timeStart, flight - 0.1f);
    EXPECT_TRUE(kept) << "still flying";
    // The start time is read as an argument before any frame runs, while the rocket still exists,
    // and flight is already a copy. After this call only kept may be asked.
    FramesUntil(rocket->timeStart, flight + 0.1f);
    EXPECT_FALSE(kept) << "burst at the end of its flight";
  }
}

// [SECTION] Burst

TEST_F(FireworkTest, TheBurstsBoomReachesTheCameraAtTheSpeedOfSoundItsFlashAndLightFadeAndTheComponentGoes) {
  // This is the only source in the pool and it does not play by itself, so if it is playing after
  // the burst is made, the burst started it.
  auto* source = Spawn<engine::AudioSource>("Pool source", [](engine::AudioSource& s) { s.SetPlayOnAwake(false); });
  Spawn<SoundManager>("SoundManager", [&](SoundManager& m) { m.audioSources.push_back(source); });
  ASSERT_NE(director->mainCamera.Get(), nullptr);
  const Vector3 camera = director->mainCamera->transform()->position();
  // 343 m straight ahead of the camera: at 343 m/s the sound needs exactly 1 s.
  engine::GameObject* go = engine::Instantiate(engine::Template::Load("FireworkExplosion"), camera + Vector3(0, 0, 343),
                                               engine::Quaternion::identity());
  ASSERT_NE(go, nullptr);
  auto* burst = go->GetComponent<FireworkExplosion>();
  ASSERT_NE(burst, nullptr);
  const double start = burst->timeStart;
  EXPECT_TRUE(source->isPlayingClip());
  // The burst is farther off than this limit, so the boom is followed below by its playback
  // position and not by its loudness.
  EXPECT_EQ(source->maxDistance(), 200.0f) << "unheard beyond 200 m";

  // One colour, saturated, for the flash, the sparks and the light.
  engine::MeshRenderer*   flash  = burst->flashMR.Get();
  engine::ParticleSystem* sparks = burst->fireworksPSys.Get();
  engine::Light*          light  = burst->environmentLight.Get();
  ASSERT_TRUE(flash && sparks && light);
  const engine::Color colour = light->m_color;
  // A fully saturated colour at full brightness has one channel at 1 and one at 0, whatever the
  // hue, so the check holds for a random colour.
  EXPECT_EQ(std::max({colour.r, colour.g, colour.b}), 1.0f);
  EXPECT_NEAR(std::min({colour.r, colour.g, colour.b}), 0.0f, 1e-5f);
  EXPECT_EQ(flash->material()->GetColor("_Color").r, colour.r);
  EXPECT_EQ(sparks->m_startColor.g, colour.g);
  EXPECT_TRUE(sparks->gameObject()->activeSelf());
  EXPECT_GT(sparks->particleCount(), 0);

  FramesUntil(start, 0.2f);
  EXPECT_NEAR(flash->material()->GetFloat("_Size"), 2.0f, 0.1f);
  EXPECT_TRUE(flash->enabled());
  FramesUntil(start, 0.45f);
  EXPECT_FALSE(flash->enabled()) << "the flash is over at 0.4 s";
  FramesUntil(start, 0.95f);
  // The source already counts as playing, but its position stays at 0 until the delay has passed.
  EXPECT_EQ(source->time(), 0.0f) << "the boom is still on its way";
  FramesUntil(start, 1.0f);
  // 10 * 0.5^3 = 1.25. One frame later it would be 10 * (59/120)^3 = 1.19, outside the tolerance,
  // so the frames must stop right at 1 s.
  EXPECT_NEAR(light->m_intensity, 1.25f, 0.05f) << "10 (1 - t)^3 at half its 2 s";
  FramesUntil(start, 1.05f);
  EXPECT_GT(source->time(), 0.0f) << "343 m away it is heard after 1 s";
  FramesUntil(start, 2.05f);
  EXPECT_FALSE(light->enabled());
  FramesUntil(start, 20.1f);
  // Only the component is removed, so go can still be asked, but burst must not be used from here
  // on.
  EXPECT_EQ(go->GetComponent<FireworkExplosion>(), nullptr) << "the component goes after its lifespan";
  EXPECT_NE(engine::GameObject::Find("Firework Burst"), nullptr) << "the object stays";
}

}  // namespace
}  // namespace quom::test
