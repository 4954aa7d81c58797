// Time per physics step for three scenes, through our components and through the library
// directly, so the cost of our layer shows as a ratio ("layer_over_raw").
//   boxes:   500 boxes dropped in a loose stack onto a floor, 300 steps of settling.
//   chains:  20 chains of 15 bodies joined by configurable joints with slerp drives, hanging
//            and swinging, 300 steps.
//   groups:  32 groups of 19 bodies (a root and three limbs of six) joined by driven
//            configurable joints with angular limits, dropped onto a floor, their drive targets
//            swinging every step as an animation would move them: a stand-in for 32 active
//            ragdolls, 300 steps.
// The direct versions use the library's six-axis spring constraint with angular springs, its
// closest built-in. Each benchmark iteration builds both scenes and runs them step by step in
// turn (direct, layer, direct, layer ...) for a fixed 300 steps from the same start, so a busy
// machine slows both alike; the ratio is the one of the medians of the episodes' step costs.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Core.h"
#include "engine/physics/Physics.h"

using namespace engine;

namespace {

constexpr int   kSteps = 300;
constexpr float kDt    = 0.02f;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// [SECTION] Scene layouts, shared by both sides

Vector3 BoxPosition(int i) {
  int layer = i / 100, k = i % 100;
  return Vector3(float(k % 10) * 1.2f - 6 + 0.1f * float(layer % 2), 1.0f + float(layer) * 1.3f,
                 float(k / 10) * 1.2f - 6);
}

Vector3 LinkPosition(int chain, int link) { return Vector3(float(link) * 0.3f, 10.0f, float(chain) * 1.0f); }

constexpr int   kGroups = 32, kLimbs = 3, kLimbLength = 6, kGroupSize = 1 + kLimbs * kLimbLength;
constexpr float kPartLength = 0.3f, kPartGap = 0.02f;
const Vector3   kPartHalf(0.15f, 0.06f, 0.06f);

// Body i of group g: 0 is the root; limb l, part p follows. parent < i always.
struct GroupPart {
  Vector3 position;
  Vector3 direction;  // from the parent toward this part (x for the root)
  int     parent = -1;
  float   yaw    = 0;  // degrees about y, so the box's long side runs along the limb
};

GroupPart PartOf(int g, int i) {
  static const Vector3 dirs[kLimbs] = {Vector3(1, 0, 0), Vector3(-1, 0, 0), Vector3(0, 0, 1)};
  static const float   yaws[kLimbs] = {0, 180, -90};
  Vector3 origin(float(g % 8) * 4.5f - 16, 0.6f + float(g / 8) * 1.0f, float(g / 8) * 2.5f - 4);
  GroupPart part;
  if (i == 0) {
    part.position  = origin;
    part.direction = Vector3(1, 0, 0);
    return part;
  }
  int limb = (i - 1) / kLimbLength, k = (i - 1) % kLimbLength;
  part.direction = dirs[limb];
  part.yaw       = yaws[limb];
  part.position  = origin + dirs[limb] * (float(k + 1) * (kPartLength + kPartGap));
  part.parent    = k == 0 ? 0 : i - 1;
  return part;
}

// The groups' drive target at a step, degrees about z; each group swings out of phase.
float SwingDegrees(int step, int group) { return 15.0f * std::sin(float(step) * kDt * 3.0f + float(group)); }

// [SECTION] Through our layer

std::vector<std::pair<ConfigurableJoint*, int>> g_layerDriven;  // joint, group: targets to move each step

// A fresh world built by `build`, stepped one physics step at a time.
struct LayerScene {
  std::unique_ptr<World> world = std::make_unique<World>();
  explicit LayerScene(const std::function<void()>& build) {
    g_layerDriven.clear();
    build();
    world->StepFrame(0);
  }
  void Step(int s) {
    for (auto [joint, group] : g_layerDriven) joint->SetTargetRotation(Quaternion::Euler(0, 0, SwingDegrees(s, group)));
    world->StepFrame(kDt);
  }
};

void LayerFloor() {
  GameObject* floor = GameObject::Create("Floor");
  floor->transform()->SetLocalScale(Vector3(80, 1, 80));
  floor->transform()->SetPosition(Vector3(0, -0.5f, 0));
  floor->AddComponent<BoxCollider>();
}

void BuildLayerBoxes() {
  LayerFloor();
  for (int i = 0; i < 500; ++i) {
    GameObject* box = GameObject::Create("Box");
    box->transform()->SetPosition(BoxPosition(i));
    box->AddComponent<BoxCollider>();
    box->AddComponent<Rigidbody>();
  }
}

ConfigurableJoint* LayerJoint(GameObject* go, Rigidbody* to, const Vector3& anchor, float swing, const Quaternion& target) {
  JointDrive drive;
  drive.positionSpring = 200;
  drive.positionDamper = 2;
  drive.maximumForce   = 200;
  auto* joint = go->AddComponent<ConfigurableJoint>();
  joint->SetConnectedBody(to);  // nullptr hangs it from the world
  joint->SetAnchor(anchor);
  joint->SetXMotion(ConfigurableJointMotion::LOCKED);
  joint->SetYMotion(ConfigurableJointMotion::LOCKED);
  joint->SetZMotion(ConfigurableJointMotion::LOCKED);
  if (swing > 0) {
    SoftJointLimit low, high, limit;
    low.limit   = -swing;
    high.limit  = swing;
    limit.limit = swing;
    joint->SetAngularXMotion(ConfigurableJointMotion::LIMITED);
    joint->SetAngularYMotion(ConfigurableJointMotion::LIMITED);
    joint->SetAngularZMotion(ConfigurableJointMotion::LIMITED);
    joint->SetLowAngularXLimit(low);
    joint->SetHighAngularXLimit(high);
    joint->SetAngularYLimit(limit);
    joint->SetAngularZLimit(limit);
  }
  joint->SetRotationDriveMode(RotationDriveMode::SLERP);
  joint->SetSlerpDrive(drive);
  joint->SetTargetRotation(target);
  return joint;
}

void BuildLayerChains() {
  for (int c = 0; c < 20; ++c) {
    Rigidbody* previous = nullptr;
    for (int l = 0; l < 15; ++l) {
      GameObject* link = GameObject::Create("Link");
      link->transform()->SetPosition(LinkPosition(c, l));
      link->AddComponent<BoxCollider>()->SetSize(Vector3(0.28f, 0.1f, 0.1f));
      auto* rb = link->AddComponent<Rigidbody>();
      LayerJoint(link, previous, Vector3(-0.15f, 0, 0), 0, Quaternion::Euler(0, 0, 10));
      previous = rb;
    }
  }
}

void BuildLayerGroups() {
  LayerFloor();
  for (int g = 0; g < kGroups; ++g) {
    std::vector<Rigidbody*> parts;
    for (int i = 0; i < kGroupSize; ++i) {
      GroupPart p = PartOf(g, i);
      GameObject* go = GameObject::Create("Part");
      go->transform()->SetPosition(p.position);
      go->transform()->SetRotation(Quaternion::Euler(0, p.yaw, 0));
      go->AddComponent<BoxCollider>()->SetSize(kPartHalf * 2);
      parts.push_back(go->AddComponent<Rigidbody>());
      if (p.parent >= 0)
        g_layerDriven.emplace_back(LayerJoint(go, parts[size_t(p.parent)], Vector3(-(kPartLength + kPartGap) * 0.5f, 0, 0),
                                              30, Quaternion::identity()),
                                   g);
    }
  }
}

// [SECTION] Straight on the library

struct Direct {
  btDefaultCollisionConfiguration     config;
  btCollisionDispatcher               dispatcher{&config};
  btDbvtBroadphase                    broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld             world{&dispatcher, &broadphase, &solver, &config};
  std::vector<std::unique_ptr<btCollisionShape>>  shapes;
  std::vector<std::unique_ptr<btRigidBody>>       bodies;
  std::vector<std::unique_ptr<btTypedConstraint>> joints;

