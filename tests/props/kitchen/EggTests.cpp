// Eggs, the egg holder and the yolk, on the content's own templates.

#include <string>

#include "engine/render/Renderer.h"
#include "props/PropsTestKit.h"
#include "props/kitchen/Egg.h"
#include "props/kitchen/EggHolder.h"
#include "props/standins/ChickenStandin.h"

namespace quom::test {
namespace {

using engine::Vector3;

// Fixture for the egg tests. Collisions are handed straight to the egg's own handler, so a test
// sets the exact impulse and normal and needs no real fall or contact.
struct EggTest : PropsTest {
  Egg* MakeEgg(const Vector3& at = Vector3(0, 1, 0)) { return Make<Egg>("Egg", at); }
  EggHolder* MakeHolder() { return Make<EggHolder>("EggHolder"); }
  // A collision of the egg as the physics reports it: against other, with one contact's normal.
  static void Hit(Egg* egg, engine::GameObject* other, const Vector3& impulse, const Vector3& normal) {
    // The normal points from the surface toward the egg, so the contact point lies 0.02 behind the
    // egg's position along it. A null other gives a null collider as well.
    engine::Collision c;
    c.gameObject = other;
    c.collider   = other ? other->GetComponent<engine::Collider>() : nullptr;
    c.impulse    = impulse;
    c.contacts.push_back({egg->transform()->position() - normal * 0.02f, normal, nullptr, c.collider});
    egg->OnCollisionEnter(c);
  }
};

TEST_F(EggTest, CupsAreFoundNearestFirstAndTheTrayHoldsTwelve) {
  EggHolder* h = MakeHolder();
  const float w = h->slotWidth;
  // Starts at -2, which is neither a cup index nor the -1 of a miss, so a search that leaves it
  // unwritten shows up.
  int index = -2;
  // Row 1, column 0 is cup 6 and is not row 0, column 2.
  EXPECT_EQ(h->FindNearestFreeSlotLocalPos(h->SlotLocalPos(1, 0), index), h->SlotLocalPos(1, 0));
  EXPECT_EQ(index, 6);
  h->FindNearestFreeSlotLocalPos(Vector3(-0.4f * w, h->slotHeight, -0.45f * w), index);
  EXPECT_EQ(index, 2) << "near the middle, the nearest cup";
  // A miss returns the zero vector, which is also a position in the tray's space, so the index of
  // -1 is what tells a miss apart.
  EXPECT_EQ(h->FindNearestFreeSlotLocalPos(Vector3(0, h->slotHeight + 1.01f * w, 0), index), Vector3::zero());
  EXPECT_EQ(index, -1) << "more than a cup's width from every cup";

  // Three eggs landing softly, one after the other, halfway between cups 0 and 6: the tie goes
  // to cup 0, then 6; every other cup is farther than a width, so the third stays loose.
  const Vector3 between = (h->SlotLocalPos(0, 0) + h->SlotLocalPos(1, 0)) * 0.5f;
  std::vector<Egg*> eggs;
  for (int i = 0; i < 3; ++i) {
    Egg* e = MakeEgg(h->transform()->TransformPoint(between));
    // Kinematic, so gravity cannot carry the egg off the midpoint. The frames after each hit pass
    // before the next egg comes, which then meets the cups already taken.
    e->rigidBody()->SetIsKinematic(true);
    Hit(e, h->gameObject(), Vector3(0, 0.01f, 0), Vector3::up());
    Frames(20);
    eggs.push_back(e);
  }
  EXPECT_EQ(eggs[0]->currentEggHolderSlot, 0);
  EXPECT_EQ(eggs[1]->currentEggHolderSlot, 6);
  EXPECT_EQ(eggs[2]->currentEggHolder.Get(), nullptr);
  EXPECT_EQ(h->EggCount(), 2);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 6; ++c) {
      // Cups are numbered row * 6 + column. Cups 0 and 6 are already filled, so the loop adds ten
      // eggs to the two, making twelve.
      if (h->slots[size_t(r * 6 + c)]) continue;
      Egg* e = MakeEgg(h->transform()->TransformPoint(h->SlotLocalPos(r, c)));
      e->rigidBody()->SetIsKinematic(true);
      Hit(e, h->gameObject(), Vector3(0, 0.01f, 0), Vector3::up());
    }
  Frames(20);
  EXPECT_EQ(h->EggCount(), 12);
  Egg* thirteenth = MakeEgg(h->transform()->TransformPoint(h->SlotLocalPos(0, 3)));
  Hit(thirteenth, h->gameObject(), Vector3(0, 0.01f, 0), Vector3::up());
  EXPECT_EQ(thirteenth->currentEggHolder.Get(), nullptr) << "the thirteenth stays loose";

