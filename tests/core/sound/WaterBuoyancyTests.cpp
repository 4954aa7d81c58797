// Items in water: entering and leaving, floating depth, currents, splashes, sleep.
#include "SoundTestKit.h"

#include "core/items/IdleCharacter.h"
#include "core/foundations/Instance.h"
#include "core/items/Item.h"
#include "engine/render/Particles.h"
#include "core/items/WaterCurrent.h"
#include "engine/physics/Physics.h"

namespace quom::test {
namespace {

using engine::BoxCollider;
using engine::Rigidbody;
using engine::Vector3;

// Drops items into trigger boxes on the water layer and reads back their height, counted surfaces,
// buoyancy routine and splashes. Pool makes the water, Ball builds an item with its own settings,
// and Steps advances the world in frames of 0.02 s, so 50 steps are one second. Splash sounds go
// through the SoundManager pool made in SetUp, where Splashes counts them.
constexpr float kStep = 0.02f;

class WaterTest : public SoundTest {
protected:
  // The base set-up runs first because it makes the world that the director and sound pool are
  // spawned into. The splash set is shared with the settings of each ball, so replacing its sounds
  // in a test reaches balls made before or after.
  void SetUp() override {
    SoundTest::SetUp();
    engine::Physics::ResetSettings();
    director = Spawn<GameDirector>("GameDirector");
    pool     = MakePool(8, "");
    splash = std::make_shared<SoundSet>();
    splash->sounds = {ToneClip("splash", 0.3f)};
  }

  // A water box whose top face is at surfaceY.
  BoxCollider* Pool(float surfaceY, const Vector3& size = {10, 4, 10}, const Vector3& current = {}) {
    engine::GameObject* go = engine::GameObject::Create("Water");
    go->SetLayer(Instance::waterLayer);
    // The box is placed by its centre, half its height below the surface: a surface at 0 with
    // height 4 gives a centre at -2 and a box from -4 to 0.
    go->transform()->SetPosition({0, surfaceY - size.y * 0.5f, 0});
    auto* box = go->AddComponent<BoxCollider>();
    box->SetSize(size);
    box->SetIsTrigger(true);
    if (current.sqrMagnitude() > 0) go->AddComponent<WaterCurrent>()->force = current;
    return box;
  }

  // Borrowed pointers, good only as long as the world they were made in.
  struct Float {
    Item*      item;
    Rigidbody* body;
  };
  // A negative buoyancyRadius stands for the collider's radius. Zero is passed on as a real value,
  // which is how a test makes an item that does not float.
  Float Ball(const Vector3& at, float radius, float mass, float strength = 2, float buoyancyRadius = -1) {
    auto settings = std::make_shared<ItemSettings>();
    settings->buoyancySphereRadius = buoyancyRadius < 0 ? radius : buoyancyRadius;
    settings->buoyancyStrength     = strength;
    settings->splashSounds         = splash;
    engine::GameObject* go = engine::GameObject::Create("Ball");
    // Kept inactive while it is put together, so the item comes to life with its body, collider,
    // settings and sleep mode already in place.
    go->SetActive(false);
    go->transform()->SetPosition(at);
    auto* body = go->AddComponent<Rigidbody>();
    body->SetMass(mass);
    go->AddComponent<engine::SphereCollider>()->SetRadius(radius);
    auto* item = go->AddComponent<Item>();
    item->SetSettings(settings);
    item->spawnSleepMode = Item::SpawnSleepMode::NONE;  // dropped, not placed: awake from the start
    go->SetActive(true);
    return {item, body};
  }
  // Adds up the one-shots still held by the pool's sources. A sound that has run out may no longer
  // count, so tests that need a total over time use long clips.
  int Splashes() const {
    int n = 0;
    for (const auto& h : pool->handles)
      if (h->source) n += h->source->oneShotCount();
    return n;
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) world->StepFrame(kStep);
  }

