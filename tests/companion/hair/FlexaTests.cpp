// Spring-bone chains: particles from bones, the 60-a-second update clock, the rest-shape pull,
// freezing, switching off and writing the bones back.
#include "companion/CompanionTestKit.h"

#include "companion/hair/FlexaLanes.h"
#include "engine/render/Camera.h"

namespace quom::test {
namespace {

using engine::GameObject;
using engine::Transform;
using engine::Vector3;

class FlexaTest : public CompanionTest {};

// [SECTION] The update clock

TEST_F(FlexaTest, StepLengthsGiveSixtyUpdatesASecondAtMostThreePerStep) {
  struct Case {
    float            step;
    std::vector<int> firstSteps;  // updates in each of the first steps
    int              updatesIn51Steps;
  };
  const Case cases[] = {
      {1.0f / 120, {0, 1, 0, 1}, 25},
      {1.0f / 60, {1, 1, 1, 1}, 51},
      {0.02f, {1, 1, 1, 1}, 61},
      {0.1f, {3, 3, 3, 3}, 153},  // the rest of each step is dropped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    engine::Time::SetFixedDeltaTime(c.step);
    Flexa* chain = MakeChain(2);
    auto* counter = chain->gameObject()->AddComponent<RecordingCollider>();
    chain->m_Colliders = {counter};
    std::vector<int> seen;
    for (int i = 0; i < 51; ++i) {
      const size_t before = counter->parents.size();
      chain->StepPhysics();
      if (seen.size() < c.firstSteps.size()) seen.push_back(int(counter->parents.size() - before));
    }
    EXPECT_EQ(seen, c.firstSteps);
    EXPECT_EQ(int(counter->parents.size()), c.updatesIn51Steps);
    if (c.step == 0.1f) {
      EXPECT_EQ(chain->m_Time, 0.0f);
    }
  }
}

TEST_F(FlexaTest, AStepWithoutAnUpdateCarriesTheParticlesRigidlyWithTheChainObject) {
  engine::Time::SetFixedDeltaTime(1.0f / 120);
  Flexa* chain = MakeChain(3);
  auto* counter = chain->gameObject()->AddComponent<RecordingCollider>();
  chain->m_Colliders = {counter};
  chain->m_Force = {0, 0, 0.01f};  // would bend the chain in a real update
  const Vector3 tip = chain->GetParticlePosition(2);
  chain->transform()->SetPosition({0.3f, 0, 0});
  chain->StepPhysics();
  EXPECT_TRUE(counter->parents.empty());
  ExpectNear(chain->GetParticlePosition(2), tip + Vector3(0.3f, 0, 0));
  ExpectNear(Bone(chain, 2)->position(), tip + Vector3(0.3f, 0, 0));
}

TEST_F(FlexaTest, CollidersAreAskedWithTheParentIndexOfEachParticle) {
  Flexa* chain = MakeChain(4);
  auto* recorder = chain->gameObject()->AddComponent<RecordingCollider>();
  chain->m_Colliders = {recorder, nullptr};  // a missing entry is skipped
  chain->StepPhysics();
  EXPECT_EQ(recorder->parents, (std::vector<int>{0, 1, 2}));
  recorder->SetEnabled(false);
  chain->StepPhysics();
  EXPECT_EQ(recorder->parents.size(), 3u);
}

// [SECTION] Building the particles

TEST_F(FlexaTest, ParticlesFollowTheBonesDepthFirstWithExclusionsAndTips) {
  // root -> a -> a1, root -> b; the particles list (bone name or "tip", parent index).
  using Particles = std::vector<std::pair<std::string, int>>;
  struct Case {
    const char* label;
    float       endLength;
    Vector3     endOffset;
    bool        excludeA;
    Particles   expected;
  };
  const Case cases[] = {
      {"no tips", 0, {}, false, {{"root", -1}, {"a", 0}, {"a1", 1}, {"b", 0}}},
      {"end length", 0.5f, {}, false, {{"root", -1}, {"a", 0}, {"a1", 1}, {"tip", 2}, {"b", 0}, {"tip", 4}}},
      {"excluded, no tips", 0, {}, true, {{"root", -1}, {"b", 0}}},
      {"excluded, end length", 0.5f, {}, true, {{"root", -1}, {"tip", 0}, {"b", 0}, {"tip", 2}}},
      {"excluded, end offset", 0, {0, -0.05f, 0}, true, {{"root", -1}, {"tip", 0}, {"b", 0}, {"tip", 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    GameObject* body = GameObject::Create("Body");
    Transform* root = GameObject::Create("root", body->transform())->transform();
    root->SetLocalPosition({0, 1, 0});
    Transform* a = GameObject::Create("a", root)->transform();
    a->SetLocalPosition({0, -0.1f, 0});
    GameObject::Create("a1", a)->transform()->SetLocalPosition({0, -0.2f, 0});
    GameObject::Create("b", root)->transform()->SetLocalPosition({0.1f, 0, 0});
    Flexa* chain = body->AddComponent<Flexa>();
    chain->m_Root      = root;
    chain->m_EndLength = c.endLength;
    chain->m_EndOffset = c.endOffset;
    if (c.excludeA) chain->m_Exclusions = {a};
    chain->SetupParticles();
    Particles got;
    for (const auto& p : chain->Particles())
      got.emplace_back(p.m_Transform ? p.m_Transform->gameObject()->name() : "tip", p.m_ParentIndex);
    EXPECT_EQ(got, c.expected);
    engine::Destroy(body);
  }
}

TEST_F(FlexaTest, AnEndLengthContinuesTheLastBoneAndPathLengthsAddUp) {
  Flexa* chain = MakeChain(3, 0.1f);
  chain->m_EndLength = 0.5f;
  chain->SetupParticles();
  ASSERT_EQ(chain->GetParticleCount(), 4);
  ExpectNear(chain->GetParticlePosition(3), {0, 0.75f, 0});
  EXPECT_NEAR(chain->Particles()[3].m_BoneLength, 0.25f, 1e-6f);
  EXPECT_NEAR(chain->m_BoneTotalLength, 0.25f, 1e-6f);
}

TEST_F(FlexaTest, ParticlePositionsOutsideTheListAreZeroAndAChainWithoutRootDoesNothing) {
  Flexa* chain = MakeChain(2);
  EXPECT_EQ(chain->GetParticlePosition(2), Vector3::zero());
  EXPECT_EQ(chain->GetParticlePosition(-1), Vector3::zero());
  Flexa* empty = GameObject::Create("Empty")->AddComponent<Flexa>();
  empty->SetupParticles();
  empty->m_Force = {1, 0, 0};
  empty->StepPhysics();
  empty->UpdateParameters();
  EXPECT_EQ(empty->GetParticleCount(), 0);
  EXPECT_EQ(empty->m_Time, 0.0f);
}

// [SECTION] Parameters

TEST_F(FlexaTest, CurvesScaleTheParametersOverTheRelativeLengthAndResultsAreLimited) {
  KeyCurve ramp{{{0, 1}, {1, 0}}};
  EXPECT_FLOAT_EQ(ramp.Evaluate(-1), 1);
  EXPECT_FLOAT_EQ(ramp.Evaluate(0.25f), 0.75f);
  EXPECT_FLOAT_EQ(ramp.Evaluate(2), 0);

  Flexa* chain = MakeChain(3);  // relative lengths 0, 0.5, 1
  chain->m_Damping        = 0.5f;
  chain->m_DampingDistrib = ramp;
  chain->m_Stiffness      = 3;     // limited to 1
  chain->m_Radius         = 0.02f;
  chain->m_RadiusDistrib  = KeyCurve{{{0, -1}, {1, -1}}};  // limited to 0
  chain->UpdateParameters();
  EXPECT_FLOAT_EQ(chain->Particles()[0].m_Damping, 0.5f);
  EXPECT_NEAR(chain->Particles()[1].m_Damping, 0.25f, 1e-6f);
  EXPECT_FLOAT_EQ(chain->Particles()[2].m_Damping, 0);
  EXPECT_FLOAT_EQ(chain->Particles()[2].m_Stiffness, 1);
  EXPECT_FLOAT_EQ(chain->Particles()[1].m_Radius, 0);
  EXPECT_FLOAT_EQ(chain->Particles()[1].m_Elasticity, 0.1f);  // no curve: the chain's value
}

// [SECTION] The rest-shape pull

TEST_F(FlexaTest, StiffnessAndWeightLimitHowFarAParticleStraysFromItsRestPosition) {
  // The particle starts 0.5 to the side of its rest position 0.1 below the root; one update
  // with nothing else acting. The allowed distance is 0.1 x (1 - s) x 2 with s the stiffness
  // blended from 1 by the weight; the length is kept afterwards.
  struct Case {
    float stiffness;
    float weight;
    float degrees;  // the bone's swing away from straight down
  };
  const Case cases[] = {{1, 1, 0}, {0, 0.5f, 45}, {0.5f, 1, 45}, {0, 1, 78.69f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.stiffness << " at " << c.weight);
    Flexa* chain = MakeChain(2);
    chain->m_Stiffness  = c.stiffness;
    chain->m_Elasticity = 0;
    chain->m_Damping    = 1;
    chain->UpdateParameters();
    chain->m_Weight = c.weight;
    auto& p = chain->Particles()[1];
    p.m_Position = p.m_PrevPosition = Vector3(0, 0.9f, 0.5f);
    engine::Time::SetFixedDeltaTime(1.0f / 60);
    chain->StepPhysics();
    const Vector3 down  = Vector3(0, -1, 0);
    const Vector3 swing = (chain->GetParticlePosition(1) - Vector3(0, 1, 0)).normalized();
    EXPECT_NEAR(Vector3::Angle(down, swing), c.degrees, 0.05f);
    EXPECT_NEAR(Vector3::Angle(down, Bone(chain, 0)->rotation() * down), c.degrees, 0.05f);
  }
}

TEST_F(FlexaTest, FreezingTakesThatShareOfEveryParticlesVelocity) {
  for (float strength : {0.0f, 0.5f, 1.0f}) {
    SCOPED_TRACE(strength);
    Flexa* chain = MakeChain(3);
    for (auto& p : chain->Particles()) p.m_PrevPosition = p.m_Position - Vector3(0.2f, 0, 0);
    chain->FreezeAllParticles(strength);
    for (const auto& p : chain->Particles())
      ExpectNear(p.m_Position - p.m_PrevPosition, Vector3(0.2f * (1 - strength), 0, 0));
  }
}

TEST_F(FlexaTest, AForceSwingsTheChainAndTheBonesFollowTheParticles) {
  Flexa* chain = MakeChain(4);
  chain->m_Force      = {0.002f, 0, 0};
  chain->m_Stiffness  = 0;
  chain->m_Elasticity = 0.02f;
  for (int i = 0; i < 50; ++i) chain->StepPhysics();
  for (int i = 1; i < 4; ++i) {
    ExpectNear(Bone(chain, i)->position(), chain->GetParticlePosition(i));
    EXPECT_NEAR(Vector3::Distance(chain->GetParticlePosition(i), chain->GetParticlePosition(i - 1)), 0.1f, 1e-4f);
  }
  EXPECT_GT(chain->GetParticlePosition(3).x, 0.05f);
  // Each bone points at its child particle.
  const Vector3 dir = (chain->GetParticlePosition(1) - chain->GetParticlePosition(0)).normalized();
  ExpectNear(Bone(chain, 0)->rotation() * Vector3(0, -1, 0), dir, 1e-4f);
}

TEST_F(FlexaTest, AZeroLengthSegmentLeavesItsBoneRotationAlone) {
  Flexa* chain = MakeChain(3, 0.1f);
  Bone(chain, 2)->SetLocalPosition(Vector3::zero());  // on top of its parent
  chain->SetupParticles();
  chain->m_Force = {0.01f, 0, 0};
  for (int i = 0; i < 5; ++i) chain->StepPhysics();
  const engine::Quaternion r = Bone(chain, 1)->rotation();
  EXPECT_FALSE(std::isnan(r.x) || std::isnan(r.y) || std::isnan(r.z) || std::isnan(r.w));
  EXPECT_FALSE(std::isnan(chain->GetParticlePosition(2).x));
}

// [SECTION] What a chain keeps between steps

TEST_F(FlexaTest, ScalesAndSetUpsAfterTheFirstStepsAreFollowed) {
  // The chain keeps its set-up between steps: each change below must show in the next ones.
  struct Case {
    const char* label;
    std::function<void(Flexa*)> change;
    float       segment;  // the length the segments then keep
  };
  const Case cases[] = {
      {"nothing", [](Flexa*) {}, 0.1f},
      {"the body grows", [](Flexa* c) { c->transform()->SetLocalScale({2, 2, 2}); }, 0.2f},
      {"a bone grows", [](Flexa* c) { Bone(c, 1)->SetLocalScale({3, 3, 3}); }, 0.3f},  // and the bones below it
      {"set up again on longer bones", [](Flexa* c) {
         Bone(c, 2)->SetLocalPosition({0, -0.3f, 0});
         Bone(c, 3)->SetLocalPosition({0, -0.3f, 0});
         c->SetupParticles();
       }, 0.3f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Flexa* chain = MakeChain(4);
    chain->m_Force = {0.002f, 0, 0};
    for (int i = 0; i < 10; ++i) chain->StepPhysics();
    c.change(chain);
    for (int i = 0; i < 40; ++i) chain->StepPhysics();
    for (int i = 2; i < 4; ++i)
      EXPECT_NEAR(Vector3::Distance(chain->GetParticlePosition(i), chain->GetParticlePosition(i - 1)), c.segment, 1e-4f);
    for (int i = 1; i < 4; ++i) ExpectNear(Bone(chain, i)->position(), chain->GetParticlePosition(i), 1e-4f);
    engine::Destroy(chain->gameObject());
  }
}

TEST_F(FlexaTest, ABoneWithTwoChildrenTurnsTowardTheLastAndThatChildSitsOnItsParticle) {
  GameObject* body = GameObject::Create("Body");
  Transform* root = GameObject::Create("root", body->transform())->transform();
  root->SetLocalPosition({0, 1, 0});
  Transform* a = GameObject::Create("a", root)->transform();
  a->SetLocalPosition({0, -0.1f, 0});
  GameObject::Create("a1", a)->transform()->SetLocalPosition({0, -0.1f, 0});
  Transform* b = GameObject::Create("b", root)->transform();
  b->SetLocalPosition({0.1f, -0.1f, 0});
  Flexa* chain = body->AddComponent<Flexa>();
  chain->m_Root = root;
  chain->SetupParticles();
  chain->m_Force     = {0, 0, 0.003f};
  chain->m_Stiffness = 0;
  for (int i = 0; i < 30; ++i) chain->StepPhysics();
  const Vector3 top = chain->GetParticlePosition(0), tipB = chain->GetParticlePosition(3);
  ASSERT_GT(tipB.z, 0.01f);
  ExpectNear(b->position(), tipB, 1e-4f);
  ExpectNear((root->rotation() * Vector3(0.1f, -0.1f, 0)).normalized(), (tipB - top).normalized(), 1e-4f);
}

// Moves another transform whenever it is asked about a particle.
class MovingCollider : public FlexaColliderBase {
public:
  engine::Transform* moves = nullptr;
  void Collide(int, engine::Vector3&, float) override { moves->SetPosition(moves->position() + Vector3(0.01f, 0, 0)); }
};

TEST_F(FlexaTest, ChainsOnOneBodySeeItWhereItIsEvenWhenACollidersMovedItMeanwhile) {
  // Two chains hang from one body and share its pose within a step; a sphere collider sits on
  // the body. Whatever moves the body (the step's caller, or a collider of the first chain
  // while it is stepped), the second chain and the sphere must find it where it is.
  for (bool colliderMoves : {false, true}) {
    SCOPED_TRACE(colliderMoves ? "moved by a collider" : "moved between steps");
    GameObject* body = GameObject::Create("Body");
    auto* sphere = body->AddComponent<FlexaCollider>();
    sphere->m_Radius = 0.05f;
    sphere->m_Center = {0, 0.9f, 0.03f};
    std::vector<Flexa*> chains;
    for (int k = 0; k < 2; ++k) {
      Transform* parent = body->transform();
      Transform* root   = nullptr;
      for (int i = 0; i < 3; ++i) {
        parent = GameObject::Create("bone", parent)->transform();
        parent->SetLocalPosition(i == 0 ? Vector3(0, 1, 0) : Vector3(0, -0.1f, 0));
        if (!root) root = parent;
      }
      auto* chain = GameObject::Create("Chain" + std::to_string(k), body->transform())->AddComponent<Flexa>();
      chain->m_Root      = root;
      chain->m_Radius    = 0.01f;
      chain->m_Colliders = {sphere};
      chain->SetupParticles();
      chains.push_back(chain);
    }
    GameObject* mover = GameObject::Create("Mover");
    auto* moving = mover->AddComponent<MovingCollider>();
    moving->moves = body->transform();
    if (colliderMoves) chains[0]->m_Colliders.emplace_back(moving);
    for (int step = 0; step < 20; ++step) {
      if (!colliderMoves) body->transform()->SetPosition(body->transform()->position() + Vector3(0.01f, 0, 0));
      for (Flexa* c : chains) c->StepPhysics();
      const Vector3 at = body->transform()->position();
      ExpectNear(chains[1]->GetParticlePosition(0), at + Vector3(0, 1, 0), 1e-4f);
      FlexaShape shape;
      ASSERT_TRUE(sphere->SimpleShape(shape));
      ExpectNear(shape.end0, at + Vector3(0, 0.9f, 0.03f), 1e-5f);
    }
    engine::Destroy(body);
    engine::Destroy(mover);
  }
}

TEST_F(FlexaTest, AChainThatLostABoneKeepsSteppingTheRest) {
  Spawn<GameDirector>("Director");
  Flexa* chain = MakeChain(4);
  chain->m_Force = {0.002f, 0, 0};
  GameDirector::flexas().Add(engine::Ref<Flexa>(chain));
  world->StepFrame(0.1f);
  engine::Destroy(Bone(chain, 3)->gameObject());
  for (int i = 0; i < 10; ++i) world->StepFrame(0.1f);
  EXPECT_GT(chain->GetParticlePosition(2).x, 0.0f);
  ExpectNear(Bone(chain, 2)->position(), chain->GetParticlePosition(2), 1e-4f);
}

// [SECTION] Chains stepped together

namespace {
// A chain of `bones` bones under a body that sways and turns with the step; every variant
// below differs from the first in what the director's shared step must keep per chain.
struct Variant {
  const char* name;
  int         bones;
  float       endLength, damping, inert, weight, startTime;
  Flexa::FreezeAxis freeze;
  int         collider;  // 0 none, 1 sphere in the way, 2 capsule in the way, 3 a room around the chain
};

Flexa* MakeVariant(const Variant& v, bool alone) {
  Flexa* chain = MakeChain(v.bones);
  chain->m_Force     = {0.004f, -0.001f, 0.002f};
  chain->m_EndLength = v.endLength;
  chain->m_Damping   = v.damping;
  chain->m_Inert     = v.inert;
  chain->m_Weight    = v.weight;
  chain->m_Radius    = 0.02f;
  chain->m_FreezeAxis = v.freeze;
  chain->m_Time      = v.startTime;
  GameObject* holder = GameObject::Create("Collider", chain->transform());
  if (v.collider) {
    auto* c = holder->AddComponent<FlexaCollider>();
    c->m_Radius = v.collider == 3 ? 0.6f : 0.06f;
    c->m_Height = v.collider == 2 ? 0.24f : 0;
    // The capsule lies along z ending just past the chain, so particles meet its middle and its end.
    c->m_Center    = v.collider == 3 ? Vector3(0, 0.9f, 0) : v.collider == 2 ? Vector3(0.03f, 0.85f, -0.05f) : Vector3(0.05f, 0.85f, 0);
    c->m_Direction = FlexaColliderBase::Direction::Z;
    c->m_Bound  = v.collider == 3 ? FlexaColliderBase::Bound::Inside : FlexaColliderBase::Bound::Outside;
    chain->m_Colliders.emplace_back(c);
  }
  // A collider that does nothing but is not a plain shape: the chain is worked out by itself.
  if (alone) chain->m_Colliders.emplace_back(holder->AddComponent<FlexaColliderBase>());
  chain->UpdateParameters();
  GameDirector::flexas().Add(engine::Ref<Flexa>(chain));
  return chain;
}

// Both bodies swayed and turned as step asks.
void Sway(Flexa* chain, int step, size_t k) {
  const float t = float(step) * 0.02f;
  chain->transform()->SetPosition(Vector3(0.2f * std::sin(t * 3 + float(k)), 0, 0.1f * std::cos(t * 2)));
  chain->transform()->SetRotation(engine::Quaternion::Euler(Vector3(0, 40 * std::sin(t), 20 * std::sin(t * 2))));
}

// Particles, previous positions and bones as the twin's, each body where the other is.
void ExpectMovesAsItsTwin(const Flexa* together, const Flexa* alone) {
  ASSERT_EQ(together->GetParticleCount(), alone->GetParticleCount());
  EXPECT_GT((together->GetParticlePosition(2) - Bone(together, 0)->position()).magnitude(), 0.05f);
  for (int i = 0; i < together->GetParticleCount(); ++i) {
    const Flexa::Particle& p = together->Particles()[size_t(i)];
    const Flexa::Particle& q = alone->Particles()[size_t(i)];
    ExpectNear(p.m_Position - together->transform()->position(), q.m_Position - alone->transform()->position());
    ExpectNear(p.m_PrevPosition - together->transform()->position(), q.m_PrevPosition - alone->transform()->position());
    if (Transform* bone = Bone(together, i)) {
      ExpectNear(bone->localPosition(), Bone(alone, i)->localPosition());
      EXPECT_TRUE(engine::Approximately(bone->localRotation(), Bone(alone, i)->localRotation(), 1e-5f));
    }
  }
}
}  // namespace

TEST_F(FlexaTest, ChainsSteppedTogetherMoveAsEachSteppedByItself) {
  Spawn<GameDirector>("Director");
  // Eight lanes at once where the processor can, and the two halves of four of one that cannot.
  struct Restore {
    ~Restore() { flexa_lanes::AllowWide(true); }
  } restore;
  for (bool wide : {true, false}) {
    SCOPED_TRACE(wide ? "eight lanes" : "two halves of four");
    flexa_lanes::AllowWide(wide);
    const Variant variants[] = {
        {"plain", 4, 0, 0.1f, 0, 1, 0, Flexa::FreezeAxis::None, 0},
        {"sphere", 4, 0, 0.1f, 0, 1, 0, Flexa::FreezeAxis::None, 1},
        {"capsule and tip", 4, 0.5f, 0.3f, 0.5f, 1, 0, Flexa::FreezeAxis::None, 2},
        {"other clock", 4, 0, 0.1f, 0, 1, 0.01f, Flexa::FreezeAxis::None, 0},
        {"light", 4, 0, 0.1f, 0, 0.4f, 0, Flexa::FreezeAxis::None, 0},
        {"sixth", 4, 0, 0.2f, 0.2f, 1, 0.005f, Flexa::FreezeAxis::None, 1},
        {"frozen z", 3, 0, 0.1f, 0, 1, 0, Flexa::FreezeAxis::Z, 0},
        {"in a room", 5, 0.3f, 0.05f, 0, 1, 0, Flexa::FreezeAxis::None, 3},
        // With the first, fourth and fifth: seven chains of one shape, past the first four lanes.
        {"damped", 4, 0, 0.4f, 0, 1, 0, Flexa::FreezeAxis::None, 0},
        {"inert", 4, 0, 0.1f, 0.8f, 1, 0, Flexa::FreezeAxis::None, 0},
        {"late clock", 4, 0, 0.1f, 0, 1, 0.015f, Flexa::FreezeAxis::None, 0},
        {"half weight", 4, 0, 0.15f, 0.3f, 0.5f, 0.002f, Flexa::FreezeAxis::None, 0},
    };
    // The director steps them in this order: the chains that go together first, so they meet in
    // the same lanes.
    std::vector<std::pair<Flexa*, Flexa*>> pairs;  // together, alone
    for (const Variant& v : variants) pairs.emplace_back(MakeVariant(v, false), nullptr);
    for (size_t k = 0; k < pairs.size(); ++k) pairs[k].second = MakeVariant(variants[k], true);
    for (int step = 0; step < 60; ++step) {
      for (size_t k = 0; k < pairs.size(); ++k)
        for (Flexa* chain : {pairs[k].first, pairs[k].second}) Sway(chain, step, k);
      world->StepFrame(0.02f);
    }
    for (size_t k = 0; k < pairs.size(); ++k) {
      SCOPED_TRACE(variants[k].name);
      ExpectMovesAsItsTwin(pairs[k].first, pairs[k].second);
    }
  }
}

TEST_F(FlexaTest, ChainsHeldSideBySideBetweenStepsKeepWhatWasWrittenAndWhereTheyWere) {
  // Chains stepped together keep their particles in their lanes from step to step. What is
  // written to the particles between steps must be what the next step starts from, and a chain
  // that comes to another lane (one before it left) must bring its own particles along: ten
  // chains fill eight lanes and two of the next eight.
  Spawn<GameDirector>("Director");
  const Variant plain{"plain", 4, 0, 0.1f, 0.3f, 1, 0, Flexa::FreezeAxis::None, 1};
  std::vector<std::pair<Flexa*, Flexa*>> pairs;  // together, alone
  for (int k = 0; k < 10; ++k) pairs.emplace_back(MakeVariant(plain, false), nullptr);
  for (auto& pair : pairs) pair.second = MakeVariant(plain, true);
  for (int step = 0; step < 40; ++step) {
    if (step == 10) {
      // A push through the particles themselves, and a freeze.
      for (Flexa* chain : {pairs[1].first, pairs[1].second})
        for (Flexa::Particle& p : chain->Particles()) p.m_PrevPosition = p.m_Position - Vector3(0.05f, 0, 0.02f);
      for (Flexa* chain : {pairs[2].first, pairs[2].second}) chain->FreezeAllParticles(1);
    }
    if (step == 12) {
      // Read between steps, the lanes holding on.
      ExpectMovesAsItsTwin(pairs[3].first, pairs[3].second);
    }
    if (step == 20) {
      // The first leaves: every chain after it moves up a lane.
      for (Flexa* chain : {pairs[0].first, pairs[0].second}) engine::Destroy(chain->gameObject());
      pairs.erase(pairs.begin());
    }
    for (size_t k = 0; k < pairs.size(); ++k)
      for (Flexa* chain : {pairs[k].first, pairs[k].second}) Sway(chain, step, k);
    world->StepFrame(0.02f);
  }
  for (size_t k = 0; k < pairs.size(); ++k) {
    SCOPED_TRACE(k);
    ExpectMovesAsItsTwin(pairs[k].first, pairs[k].second);
  }
}

TEST_F(FlexaTest, AChainUnderAnothersBonesSeesThemAsTheyWereWrittenThisStep) {
  // B hangs from A's last bone and C's collider sits on A's middle bone: stepped by the
  // director they must see A where A's step of this frame put it, as when stepped one by one.
  Spawn<GameDirector>("Director");
  struct Scene {
    Flexa* a = nullptr;
    Flexa* b = nullptr;
    Flexa* c = nullptr;
  };
  auto make = [](bool registered) {
    Scene s;
    s.a = MakeChain(3);
    s.a->m_Force = {0.01f, 0, 0};
    auto* bChain = GameObject::Create("B", s.a->transform())->AddComponent<Flexa>();
    Transform* parent = Bone(s.a, 2);
    for (int i = 0; i < 3; ++i) {
      parent = GameObject::Create("strand" + std::to_string(i), parent)->transform();
      parent->SetLocalPosition({0, -0.1f, 0});
      if (i == 0) bChain->m_Root = parent;
    }
    bChain->m_Force = {0, 0, 0.01f};
    bChain->SetupParticles();
    s.b = bChain;
    s.c = MakeChain(3, 0.1f, {0.1f, 1, 0});
    s.c->transform()->SetParent(s.a->transform(), false);
    auto* sphere = Bone(s.a, 1)->gameObject()->AddComponent<FlexaCollider>();
    sphere->m_Radius = 0.08f;
    s.c->m_Colliders = {sphere};
    s.c->SetupParticles();
    if (registered)
      for (Flexa* f : {s.a, s.b, s.c}) GameDirector::flexas().Add(engine::Ref<Flexa>(f));
    return s;
  };
  const Scene queued = make(true), oneByOne = make(false);
  for (int step = 0; step < 30; ++step) {
    world->StepFrame(0.02f);
    for (Flexa* f : {oneByOne.a, oneByOne.b, oneByOne.c}) f->StepPhysics();
  }
  for (auto [x, y] : {std::pair{queued.a, oneByOne.a}, {queued.b, oneByOne.b}, {queued.c, oneByOne.c}})
    for (int i = 0; i < x->GetParticleCount(); ++i) ExpectNear(x->GetParticlePosition(i), y->GetParticlePosition(i), 1e-6f);
  EXPECT_GT(queued.b->GetParticlePosition(0).x, 0.02f);  // B's root rode on A's swing
}

// [SECTION] Switching on and off

TEST_F(FlexaTest, DisablingRestoresTheSetUpPoseAndEnablingPutsTheParticlesBackOnTheBones) {
  Flexa* chain = MakeChain(3);
  chain->m_Force = {0.01f, 0, 0};
  for (int i = 0; i < 10; ++i) chain->StepPhysics();
  ASSERT_GT(Bone(chain, 2)->position().x, 0.01f);
  chain->SetEnabled(false);
  ExpectNear(Bone(chain, 2)->position(), {0, 0.8f, 0});
  chain->transform()->SetPosition({1, 0, 0});
  chain->SetEnabled(true);
  for (const auto& p : chain->Particles()) {
    ExpectNear(p.m_Position, p.m_Transform->position());
    EXPECT_EQ(p.m_Position, p.m_PrevPosition);
  }
  EXPECT_EQ(chain->m_ObjectPrevPosition, Vector3(1, 0, 0));
}

TEST_F(FlexaTest, ADistantChainStopsAndComingNearResetsItFirst) {
  GameDirector* director = Spawn<GameDirector>("Director");
  engine::Camera* camera = GameObject::Create("Camera")->AddComponent<engine::Camera>();
  director->mainCamera = camera;
  camera->transform()->SetPosition({0, 0, 30});
  Flexa* chain = MakeChain(3);
  chain->m_DistantDisable = true;
  chain->StepPhysics();
  EXPECT_TRUE(chain->m_DistantDisabled);
  // Far away the chain is not updated: the particles stay behind when the body moves.
  chain->transform()->SetPosition({3, 0, 0});
  for (int i = 0; i < 5; ++i) chain->StepPhysics();
  ExpectNear(chain->GetParticlePosition(2), {0, 0.8f, 0});

  // Coming near puts them back on the bones before the update.
  camera->transform()->SetPosition({3, 0, 5});
  chain->StepPhysics();
  EXPECT_FALSE(chain->m_DistantDisabled);
  ExpectNear(chain->GetParticlePosition(2), {3, 0.8f, 0}, 1e-3f);

  // Without a camera the last answer stands.
  director->mainCamera = nullptr;
  chain->StepPhysics();
  EXPECT_FALSE(chain->m_DistantDisabled);
}

TEST_F(FlexaTest, WeightZeroSwitchesTheChainOff) {
  Flexa* chain = MakeChain(3);
  chain->m_Force  = {0.01f, 0, 0};
  chain->m_Weight = 0;
  for (int i = 0; i < 5; ++i) chain->StepPhysics();
  ExpectNear(chain->GetParticlePosition(2), {0, 0.8f, 0});
  EXPECT_EQ(chain->m_Time, 0.0f);
}

TEST_F(FlexaTest, TheDirectorStepsRegisteredChainsAndADestroyedChainLeavesTheRegistry) {
  Spawn<GameDirector>("Director");
  Flexa* chain = MakeChain(3);
  chain->m_Force = {0.01f, 0, 0};
  world->StepFrame(0.1f);
  ExpectNear(chain->GetParticlePosition(2), {0, 0.8f, 0});  // not registered: untouched
  GameDirector::flexas().Add(engine::Ref<Flexa>(chain));
  world->StepFrame(0.1f);
  EXPECT_GT(chain->GetParticlePosition(2).x, 0.0f);
  engine::Destroy(chain->gameObject());
  EXPECT_EQ(GameDirector::flexas().Count(), 0);
}

}  // namespace
}  // namespace quom::test
