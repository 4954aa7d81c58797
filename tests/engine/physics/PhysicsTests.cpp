/*
 * Runs the physics components in a stepped World and checks motion, contact and trigger callbacks,
 * layer filtering, scene queries, joints, and changes to bodies and colliders at run time. The
 * fixture supplies a floor, crates and Steps, and its derived fixtures add query targets or a
 * table of cases. Callbacks are gathered by Recorder components that write text lines into a log
 * owned by the test, which Runs and WithPrefix reduce to a comparable order of events. Forces,
 * moves and joints take effect in the next step, whereas queries and attachedRigidbody are
 * expected to reflect a change at once. Most expected numbers follow from unit boxes, a floor top
 * at y 0.5 and steps of 0.02 s.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/Core.h"
#include "engine/physics/Physics.h"

using namespace engine;

namespace {

// Writes the physics callbacks it receives as "<tag>.<event>:<other object>".
class Recorder : public Component {
public:
  // May stay null: the callbacks are then not written down, but the first-collision values below
  // are still filled in.
  std::vector<std::string>* log = nullptr;
  std::string               tag;
  // Counts all enters, while the values below keep those of the first one, so later bounces don't
  // overwrite the impact.
  int                       collisionEnters = 0;
  Vector3                   firstRelativeVelocity;
  Vector3                   firstImpulse;
  Vector3                   firstNormal;
  int                       firstContactCount = 0;

  void OnTriggerEnter(Collider* c) override { Note("TriggerEnter", c); }
  void OnTriggerStay(Collider* c) override { Note("TriggerStay", c); }
  void OnTriggerExit(Collider* c) override { Note("TriggerExit", c); }
  void OnCollisionEnter(const Collision& c) override {
    if (collisionEnters++ == 0) {
      firstRelativeVelocity = c.relativeVelocity;
      firstImpulse          = c.impulse;
      firstContactCount     = c.contactCount();
      // At most four points are fetched, and only the first one's normal is kept. With no points
      // the normal keeps its initial value.
      ContactPoint points[4];
      if (c.GetContacts(points, 4) > 0) firstNormal = points[0].normal;
    }
    Note("CollisionEnter", c.collider);
  }
  void OnCollisionStay(const Collision& c) override { Note("CollisionStay", c.collider); }
  void OnCollisionExit(const Collision& c) override { Note("CollisionExit", c.collider); }
  // A joint break has no other collider, so its line ends in "-", as in "hanger.JointBreak:-".
  void OnJointBreak(float) override { Note("JointBreak", nullptr); }

  void Note(const char* what, Collider* other) {
    // A failed ASSERT leaves only this helper, so the test is marked as failed and the line isn't
    // logged, but the step carries on.
    ASSERT_TRUE(IsAlive(this)) << "callback reached a destroyed component";
    if (other) {
      ASSERT_TRUE(IsAlive(other)) << "callback names a destroyed collider";
    }
    if (log) log->push_back(tag + "." + what + ":" + (other ? other->gameObject()->name() : std::string("-")));
  }
};

// Destroys its own object on the first contact.
class SelfDestroyer : public Component {
public:
  // Static, because the count has to be read after the object is gone. It also carries over
  // between tests, so a test must set it to 0 before use.
  static inline int calls = 0;
  void OnCollisionEnter(const Collision&) override {
    ++calls;
    Destroy(gameObject());
  }
};

// Objects are created without naming a world, so they land in the fixture's own. It is destroyed
// with the fixture, so nothing built here reaches the next test.
class PhysicsTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetLogEcho(false);
    // Tests change static settings such as gravity, so these are reset before and after a test to
    // keep the order of tests from mattering.
    Physics::ResetSettings();
  }
  void TearDown() override { Physics::ResetSettings(); }

  // The box is 1 m thick and centred on the origin. Its top is at y 0.5, so a unit crate resting
  // on it has its centre at y 1.
  GameObject* Floor(int layer = 0) {
    GameObject* go = GameObject::Create("Floor");
    go->transform()->SetLocalScale(Vector3(40, 1, 40));
    go->SetLayer(layer);
    go->AddComponent<BoxCollider>();
    return go;
  }
  // A unit cube with a dynamic body. Tests that need another shape or a kinematic body change it
  // afterwards.
  GameObject* Crate(const Vector3& at, const char* name = "Crate", float mass = 1) {
    GameObject* go = GameObject::Create(name);
    go->transform()->SetPosition(at);
    go->AddComponent<BoxCollider>();
    go->AddComponent<Rigidbody>()->SetMass(mass);
    return go;
  }
  // A 50 kg crate high up that writes its callbacks to log as "hanger".
  GameObject* Hanger(std::vector<std::string>& log) {
    // At 50 kg it weighs about 490 N, well above the 200 N break force used in the joint tests.
    GameObject* hanger = Crate(Vector3(0, 5, 0), "Hanger", 50);
    auto* rec = hanger->AddComponent<Recorder>();
    rec->log = &log;
    rec->tag = "hanger";
    return hanger;
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) world.StepFrame(Time::fixedDeltaTime());
  }

  World world;
};

// Collapses runs of the same line, so "Stay" repeated for many steps reads once.
std::vector<std::string> Runs(const std::vector<std::string>& log) {
  // Only neighbouring equal lines are merged: Enter, Stay, Stay, Exit becomes Enter, Stay, Exit,
  // while a second Enter after the Exit would still show up. That is what lets a test prove that
  // an event came once.
  std::vector<std::string> out;
  for (const auto& s : log)
    if (out.empty() || out.back() != s) out.push_back(s);
  return out;
}

// The search is pinned to position 0, so a tag in the middle of a line doesn't count. Filter a
// shared log before calling Runs, because lines from several recorders alternate and would break
// up the runs of Stay.
std::vector<std::string> WithPrefix(const std::vector<std::string>& log, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& s : log)
    if (s.rfind(prefix, 0) == 0) out.push_back(s);
  return out;
}

TEST_F(PhysicsTest, BodyComesToRestOnBoxFloor) {
  Floor();  // top face at y = 0.5
  GameObject* crate = Crate(Vector3(0.3f, 3, -0.2f));
  crate->transform()->SetEulerAngles(Vector3(0, 30, 0));
  // Five seconds, far more than the 2 m fall takes, so the speed and pose are those of a body at
  // rest.
  Steps(250);
  auto* rb = crate->GetComponent<Rigidbody>();
  EXPECT_NEAR(crate->transform()->position().y, 1.0f, 0.03f);
  EXPECT_NEAR(crate->transform()->position().x, 0.3f, 0.01f);
  EXPECT_LT(rb->velocity().magnitude(), 0.05f);
  EXPECT_LT(Quaternion::Angle(crate->transform()->rotation(), Quaternion::Euler(0, 30, 0)), 1.0f);
  // The pose lands in the Transform and the body agrees with it.
  EXPECT_NEAR((rb->position() - crate->transform()->position()).magnitude(), 0.0f, 1e-4f);
  auto* box = crate->GetComponent<BoxCollider>();
  // The collider's bounds must follow the simulated pose and not stay at the place where the crate
  // was made.
  EXPECT_NEAR(box->bounds().center.y, 1.0f, 0.05f);
}

TEST_F(PhysicsTest, TriggerEnterStayExitInOrderToBothObjectsOfABody) {
  std::vector<std::string> log;
  GameObject* gate = GameObject::Create("Gate");
  gate->transform()->SetLocalScale(Vector3(1, 2, 2));
  gate->AddComponent<BoxCollider>()->SetIsTrigger(true);
  auto* gateRec = gate->AddComponent<Recorder>();
  gateRec->log = &log;
  gateRec->tag = "gate";

  // The ball's collider sits on a child: events reach the child and the body's object.
  GameObject* ball = GameObject::Create("Ball");
  ball->transform()->SetPosition(Vector3(-3, 0, 0));
  auto* rb = ball->AddComponent<Rigidbody>();
  // With no gravity the ball keeps its height and speed, which makes the time spent inside the
  // gate predictable.
  rb->SetUseGravity(false);
  GameObject* shape = GameObject::Create("BallShape", ball->transform());
  shape->AddComponent<SphereCollider>()->SetRadius(0.25f);
  auto* bodyRec = ball->AddComponent<Recorder>();
  bodyRec->log = &log;
  bodyRec->tag = "body";
  auto* shapeRec = shape->AddComponent<Recorder>();
  shapeRec->log = &log;
  shapeRec->tag = "shape";

  rb->SetVelocity(Vector3(5, 0, 0));
  Steps(75);  // 7.5 m: right through
  // It starts at x -3 and covers 5 m/s * 1.5 s, ending near x 4.5, well clear of the gate.
  EXPECT_GT(ball->transform()->position().x, 3.0f);
  EXPECT_EQ(Runs(WithPrefix(log, "gate.")),
            (std::vector<std::string>{"gate.TriggerEnter:BallShape", "gate.TriggerStay:BallShape",
                                      "gate.TriggerExit:BallShape"}));
  EXPECT_EQ(Runs(WithPrefix(log, "body.")),
            (std::vector<std::string>{"body.TriggerEnter:Gate", "body.TriggerStay:Gate", "body.TriggerExit:Gate"}));
  EXPECT_EQ(Runs(WithPrefix(log, "shape.")),
            (std::vector<std::string>{"shape.TriggerEnter:Gate", "shape.TriggerStay:Gate", "shape.TriggerExit:Gate"}));
  // Passing through 1 m plus the ball at 0.1 m per step stays about 15 steps.
  size_t stays = WithPrefix(log, "gate.TriggerStay").size();
  EXPECT_GE(stays, 8u);
  EXPECT_LE(stays, 20u);
}

TEST_F(PhysicsTest, CollisionEnterCarriesImpactSpeedNormalAndImpulse) {
  Floor();
  GameObject* crate = Crate(Vector3(0, 3, 0));  // falls 2 m before touching
  auto* crateRec = crate->AddComponent<Recorder>();
  GameObject* floor = GameObject::Find("Floor");
  auto* floorRec = floor->AddComponent<Recorder>();
  Steps(100);
  // From v = sqrt(2 * g * h) with h = 2 m, about 6.26 m/s. The 10 % tolerance covers the whole
  // steps in which the fall is simulated.
  const float dropSpeed = std::sqrt(2 * 9.81f * 2.0f);
  // Exactly one enter also means that the crate neither bounced off nor lost and regained contact
  // while settling.
  ASSERT_EQ(crateRec->collisionEnters, 1);
  EXPECT_NEAR(crateRec->firstRelativeVelocity.magnitude(), dropSpeed, 0.1f * dropSpeed);
  EXPECT_GT(crateRec->firstRelativeVelocity.y, 0.0f);  // the floor rises toward us
  EXPECT_GE(crateRec->firstContactCount, 1);
  EXPECT_GT(crateRec->firstNormal.y, 0.9f);  // from the floor toward the crate
  EXPECT_GT(crateRec->firstImpulse.y, 0.0f);
  ASSERT_EQ(floorRec->collisionEnters, 1);
  // Both sides get the same contact, each seen from its own end, so the relative velocity and the
  // normal change sign for the floor.
  EXPECT_NEAR(floorRec->firstRelativeVelocity.y, -crateRec->firstRelativeVelocity.y, 1e-4f);
  EXPECT_LT(floorRec->firstNormal.y, -0.9f);
}

// The flags are applied in the order of the fields, and fallsThrough is the outcome they must lead
// to.
struct FilterCase {
  const char* name;
  bool        ignoreLayers;
  bool        ignorePair;
  bool        undoPair;
  bool        fallsThrough;
};

class PhysicsFilterTest : public PhysicsTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(PhysicsFilterTest, LayerMatrixAndPairIgnoreDecideContact) {
  const FilterCase& c = GetParam();
  Physics::SetLayerName(8, "items");
  Physics::SetLayerName(11, "walls");
  GameObject* floor = Floor(LayerMask::NameToLayer("walls"));
  GameObject* crate = Crate(Vector3(0, 2, 0));
  crate->SetLayer(LayerMask::NameToLayer("items"));
  // Set after both objects exist, so the matrix must also apply to colliders already in the world.
  if (c.ignoreLayers) Physics::IgnoreLayerCollision(8, 11);
  auto* a = floor->GetComponent<BoxCollider>();
  auto* b = crate->GetComponent<BoxCollider>();
  if (c.ignorePair) Physics::IgnoreCollision(a, b, true);
  // Undone with the two colliders swapped, because a pair has no order. The layer check below
  // likewise asks for (11, 8) after (8, 11) was set.
  if (c.undoPair) Physics::IgnoreCollision(b, a, false);
  Steps(100);
  // Two seconds of free fall take the crate far below -1, while a crate that is stopped rests at y
  // 1.
  if (c.fallsThrough) EXPECT_LT(crate->transform()->position().y, -1.0f);
  else EXPECT_NEAR(crate->transform()->position().y, 1.0f, 0.05f);
  EXPECT_EQ(Physics::GetIgnoreLayerCollision(11, 8), c.ignoreLayers);
  EXPECT_EQ(Physics::GetIgnoreCollision(a, b), c.ignorePair && !c.undoPair);
}

INSTANTIATE_TEST_SUITE_P(Cases, PhysicsFilterTest,
                         ::testing::Values(FilterCase{"collide", false, false, false, false},
                                           FilterCase{"layersIgnored", true, false, false, true},
                                           FilterCase{"pairIgnored", false, true, false, true},
                                           FilterCase{"pairIgnoredThenUndone", false, true, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, PairIgnoreChangedWhileTouchingTakesEffect) {
  GameObject* floor = Floor();
  GameObject* crate = Crate(Vector3(0, 1.2f, 0));
  // The crate has to be resting on the floor first, since a pair already in contact is the case
  // under test.
  Steps(50);
  ASSERT_NEAR(crate->transform()->position().y, 1.0f, 0.05f);
  Physics::IgnoreCollision(floor->GetComponent<Collider>(), crate->GetComponent<Collider>());
  Steps(50);
  // A centre below 0 is half a metre beneath the floor's top, which a supported crate can't reach.
  EXPECT_LT(crate->transform()->position().y, 0.0f);
}

TEST_F(PhysicsTest, LayerMaskNames) {
  Physics::SetLayerName(5, "UI");
  Physics::SetLayerName(11, "wallsStatic");
  EXPECT_EQ(LayerMask::NameToLayer("UI"), 5);
  EXPECT_EQ(LayerMask::LayerToName(11), "wallsStatic");
  // An unknown name gives -1, which must not be used as a shift count. GetMask leaves such a name
  // out and logs it, so the mask below is 32 + 2048 = 2080.
  EXPECT_EQ(LayerMask::NameToLayer("nope"), -1);
  LogCapture capture;
  EXPECT_EQ(LayerMask::GetMask({"UI", "wallsStatic", "nope"}), (1 << 5) | (1 << 11));
  EXPECT_TRUE(capture.Contains("nope"));
}

// A wall (layer 11), a trigger panel in front of it (layer 5) and an item behind it (layer 12),
// all across the +z ray from the origin.
class PhysicsQueryTest : public PhysicsTest {
protected:
  // The base SetUp runs first, so the settings are reset before the targets are made.
  void SetUp() override {
    PhysicsTest::SetUp();
    panel = Make("Panel", 3, 5, true);
    wall  = Make("Wall", 5, 11, false);
    item  = Make("Item", 7, 12, false);
    // The item is the one target with a body, which lets a test tell hits with a rigidbody from
    // hits without one. Being kinematic, it stays put.
    item->AddComponent<Rigidbody>()->SetIsKinematic(true);
  }
  GameObject* Make(const char* name, float z, int layer, bool trigger) {
    GameObject* go = GameObject::Create(name);
    go->transform()->SetPosition(Vector3(0, 0, z));
    // Each target is 0.5 m deep, so its near face lies 0.25 m before its z: 2.75 for the panel,
    // 4.75 for the wall and 6.75 for the item. The 4 m width and height also cover rays and sweeps
    // slightly off the axis.
    go->transform()->SetLocalScale(Vector3(4, 4, 0.5f));
    go->SetLayer(layer);
    go->AddComponent<BoxCollider>()->SetIsTrigger(trigger);
    return go;
  }
  GameObject *panel = nullptr, *wall = nullptr, *item = nullptr;
};

// The global switch matters only under UseGlobal; the other two trigger modes are paired with the
// opposite global value to show that they override it.
struct QueryCase {
  const char*             name;
  int                     mask;
  QueryTriggerInteraction triggers;
  bool                    globalHitsTriggers;
  const char*             first;  // nullptr: no hit
};

class PhysicsQueryCaseTest : public PhysicsQueryTest, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(PhysicsQueryCaseTest, RaycastAndSphereCastHonourMaskAndTriggers) {
  const QueryCase& c = GetParam();
  Physics::SetQueriesHitTriggers(c.globalHitsTriggers);
  RaycastHit hit;
  bool got = Physics::Raycast(Vector3::zero(), Vector3::forward(), hit, 20, c.mask, c.triggers);
  RaycastHit sweep;
  // Cast half a metre higher than the ray, with a radius of 0.3, so the sphere stays clear of the
  // targets' edges and meets the same faces.
  bool swept = Physics::SphereCast(Vector3(0, 0.5f, 0), 0.3f, Vector3::forward(), sweep, 20, c.mask, c.triggers);
  if (!c.first) {
    EXPECT_FALSE(got);
    EXPECT_FALSE(swept);
    // Without a hit there is no collider to read, so the checks below would not apply.
    return;
  }
  ASSERT_TRUE(got);
  ASSERT_TRUE(swept);
  EXPECT_EQ(hit.collider->gameObject()->name(), c.first);
  EXPECT_EQ(sweep.collider->gameObject()->name(), c.first);
  float face = hit.collider->transform()->position().z - 0.25f;
  EXPECT_NEAR(hit.distance, face, 1e-3f);
  EXPECT_NEAR(hit.point.z, face, 1e-3f);
  EXPECT_NEAR(hit.normal.z, -1.0f, 1e-3f);
  // The sweep's distance is how far the sphere's centre travels, one radius less than to the face:
  // 4.75 - 0.3 = 4.45 for the wall. The hit point still lies on the face itself.
  EXPECT_NEAR(sweep.distance, face - 0.3f, 0.02f);
  EXPECT_NEAR(sweep.point.z, face, 0.02f);
  EXPECT_EQ(hit.rigidbody != nullptr, std::string(c.first) == "Item");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PhysicsQueryCaseTest,
    ::testing::Values(QueryCase{"everythingGlobalHits", ~0, QueryTriggerInteraction::UseGlobal, true, "Panel"},
                      QueryCase{"everythingGlobalIgnores", ~0, QueryTriggerInteraction::UseGlobal, false, "Wall"},
                      QueryCase{"collideOverridesGlobal", ~0, QueryTriggerInteraction::Collide, false, "Panel"},
                      QueryCase{"ignoreOverridesGlobal", ~0, QueryTriggerInteraction::Ignore, true, "Wall"},
                      QueryCase{"uiOnly", 1 << 5, QueryTriggerInteraction::UseGlobal, true, "Panel"},
                      QueryCase{"uiOnlyTriggersIgnored", 1 << 5, QueryTriggerInteraction::Ignore, true, nullptr},
                      QueryCase{"itemsOnly", 1 << 12, QueryTriggerInteraction::Collide, true, "Item"},
                      QueryCase{"nothing", 1 << 20, QueryTriggerInteraction::Collide, true, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsQueryTest, AllHitsComeNearestFirstAndOverlapFindsByMask) {
  auto hits = Physics::RaycastAll(Vector3::zero(), Vector3::forward(), 20);
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].collider->gameObject(), panel);
  EXPECT_EQ(hits[1].collider->gameObject(), wall);
  EXPECT_EQ(hits[2].collider->gameObject(), item);
  // A length of 4 reaches the panel's face at 2.75 but not the wall's at 4.75.
  EXPECT_EQ(Physics::RaycastAll(Vector3::zero(), Vector3::forward(), 4).size(), 1u);  // length counts

  RaycastHit two[2];
  // Three targets lie in the way but the buffer holds two. The nearest ones must be kept, not just
  // the first that were found.
  EXPECT_EQ(Physics::SphereCastNonAlloc(Vector3::zero(), 0.2f, Vector3::forward(), two, 2, 20), 2);
  EXPECT_EQ(two[0].collider->gameObject(), panel);
  EXPECT_EQ(two[1].collider->gameObject(), wall);
  EXPECT_EQ(Physics::SphereCastAll(Vector3::zero(), 0.2f, Vector3::forward(), 20, ~0,
                                   QueryTriggerInteraction::Ignore).size(), 2u);

  auto near = Physics::OverlapSphere(Vector3(0, 0, 4), 1.2f);
  // From z 4 the panel's back at 3.25 and the wall's face at 4.75 are both 0.75 m away, within the
  // 1.2 m radius.
  ASSERT_EQ(near.size(), 2u);  // panel and wall, not the item 3 m away
  auto walls = Physics::OverlapSphere(Vector3(0, 0, 4), 1.2f, 1 << 11);
  ASSERT_EQ(walls.size(), 1u);
  EXPECT_EQ(walls[0]->gameObject(), wall);
  EXPECT_TRUE(Physics::OverlapSphere(Vector3(0, 0, 4), 1.2f, ~0, QueryTriggerInteraction::Ignore).size() == 1u);
}

// Queries between steps see every change made since the last query, however it was made.
struct QueryChangeCase {
  const char* name;
  // What a case sets up here is part of the starting scene, which must still show the wall as the
  // first hit.
  void (*prepare)(GameObject* wall, GameObject* item);  // before the first query; may be null
  void (*change)(GameObject* wall, GameObject* item);
  const char* first;  // first solid hit along +z afterwards; nullptr: none
};

class PhysicsQueryChangeTest : public PhysicsQueryTest, public ::testing::WithParamInterface<QueryChangeCase> {};

TEST_P(PhysicsQueryChangeTest, AQueryAfterAChangeWithNoStepBetweenSeesIt) {
  const QueryChangeCase& c = GetParam();
  if (c.prepare) c.prepare(wall, item);
  const auto first = [] {
    RaycastHit hit;
    // Triggers are ignored, so the panel never answers, and layer 20 is masked out so that a case
    // can hide the wall by moving it there.
    const bool got = Physics::Raycast(Vector3::zero(), Vector3::forward(), hit, 20, ~(1 << 20), QueryTriggerInteraction::Ignore);
    return got ? hit.collider->gameObject()->name() : std::string("none");
  };
  ASSERT_EQ(first(), "Wall");
  // The first query may bring the physics scene up to date. A second one with no change must leave
  // the answer alone, and only then is the change made.
  ASSERT_EQ(first(), "Wall");  // asked again with nothing changed
  c.change(wall, item);
  EXPECT_EQ(first(), c.first ? c.first : "none");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PhysicsQueryChangeTest,
    ::testing::Values(
        QueryChangeCase{"moved", nullptr, [](GameObject* w, GameObject*) { w->transform()->SetPosition(Vector3(10, 0, 5)); }, "Item"},
        QueryChangeCase{"parentMoved",
                        [](GameObject* w, GameObject*) { w->transform()->SetParent(GameObject::Create("Stand")->transform()); },
                        [](GameObject* w, GameObject*) { w->transform()->parent()->SetPosition(Vector3(10, 0, 0)); }, "Item"},
        QueryChangeCase{"layerLeftOutOfTheMask", nullptr, [](GameObject* w, GameObject*) { w->SetLayer(20); }, "Item"},
        QueryChangeCase{"shapeMovedOff", nullptr,
                        [](GameObject* w, GameObject*) { w->GetComponent<BoxCollider>()->SetCenter(Vector3(5, 0, 0)); }, "Item"},
        QueryChangeCase{"switchedOff", nullptr, [](GameObject* w, GameObject*) { w->SetActive(false); }, "Item"},
        QueryChangeCase{"bodyMovedInFront", nullptr,
                        [](GameObject*, GameObject* i) { i->GetComponent<Rigidbody>()->MovePosition(Vector3(0, 0, 1)); }, "Item"},
        // A dynamic body put in front by its transform, between steps.
        QueryChangeCase{"bodyPlacedByItsTransform",
                        [](GameObject*, GameObject* i) { i->GetComponent<Rigidbody>()->SetIsKinematic(false); },
                        [](GameObject*, GameObject* i) { i->transform()->SetPosition(Vector3(0, 0, 1)); }, "Item"},
        // The wall two parents down; the top one moves after other trees were synced.
        QueryChangeCase{"grandparentMovedAfterAnotherTree",
                        [](GameObject* w, GameObject*) {
                          GameObject* top = GameObject::Create("Top");
                          GameObject* mid = GameObject::Create("Mid", top->transform());
                          // The parents are made at the origin, so the wall stays where it was and
                          // the first queries still find it.
                          w->transform()->SetParent(mid->transform());
                        },
                        [](GameObject* w, GameObject* i) {
                          // Moving the item and querying elsewhere lets the engine take in one
                          // change before the wall's topmost parent moves. That later move must be
                          // noticed too, though the wall's own local pose never changes.
                          i->transform()->SetPosition(Vector3(0, 0, 8));
                          RaycastHit ignored;
                          Physics::Raycast(Vector3(10, 0, 0), Vector3::forward(), ignored);
                          // At x 10 the wall spans x 8 to 12, so the ray along x 0 passes it and
                          // goes on to the item, now at z 8.
                          w->transform()->root()->SetPosition(Vector3(10, 0, 0));
                        },
                        "Item"},
        // Given to a parent that then moves away with it.
        QueryChangeCase{"reparentedThenCarriedOff", nullptr,
                        [](GameObject* w, GameObject*) {
                          GameObject* carrier = GameObject::Create("Carrier");
                          w->transform()->SetParent(carrier->transform());
                          // Only the parent is moved. The wall must be found under its new parent
                          // for this to carry it up out of the ray.
                          carrier->transform()->SetPosition(Vector3(0, 10, 0));
                        },
                        "Item"},
        QueryChangeCase{"bothGone", nullptr,
                        [](GameObject* w, GameObject* i) {
                          // The wall hangs on the item, so a single move to y 10 takes both out of
                          // the ray.
                          w->transform()->SetParent(i->transform());
                          i->transform()->SetPosition(Vector3(0, 10, 0));
                        },
                        nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsQueryTest, ACapsuleOverlapReachesAlongItsAxisFromEndToEnd) {
  // The wall's face is at z 4.75: a capsule lying along z reaches it, the same one upright not.
  EXPECT_TRUE(Physics::CheckCapsule(Vector3(0, 0, 3.5f), Vector3(0, 0, 4.6f), 0.2f, 1 << 11));
  // Both capsules have their middle at z 4.05. Lying down, the end reaches 4.6 + 0.2 = 4.8, just
  // past the face; upright it reaches only 4.25.
  EXPECT_FALSE(Physics::CheckCapsule(Vector3(0, -0.55f, 4.05f), Vector3(0, 0.55f, 4.05f), 0.2f, 1 << 11));
  auto hits = Physics::OverlapCapsule(Vector3(0, 0, 2), Vector3(0, 0, 4.6f), 0.2f, ~0, QueryTriggerInteraction::Collide);
  EXPECT_EQ(hits.size(), 2u);  // the trigger panel on the way and the wall
  // The item's face is at 6.75, well beyond the capsule's end at 4.8, so its layer alone gives
  // nothing.
  EXPECT_FALSE(Physics::CheckCapsule(Vector3(0, 0, 2), Vector3(0, 0, 4.6f), 0.2f, 1 << 12));
}

TEST_F(PhysicsQueryTest, ClosestPointAndBadInput) {
  auto* box = wall->GetComponent<Collider>();
  Vector3 p = box->ClosestPoint(Vector3(0, 0, 0));
  EXPECT_NEAR(p.z, 4.75f, 0.02f);
  EXPECT_NEAR(p.x, 0.0f, 0.02f);
  Vector3 inside(0.5f, 0.5f, 5.0f);
  // A point inside the collider comes back unchanged instead of being moved to the surface.
  EXPECT_EQ(box->ClosestPoint(inside), inside);
  LogCapture capture;
  RaycastHit hit;
  // A ray without direction and a sphere with a negative radius find nothing, and the two calls
  // together leave two log lines.
  EXPECT_FALSE(Physics::Raycast(Vector3::zero(), Vector3::zero(), hit));
  EXPECT_TRUE(Physics::SphereCastAll(Vector3::zero(), -1, Vector3::forward()).empty());
  EXPECT_EQ(capture.Count("Physics::"), 2u);
}

// Each case turns a limb from its rest pose to a target, fixed either to the world or to a tilted
// body, which shows up any mix-up between joint space and world space.
struct DriveCase {
  const char* name;
  Vector3     targetEuler;  // joint-space target rotation
  bool        connected;    // to a rotated kinematic body instead of the world
  bool        breakable = false;  // a joint that may break is built with its drive apart
};

class PhysicsDriveTest : public PhysicsTest, public ::testing::WithParamInterface<DriveCase> {};

TEST_P(PhysicsDriveTest, SlerpDriveReachesTargetRotation) {
  const DriveCase& c = GetParam();
  // Stays null in the cases joined to the world, and SetConnectedBody takes it as it is.
  Rigidbody* parent = nullptr;
  if (c.connected) {
    GameObject* p = GameObject::Create("Parent");
    p->transform()->SetPosition(Vector3(0, 5, 0));
    p->transform()->SetEulerAngles(Vector3(10, 40, -20));
    p->AddComponent<BoxCollider>();
    parent = p->AddComponent<Rigidbody>();
    parent->SetIsKinematic(true);
  }
  GameObject* limb = GameObject::Create("Limb");
  limb->transform()->SetPosition(Vector3(0, 4, 0));
  limb->transform()->SetEulerAngles(Vector3(0, 15, 0));
  auto* box = limb->AddComponent<BoxCollider>();
  box->SetSize(Vector3(0.2f, 1.0f, 0.2f));
  auto* rb = limb->AddComponent<Rigidbody>();
  rb->SetUseGravity(true);
  auto* joint = limb->AddComponent<ConfigurableJoint>();
  joint->SetConnectedBody(parent);
  joint->SetXMotion(ConfigurableJointMotion::LOCKED);
  joint->SetYMotion(ConfigurableJointMotion::LOCKED);
  joint->SetZMotion(ConfigurableJointMotion::LOCKED);
  JointDrive drive;
  drive.positionSpring = 1000;
  drive.positionDamper = 20;
  drive.maximumForce   = 1000;
  joint->SetSlerpDrive(drive);
  joint->SetRotationDriveMode(RotationDriveMode::SLERP);
  Quaternion target = Quaternion::Euler(c.targetEuler);
  joint->SetTargetRotation(target);
  // Far above any load in this test, so the joint doesn't break; the case only makes it take the
  // breakable form.
  if (c.breakable) joint->SetBreakForce(1e6f);
  // Collisions between the two are off by default; the parent also stays clear of the limb.
  Quaternion parentRot = parent ? parent->transform()->rotation() : Quaternion::identity();
  // Taken before the first step, because the target rotation is measured from the pose the joint
  // starts in.
  Quaternion rest      = Quaternion::Inverse(parentRot) * limb->transform()->rotation();
  Steps(150);
  Quaternion rel    = Quaternion::Inverse(parentRot) * limb->transform()->rotation();
  // The joint's target is applied inverted to the rest pose. For the quarter turn, a rest of 15
  // degrees about y and a target of 90 give 15 - 90 = -75 degrees. Leaving out the inverse would
  // expect 105.
  Quaternion wanted = rest * Quaternion::Inverse(target);
  EXPECT_LT(Quaternion::Angle(rel, wanted), 3.0f) << "after 3 s";
  // A low speed shows that the limb has settled and isn't just swinging past the target.
  EXPECT_LT(rb->angularVelocity().magnitude(), 0.2f);
  EXPECT_NEAR((limb->transform()->position() - Vector3(0, 4, 0)).magnitude(), 0.0f, 0.02f);  // anchor held
}

// The breakable cases repeat the angles of the two mixed ones, so both ways of building the drive
// are held to the same result.
INSTANTIATE_TEST_SUITE_P(Cases, PhysicsDriveTest,
                         ::testing::Values(DriveCase{"quarterTurnToWorld", Vector3(0, 90, 0), false},
                                           DriveCase{"mixedToWorld", Vector3(40, -30, 70), false},
                                           DriveCase{"mixedToRotatedParent", Vector3(-50, 20, 35), true},
                                           DriveCase{"largeToRotatedParent", Vector3(0, 0, 150), true},
                                           DriveCase{"breakableToWorld", Vector3(40, -30, 70), false, true},
                                           DriveCase{"breakableToRotatedParent", Vector3(-50, 20, 35), true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, FixedJointHoldsTwoBodiesTogether) {
  Floor();
  GameObject* a = Crate(Vector3(0, 3, 0), "A");
  GameObject* b = Crate(Vector3(1.1f, 3.4f, 0.2f), "B", 3);
  b->transform()->SetEulerAngles(Vector3(0, 25, 10));
  b->AddComponent<FixedJoint>()->SetConnectedBody(a->GetComponent<Rigidbody>());
  // The offset and turn are taken in A's own frame, so they stay comparable while the joined pair
  // falls, slides and rotates as a whole.
  Vector3    offset = a->transform()->InverseTransformPoint(b->transform()->position());
  Quaternion rel    = Quaternion::Inverse(a->transform()->rotation()) * b->transform()->rotation();
  Steps(10);
  // Pushing A alone with 40 N s gives the 4 kg pair about 10 m/s. B is the heavier one and moves
  // only through the joint, so a weak joint would show in the offset.
  a->GetComponent<Rigidbody>()->AddForce(Vector3(0, 0, 40), ForceMode::Impulse);
  Steps(140);
  // A wide sanity bound that catches a pair flung away by an unstable joint.
  ASSERT_NEAR(a->transform()->position().z, 0, 100);
  EXPECT_GT(std::fabs(a->transform()->position().z), 0.1f);  // the pair did move
  Vector3 nowOffset = a->transform()->InverseTransformPoint(b->transform()->position());
  EXPECT_LT((nowOffset - offset).magnitude(), 0.03f);
  Quaternion nowRel = Quaternion::Inverse(a->transform()->rotation()) * b->transform()->rotation();
  EXPECT_LT(Quaternion::Angle(nowRel, rel), 2.0f);
  EXPECT_EQ(world.GetSystem<PhysicsWorld>()->jointCount(), 1u);
}

TEST_F(PhysicsTest, JointBreaksUnderLoadAndTellsItsObject) {
  std::vector<std::string> log;
  GameObject* hanger = Hanger(log);
  auto* joint = hanger->AddComponent<FixedJoint>();  // to the world
  joint->SetBreakForce(200);                          // less than its weight, 490 N
  // The reference turns false once the joint is destroyed, so the test can ask about it without
  // touching a dead pointer.
  Ref<FixedJoint> ref(joint);
  Steps(5);
  // Comparing the whole log also proves that the break is told once, and not again in the later
  // steps of the five.
  EXPECT_EQ(log, (std::vector<std::string>{"hanger.JointBreak:-"}));
  EXPECT_FALSE(ref);  // a broken joint goes
  Steps(20);
  EXPECT_LT(hanger->transform()->position().y, 4.5f);  // falls once free
}

TEST_F(PhysicsTest, DrivenJointMadeBreakableLaterBreaksUnderLoad) {
  std::vector<std::string> log;
  GameObject* hanger = Hanger(log);
  auto* joint = hanger->AddComponent<ConfigurableJoint>();  // to the world
  joint->SetXMotion(ConfigurableJointMotion::LOCKED);
  joint->SetYMotion(ConfigurableJointMotion::LOCKED);
  joint->SetZMotion(ConfigurableJointMotion::LOCKED);
  JointDrive drive;
  drive.positionSpring = 100;
  joint->SetSlerpDrive(drive);
  joint->SetRotationDriveMode(RotationDriveMode::SLERP);
  Steps(5);
  // Before the break force is set, the locked axes carry the full weight without complaint. This
  // rules out a break caused by the drive itself.
  EXPECT_TRUE(log.empty());
  EXPECT_NEAR(hanger->transform()->position().y, 5.0f, 0.01f);
  // Set on a joint already in use, so the change must reach the existing joint and not just ones
  // built later.
  joint->SetBreakForce(200);  // less than its weight, 490 N
  Steps(5);
  EXPECT_EQ(log, (std::vector<std::string>{"hanger.JointBreak:-"}));
}

TEST_F(PhysicsTest, ListenerAddedToARestingBodyHearsTheTouchGoOnThenEnd) {
  std::vector<std::string> log;
  Floor();
  GameObject* crate = Crate(Vector3(0, 1.5f, 0));
  Steps(60);  // resting, with nothing listening
  auto* rec = crate->AddComponent<Recorder>();
  rec->log = &log;
  rec->tag = "crate";
  Steps(3);
  // Lifting the crate straight to y 4 ends the contact, and two steps are too few for it to fall
  // back and touch again.
  crate->GetComponent<Rigidbody>()->SetPosition(Vector3(0, 4, 0));
  Steps(2);
  // No CollisionEnter is expected, since the touch began before the recorder was added; it joins
  // in at Stay.
  EXPECT_EQ(Runs(log), (std::vector<std::string>{"crate.CollisionStay:Floor", "crate.CollisionExit:Floor"}));
}

TEST_F(PhysicsTest, AttachedBodyFollowsBodiesSwitchedOnAndOffAndNewParents) {
  GameObject* holder = GameObject::Create("Holder");
  auto* rb = holder->AddComponent<Rigidbody>();
  GameObject* other = GameObject::Create("Other");
  auto* otherRb = other->AddComponent<Rigidbody>();
  GameObject* part = GameObject::Create("Part", holder->transform());
  auto* box = part->AddComponent<BoxCollider>();
  // No step is taken in this whole test: the attached body must be right immediately after each
  // change to the hierarchy.
  EXPECT_EQ(box->attachedRigidbody(), rb);
  // A disabled body doesn't count, and as no other body is above the collider, the answer is null
  // until it is enabled again.
  rb->SetEnabled(false);
  EXPECT_EQ(box->attachedRigidbody(), nullptr);
  rb->SetEnabled(true);
  EXPECT_EQ(box->attachedRigidbody(), rb);
  part->transform()->SetParent(other->transform());
  EXPECT_EQ(box->attachedRigidbody(), otherRb);
  auto* own = part->AddComponent<Rigidbody>();  // the nearest body wins
  EXPECT_EQ(box->attachedRigidbody(), own);
  // The body is passed over as soon as Destroy is called, and the search goes on up to the
  // parent's body.
  Destroy(own);
  EXPECT_EQ(box->attachedRigidbody(), otherRb);
  other->SetActive(false);
  EXPECT_EQ(box->attachedRigidbody(), nullptr);
}

TEST_F(PhysicsTest, DestroyingItselfInsideCollisionCallbackIsSafe) {
  std::vector<std::string> log;
  GameObject* floor = Floor();
  auto* floorRec = floor->AddComponent<Recorder>();
  floorRec->log = &log;
  floorRec->tag = "floor";
  GameObject* crate = Crate(Vector3(0, 1.5f, 0));
  crate->AddComponent<SelfDestroyer>();
  SelfDestroyer::calls = 0;
  // Placed behind the destroyer so that the callback's round through the components reaches it
  // after its object is gone; it must then be left out.
  auto* after = crate->AddComponent<Recorder>();  // after the destroyer in the list
  after->log = &log;
  after->tag = "crate";
  Ref<GameObject> ref(crate);
  Steps(60);
  EXPECT_FALSE(ref);
  // One call only: the contact lasts for many steps, but the destroyed object gets no further
  // event.
  EXPECT_EQ(SelfDestroyer::calls, 1);
  EXPECT_TRUE(WithPrefix(log, "crate.").empty());
  // The floor hears the enter only if its side comes first; never an exit naming the dead crate.
  EXPECT_LE(log.size(), 1u);
  if (!log.empty()) {
    EXPECT_EQ(log[0], "floor.CollisionEnter:Crate");
  }
  // Both counts must drop without leftovers: the crate's body is gone and the one collider
  // remaining is the floor's.
  EXPECT_EQ(world.GetSystem<PhysicsWorld>()->bodyCount(), 0u);
  EXPECT_EQ(world.GetSystem<PhysicsWorld>()->colliderCount(), 1u);
  // Further steps run over the removed contact, where a pointer to the dead crate would still be
  // used if one had been kept.
  Steps(10);
}

TEST_F(PhysicsTest, BodyAddedAndRemovedAtRunTimeTakesItsColliders) {
  Floor();
  GameObject* crate = GameObject::Create("Crate");
  crate->transform()->SetPosition(Vector3(0, 3, 0));
  GameObject* part = GameObject::Create("Part", crate->transform());
  part->transform()->SetLocalPosition(Vector3(1, 0, 0));
  part->AddComponent<SphereCollider>();
  crate->AddComponent<BoxCollider>();
  // Without a body the colliders are static, so gravity has no hold on them.
  Steps(10);
  EXPECT_NEAR(crate->transform()->position().y, 3.0f, 1e-5f);  // static so far
  auto* rb = crate->AddComponent<Rigidbody>();
  EXPECT_EQ(part->GetComponent<Collider>()->attachedRigidbody(), rb);
  // Weighted by volume: the box has 1 at x 0, the sphere of radius 0.5 has 0.5236 at x 1, so the
  // centre is at 0.5236 / 1.5236 = 0.344. This shows that the child's collider was taken into the
  // body.
  EXPECT_NEAR(rb->centerOfMass().x, 0.5f * 0.5236f / (1 + 0.5236f) * 2, 0.05f);  // pulled toward the sphere
  Steps(100);
  EXPECT_LT(crate->transform()->position().y, 1.6f);
  float y = crate->transform()->position().y;
  // The body goes but its colliders stay in the world as static ones, so the crate must hold its
  // height and the ray below must still find the sphere.
  Destroy(rb);
  EXPECT_EQ(world.GetSystem<PhysicsWorld>()->bodyCount(), 0u);  // leaves at once
  Steps(20);
  EXPECT_NEAR(crate->transform()->position().y, y, 1e-4f);
  EXPECT_EQ(part->GetComponent<Collider>()->attachedRigidbody(), nullptr);
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(Vector3(1, 10, 0), Vector3::down(), hit));
  EXPECT_EQ(hit.collider->gameObject(), part);
}

TEST_F(PhysicsTest, ForceModesSleepAndKinematicMoves) {
  Physics::SetGravity(Vector3::zero());
  GameObject* go = Crate(Vector3(0, 0, 0), "Body", 2);
  auto* rb = go->GetComponent<Rigidbody>();
  // With angular drag left on, the spin would fall slightly below the limit that is checked below.
  rb->SetAngularDrag(0);
  // The three forces act on different axes and are added up before one step, so each mode can be
  // read off its own velocity component.
  rb->AddForce(Vector3(4, 0, 0), ForceMode::Impulse);          // +2 m/s at 2 kg
  rb->AddForce(Vector3(0, 3, 0), ForceMode::VelocityChange);   // +3 m/s whatever the mass
  rb->AddForce(Vector3(0, 0, 50), ForceMode::Acceleration);    // 50 m/s^2 for one step: +1 m/s
  Steps(1);
  EXPECT_NEAR(rb->velocity().x, 2.0f, 1e-3f);
  EXPECT_NEAR(rb->velocity().y, 3.0f, 1e-3f);
  EXPECT_NEAR(rb->velocity().z, 1.0f, 1e-3f);
  rb->SetMaxAngularVelocity(5);
  // Asks for 100 rad/s, which the limit of 5 set just before must cut down.
  rb->AddTorque(Vector3(0, 100, 0), ForceMode::VelocityChange);
  Steps(1);
  EXPECT_NEAR(rb->angularVelocity().magnitude(), 5.0f, 1e-3f);
  rb->Sleep();
  EXPECT_TRUE(rb->IsSleeping());
  Vector3 p = go->transform()->position();
  Steps(5);
  // The body still had velocity when it was put to sleep, so an unchanged position shows that
  // sleep really stops it.
  EXPECT_EQ(go->transform()->position(), p);
  rb->WakeUp();
  EXPECT_FALSE(rb->IsSleeping());

  GameObject* k = Crate(Vector3(10, 0, 0), "Kinematic");
  auto* kb = k->GetComponent<Rigidbody>();
  kb->SetIsKinematic(true);
  // The move is carried out during the next step and gives the body a matching velocity: 1 m in
  // 0.02 s is 50 m/s.
  kb->MovePosition(Vector3(10, 0, 1));
  Steps(1);
  EXPECT_NEAR(k->transform()->position().z, 1.0f, 1e-4f);
  EXPECT_NEAR(kb->velocity().z, 1.0f / Time::fixedDeltaTime(), 1e-2f);
}

TEST_F(PhysicsTest, SceneContentBuildsPhysicsComponents) {
  Json scene = Json::parse(R"({"objects": [
    {"name": "Floor", "scale": [40, 1, 40], "components": [{"type": "BoxCollider", "m_size": [1, 1, 1]}]},
    {"name": "Crate", "position": [0, 4, 0], "components": [
      {"type": "Rigidbody", "m_mass": 2},
      {"type": "BoxCollider", "m_material": {"bounciness": 0.5, "bounceCombine": "MAXIMUM"}}]}]})");
  // Asserted, because the lookups below depend on the objects the scene text describes.
  ASSERT_TRUE(LoadSceneFromJson(scene, "test"));
  GameObject* crate = GameObject::Find("Crate");
  ASSERT_NE(crate, nullptr);
  EXPECT_FLOAT_EQ(crate->GetComponent<Rigidbody>()->mass(), 2.0f);
  // The material text names only two values, and the combine mode arrives as a word that has to be
  // turned into the enum.
  EXPECT_EQ(crate->GetComponent<BoxCollider>()->material().bounceCombine, PhysicMaterialCombine::MAXIMUM);
  // Bouncy: it leaves the floor again after the first impact.
  float lowest = 10, risen = 0;
  for (int i = 0; i < 120; ++i) {
    Steps(1);
    float y = crate->transform()->position().y;
    lowest = std::min(lowest, y);
    // Heights count only after the crate has come down to the floor, or the start at y 4 would
    // pass as a bounce. A fall of 3 m at bounciness 0.5 gives back about a quarter, 0.75 m, so 1.3
    // leaves a good margin.
    if (lowest < 1.05f) risen = std::max(risen, y);
  }
  EXPECT_GT(risen, 1.3f);
}

// A component that destroys a sibling component when the first contact comes.
class SiblingDestroyer : public Component {
public:
  // Held as a reference that goes empty with its target, so later events find nothing left to
  // destroy.
  Ref<Component> victim;
  void OnCollisionEnter(const Collision&) override {
    if (Component* v = victim.Get()) Destroy(v);
  }
  void OnTriggerEnter(Collider*) override {
    if (Component* v = victim.Get()) Destroy(v);
  }
};

struct SiblingCase {
  const char* name;
  bool        trigger;
};

class PhysicsSiblingTest : public PhysicsTest, public ::testing::WithParamInterface<SiblingCase> {};

TEST_P(PhysicsSiblingTest, ReceiversAfterADestroyedSiblingStillHearTheEvent) {
  std::vector<std::string> log;
  GameObject* floor = Floor();
  // The same scene serves both cases: as a trigger the floor lets the crate fall through and sends
  // trigger events in place of collision events.
  floor->GetComponent<BoxCollider>()->SetIsTrigger(GetParam().trigger);
  GameObject* crate = Crate(Vector3(0, 1.5f, 0));
  // The order in which the components are added matters: destroyer, victim, then the recorder that
  // must still be reached. Removing the middle one during the callback must not make the delivery
  // skip the last.
  auto* destroyer = crate->AddComponent<SiblingDestroyer>();
  auto* victim    = crate->AddComponent<Recorder>();
  victim->log = &log;
  victim->tag = "victim";
  auto* after = crate->AddComponent<Recorder>();
  after->log = &log;
  after->tag = "after";
  destroyer->victim = victim;
  Steps(30);
  std::vector<std::string> heard = Runs(WithPrefix(log, "after."));
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard[0], GetParam().trigger ? "after.TriggerEnter:Floor" : "after.CollisionEnter:Floor");
  // The victim is destroyed before its turn in the very first event, so not even the Enter may
  // reach it.
  EXPECT_TRUE(WithPrefix(log, "victim.").empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, PhysicsSiblingTest,
                         ::testing::Values(SiblingCase{"collision", false}, SiblingCase{"trigger", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, SphereCastSkipsWhatItStartsInside) {
  // The sweep starts inside a block: the block is not reported, the box beyond it is.
  GameObject* block = GameObject::Create("Block");
  // Scaled to reach 2 m from the origin on each side, so the 0.3 m sphere starts wholly inside it.
  block->transform()->SetLocalScale(Vector3(4, 4, 4));
  block->AddComponent<BoxCollider>();
  GameObject* beyond = GameObject::Create("Beyond");
  beyond->transform()->SetPosition(Vector3(0, 0, 6));
  beyond->AddComponent<BoxCollider>();
  auto hits = Physics::SphereCastAll(Vector3::zero(), 0.3f, Vector3::forward(), 20);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].collider->gameObject(), beyond);
  // The far box's face is at 6 - 0.5 = 5.5, and the sphere stops one radius earlier, at 5.2.
  EXPECT_NEAR(hits[0].distance, 5.5f - 0.3f, 0.02f);
  RaycastHit hit;
  ASSERT_TRUE(Physics::SphereCast(Vector3::zero(), 0.3f, Vector3::forward(), hit, 20));
  EXPECT_EQ(hit.collider->gameObject(), beyond);
  RaycastHit one[1];
  // The buffer has room for one hit, so the block must be dropped before the slot is filled, not
  // afterwards.
  ASSERT_EQ(Physics::SphereCastNonAlloc(Vector3::zero(), 0.3f, Vector3::forward(), one, 1, 20), 1);
  EXPECT_EQ(one[0].collider->gameObject(), beyond);
}

TEST_F(PhysicsTest, TriangleMeshBodyTurnedDynamicCollidesAsAHull) {
  // A static triangle floor, and a kinematic body with a (non-convex) triangle box above it.
  GameObject* floor = GameObject::Create("MeshFloor");
  // The index order makes both triangles face up, toward the crate that falls on them.
  floor->AddComponent<MeshCollider>()->SetMesh({{-20, 0, -20}, {20, 0, -20}, {20, 0, 20}, {-20, 0, 20}},
                                              {0, 2, 1, 0, 3, 2});
  GameObject* crate = GameObject::Create("MeshCrate");
  crate->transform()->SetPosition(Vector3(0, 2, 0));
  std::vector<Vector3> corners;
  // The bits of i choose the signs of x, y and z: i = 5 sets the first and third and gives (0.5,
  // -0.5, 0.5). The triangle indices below rely on this numbering.
  for (int i = 0; i < 8; ++i) corners.emplace_back(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f);
  crate->AddComponent<MeshCollider>()->SetMesh(corners, {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                                         2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3});
  auto* rb = crate->AddComponent<Rigidbody>();
  // As a kinematic body the crate can keep its triangle mesh; the switch further down is what
  // forces the change of shape.
  rb->SetIsKinematic(true);
  Steps(5);
  EXPECT_NEAR(crate->transform()->position().y, 2.0f, 1e-5f);
  LogCapture capture;
  // The shape is replaced by its convex hull at this switch, and the log has to say so. For a cube
  // the hull has the same outline, so the resting height is still half a metre.
  rb->SetIsKinematic(false);
  Steps(100);
  EXPECT_TRUE(capture.Contains("convex hull"));
  EXPECT_NEAR(crate->transform()->position().y, 0.5f, 0.05f);  // resting on the floor, not through it
}

TEST_F(PhysicsTest, ColliderGivenANewParentMovesWithTheNewBody) {
  // Without gravity the crate moves only as its velocity says, so the part's motion can come from
  // nothing but its parent.
  Physics::SetGravity(Vector3::zero());
  GameObject* crate = Crate(Vector3(0, 3, 0));
  auto* rb = crate->GetComponent<Rigidbody>();
  GameObject* part = GameObject::Create("Part");
  part->transform()->SetPosition(Vector3(2, 3, 0));
  part->AddComponent<BoxCollider>();
  Steps(2);
  // The part stands 2 m away as a static collider of its own and has no share in the crate's
  // centre of mass yet.
  EXPECT_NEAR(rb->centerOfMass().x, 0.0f, 1e-4f);
  // Taken in: a solid of the crate, pulling its centre of mass halfway toward it.
  part->transform()->SetParent(crate->transform());
  Steps(1);
  // Two equal boxes at x 0 and 2 balance at x 1. The part keeps its world position when it is
  // given a parent.
  EXPECT_NEAR(rb->centerOfMass().x, 1.0f, 1e-3f);
  rb->SetVelocity(Vector3(0, 0, 1));
  // One second at 1 m/s carries both about 1 m along z.
  Steps(50);
  EXPECT_GT(part->transform()->position().z, 0.9f);  // carried along
  // Let go: static again, the crate moves on alone.
  part->transform()->SetParent(nullptr);
  Steps(1);
  // The part's share must be taken out again as well, or the crate would go on turning about a
  // point beside it.
  EXPECT_NEAR(rb->centerOfMass().x, 0.0f, 1e-3f);
  float z = part->transform()->position().z;
  Steps(50);
  EXPECT_NEAR(part->transform()->position().z, z, 1e-4f);
  // The crate keeps its speed and gains about another metre, while the part stays where it was let
  // go.
  EXPECT_GT(crate->transform()->position().z, z + 0.5f);
}

}  // namespace