  GameDirector*             director = nullptr;
  SoundManager*             pool     = nullptr;
  std::shared_ptr<SoundSet> splash;
};

// At rest the lift n * g * strength * s balances m * g, so s = m / strength and the centre
// sits r - 2 r s above the surface.
TEST_F(WaterTest, ASphereFloatsAtTheDepthItsMassAndStrengthGive) {
  // With mass 1.5 and strength 2 the submerged share is 0.75, so the centre rests at 0.25 - 2 *
  // 0.25 * 0.75 = -0.125, which is -0.5 r.
  struct Case {
    float mass, strength, height;
  };
  const float r = 0.25f;
  const Case cases[] = {
      {1.0f, 2.0f, 0.0f},        // half under
      {1.5f, 2.0f, -0.5f * r},   // three quarters under
      {0.5f, 2.0f, 0.5f * r},    // a quarter under
      {1.0f, 4.0f, 0.5f * r},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mass " + std::to_string(c.mass) + " strength " + std::to_string(c.strength));
    // The old world goes before the new one is made, and director and pool are then pointed at new
    // objects because the ones from SetUp went with it.
    world.reset();
    ResetProcessState();
    world    = std::make_unique<engine::World>();
    director = Spawn<GameDirector>("GameDirector");
    pool     = Spawn<SoundManager>("SoundManager", [](SoundManager& m) { m.audioSources.push_back(MakeSource("p")); });
    Pool(0);
    Float f = Ball({0, 0.3f, 0}, r, c.mass, c.strength);
    Steps(400);
    EXPECT_NEAR(f.body->worldCenterOfMass().y, c.height, 0.02f);
    // A ball bobbing through the right height would pass the check above, so its speed must be
    // near zero as well.
    EXPECT_NEAR(f.body->velocity().y, 0, 0.05f);
  }
}

TEST_F(WaterTest, TwoOverlappingPoolsLiftNoMoreThanOne) {
  Pool(0);
  Pool(0, {6, 3, 6});
  Float f = Ball({0, 0.3f, 0}, 0.25f, 1.0f);
  Steps(20);
  EXPECT_EQ(f.item->waterSurfaces.Count(), 2);
  Steps(400);
  // If both pools lifted, the submerged share would be 1 / (2 * 2) = 0.25 and the centre would
  // rest at 0.125, well outside the tolerance.
  EXPECT_NEAR(f.body->worldCenterOfMass().y, 0.0f, 0.02f);
}

TEST_F(WaterTest, EnteringAndLeavingCountsEveryColliderOfTheItem) {
  BoxCollider* water = Pool(0);
  Float f = Ball({0, -1, 0}, 0.25f, 1.0f);
  f.item->gameObject()->AddComponent<engine::SphereCollider>()->SetRadius(0.2f);  // a second collider
  f.body->SetUseGravity(false);
  f.body->SetIsKinematic(false);
  Steps(2);
  ASSERT_EQ(f.item->waterSurfaces.Count(), 1);
  // One surface is listed, but its count is 2, one for each collider inside it. The item is out of
  // that water when the count has run down to nothing.
  EXPECT_EQ(f.item->waterSurfaces.CountOf(engine::Ref<BoxCollider>(water)), 2);
  EXPECT_TRUE(f.item->buoyancyRoutine.Running());

  // The pool reaches 5 m from its centre, so x = 30 takes both colliders out together.
  f.body->SetPosition({30, 0, 0});
  Steps(3);
  EXPECT_EQ(f.item->waterSurfaces.Count(), 0);
  EXPECT_FALSE(f.item->buoyancyRoutine.Running());
}

TEST_F(WaterTest, AnItemWithoutABuoyancyRadiusIgnoresWater) {
  Pool(0);
  Float f = Ball({0, -0.5f, 0}, 0.25f, 1.0f, 2, /*buoyancyRadius=*/0);
  Steps(20);
  EXPECT_EQ(f.item->waterSurfaces.Count(), 0);
  EXPECT_FALSE(f.item->buoyancyRoutine.Running());
  EXPECT_LT(f.body->position().y, -0.6f);  // sinking freely
}

TEST_F(WaterTest, OnlyBoxesOnTheWaterLayerCount) {
  BoxCollider* notWater = Pool(0);
  // Two decoys surround the ball: a box on the wrong layer and, below, a sphere on the right one.
  // Neither may be listed as a surface.
  notWater->gameObject()->SetLayer(0);
  engine::GameObject* ball = engine::GameObject::Create("SphereWater");
  ball->SetLayer(Instance::waterLayer);
  ball->transform()->SetPosition({0, -0.5f, 0});
  auto* sphere = ball->AddComponent<engine::SphereCollider>();
  sphere->SetRadius(3);
  sphere->SetIsTrigger(true);
  Float f = Ball({0, -0.5f, 0}, 0.25f, 1.0f);
  Steps(5);
  EXPECT_EQ(f.item->waterSurfaces.Count(), 0);
}

TEST_F(WaterTest, ACurrentCarriesTheItemAlong) {
  // Forty metres of length leave 20 m ahead of the ball, so the drift does not carry it out of the
  // current.
  Pool(0, {40, 4, 40}, {3, 0, 0});
  Float f = Ball({0, 0.1f, 0}, 0.25f, 1.0f);
  Steps(3);
  EXPECT_EQ(f.item->waterCurrents.Count(), 1);
  Steps(150);
  EXPECT_GT(f.body->position().x, 1.0f);
  EXPECT_NEAR(f.body->position().z, 0, 0.05f);
}

TEST_F(WaterTest, AFastDropSplashesOnceOnEntry) {
  splash->sounds = {ToneClip("splash", 5.0f)};  // long enough to count every one-shot
  Pool(0);
  Float f = Ball({0, 2.5f, 0}, 0.25f, 1.0f);
  int steps = 0;
  // Stops on the first step that lists a surface, so that just the entry splash has had time to
  // sound. The limit of 200 steps ends the loop if the ball misses the water.
  while (f.item->waterSurfaces.Count() == 0 && steps < 200) {
    Steps(1);
    ++steps;
  }
  ASSERT_GT(steps, 0);
  EXPECT_EQ(Splashes(), 1) << "entry splash";
  // Heard where the item is.
  engine::AudioSource* first = pool->handles[size_t(pool->handleIndex)]->source.Get();
  // One request was made, so handleIndex still names the slot that played. The ball falls at
  // between 6 and 7 m/s here, about 0.13 m in a step, which fits the 0.2 m allowed.
  EXPECT_LT((first->transform()->position() - f.body->position()).magnitude(), 0.2f);
}

TEST_F(WaterTest, AnEntrySplashShowsTheDirectorsParticlesAtTheSurface) {
  auto* fx = Spawn<engine::ParticleSystem>("Water Splash FX");
  director->m_waterSplashFX = fx;
  Pool(0);
  Float f = Ball({0, 2.5f, 0}, 0.25f, 1.0f);
  for (int steps = 0; f.item->waterSurfaces.Count() == 0 && steps < 200; ++steps) Steps(1);
  ASSERT_EQ(fx->particleCount(), 5);
  // The ball's centre is not at height 0 on contact, so this tells the surface point from the
  // item's own position.
  EXPECT_NEAR(fx->transform()->position().y, 0, 1e-3f) << "on the water surface";
  for (const auto& p : fx->particles()) EXPECT_GT(p.velocity.sqrMagnitude(), 0);
}

// Skimming along the surface faster than 1 m/s splashes, at most once per 0.1 s, unless the
// item is carried by its owner.
TEST_F(WaterTest, SkimmingSplashesAtMostEveryTenthOfASecondUnlessCarried) {
  splash->sounds = {ToneClip("splash", 5.0f)};
  Pool(0, {60, 4, 60});
  IdleCharacter* owner = Spawn<IdleCharacter>("IdleCharacter");
  Float loose   = Ball({0, 0, 0}, 0.25f, 1.0f);
  Float carried = Ball({0, 0, 5}, 0.25f, 1.0f);
  // An entry in m_owners is what makes this ball count as carried. The two balls lie 5 m apart and
  // do not touch.
  carried.item->m_owners.emplace_back(owner);
  Steps(75);  // settled, and past the random start of the splash timer
  ASSERT_EQ(Splashes(), 0) << "a slow entry is silent";
  // Both routines must be running, or the silence of the carried ball later on would prove
  // nothing.
  ASSERT_TRUE(loose.item->buoyancyRoutine.Running());
  ASSERT_TRUE(carried.item->buoyancyRoutine.Running());

  // Fifty steps are one second, so one splash per 0.1 s allows ten at most. The velocity is set
  // again before each step because the water would otherwise slow the ball.
  for (int i = 0; i < 50; ++i) {
    loose.body->SetVelocity({3, 0, 0});
    Steps(1);
  }
  const int skims = Splashes();
  EXPECT_GE(skims, 5);
  EXPECT_LE(skims, 10);

  for (int i = 0; i < 50; ++i) {
    // The loose ball is held still while the carried one skims, so a rise in the count could come
    // from the carried ball.
    loose.body->SetVelocity(Vector3::zero());
    carried.body->SetVelocity({3, 0, 0});
    Steps(1);
  }
  EXPECT_EQ(Splashes(), skims);
}

TEST_F(WaterTest, SleepEndsTheRoutineAndWakingDoesNotRestartIt) {
  Pool(0);
  Float f = Ball({0, 0.1f, 0}, 0.25f, 1.0f);
  Steps(3);
  ASSERT_TRUE(f.item->buoyancyRoutine.Running());
  // Sleep is forced 0.06 s after the drop, before the ball has settled. This ends the routine,
  // unlike the natural sleep of a ball at rest in the next test, and waking in the same water does
  // not start another.
  f.body->Sleep();
  Steps(2);
  EXPECT_FALSE(f.item->buoyancyRoutine.Running());
  f.body->WakeUp();
  Steps(2);
  EXPECT_FALSE(f.item->buoyancyRoutine.Running());
}

TEST_F(WaterTest, AnItemAtRestOnTheWaterSleepsAndFloatsAgainWhenWokenOrTheWaterMoves) {
  BoxCollider* water = Pool(0);
  Float f = Ball({0, 0.3f, 0}, 0.25f, 1.0f);
  Steps(400);
  ASSERT_TRUE(f.body->IsSleeping());
  EXPECT_NEAR(f.body->worldCenterOfMass().y, 0.0f, 0.02f);  // asleep where it floats
  EXPECT_TRUE(f.item->buoyancyRoutine.Running());           // waiting, not gone

  // Pushed under: it wakes, comes back up and settles to sleep again.
  f.body->AddForce(Vector3(0, -20, 0), engine::ForceMode::Impulse);
  Steps(20);
  EXPECT_FALSE(f.body->IsSleeping());
  Steps(400);
  EXPECT_NEAR(f.body->worldCenterOfMass().y, 0.0f, 0.02f);
  EXPECT_TRUE(f.body->IsSleeping());

  // The water rises: the sleeper wakes and rises with it.
  water->transform()->SetPosition(water->transform()->position() + Vector3(0, 0.5f, 0));
  Steps(2);
  EXPECT_FALSE(f.body->IsSleeping());
  Steps(400);
  // The surface went from 0 to 0.5 and the floating depth is unchanged, so the centre rises by the
  // same 0.5.
  EXPECT_NEAR(f.body->worldCenterOfMass().y, 0.5f, 0.02f);
}

TEST_F(WaterTest, APreferredOrientationTurnsTheItemUpright) {
  Pool(0);
  Float f = Ball({0, 0.0f, 0}, 0.25f, 1.0f);
  // The settings are copied before the change, so whoever else holds the old object keeps its
  // values.
  auto settings = std::make_shared<ItemSettings>(*f.item->settings());
  settings->buoyancyEuler = {0, 1, 0};
  f.item->SetSettings(settings);
  f.body->SetRotation(engine::Quaternion::Euler(70, 0, 0));
  Steps(300);
  // A turn about y leaves the up axis upright. The ball starts tilted by 70 degrees, a dot product
  // of about 0.34, and must end within about 18 degrees of upright.
  EXPECT_GT(Vector3::Dot(f.item->transform()->up(), Vector3::up()), 0.95f);
}

}  // namespace
}  // namespace quom::test
