// Trigger events per shape pair, and the world's bookkeeping when bodies change and go.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/Core.h"
#include "engine/physics/Physics.h"

using namespace engine;

namespace {

// Collects the trigger events of one step as "E:name", "S:name", "X:name".
class TriggerLog : public Component {
public:
  std::vector<std::string> step;
  void OnTriggerEnter(Collider* c) override { step.push_back("E:" + c->gameObject()->name()); }
  void OnTriggerStay(Collider* c) override { step.push_back("S:" + c->gameObject()->name()); }
  void OnTriggerExit(Collider* c) override { step.push_back("X:" + c->gameObject()->name()); }
  std::string Take() {
    std::sort(step.begin(), step.end());
    std::string s;
    for (const std::string& e : step) s += (s.empty() ? "" : " ") + e;
    step.clear();
    return s.empty() ? "-" : s;
  }
};

enum class Shape { BOX, SPHERE, CAPSULE };

// Sizes: the trigger is the larger one (box 1 m, sphere radius 0.5, capsule radius 0.3 and
// 1.6 m long); the other is a box of 0.4 m, a sphere of radius 0.2 or a capsule of radius
// 0.15 and 0.8 m long. Capsules stand along y unless turned.
Collider* AddShape(GameObject* go, Shape shape, bool large) {
  switch (shape) {
    case Shape::BOX: {
      auto* c = go->AddComponent<BoxCollider>();
      c->SetSize(Vector3::one() * (large ? 1.0f : 0.4f));
      return c;
    }
    case Shape::SPHERE: {
      auto* c = go->AddComponent<SphereCollider>();
      c->SetRadius(large ? 0.5f : 0.2f);
      return c;
    }
    case Shape::CAPSULE: {
      auto* c = go->AddComponent<CapsuleCollider>();
      c->SetRadius(large ? 0.3f : 0.15f);
      c->SetHeight(large ? 1.6f : 0.8f);
      return c;
    }
  }
  return nullptr;
}

enum class Mover {
  KINEMATIC_BODY,  // the other shape on a kinematic body, the trigger standing alone
  DYNAMIC_BODY,    // the same on a body without gravity, placed each step
  COMPOUND_BODY,   // two of the other shape on children of one body, 0.3 m to either side in z
  TRIGGER_ON_BODY, // the trigger rides a kinematic body; the other shape stands alone, solid
};

struct TriggerCase {
  const char* name;
  Shape       trigger, other;
  Mover       mover;
  float       touch;  // centre distance along x at which the two faces meet
  Vector3     triggerEuler, otherEuler;
};

// The other shape's centre along x, in steps, relative to the touching distance: far, just
// apart (3 mm), grazing (3 mm in), deep (centres together), grazing, just apart, far; then
// in again and out through the far side.
std::vector<float> Path(float touch) {
  return {-(touch + 0.5f), -(touch + 0.003f), -(touch - 0.003f), -(touch - 0.003f), -0.1f, 0.0f,
          -(touch - 0.003f), -(touch + 0.003f), -(touch + 0.5f), -(touch - 0.003f), 0.0f, touch - 0.003f,
          touch + 0.003f, touch + 0.5f};
}

class TriggerTableTest : public ::testing::TestWithParam<TriggerCase> {
protected:
  void SetUp() override {
    SetLogEcho(false);
    Physics::ResetSettings();
  }
  void TearDown() override { Physics::ResetSettings(); }
  World world;
};

TEST_P(TriggerTableTest, EnterStayAndExitFollowTheShapesMeeting) {
  const TriggerCase& c = GetParam();
  GameObject* trigger = GameObject::Create("Trigger");
  trigger->transform()->SetEulerAngles(c.triggerEuler);
  AddShape(trigger, c.trigger, true)->SetIsTrigger(true);
  auto* log = trigger->AddComponent<TriggerLog>();

  GameObject* mover = GameObject::Create("Mover");
  mover->transform()->SetEulerAngles(c.otherEuler);
  std::vector<std::string> names;
  if (c.mover == Mover::COMPOUND_BODY) {
    for (float z : {-0.3f, 0.3f}) {
      GameObject* part = GameObject::Create(z < 0 ? "PartA" : "PartB", mover->transform());
      part->transform()->SetLocalPosition(Vector3(0, 0, z));
      AddShape(part, c.other, false);
      names.push_back(part->name());
    }
  } else if (c.mover != Mover::TRIGGER_ON_BODY) {
    AddShape(mover, c.other, false);
    names.push_back("Mover");
  }
  GameObject* carried = trigger;  // what moves along the path
  if (c.mover == Mover::TRIGGER_ON_BODY) {
    // The trigger now moves; the other shape stands alone at the origin.
    AddShape(mover, c.other, false);
    names.push_back("Mover");
    trigger->AddComponent<Rigidbody>()->SetIsKinematic(true);
  } else {
    auto* rb = mover->AddComponent<Rigidbody>();
    rb->SetUseGravity(false);
    rb->SetIsKinematic(c.mover != Mover::DYNAMIC_BODY);
    carried = mover;
  }

  std::vector<std::string> got, want;
  const std::vector<float> path = Path(c.touch);
  bool was = false;
  for (size_t i = 0; i < path.size(); ++i) {
    const float x = c.mover == Mover::TRIGGER_ON_BODY ? -path[i] : path[i];
    carried->transform()->SetPosition(Vector3(x, 0, 0));
    if (auto* rb = carried->GetComponent<Rigidbody>(); rb && !rb->isKinematic()) {
      rb->SetVelocity(Vector3::zero());
      rb->SetAngularVelocity(Vector3::zero());
    }
    world.StepFrame(Time::fixedDeltaTime());
    got.push_back(log->Take());
    const bool is = std::fabs(path[i]) < c.touch;
    std::vector<std::string> events;
    for (const std::string& n : names)
      if (is || was) events.push_back(std::string(is && was ? "S:" : is ? "E:" : "X:") + n);
    std::string s;
    for (const std::string& e : events) s += (s.empty() ? "" : " ") + e;
    want.push_back(s.empty() ? "-" : s);
    was = is;
  }
  EXPECT_EQ(got, want);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, TriggerTableTest,
    ::testing::Values(
        TriggerCase{"BoxBox", Shape::BOX, Shape::BOX, Mover::KINEMATIC_BODY, 0.7f, {}, {}},
        TriggerCase{"BoxSphere", Shape::BOX, Shape::SPHERE, Mover::KINEMATIC_BODY, 0.7f, {}, {}},
        TriggerCase{"BoxCapsule", Shape::BOX, Shape::CAPSULE, Mover::KINEMATIC_BODY, 0.65f, {}, {90, 0, 0}},
        TriggerCase{"SphereBox", Shape::SPHERE, Shape::BOX, Mover::KINEMATIC_BODY, 0.7f, {}, {}},
        TriggerCase{"SphereSphere", Shape::SPHERE, Shape::SPHERE, Mover::KINEMATIC_BODY, 0.7f, {}, {}},
        TriggerCase{"SphereCapsule", Shape::SPHERE, Shape::CAPSULE, Mover::KINEMATIC_BODY, 0.65f, {}, {90, 0, 0}},
        TriggerCase{"CapsuleBox", Shape::CAPSULE, Shape::BOX, Mover::KINEMATIC_BODY, 0.5f, {}, {}},
        TriggerCase{"CapsuleSphere", Shape::CAPSULE, Shape::SPHERE, Mover::KINEMATIC_BODY, 0.5f, {}, {}},
        TriggerCase{"CapsuleCapsule", Shape::CAPSULE, Shape::CAPSULE, Mover::KINEMATIC_BODY, 0.45f, {}, {90, 0, 0}},
        // Turned about x, the faces that meet stay the same.
        TriggerCase{"TurnedBoxes", Shape::BOX, Shape::BOX, Mover::KINEMATIC_BODY, 0.7f, {45, 0, 0}, {30, 0, 0}},
        TriggerCase{"LyingCapsuleSphere", Shape::CAPSULE, Shape::SPHERE, Mover::KINEMATIC_BODY, 1.0f, {0, 0, 90}, {}},
        TriggerCase{"BoxDynamicCapsule", Shape::BOX, Shape::CAPSULE, Mover::DYNAMIC_BODY, 0.65f, {}, {90, 0, 0}},
        TriggerCase{"SphereCompoundOfBoxes", Shape::SPHERE, Shape::BOX, Mover::COMPOUND_BODY, 0.6815f, {}, {}},
        TriggerCase{"BoxCompoundOfSpheres", Shape::BOX, Shape::SPHERE, Mover::COMPOUND_BODY, 0.7f, {}, {}},
        TriggerCase{"SphereOnABodyPastABox", Shape::SPHERE, Shape::BOX, Mover::TRIGGER_ON_BODY, 0.7f, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

class PhysicsBookkeepingTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetLogEcho(false);
    Physics::ResetSettings();
    Physics::SetGravity(Vector3::zero());
  }
  void TearDown() override { Physics::ResetSettings(); }
  void Step() { world.StepFrame(Time::fixedDeltaTime()); }
  PhysicsWorld& physics() { return *PhysicsWorld::Current(); }
  World world;
};

TEST_F(PhysicsBookkeepingTest, ABodyChangedTwiceInAFrameIsBuiltOnceAndKeepsItsVelocity) {
  GameObject* go = GameObject::Create("Body");
  go->AddComponent<BoxCollider>()->SetSize(Vector3(1, 0.5f, 0.5f));
  auto* rb = go->AddComponent<Rigidbody>();
  rb->SetMass(2);  // before the first build: still one
  const uint64_t before = physics().bodyRebuilds();
  Step();
  EXPECT_EQ(physics().bodyRebuilds() - before, 1u) << "a new body with its collider and mass";
  rb->SetVelocity(Vector3(1, 0, 0));
  Step();
  const uint64_t running = physics().bodyRebuilds();
  rb->SetMass(3);
  rb->SetCenterOfMass(Vector3(0.1f, 0, 0));
  rb->SetInertiaTensor(Vector3(0.5f, 0.5f, 0.5f));
  go->GetComponent<BoxCollider>()->SetSize(Vector3(1, 0.6f, 0.6f));
  Step();
  EXPECT_EQ(physics().bodyRebuilds() - running, 1u);
  EXPECT_NEAR(rb->velocity().x, 1.0f, 1e-4f);
  EXPECT_EQ(rb->inertiaTensor(), Vector3(0.5f, 0.5f, 0.5f));
  EXPECT_NEAR(rb->worldCenterOfMass().x - go->transform()->position().x, 0.1f, 1e-5f);
}

// Thousands of bodies joining between two steps (a large save loading) go through the broad
// phase's tree being rebuilt as it grows; every pair must still be found, and found again when
// half of them leave and come back.
TEST_F(PhysicsBookkeepingTest, ThousandsOfBodiesJoiningAtOnceMeetTheirNeighboursAndNoOneElse) {
  constexpr int kCount = 3000;
  std::vector<GameObject*> row;
  for (int i = 0; i < kCount; ++i) {
    std::string name = "R";
    name += std::to_string(i);
    GameObject* go = GameObject::Create(name);
    go->transform()->SetPosition(Vector3(0.9f * float(i), 0, float(i % 7) * 0.01f));  // 0.1 m of overlap
    auto* sphere = go->AddComponent<SphereCollider>();
    sphere->SetRadius(0.5f);
    sphere->SetIsTrigger(true);
    go->AddComponent<Rigidbody>()->SetIsKinematic(true);
    row.push_back(go);
  }
  Step();
  EXPECT_EQ(physics().bodyCount(), size_t(kCount));
  EXPECT_EQ(physics().pairCount(), size_t(kCount - 1));
  for (int i = 1; i < kCount; i += 2) row[size_t(i)]->SetActive(false);
  Step();
  EXPECT_EQ(physics().pairCount(), 0u) << "the ones left are 1.8 m apart";
  for (int i = 1; i < kCount; i += 2) row[size_t(i)]->SetActive(true);
  Step();
  EXPECT_EQ(physics().pairCount(), size_t(kCount - 1));
}

// Kinematic bodies carrying trigger spheres, all at one spot: every two of them are a pair.
struct RemovalCase {
  const char*      name;
  std::vector<int> order;    // which bodies go, one per step
  bool             destroy;  // destroyed, or switched off
};

class PhysicsRemovalTest : public PhysicsBookkeepingTest, public ::testing::WithParamInterface<RemovalCase> {};

TEST_P(PhysicsRemovalTest, RemovingBodiesAtOneSpotInAnyOrderLeavesNoStalePair) {
  const RemovalCase& c = GetParam();
  constexpr int kCount = 6;
  std::vector<GameObject*> bodies;
  std::vector<TriggerLog*> logs;
  for (int i = 0; i < kCount; ++i) {
    std::string name = "B";
    name += std::to_string(i);
    GameObject* go = GameObject::Create(name);
    auto* sphere = go->AddComponent<SphereCollider>();
    sphere->SetIsTrigger(true);
    go->AddComponent<Rigidbody>()->SetIsKinematic(true);
    logs.push_back(go->AddComponent<TriggerLog>());
    bodies.push_back(go);
  }
  Step();
  EXPECT_EQ(physics().pairCount(), size_t(kCount * (kCount - 1) / 2));
  std::vector<bool> gone(kCount, false);
  int left = kCount;
  for (int victim : c.order) {
    for (int i = 0; i < kCount; ++i)
      if (!gone[size_t(i)]) logs[size_t(i)]->step.clear();  // a destroyed body's log went with it
    if (c.destroy) Destroy(bodies[size_t(victim)]);
    else bodies[size_t(victim)]->SetActive(false);
    gone[size_t(victim)] = true;
    --left;
    Step();
    EXPECT_EQ(physics().pairCount(), size_t(left * (left - 1) / 2)) << "after " << victim;
    EXPECT_EQ(physics().bodyCount(), size_t(left));
    for (int i = 0; i < kCount; ++i) {
      if (gone[size_t(i)]) continue;
      // The others stay with the ones left, and a body switched off leaves once.
      std::vector<std::string> events;
      for (int k = 0; k < kCount; ++k) {
        if (k == i || (gone[size_t(k)] && k != victim)) continue;
        if (k == victim && c.destroy) continue;
        std::string e = k == victim ? "X:B" : "S:B";
        e += std::to_string(k);
        events.push_back(e);
      }
      std::sort(events.begin(), events.end());
      std::string want;
      for (const std::string& e : events) want += (want.empty() ? "" : " ") + e;
      EXPECT_EQ(logs[size_t(i)]->Take(), want.empty() ? "-" : want) << "B" << i << " after " << victim;
    }
  }
  if (!c.destroy)
    for (int victim : c.order) {
      bodies[size_t(victim)]->SetActive(true);
      ++left;
    }
  Step();
  EXPECT_EQ(physics().pairCount(), size_t(left * (left - 1) / 2));
}

INSTANTIATE_TEST_SUITE_P(
    Orders, PhysicsRemovalTest,
    ::testing::Values(RemovalCase{"FirstToLastSwitchedOff", {0, 1, 2, 3, 4}, false},
                      RemovalCase{"LastToFirstSwitchedOff", {5, 4, 3, 2, 1}, false},
                      RemovalCase{"FromTheMiddleDestroyed", {2, 3, 1, 4, 0}, true},
                      RemovalCase{"EveryOtherDestroyed", {1, 3, 5, 0}, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