  Direct() {
    world.setGravity(btVector3(0, -9.81f, 0));
    world.getSolverInfo().m_splitImpulse = 1;  // as the layer runs it
  }
  ~Direct() {
    for (auto& j : joints) world.removeConstraint(j.get());
    for (auto& b : bodies) world.removeRigidBody(b.get());
  }
  btCollisionShape* Shape(btCollisionShape* s) {
    shapes.emplace_back(s);
    return s;
  }
  btRigidBody* Add(btCollisionShape* shape, float mass, const btTransform& at) {
    btVector3 inertia(0, 0, 0);
    if (mass > 0) shape->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
    info.m_startWorldTransform = at;
    // The layer's default material: friction 0.6 per pair. The library multiplies the two
    // sides' coefficients, so each side gets the square root.
    info.m_friction       = btSqrt(btScalar(0.6));
    info.m_angularDamping = btScalar(1 - std::pow(1 / (1 + kDt * 0.05), 1 / kDt));  // the layer's angular drag 0.05
    bodies.push_back(std::make_unique<btRigidBody>(info));
    world.addRigidBody(bodies.back().get());
    return bodies.back().get();
  }
  btRigidBody* Add(btCollisionShape* shape, float mass, const Vector3& at) {
    return Add(shape, mass, btTransform(btQuaternion::getIdentity(), btVector3(at.x, at.y, at.z)));
  }
  void Floor() { Add(Shape(new btBoxShape(btVector3(40, 0.5f, 40))), 0, Vector3(0, -0.5f, 0)); }
  // Linear axes locked, angular axes limited to +-swing degrees (free for 0), springs toward
  // the target angle about z.
  btGeneric6DofSpring2Constraint* Joint(btRigidBody& a, btRigidBody* b, const btTransform& inA, const btTransform& inB, float swing, float zDegrees) {
    auto* j = b ? new btGeneric6DofSpring2Constraint(a, *b, inA, inB)
                : new btGeneric6DofSpring2Constraint(a, btTypedConstraint::getFixedBody(), inA, inB);
    j->setLinearLowerLimit(btVector3(0, 0, 0));
    j->setLinearUpperLimit(btVector3(0, 0, 0));
    btScalar s = swing * SIMD_RADS_PER_DEG;
    if (swing > 0) {
      j->setAngularLowerLimit(btVector3(-s, -s, -s));
      j->setAngularUpperLimit(btVector3(s, s, s));
    } else {
      j->setAngularLowerLimit(btVector3(1, 1, 1));
      j->setAngularUpperLimit(btVector3(-1, -1, -1));
    }
    for (int axis = 3; axis < 6; ++axis) {
      j->enableSpring(axis, true);
      j->setStiffness(axis, 200);
      j->setDamping(axis, 2);
    }
    j->setEquilibriumPoint(5, -zDegrees * SIMD_RADS_PER_DEG);
    joints.emplace_back(j);
    world.addConstraint(j, true);
    return j;
  }
  std::function<void(int)> eachStep;  // before step s
  void Step(int s) {
    if (eachStep) eachStep(s);
    world.stepSimulation(kDt, 0, kDt);
  }
};

std::unique_ptr<Direct> DirectBoxes() {
  auto owned = std::make_unique<Direct>();
  Direct& d = *owned;
  d.Floor();
  btCollisionShape* box = d.Shape(new btBoxShape(btVector3(0.5f, 0.5f, 0.5f)));
  for (int i = 0; i < 500; ++i) d.Add(box, 1, BoxPosition(i));
  return owned;
}

std::unique_ptr<Direct> DirectChains() {
  auto owned = std::make_unique<Direct>();
  Direct& d = *owned;
  btCollisionShape* link = d.Shape(new btBoxShape(btVector3(0.14f, 0.05f, 0.05f)));
  for (int c = 0; c < 20; ++c) {
    btRigidBody* previous = nullptr;
    for (int l = 0; l < 15; ++l) {
      Vector3 p = LinkPosition(c, l);
      btRigidBody* body = d.Add(link, 1, p);
      btTransform inA(btQuaternion::getIdentity(), btVector3(-0.15f, 0, 0));
      btTransform inB(btQuaternion::getIdentity(), previous ? btVector3(0.15f, 0, 0) : btVector3(p.x - 0.15f, p.y, p.z));
      d.Joint(*body, previous, inA, inB, 0, 10);
      previous = body;
    }
  }
  return owned;
}

std::unique_ptr<Direct> DirectGroups() {
  auto owned = std::make_unique<Direct>();
  Direct& d = *owned;
  d.Floor();
  btCollisionShape* part = d.Shape(new btBoxShape(btVector3(kPartHalf.x, kPartHalf.y, kPartHalf.z)));
  std::vector<std::pair<btGeneric6DofSpring2Constraint*, int>> driven;
  for (int g = 0; g < kGroups; ++g) {
    std::vector<btRigidBody*> parts;
    std::vector<btTransform>  poses;
    for (int i = 0; i < kGroupSize; ++i) {
      GroupPart p = PartOf(g, i);
      btTransform pose(btQuaternion(btVector3(0, 1, 0), p.yaw * SIMD_RADS_PER_DEG), btVector3(p.position.x, p.position.y, p.position.z));
      parts.push_back(d.Add(part, 1, pose));
      poses.push_back(pose);
      if (p.parent < 0) continue;
      btTransform inA(btQuaternion::getIdentity(), btVector3(-(kPartLength + kPartGap) * 0.5f, 0, 0));
      btTransform inB = poses[size_t(p.parent)].inverse() * pose * inA;
      driven.emplace_back(d.Joint(*parts.back(), parts[size_t(p.parent)], inA, inB, 30, 0), g);
    }
  }
  d.eachStep = [driven](int s) {
    for (auto [joint, group] : driven) {
      joint->setEquilibriumPoint(5, -SwingDegrees(s, group) * SIMD_RADS_PER_DEG);
      joint->getRigidBodyA().activate();
      joint->getRigidBodyB().activate();
    }
  };
  return owned;
}

// [SECTION] Alternated episodes

void Alternate(benchmark::State& state, std::unique_ptr<Direct> (*buildDirect)(), const std::function<void()>& buildLayer) {
  SetLogEcho(false);
  std::vector<double> raw, layer;
  for (auto _ : state) {
    std::unique_ptr<Direct> direct = buildDirect();
    LayerScene scene(buildLayer);
    Clock::duration rawTime{}, layerTime{};
    for (int s = 0; s < kSteps; ++s) {
      auto t0 = Clock::now();
      direct->Step(s);
      auto t1 = Clock::now();
      scene.Step(s);
      auto t2 = Clock::now();
      rawTime += t1 - t0;
      layerTime += t2 - t1;
    }
    raw.push_back(Seconds(rawTime) / kSteps);
    layer.push_back(Seconds(layerTime) / kSteps);
    state.SetIterationTime(Seconds(rawTime + layerTime));
  }
  const double r = Median(raw), l = Median(layer);
  state.counters["raw_ms_per_step"]   = r * 1e3;
  state.counters["layer_ms_per_step"] = l * 1e3;
  state.counters["layer_over_raw"]    = r > 0 ? l / r : 0;
}

void BM_Boxes(benchmark::State& state) { Alternate(state, DirectBoxes, BuildLayerBoxes); }
void BM_Chains(benchmark::State& state) { Alternate(state, DirectChains, BuildLayerChains); }
void BM_Groups(benchmark::State& state) { Alternate(state, DirectGroups, BuildLayerGroups); }

BENCHMARK(BM_Boxes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);
BENCHMARK(BM_Chains)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);
BENCHMARK(BM_Groups)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);

}  // namespace

BENCHMARK_MAIN();
