// The default scene: its music follows the place, its props are heard, its water floats items.
#include "SoundTestKit.h"

#include "core/items/Item.h"
#include "core/standins/SkyDirector.h"
#include "engine/physics/Physics.h"

namespace quom::test {
namespace {

using Music = GameDirector::Music;
using engine::Vector3;

constexpr float kDt = 1.0f / 50.0f;

class DefaultSceneTest : public SoundTest {
protected:
  void SetUp() override {
    SoundTest::SetUp();
    engine::Physics::ResetSettings();
    ASSERT_TRUE(engine::LoadScene("canyon"));
    director = GameDirector::instance.Get();
    ASSERT_NE(director, nullptr);
    ASSERT_NE(SoundManager::main.Get(), nullptr);
  }
  int PoolOneShots() const {
    int n = 0;
    for (const auto& h : SoundManager::main->handles)
      if (h->source) n += h->source->oneShotCount();
    return n;
  }
  Item* DropItem(const Vector3& at, float radius, float mass) {
    auto settings = std::make_shared<ItemSettings>();
    settings->buoyancySphereRadius = radius;
    settings->splashSounds         = SoundSet::Load("water_splash");
    engine::GameObject* go = engine::GameObject::Create("Floaty");
    go->SetActive(false);
    go->transform()->SetPosition(at);
    go->AddComponent<engine::Rigidbody>()->SetMass(mass);
    go->AddComponent<engine::SphereCollider>()->SetRadius(radius);
    Item* item = go->AddComponent<Item>();
    item->SetSettings(settings);
    item->spawnSleepMode = Item::SpawnSleepMode::NONE;  // thrown in, awake from the start
    go->SetActive(true);
    return item;
  }

  GameDirector* director = nullptr;
};

TEST_F(DefaultSceneTest, MusicPlaysForThePlaceAndCrossFadesWhenItChanges) {
  engine::LogCapture log;
  world->RunFor(3.5f, kDt);
  EXPECT_TRUE(log.HasLine("[MUSIC] DAY_OUTDOOR"));
  EXPECT_EQ(director->currentMusic, Music::DAY_OUTDOOR);
  engine::AudioSource* b = director->musicSourceB.Get();
  ASSERT_NE(b, nullptr);
  ASSERT_NE(b->clip(), nullptr);
  EXPECT_EQ(b->clip()->name(), "music_loop");
  EXPECT_TRUE(b->isPlayingClip());
  EXPECT_TRUE(b->loop());
  EXPECT_FLOAT_EQ(b->volume(), 0.5f);  // the scene's music volume

  director->SetUserIsIndoors(true);
  EXPECT_TRUE(director->musicFading());
  world->RunFor(1.5f, kDt);
  engine::AudioSource* a = director->musicSourceA.Get();
  EXPECT_GT(a->volume(), 0.1f);  // both tracks heard halfway through
  EXPECT_GT(b->volume(), 0.1f);
  world->RunFor(1.7f, kDt);
  EXPECT_TRUE(director->currentMusic == Music::DAY_INDOOR || director->currentMusic == Music::DAY_INDOOR_VARIATION);
  EXPECT_FALSE(a->isPlaying());

  for (int i = 0; i < GameDirector::kMusicSlots; ++i) {
    const Music m = Music(i);
    if (engine::EnumName(m).empty() || m == Music::NONE) continue;
    EXPECT_NE(director->MusicClip(m), nullptr) << engine::EnumName(m) << " has no clip";
  }
}

TEST_F(DefaultSceneTest, AThrownBallIsHeardWhereItLands) {
  world->RunFor(2.5f, kDt);  // the ball has settled on the floor, silently
  EXPECT_EQ(PoolOneShots(), 0);
  // The scene's ball is an item: it carries its session name ("Toy ball_4").
  engine::GameObject* ball = nullptr;
  world->ForEachObject([&](engine::GameObject* o) {
    if (o->name().rfind("Toy ball", 0) == 0) ball = o;
  });
  ASSERT_NE(ball, nullptr);
  auto* body = ball->GetComponent<engine::Rigidbody>();
  body->SetVelocity({2, 4, 0});
  for (int i = 0; i < 150 && PoolOneShots() == 0; ++i) world->StepFrame(kDt);
  EXPECT_GE(PoolOneShots(), 1);
}

TEST_F(DefaultSceneTest, AnItemDroppedInThePondSplashesAndFloats) {
  world->RunFor(2.5f, kDt);
  const float r = 0.2f;
  Item* item = DropItem({-6.2f, 2.2f, 1.2f}, r, 0.4f);  // clear of the scene's duck
  auto* body = item->GetComponent<engine::Rigidbody>();
  world->RunFor(0.8f, kDt);
  EXPECT_GE(PoolOneShots(), 1) << "entry splash";
  world->RunFor(6, kDt);
  // s = m / strength = 0.2: the centre rides r - 2 r s above the pond's surface at y = 1.
  EXPECT_NEAR(body->worldCenterOfMass().y, 1.0f + r - 2 * r * 0.2f, 0.03f);
}

// The scene's rubber duck starts above the pond, drops in with a splash and floats upright.
TEST_F(DefaultSceneTest, TheRubberDuckFloatsInThePond) {
  // Persistable objects carry their session name ("Rubber duck_7").
  Item* duck = nullptr;
  world->ForEachObject([&](engine::GameObject* o) {
    if (o->name().rfind("Rubber duck", 0) == 0) duck = o->GetComponent<Item>();
  });
  ASSERT_NE(duck, nullptr);
  engine::GameObject* go = duck->gameObject();
  ASSERT_NE(duck->settings(), nullptr);
  EXPECT_FLOAT_EQ(duck->settings()->buoyancySphereRadius, 0.15f);
  world->RunFor(6, kDt);
  auto* body = go->GetComponent<engine::Rigidbody>();
  // s = 0.3 kg / strength 2 = 0.15 below a surface at y = 1.
  EXPECT_NEAR(body->worldCenterOfMass().y, 1.0f + 0.15f - 2 * 0.15f * 0.15f, 0.03f);
  EXPECT_GT(Vector3::Dot(go->transform()->up(), Vector3::up()), 0.9f);
}

TEST_F(DefaultSceneTest, AnItemInTheStreamDriftsWithTheCurrent) {
  world->RunFor(2.5f, kDt);
  Item* item = DropItem({2, 1.3f, 3}, 0.2f, 0.4f);
  auto* body = item->GetComponent<engine::Rigidbody>();
  world->RunFor(2, kDt);
  EXPECT_EQ(item->waterCurrents.Count(), 1);
  EXPECT_GT(body->position().x, 3.0f);
  EXPECT_NEAR(body->position().z, 3.0f, 0.1f);
}

}  // namespace
}  // namespace quom::test
