/*
 * Steps a World frame by frame and checks hook order, object lifetime, hierarchy, lookup and
 * clocks. Most hook tests let Tracer components append "name.hook" strings to the fixture's
 * vector, reached through a global pointer, and compare the whole vector. Awake and OnEnable run
 * inside the call that adds or activates, Start and the tick hooks inside StepFrame, and the
 * destruction hooks at the end of that frame. The trace is therefore cleared between phases, so
 * that a comparison covers one phase.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Core.h"

using namespace engine;

namespace {

// Components have no access to the fixture, so the trace is reached through this pointer. It is
// null outside a running test, which is why the hooks check it before writing.
std::vector<std::string>* g_trace = nullptr;

// Writes every hook it receives into the shared trace, tagged with its object's name.
class Tracer : public Component {
public:
  void Awake() override { Note("Awake"); }
  void Start() override { Note("Start"); }
  void FixedUpdate() override { Note("FixedUpdate"); }
  void Update() override { Note("Update"); }
  void LateUpdate() override { Note("LateUpdate"); }
  void OnEnable() override { Note("OnEnable"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }
  void Note(const char* hook) {
    if (g_trace) g_trace->push_back(gameObject()->name() + "." + hook);
  }
};

class ObjectTest : public ::testing::Test {
protected:
  void SetUp() override { g_trace = &trace; }
  // The pointer is dropped before the fixture's members are destroyed. world is declared after
  // trace and so goes first; a hook that runs while it is torn down finds null and writes nothing.
  void TearDown() override { g_trace = nullptr; }
  std::vector<std::string> trace;
  World world;
};

TEST_F(ObjectTest, HookOrderForActiveObject) {
  GameObject* go = GameObject::Create("a");
  go->AddComponent<Tracer>();
  EXPECT_EQ(trace, (std::vector<std::string>{"a.Awake", "a.OnEnable"}));
  trace.clear();
  world.StepFrame(0.02f);  // exactly one physics step
  EXPECT_EQ(trace, (std::vector<std::string>{"a.Start", "a.FixedUpdate", "a.Update", "a.LateUpdate"}));
  trace.clear();
  Destroy(go);
  EXPECT_TRUE(trace.empty());  // hooks wait for the end of the frame
  world.StepFrame(0.0f);
  EXPECT_EQ(trace, (std::vector<std::string>{"a.OnDisable", "a.OnDestroy"}));
}

TEST_F(ObjectTest, HookOrderForInactiveObjectThenActivated) {
  GameObject* go = GameObject::Create("b");
  // The object is switched off before the component is added, so AddComponent runs no hook and
  // Awake waits for the first activation.
  go->SetActive(false);
  go->AddComponent<Tracer>();
  world.StepFrame(0.02f);
  EXPECT_TRUE(trace.empty());
  go->SetActive(true);
  EXPECT_EQ(trace, (std::vector<std::string>{"b.Awake", "b.OnEnable"}));
  trace.clear();
  go->SetActive(false);
  go->SetActive(true);
  EXPECT_EQ(trace, (std::vector<std::string>{"b.OnDisable", "b.OnEnable"}));  // created once only
  trace.clear();
  world.StepFrame(0.0f);  // no physics step this frame
  EXPECT_EQ(trace, (std::vector<std::string>{"b.Start", "b.Update", "b.LateUpdate"}));
}

TEST_F(ObjectTest, DisabledComponentIsCreatedButNotEnabledAndChildFollowsParent) {
  GameObject* parent = GameObject::Create("p");
  parent->SetActive(false);
  GameObject* child = GameObject::Create("c", parent->transform());
  auto* t = child->AddComponent<Tracer>();
  EXPECT_FALSE(child->activeInHierarchy());
  EXPECT_TRUE(trace.empty());
  // Disabled before it was ever woken: activating the parent then gives Awake without OnEnable,
  // and enabling it later delivers the missing OnEnable at once.
  t->SetEnabled(false);
  parent->SetActive(true);
  EXPECT_EQ(trace, (std::vector<std::string>{"c.Awake"}));
  t->SetEnabled(true);
  EXPECT_EQ(trace, (std::vector<std::string>{"c.Awake", "c.OnEnable"}));
}

// Destroys a victim during its own frame hook.
class Killer : public Component {
public:
  Ref<GameObject> victim;
  Ref<Component>  victimComponent;  // destroyed alone when set
  bool            sawNoneAtOnce = false;
  void Update() override {
    // The component is looked at first, so it wins when both targets are set. Get returns null
    // once a target is destroyed, so with nothing left to destroy later Updates do nothing and the
    // killer can go on ticking.
    if (Component* c = victimComponent.Get()) {
      Destroy(c);
      // Read inside the same Update, straight after Destroy, to show that the Ref turns null
      // without waiting for the frame-end hooks.
      sawNoneAtOnce = (victimComponent == nullptr);
    } else if (GameObject* v = victim.Get()) {
      Destroy(v);
      sawNoneAtOnce = (victim == nullptr);
    }
  }
};

TEST_F(ObjectTest, DestroyDuringPassReadsNoneAtOnceAndFreesAtFrameEnd) {
  GameObject* killerObj = GameObject::Create("killer");
  auto* killer = killerObj->AddComponent<Killer>();
  GameObject* victim = GameObject::Create("victim");
  victim->AddComponent<Tracer>();
  GameObject* child = GameObject::Create("victimChild", victim->transform());
  Ref<GameObject> childRef = child;
  Ref<Tracer> tracerRef = victim->GetComponent<Tracer>();
  killer->victim = victim;
  // Taken while the victim and its child both exist. Destroying the victim takes the child along,
  // hence the expected drop of 2.
  size_t before = world.objectCount();
  trace.clear();
  world.StepFrame(0.0f);
  EXPECT_TRUE(killer->sawNoneAtOnce);
  EXPECT_EQ(childRef, nullptr);
  EXPECT_EQ(tracerRef, nullptr);
  // The victim's Update ran before or not at all, then its end-of-frame hooks.
  ASSERT_GE(trace.size(), 2u);
  EXPECT_EQ(trace[trace.size() - 2], "victim.OnDisable");
  EXPECT_EQ(trace.back(), "victim.OnDestroy");
  EXPECT_EQ(world.objectCount(), before - 2);
  EXPECT_EQ(GameObject::Find("victim", true), nullptr);
}

TEST_F(ObjectTest, DestroyedInAPassRunsNoFurtherTickHooks) {
  // The first turn destroys the whole object, the second only its Tracer. Both share one World, so
  // each turn has to clear away what it created.
  for (bool wholeObject : {true, false}) {
    SCOPED_TRACE(wholeObject ? "object" : "component");
    GameObject* victim = GameObject::Create("victim");
    auto* tracer = victim->AddComponent<Tracer>();
    auto* killer = GameObject::Create("killer")->AddComponent<Killer>();  // ticks after the victim
    // Gets Start out of the way, so that the frame traced below begins with Update.
    world.StepFrame(0.0f);
    // Next frame the victim ticks first, then the killer takes it away before the late pass.
    if (wholeObject) killer->victim = victim;
    else killer->victimComponent = tracer;
    trace.clear();
    world.StepFrame(0.0f);
    // The missing entry is LateUpdate: the victim had its Update before it was destroyed, and the
    // late pass then skipped it.
    EXPECT_EQ(trace, (std::vector<std::string>{"victim.Update", "victim.OnDisable", "victim.OnDestroy"}));
    trace.clear();
    world.StepFrame(0.0f);
    EXPECT_TRUE(trace.empty());
    Destroy(killer->gameObject());
    // In the component turn the victim object is still alive without its Tracer and needs a
    // Destroy of its own.
    if (!wholeObject) Destroy(victim);
    world.StepFrame(0.0f);
  }
}

TEST_F(ObjectTest, RefsStayNoneAfterSlotReuse) {
  GameObject* a = GameObject::Create("a");
  Ref<GameObject> ra = a;
  Destroy(a);
  world.StepFrame(0);
  GameObject* b = GameObject::Create("b");  // likely takes a's slot
  // This must hold whether or not b landed in the old slot. A Ref that remembered nothing but the
  // slot would now point at b.
  EXPECT_EQ(ra, nullptr);
  EXPECT_NE(Ref<GameObject>(b), nullptr);
  EXPECT_FALSE(ra == Ref<GameObject>(b));
}

TEST_F(ObjectTest, TransformHierarchyAndReparenting) {
  GameObject* parent = GameObject::Create("parent");
  parent->transform()->SetPosition(Vector3(1, 2, 3));
  parent->transform()->SetRotation(Quaternion::Euler(0, 90, 0));
  parent->transform()->SetLocalScale(Vector3(2, 2, 2));
  GameObject* child = GameObject::Create("child", parent->transform());
  child->transform()->SetLocalPosition(Vector3(0, 0, 1));
  // +z of a parent turned 90 degrees about y is world +x; scale 2 doubles it.
  EXPECT_TRUE(Approximately(child->transform()->position(), Vector3(3, 2, 3), 1e-4f));
  // The inverse undoes the parent's pose backwards: (3, 2, 3) minus (1, 2, 3) is (2, 0, 0), turned
  // back it is (0, 0, 2), and divided by the scale 2 it is (0, 0, 1).
  EXPECT_TRUE(Approximately(parent->transform()->InverseTransformPoint(Vector3(3, 2, 3)), Vector3(0, 0, 1), 1e-4f));
  EXPECT_TRUE(Approximately(child->transform()->forward(), Vector3(1, 0, 0), 1e-4f));

  // Keeping the world pose.
  child->transform()->SetParent(nullptr, true);
  EXPECT_TRUE(Approximately(child->transform()->position(), Vector3(3, 2, 3), 1e-4f));
  EXPECT_TRUE(Approximately(child->transform()->lossyScale(), Vector3(2, 2, 2), 1e-4f));
  // Keeping the local pose instead.
  child->transform()->SetParent(parent->transform(), false);
  // While detached, the child's local position equalled its world position (3, 2, 3). With false
  // that value is carried over as it stands, so the child moves in the world.
  EXPECT_TRUE(Approximately(child->transform()->localPosition(), Vector3(3, 2, 3), 1e-4f));
  EXPECT_EQ(parent->transform()->childCount(), 1);
  // A parent cannot become its own descendant's child.
  LogCapture log;
  parent->transform()->SetParent(child->transform());
  // The parent has to stay a root; otherwise the parent links would form a ring and a walk up the
  // hierarchy would never end.
  EXPECT_EQ(parent->transform()->parent(), nullptr);
  EXPECT_TRUE(log.Contains("descendant"));
  // Sibling order, among roots and among children.
  GameObject* second = GameObject::Create("second");
  GameObject* kid2 = GameObject::Create("kid2", parent->transform());
  // Roots and children are numbered separately: parent is 0 and second is 1 among the roots, while
  // child is 0 and kid2 is 1 under parent. Moving second and kid2 to the front swaps both pairs.
  EXPECT_EQ(parent->transform()->GetSiblingIndex(), 0);
  EXPECT_EQ(second->transform()->GetSiblingIndex(), 1);
  EXPECT_EQ(kid2->transform()->GetSiblingIndex(), 1);
  second->transform()->SetAsFirstSibling();
  kid2->transform()->SetAsFirstSibling();
  EXPECT_EQ(second->transform()->GetSiblingIndex(), 0);
  EXPECT_EQ(parent->transform()->GetSiblingIndex(), 1);
  EXPECT_EQ(child->transform()->GetSiblingIndex(), 1);
}

class Base : public Component {};
class Derived : public Base {};
struct Greeter {
  virtual ~Greeter() = default;
  virtual std::string Hello() const = 0;
};
// Component comes first among the bases, so the Greeter part normally lies at a different address.
// A lookup by Greeter has to return the adjusted pointer, not the component's own.
class Friendly : public Component, public Greeter {
public:
  std::string Hello() const override { return "hi from " + gameObject()->name(); }
};

TEST_F(ObjectTest, LookupByTypeAndName) {
  GameObject* root = GameObject::Create("root");
  GameObject* mid = GameObject::Create("mid", root->transform());
  GameObject* leaf = GameObject::Create("leaf", mid->transform());
  auto* d = leaf->AddComponent<Derived>();
  EXPECT_EQ(leaf->GetComponent<Base>(), d);  // subclasses count
  EXPECT_EQ(root->GetComponentInChildren<Base>(), d);
  EXPECT_EQ(leaf->GetComponentInParent<Derived>(), d);
  EXPECT_EQ(root->GetComponentInParent<Derived>(), nullptr);
  mid->SetActive(false);
  // leaf is still active itself, but an inactive ancestor makes it inactive in the hierarchy. The
  // default search passes over it, and the argument true lets inactive objects in.
  EXPECT_EQ(root->GetComponentInChildren<Base>(), nullptr);
  EXPECT_EQ(root->GetComponentInChildren<Base>(true), d);
  EXPECT_EQ(GameObject::Find("leaf"), nullptr);
  EXPECT_EQ(GameObject::Find("leaf", true), leaf);
  EXPECT_EQ(root->transform()->FindDeep("leaf"), leaf->transform());
  EXPECT_EQ(root->transform()->Find("leaf"), nullptr);  // not a direct child
  EXPECT_EQ(root->GetComponentsInChildren<Base>(true).size(), 1u);
  // Asked again, and for a side base whose pointer differs from the component's.
  mid->AddComponent<Base>();
  // mid now owns a Base that is no Derived. The same question must fail here and still succeed on
  // leaf, so an answer found for one object must not be applied to the other.
  EXPECT_EQ(mid->GetComponent<Derived>(), nullptr);
  EXPECT_EQ(leaf->GetComponent<Derived>(), d);
  EXPECT_EQ(mid->GetComponent<Greeter>(), nullptr);
  auto* f = leaf->AddComponent<Friendly>();
  // The second turn repeats the same query. If the lookup remembers its first result, the pointer
  // adjustment has to be remembered with it.
  for (int i = 0; i < 2; ++i) {
    Greeter* g = leaf->GetComponent<Greeter>();
    ASSERT_EQ(g, static_cast<Greeter*>(f));
    EXPECT_EQ(g->Hello(), "hi from leaf");
  }
}

// Counts physics steps and frames.
class StepCounter : public Component {
public:
  int fixed = 0, frames = 0;
  std::vector<float> fixedDeltas;
  void FixedUpdate() override { ++fixed; fixedDeltas.push_back(Time::deltaTime()); }
  void Update() override { ++frames; }
};

TEST_F(ObjectTest, FrameLoopRunsZeroOneOrSeveralPhysicsStepsPerFrame) {
  auto* c = GameObject::Create("c")->AddComponent<StepCounter>();
  struct Case { float dt; int expectedSteps; };
  // Accumulated: 0.01 -> 0; 0.02 -> 1 (0.01 + 0.01 carried); 0.05 -> 2 (0.05 + 0.0); 0.5 -> capped at 0.1 -> 5.
  const Case cases[] = {{0.01f, 0}, {0.01f, 1}, {0.05f, 2}, {0.5f, 5}, {0.0f, 0}};
  for (const Case& k : cases) {
    // The counter runs on through the table, so a case is measured from its own starting value.
    // Time left over from one row feeds the next, which makes the order of the rows matter.
    int before = c->fixed;
    world.StepFrame(k.dt);
    EXPECT_EQ(c->fixed - before, k.expectedSteps) << "dt " << k.dt;
  }
  EXPECT_EQ(c->frames, 5);
  for (float d : c->fixedDeltas) EXPECT_FLOAT_EQ(d, 0.02f);  // deltaTime inside a step is the step
  // 0 + 1 + 2 + 5 + 0 = 8 steps in 5 frames; the frame with a dt of 0 still counts as a frame.
  EXPECT_EQ(Time::physicsStepCount(), 8u);
  EXPECT_EQ(Time::frameCount(), 5u);
}

// A float clock loses 0.04 % over 100,000 frames of 1 ms (2 % by 7 M, and stops near 65,000 s).
TEST_F(ObjectTest, TheClocksKeepTimeOverManyShortFrames) {
  constexpr int kFrames = 100000;
  // The float nearest to 0.001 is too large by about 4.7e-11. Over 100,000 frames that adds up to
  // about 4.7e-6, far more than the 1e-9 allowed below, so the expected sum must use the widened
  // float and not the literal 0.001.
  const double  frame   = double(0.001f);  // what one frame adds
  for (int i = 0; i < kFrames; ++i) world.StepFrame(0.001f);
  EXPECT_NEAR(Time::time(), kFrames * frame, 1e-9);
  EXPECT_NEAR(Time::unscaledTime(), kFrames * frame, 1e-9);
  const double steps = double(Time::physicsStepCount());
  EXPECT_NEAR(Time::fixedTime(), steps * double(Time::fixedDeltaTime()), 1e-9);
  // Physics time advances in whole steps and trails frame time by the part not yet used, so the
  // two may differ by up to one step.
  EXPECT_NEAR(Time::fixedTime(), Time::time(), 0.02);
}

// Execution order puts a lower-order type first in every pass.
class Early : public Component {
public:
  static constexpr int kExecutionOrder = -100;
  void Awake() override { if (g_trace) g_trace->push_back("Early.Awake"); }
  void Update() override { if (g_trace) g_trace->push_back("Early.Update"); }
};
class Late : public Component {
public:
  void Awake() override { if (g_trace) g_trace->push_back("Late.Awake"); }
  void Update() override { if (g_trace) g_trace->push_back("Late.Update"); }
};

TEST_F(ObjectTest, ExecutionOrderSortsPasses) {
  // Late is created before Early on purpose. Creation order would tick Late first, so the expected
  // trace comes about only through Early's order of -100.
  GameObject::Create("x")->AddComponent<Late>();
  GameObject::Create("y")->AddComponent<Early>();
  // Drops the Awake entries, which were written while the components were being added.
  trace.clear();
  world.StepFrame(0);
  EXPECT_EQ(trace, (std::vector<std::string>{"Early.Update", "Late.Update"}));
}

}  // namespace