  // A placed egg sits on its cup point, turned up; picking it out frees exactly its cup.
  Egg* six = h->slots[6].Get();
  ASSERT_NE(six, nullptr);
  EXPECT_LT((six->transform()->position() - h->transform()->TransformPoint(h->SlotLocalPos(1, 0))).magnitude(), 1e-4f);
  six->OnPostPickup();
  EXPECT_FALSE(h->slots[6]);
  EXPECT_EQ(h->EggCount(), 11);
  // This egg goes without being picked up, so nothing calls OnPostPickup for it. A frame passes
  // before cup 7 (row 1, column 1) is searched for again.
  engine::Destroy(h->slots[7]->gameObject());
  Frames(1);
  h->FindNearestFreeSlotLocalPos(h->SlotLocalPos(1, 1), index);
  EXPECT_EQ(index, 7) << "a destroyed egg's cup is free";
}

TEST_F(EggTest, AHardHitSplatsOnlyOnAnUpwardSurfaceAndACrackMakesOneYolk) {
  engine::LogCapture log;
  engine::GameObject* floor = engine::GameObject::Create("Floor");
  struct Case {
    Vector3 normal;
    float   impulse;  // times the egg's break strength
    bool    splats;
  };
  // The wall and the ceiling get twice the break strength, so only the normal can spare the egg.
  // The floor case stays just under the strength. The slope (0.6, 0.8, 0) has length 1 because
  // 0.36 + 0.64 = 1, so its impulse is exactly 1.03 times the strength.
  for (const Case& c : {Case{Vector3(1, 0, 0), 2, false}, Case{Vector3(0, -1, 0), 2, false},
                        Case{Vector3(0, 1, 0), 0.97f, false}, Case{Vector3(0.6f, 0.8f, 0), 1.03f, true}}) {
    SCOPED_TRACE(c.normal.x);
    Egg* e = MakeEgg();
    Hit(e, floor, c.normal * (c.impulse * e->breakStrength), c.normal);
    EXPECT_EQ(e->splat, c.splats);
    EXPECT_EQ(e->eggSplat->activeSelf(), c.splats);
    if (!c.splats) continue;
    EXPECT_TRUE(log.HasLine("[Egg] " + e->gameObject()->name() + " splats"));
    EXPECT_FALSE(e->eggMR->enabled());
    EXPECT_TRUE(e->rigidBody()->isKinematic());
    EXPECT_TRUE(e->HasAttribute(int32_t(Item::Attributes::DISABLE_PICKUP)));
    EXPECT_EQ(e->gameObject()->layer(), Instance::noneLayer);
    EXPECT_NEAR(Vector3::Dot(e->eggSplat->transform()->up(), c.normal), 1, 1e-4f) << "the decal lies on the surface";
    const engine::Ref<Egg> gone(e);
    // Steps of 0.1 s cover the splat's life with about two to spare, after which the reference
    // must read empty.
    Frames(int(Egg::kSplatLife * 10) + 2, 0.1f);
    EXPECT_FALSE(gone);
  }

  Egg* e = MakeEgg();
  // The second call must change nothing: one yolk and one log line are expected below.
  e->Crack();
  e->Crack();
  Frames(1);
  int yolks = 0;
  // Counts over the whole world, so a yolk still left from the splat cases would fail this too.
  world->ForEachObject([&](engine::GameObject* go) { yolks += go->GetComponent<EggYolk>() ? 1 : 0; });
  EXPECT_EQ(yolks, 1);
  EXPECT_EQ(log.Count("[Egg] " + e->gameObject()->name() + " cracks"), 1u);
  Hit(e, floor, Vector3(0, 9, 0), Vector3::up());
  EXPECT_FALSE(e->eggSplat->activeSelf()) << "a cracked egg does not splat";
  const engine::Ref<Egg> cracked(e);
  Frames(21, 0.1f);
  EXPECT_FALSE(cracked);
}

TEST_F(EggTest, TheYolkLetsGoOneBodyPerTenthOfASecondAtMostOnePerFrame) {
  struct Case {
    float dt;
    int   frames, released;
  };
  // Time left over is carried on: 16 steps of 0.03 s make 0.48 s and four releases, and the 17th
  // reaches 0.51 s and the fifth. Restarting from zero at each release would give only four. A
  // single 0.5 s step still frees one body, not five.
  for (const Case& c : {Case{0.03f, 16, 4}, Case{0.03f, 17, 5}, Case{0.5f, 1, 1}, Case{0.11f, 3, 3}}) {
    SCOPED_TRACE(std::to_string(c.dt) + " x " + std::to_string(c.frames));
    auto* yolk = Make<EggYolk>("EggYolk");
    ASSERT_EQ(yolk->rigidBodies.size(), 5u);
    EXPECT_EQ(yolk->activeSpillAmount(), 1) << "one egg travels";
    for (int i = 0; i < c.frames; ++i) yolk->Step(c.dt);
    EXPECT_EQ(yolk->yolkBoneDrop, c.released);
    // Bodies are let go in index order: those below the released count are dynamic, the rest still
    // kinematic.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(yolk->rigidBodies[size_t(i)]->isKinematic(), i >= c.released) << i;
  }
}

TEST_F(EggTest, AnEggIsCountedByItsChickenOnceAndUncountedWhenItGoes) {
  engine::GameObject* go = engine::GameObject::Create("Chicken");
  auto* chicken = go->AddComponent<ChickenItem>();
  Egg* e = MakeEgg();
  e->SetSourceChicken(nullptr);
  e->SetSourceChicken(go->transform()->gameObject()->GetComponent<ChickenItem>());
  EXPECT_EQ(e->sourceChickenItem(), chicken);
  // Waking must not count the egg a second time, since naming the chicken has already done so.
  e->OnItemAwake();  // a restored egg: the load named the chicken, then it wakes
  EXPECT_EQ(chicken->eggCount, 1);
  e->SetSourceChicken(nullptr);
  EXPECT_EQ(e->sourceChickenItem(), chicken) << "none is ignored";
  engine::Destroy(e->gameObject());
  Frames(1);
  EXPECT_EQ(chicken->eggCount, 0);
}

}  // namespace
}  // namespace quom::test
