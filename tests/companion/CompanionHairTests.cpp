// The head's hair set-up: chain values, strand items on the bones, and the chains joining the
// director's registry only while the companion is seen up close.
#include "CompanionTestKit.h"

#include "companion/CompanionHair.h"
#include "companion/FlexaItem.h"
#include "core/foundations/Instance.h"
#include "core/items/ItemsTestKit.h"
#include "companion/Companion.h"
#include "engine/core/Log.h"
#include "engine/render/Camera.h"

namespace quom::test {
namespace {

using engine::GameObject;
using engine::Vector3;

// Builds a head with bone chains and passes it through the two stages of the hair. SetUp must come
// first: it writes the chain values and puts items on the strands. SetChainsRegistered then moves
// the chains in and out of the director's list. The last test makes neither call itself and leaves
// both to a companion's waking and steps. MakeHead keeps its objects in the fields, with roots in
// the same order as m_chains.
class CompanionHairTest : public ItemsTest {
protected:
  // A head with a collider and the hair component; chains of `bones` bones under it.
  CompanionHair* MakeHead(const std::vector<int>& chainBones) {
    head = GameObject::Create("head");
    head->transform()->SetPosition({0, 1.4f, 0});
    headCollider = head->AddComponent<FlexaCollider>();
    hair = head->AddComponent<CompanionHair>();
    hair->m_headCollider     = headCollider;
    hair->m_hairItemSettings = "CompanionHair";
    for (int bones : chainBones) {
      // This chain has its Flexa on a separate body object and serves to make the bones and to
      // find them by index. The hair is given the second Flexa, added on the root bone below.
      Flexa* chain = MakeChain(bones, 0.05f, {0.1f, 0.1f, 0});
      // The lower bones are children of this one and come along with it.
      Bone(chain, 0)->SetParent(head->transform(), true);
      Flexa* onRoot = Bone(chain, 0)->gameObject()->AddComponent<Flexa>();
      // A value of the chain's own, which shows later that SetUp leaves the damping alone.
      onRoot->m_Damping = 0.3f;
      hair->m_chains.push_back({onRoot, true, true, true});
      roots.push_back(Bone(chain, 0));
    }
    return hair;
  }
  GameObject*                     head = nullptr;
  FlexaCollider*                  headCollider = nullptr;
  CompanionHair*                  hair = nullptr;
  std::vector<engine::Transform*> roots;
};

TEST_F(CompanionHairTest, SetUpWritesTheHeadValuesAndPutsAStrandItemOnEveryBoneBelowTheRoot) {
  MakeHead({4, 3});
  hair->m_chains[1].m_gravity = false;
  Character* owner = MakeCharacter(Character::Type::COMPANION, "Her");
  hair->SetUp(owner);
  // A repeated set-up would show as a second sphere on a bone or a second entry in m_Colliders;
  // both counts are checked below.
  hair->SetUp(owner);  // a second set-up (the load) adds nothing twice

  Flexa* chain = hair->m_chains[0].m_flexa.Get();
  EXPECT_EQ(chain->m_Root.Get(), roots[0]);
  EXPECT_FLOAT_EQ(chain->m_Radius, 0.015f);
  EXPECT_FLOAT_EQ(chain->m_EndLength, 0.5f);
  EXPECT_FLOAT_EQ(chain->m_Damping, 0.3f);  // the chain's own content stays
  EXPECT_EQ(chain->m_Force, Vector3(0, -0.005f, 0));
  EXPECT_EQ(hair->m_chains[1].m_flexa->m_Force, Vector3::zero());
  ASSERT_EQ(chain->m_Colliders.size(), 1u);  // no back collider given
  EXPECT_EQ(chain->m_Colliders[0].Get(), headCollider);

  EXPECT_EQ(roots[0]->gameObject()->GetComponent<FlexaItem>(), nullptr);
  int strands = 0;
  // Follows the first child down, which reaches every bone of a straight chain. Four bones give
  // three strands, as the root gets no item.
  for (engine::Transform* b = roots[0]->GetChild(0); b; b = b->GetChild(0), ++strands) {
    auto* item = b->gameObject()->GetComponent<FlexaItem>();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->flexa(), chain);
    EXPECT_EQ(item->mainOwner(), owner);
    EXPECT_EQ(item->settings()->itemType, Item::Type::CHARACTER_HAIR);
    EXPECT_EQ(b->gameObject()->layer(), Instance::bodyPartItemsLayer);
    auto spheres = b->gameObject()->GetComponents<engine::SphereCollider>();
    ASSERT_EQ(spheres.size(), 1u);
    EXPECT_TRUE(spheres[0]->isTrigger());
    EXPECT_FLOAT_EQ(spheres[0]->radius(), 0.03f);
    EXPECT_TRUE(item->IgnorePersistance());
  }
  EXPECT_EQ(strands, 3);
}

TEST_F(CompanionHairTest, AChainRootWithoutChildrenIsReported) {
  MakeHead({1});
  engine::LogCapture log;
  hair->SetUp(MakeCharacter());
  EXPECT_TRUE(log.HasLine("ERROR FlexaItem parents must have at least 1 child transform"));
}

TEST_F(CompanionHairTest, NearChainsAreResetAndRegisteredFarOrHiddenOnesLeave) {
  MakeHead({4, 4});
  hair->SetUp(MakeCharacter());
  // A frame of zero length builds the particles without advancing time; the lines below index
  // them.
  world->StepFrame(0);  // particles built
  Flexa* chain = hair->m_chains[0].m_flexa.Get();
  // Moves one particle far from its bone, so that registering has something to reset. Without the
  // reset the strand would start from this stale place.
  chain->m_Particles[2].m_Position = Vector3(5, 5, 5);
  hair->SetChainsRegistered(true);
  EXPECT_EQ(GameDirector::flexas().Count(), 2);
  ExpectNear(chain->GetParticlePosition(2), Bone(chain, 2)->position());
  hair->SetChainsRegistered(false);
  EXPECT_EQ(GameDirector::flexas().Count(), 0);
  hair->SetChainsRegistered(true);
  // The chains are registered at this point, so switching off the head must take them out without
  // a call to SetChainsRegistered.
  head->SetActive(false);
  EXPECT_EQ(GameDirector::flexas().Count(), 0);
}

TEST_F(CompanionHairTest, TheCompanionKeepsHerChainsRegisteredOnlyAtTheNearestDetail) {
  MakeHead({4});
  Companion* her = Spawn<Companion>("Her", [&](Companion& c) {
    c.m_hair = hair;
  });
  head->transform()->SetParent(her->transform(), true);
  ASSERT_TRUE(GameDirector::characters().Contains(engine::Ref<Character>(her)));
  // The test has not called SetUp, so a strand item here shows that she did it herself when she
  // woke.
  ASSERT_NE(roots[0]->GetChild(0)->gameObject()->GetComponent<FlexaItem>(), nullptr);
  engine::Camera* camera = GameObject::Create("Camera")->AddComponent<engine::Camera>();
  director->mainCamera = camera;
  struct Case {
    float distance;
    bool  registered;
  };
  // The nearest detail ends at a squared distance of 200. 14.1 squared is 198.81 and still inside,
  // 14.2 squared is 201.64 and outside. Near and far alternate, so the chains are seen to leave
  // and to come back.
  for (const Case& c : {Case{5, true}, Case{14.2f, false}, Case{14.1f, true}, Case{30, false}}) {
    camera->transform()->SetPosition({0, 0, c.distance});
    Step();
    EXPECT_EQ(GameDirector::flexas().Count(), c.registered ? 1 : 0) << c.distance;
  }
}

}  // namespace
}  // namespace quom::test
