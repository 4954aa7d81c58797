// Contacts of the companion's body parts: impact sounds, hard hits, out of bounds, touches.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "companion/body/BalanceTestKit.h"
#include "core/foundations/Instance.h"
#include "core/items/Item.h"
#include "engine/core/Log.h"
#include "player/Player.h"

namespace quom::test {
namespace {

using Animation = CompanionAnimations::Animation;
using CCC       = CharacterCollisionCallback;
using engine::Vector3;

// Hands made-up contacts straight to her collision handler and checks what she plays, says, asks
// to animate and touches. Hit() builds the contact, one of three bare parts says where it landed,
// and the lists recorded on `her` show the outcome. Those lists and the sound count keep growing
// during a test, so a test with several cases clears them through Stand() or compares with an
// earlier count. Time matters as well: sounds are held back at the start and shortly after another
// one, which is why Pass() stands between hits.
class ImpactTest : public BalanceTest {
protected:
  void SetUp() override {
    BalanceTest::SetUp();
    for (int p = 0; p < 3; ++p) parts[p] = engine::GameObject::Create("part")->AddComponent<CCC>();
    parts[0]->m_collisionPart = CCC::Type::HEAD;
    parts[1]->m_collisionPart = CCC::Type::RIGHT_FOOT;
    parts[2]->m_collisionPart = CCC::Type::TORSO;
    other = engine::GameObject::Create("rock");
    otherCollider = other->AddComponent<engine::SphereCollider>();
    Pass(1.2f);  // past the quiet start of her impact sounds
  }
  // The direction is fixed, so the length of the relative velocity is exactly `speed`. Without
  // `by` the rock is the thing that hits.
  engine::Collision Hit(float speed, engine::GameObject* by = nullptr) {
    engine::Collision c;
    c.gameObject       = by ? by : other;
    c.collider         = c.gameObject->GetComponent<engine::Collider>();
    c.transform        = c.gameObject->transform();
    c.relativeVelocity = Vector3(0, 0, -speed);
    return c;
  }
  // The lists are cleared after FinishGetUp, so whatever that call records is dropped too.
  void Stand() {
    her->FinishGetUp();
    her->requests.clear();
    her->spoken.clear();
  }

  CCC*                parts[3]{};  // head, right foot, torso
  engine::GameObject* other = nullptr;
  engine::Collider*   otherCollider = nullptr;
};

// Both speed limits are exclusive: the square root of 12, about 3.46, is still silent, 6 is still
// soft and 6.05 is hard.
TEST_F(ImpactTest, ImpactsAreGradedBySpeedAndFeetAreHeardOnlyFromARagdoll) {
  struct Case {
    const char* what;
    int         part;  // index into parts
    bool        balanced;
    float       speed;
    int         sounds;
    bool        startle;
    Animation   request;  // NONE: none
  };
  const Case cases[] = {
      {"head at exactly 6 m/s: soft", 0, true, 6.0f, 1, false, Animation::NONE},
      {"head at exactly sqrt 12 m/s: silent", 0, true, std::sqrt(12.0f), 0, false, Animation::NONE},
      {"head above 6 m/s: hard, knocked over", 0, true, 6.05f, 1, true, Animation::FALLING_LOOP},
      {"a walking foot: silent", 1, true, 8.0f, 0, false, Animation::NONE},
      {"a ragdoll's foot: heard", 1, false, 5.0f, 1, false, Animation::NONE},
      {"a ragdoll's torso, hard: curls", 2, false, 8.0f, 1, true, Animation::FLOOR_CURL_LOOP},
  };
  for (const Case& c : cases) {
    Stand();
    if (!c.balanced) her->BeginRagdollMode(0.3f, Animation::FALLING_LOOP);
    // Cleared once more, since going into the ragdoll may record a request that is not the hit's
    // answer.
    her->requests.clear();
    const int before = Played();
    her->HandleCharacterCollisionEnter(parts[c.part], Hit(c.speed));
    EXPECT_EQ(Played() - before, c.sounds) << c.what;
    EXPECT_EQ(her->spoken.size(), c.startle ? 1u : 0u) << c.what;
    if (c.request == Animation::NONE) {
      EXPECT_TRUE(her->requests.empty()) << c.what;
    } else {
      EXPECT_EQ(her->requests.back(), c.request) << c.what;
    }
    if (c.part == 2 && !c.balanced) {
      EXPECT_TRUE(her->regainBalanceRoutine.Running()) << c.what;
    }
    // A hard torso hit leaves this routine running, and it would otherwise go on into the next
    // case.
    her->StopRebalanceRoutine();
    // Lets the pause between sounds run out; a hit only 0.05 s after another is not heard.
    Pass(0.2f);
  }
}

TEST_F(ImpactTest, TwoHardHitsCloseTogetherBothKnockButOnlyTheFirstIsHeard) {
  her->HandleCharacterCollisionEnter(parts[0], Hit(8));
  Pass(0.05f);
  her->HandleCharacterCollisionEnter(parts[0], Hit(8));
  // Both hits ask for the fall, yet ragdollCount stays at one because she is already down at the
  // second.
  EXPECT_EQ(her->requests, std::vector<Animation>(2, Animation::FALLING_LOOP));
  EXPECT_EQ(her->ragdollCount, 1);  // one fall
  EXPECT_EQ(Played(), 1);
  EXPECT_EQ(her->spoken.size(), 1u);
}

TEST_F(ImpactTest, BumpingIntoThePlayersHeadStartlesHerWithoutKnockingHerOver) {
  engine::GameObject* head = engine::GameObject::Create("PlayerHead");
  head->AddComponent<engine::SphereCollider>();
  Player* player = Spawn<Player>("Player", [&](Player& p) {
    p.SetCharacterType(Character::Type::PLAYER);
    p.m_head = head->transform();
  });
  GameDirector::player = player;
  // The same speed from the rock knocks her over; here the struck object is the player's m_head.
  her->HandleCharacterCollisionEnter(parts[0], Hit(8, head));
  EXPECT_EQ(Played(), 1);
  EXPECT_EQ(her->spoken, std::vector<CompanionAnimations::VoiceLine>{CompanionAnimations::VoiceLine::STARTLE_SHORT});
  EXPECT_TRUE(her->requests.empty());
  EXPECT_TRUE(her->hasBalance);
}

TEST_F(ImpactTest, OutOfBoundsTakesHerToTheRespawnPointKeepingHerTurnAndTheContactIsStillHeard) {
  engine::Transform* spawn = engine::GameObject::Create("Respawn")->transform();
  spawn->SetPosition(Vector3(5, 1, -3));
  director->companionRespawnPoint = spawn;
  // The respawn point keeps its default rotation, so a turn of 30 degrees shows that hers was kept
  // and not the point's.
  her->transform()->SetRotation(engine::Quaternion::Euler(0, 30, 0));
  engine::GameObject* edge = engine::GameObject::Create("OutOfBounds");
  edge->AddComponent<engine::BoxCollider>();
  edge->SetLayer(Instance::outofbounds);
  her->HandleCharacterCollisionEnter(parts[2], Hit(5, edge));
  EXPECT_EQ(her->teleports, 1);
  EXPECT_NEAR((her->teleportPosition - Vector3(5, 1, -3)).magnitude(), 0, 1e-5);
  // A quaternion and its negative are the same turn, hence the absolute value of the dot product.
  EXPECT_NEAR(std::fabs(engine::Quaternion::Dot(her->teleportRotation, engine::Quaternion::Euler(0, 30, 0))), 1, 1e-5);
  EXPECT_EQ(Played(), 1);
}

TEST_F(ImpactTest, HerOwnItemsStartNoTouchAndAStrangersItemTriesThePartsReaction) {
  auto makeItem = [](const char* name) {
    return Spawn<Item>(name, [](Item& i) { i.SetSettings(std::make_shared<ItemSettings>()); });
  };
  Item* hers = makeItem("HerStrand");
  hers->m_owners.emplace_back(her);
  Item* duck = makeItem("Duck");
  // At 0.5 the contact is far below the audible limit, so only the touch reaction is in question.
  for (CCC* part : parts) her->HandleCharacterCollisionEnter(part, Hit(0.5f, hers->gameObject()));
  EXPECT_TRUE(her->touches.empty());

  // Three parts give four entries, because the head adds two.
  for (CCC* part : parts) her->HandleCharacterCollisionEnter(part, Hit(0.5f, duck->gameObject()));
  // Head, right foot, torso; the declined headpat goes on as a face poke.
  EXPECT_EQ(her->touches, (std::vector<std::string>{"headpat", "face poke", "foot poke", "tummy poke"}));
}

TEST_F(ImpactTest, MissingSettingsAreSilentWithOneLogLine) {
  director->companionSettings = nullptr;
  engine::LogCapture log;
  her->HandleCharacterCollisionEnter(parts[2], Hit(5));
  // Long enough for the second hit to be heard if there were a sound, so the silence comes from
  // the missing settings. The log line must still appear just once.
  Pass(0.2f);
  her->HandleCharacterCollisionEnter(parts[2], Hit(5));
  EXPECT_EQ(Played(), 0);
  EXPECT_EQ(log.Count("No soft impact sound"), 1u);
}

}  // namespace
}  // namespace quom::test
