// What our physics layer costs over the library on 32 companions' bodies, joints and triggers.
//
// BM_CompanionPhysicsOverFloor: 32 companions from the default template with their head model
// (hair triggers), standing 2 m apart. Their own steps are left out: each step gives every
// joint a drive target, every body the pull toward its start pose (and the pelvis a lift), and
// every collider that stands alone on a bone (view box, proximity sphere, hair spheres, cloth
// colliders) a turn of its bone; then the world steps, with its sync, write-back and events
// (delivered to the companions' own handlers). The floor is the same bodies (their shapes),
// joints and standing colliders straight on the library, given the same edits: the standing
// colliders are placed where the layer placed them in that step, and trigger pairs are answered
// the cheapest way the library allows, a near callback asking only whether the two shapes meet
// (the same test the layer uses), with enter and exit from a sorted pair list. A second floor
// is her bodies and joints alone on the library, no standing colliders and no triggers: what
// physics costs without anything the layer adds for her view, hair and cloth. The three run in
// turn, step by step; layer_over_floor and layer_over_raw are the ratios of their sums.
//
// BM_CompanionPhysicsPerCompanion: the layer's step alone (the same edits) with 8, 16, 32 and 64
// companions, each world built in turn and the round repeated; per_companion_us_N is the median
// cost of a step per companion, growth_8_to_64 the ratio of the last to the first, exponent the
// slope of step cost against count on a log-log fit (1 is linear). QUOM_BENCH_COMPANIONS (a
// list such as "8,64") picks the counts, for a run under callgrind.
//
// LayerStep, FloorStep and RawStep are kept out of line, so a run under callgrind with
// --toggle-collect=*LayerStep* (or *FloorStep*, *RawStep*) and QUOM_BENCH_ITERATIONS=1 counts
// each side's instructions.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "companion/Companion.h"
#include "companion/body/Marionel.h"
#include "companion/standins/ModelCustomizer.h"
#include "core/director/GameDirector.h"
#include "core/director/ProcessState.h"
#include "core/foundations/Instance.h"
#include "engine/core/Core.h"
#include "engine/core/Scene.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsInternal.h"

using namespace quom;
using engine::Vector3;
using engine::Quaternion;

namespace {

constexpr int kCompanions = 32;
constexpr int kSteps      = 50;  // per iteration, each side

int Iterations(int fallback) {
  const char* v = std::getenv("QUOM_BENCH_ITERATIONS");
  return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

// A collider on a bone, standing alone in the physics (no body).
struct Standing {
  engine::Collider*  collider;
  engine::Transform* carrier;
  Quaternion         rest;
};

Quaternion Turn(int step, size_t i) {
  const float t = float(step) * 0.02f + float(i % 7);
  return Quaternion::Euler(4.0f * std::sin(t * 2.1f), 6.0f * std::sin(t * 1.3f), 3.0f * std::cos(t * 1.7f));
}

float Sway(int step) { return 0.1f * std::sin(float(step) * 0.05f); }

// [SECTION] The layer

struct LayerScene {
  std::unique_ptr<engine::World> world;
  std::vector<Companion*>        companions;
  std::vector<Standing>          standing;
  struct Part {
    engine::Rigidbody* body;
    Quaternion         target;
    bool               pelvis;
  };
  std::vector<Part>                       parts;
  std::vector<engine::ConfigurableJoint*> joints;

  explicit LayerScene(int count = kCompanions) {
    engine::SetLogEcho(false);
    engine::Content::SetRoot(QUOM_SOURCE_DIR "/content");
    ResetProcessState();
    world = std::make_unique<engine::World>();
    engine::GameObject::Create("Director")->AddComponent<GameDirector>();
    engine::GameObject* floor = engine::GameObject::Create("Floor");
    floor->SetLayer(Instance::wallsStatic);
    floor->transform()->SetPosition(Vector3(0, -0.5f, 0));
    floor->AddComponent<engine::BoxCollider>()->SetSize(Vector3(80, 1, 80));
    const engine::Template tmpl = engine::Template::Load("Companion");
    ModelBuildSettings mbs;
    std::string        error;
    const auto         head = ModelCustomizer::LoadBuiltInCard("Wendrel.png", mbs, error);
    for (int i = 0; i < count; ++i) {
      engine::GameObject* go =
          engine::Instantiate(tmpl, Vector3(float(i % 8) * 2.0f, 0, float(i / 8) * 2.0f), Quaternion::identity());
      Companion* c = go->GetComponent<Companion>();
      c->disablePersistance = true;
      go->SetActive(true);
      if (head) c->SetHeadModel(head, mbs);
      companions.push_back(c);
    }
    for (int i = 0; i < 30; ++i) world->StepFrame(engine::Time::fixedDeltaTime());  // bodies set up, standing
    // From here on only the edits below move anything.
    GameDirector::characters() = {};
    GameDirector::flexas()     = {};
    for (Companion* c : companions) {
      std::vector<engine::Transform*> stack{c->transform()};
      while (!stack.empty()) {
        engine::Transform* t = stack.back();
        stack.pop_back();
        engine::GameObject* go = t->gameObject();
        for (size_t k = 1; k < go->componentCount(); ++k) {
          auto* col = dynamic_cast<engine::Collider*>(go->componentAt(k));
          if (!col || !col->state() || !col->state()->object || col->state()->body) continue;
          standing.push_back({col, t, t->localRotation()});
        }
        for (engine::Transform* k : t->children()) stack.push_back(k);
      }
      if (Marionel* m = c->marionel())
        for (size_t k = 0; k < m->muscles.size(); ++k) {
          const Muscle& muscle = m->muscles[k];
          parts.push_back({muscle.rigidbody, muscle.rigidbody->rotation(), k == 0});
          if (engine::ConfigurableJoint* j = muscle.joint.Get()) joints.push_back(j);
        }
    }
  }
  ~LayerScene() {
    world.reset();
    ResetProcessState();
  }
  int Triggers() const {
    int n = 0;
    for (const Standing& s : standing) n += s.collider->isTrigger();
    return n;
  }
};

// The step's inputs, worked out before either side runs: where the bones turn to, the drive
// target.
struct StepInput {
  std::vector<Quaternion> turns;
  Quaternion              target;
  void For(const LayerScene& scene, int step) {
    turns.resize(scene.standing.size());
    for (size_t i = 0; i < turns.size(); ++i) turns[i] = scene.standing[i].rest * Turn(step, i);
    target = Quaternion::Euler(Sway(step) * engine::Mathf::Rad2Deg, 0, 0);
  }
};

__attribute__((noinline)) void LayerStep(LayerScene& scene, const StepInput& in) {
  const float dt = engine::Time::fixedDeltaTime();
  for (size_t i = 0; i < scene.standing.size(); ++i) scene.standing[i].carrier->SetLocalRotation(in.turns[i]);
  for (engine::ConfigurableJoint* j : scene.joints) j->SetTargetRotation(in.target);
  for (const LayerScene::Part& p : scene.parts) {
    const Quaternion err = p.target * Quaternion::Inverse(p.body->rotation());
    float angle;
    Vector3 axis;
    err.ToAngleAxis(angle, axis);
    if (angle > 180) angle -= 360;
    const Vector3 pull = axis * (angle * engine::Mathf::Deg2Rad / dt);
    const Vector3 w    = p.body->angularVelocity();
    p.body->SetAngularVelocity(w + (pull - w) * 0.5f);
    if (p.pelvis) {
      const Vector3 v = p.body->velocity();
      p.body->SetVelocity(Vector3(0, v.y + 0.01f, 0));
    }
  }
  scene.world->StepFrame(dt);
  benchmark::ClobberMemory();  // not a tail call: callgrind sees the function end
}

// [SECTION] The floor on the library

// Trigger pairs: whether the shapes meet, nothing more.
struct FloorDispatcher : btCollisionDispatcher {
  std::vector<std::pair<const void*, const void*>>* hits = nullptr;
  explicit FloorDispatcher(btCollisionConfiguration* config) : btCollisionDispatcher(config) { setNearCallback(&Near); }

  static void Pieces(const btCollisionObject* o, std::vector<std::pair<const btCollisionShape*, btTransform>>& out) {
    out.clear();
    const btCollisionShape* s = o->getCollisionShape();
    if (s->isCompound()) {
      const auto* c = static_cast<const btCompoundShape*>(s);
      for (int i = 0; i < c->getNumChildShapes(); ++i)
        out.emplace_back(c->getChildShape(i), o->getWorldTransform() * c->getChildTransform(i));
    } else {
      out.emplace_back(s, o->getWorldTransform());
    }
  }
  static void Near(btBroadphasePair& pair, btCollisionDispatcher& d, const btDispatcherInfo& info) {
    auto* o0 = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    auto* o1 = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    if (!(o0->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) &&
        !(o1->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE)) {
      defaultNearCallback(pair, d, info);
      return;
    }
    if (!d.needsCollision(o0, o1)) return;
    static std::vector<std::pair<const btCollisionShape*, btTransform>> a, b;
    Pieces(o0, a);
    Pieces(o1, b);
    for (const auto& [sa, ta] : a)
      for (const auto& [sb, tb] : b)
        if (engine::physics::ShapesOverlap(sa, ta, sb, tb) == engine::physics::ShapeOverlap::YES)
          static_cast<FloorDispatcher&>(d).hits->emplace_back(sa, sb);
  }
};

// Layers and per-pair ignores at the broad phase, as the layer filters; pairs of objects that
// do not move under the solver report nothing.
struct FloorFilter : btOverlapFilterCallback {
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) || !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
      return false;
    auto* o0 = static_cast<btCollisionObject*>(p0->m_clientObject);
    auto* o1 = static_cast<btCollisionObject*>(p1->m_clientObject);
    if (o0->isStaticOrKinematicObject() && o1->isStaticOrKinematicObject()) return false;
    return o0->checkCollideWith(o1) && o1->checkCollideWith(o0);
  }
};

struct Floor {
  btDefaultCollisionConfiguration     config;
  FloorDispatcher                     dispatcher{&config};
  btDbvtBroadphase                    broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld             world{&dispatcher, &broadphase, &solver, &config};
  FloorFilter                         filter;
  std::unique_ptr<btBoxShape>         floorShape;
  std::vector<std::unique_ptr<btRigidBody>>                    bodies;  // shapes are the layer's
  std::vector<std::unique_ptr<btGeneric6DofSpring2Constraint>> joints;
  std::vector<std::unique_ptr<btCollisionObject>>              standing;
  std::vector<btQuaternion>                                    targets;
  std::vector<size_t>                                          pelvises;
  std::vector<std::pair<const void*, const void*>>             hits, previous;
  size_t enters = 0, exits = 0;
  float  dt     = 0.02f;

  // Without standing colliders the floor is her bodies and joints alone.
  Floor(const LayerScene& layer, bool withStanding) {
    using namespace engine::physics;
    dt = engine::Time::fixedDeltaTime();
    dispatcher.hits = &hits;
    broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
    world.setGravity(btVector3(0, -9.81f, 0));
    world.getSolverInfo().m_splitImpulse  = 1;
    world.getSolverInfo().m_numIterations = engine::Physics::solverIterations();
    floorShape = std::make_unique<btBoxShape>(btVector3(40, 0.5f, 40));
    {
      btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, floorShape.get());
      info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0));
      bodies.push_back(std::make_unique<btRigidBody>(info));
      world.addRigidBody(bodies.back().get(), 1 << Instance::wallsStatic, int(engine::physics::CollideMaskOf(Instance::wallsStatic)));
    }
    std::unordered_map<const engine::Collider*, btCollisionObject*> copyOf;
    for (const LayerScene::Part& p : layer.parts) {
      const engine::physics::BodyState& st = *p.body->state();
      const btRigidBody* src = st.body.get();
      const btScalar mass = src->getInvMass() > 0 ? 1 / src->getInvMass() : 0;
      btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, const_cast<btCollisionShape*>(src->getCollisionShape()),
                                                    src->getLocalInertia());
      info.m_startWorldTransform = src->getWorldTransform();
      info.m_friction            = src->getFriction();
      bodies.push_back(std::make_unique<btRigidBody>(info));
      btRigidBody& b = *bodies.back();
      b.setDamping(src->getLinearDamping(), src->getAngularDamping());
      b.setActivationState(DISABLE_DEACTIVATION);
      world.addRigidBody(&b, int(st.tag.layerBits), int(st.tag.collideMask));
      b.setGravity(src->getGravity());
      targets.push_back(src->getWorldTransform().getRotation());
      if (p.pelvis) pelvises.push_back(bodies.size() - 1);
      for (engine::Collider* c : st.solids) copyOf[c] = &b;
    }
    // Joints: the layer's frames and limits, springs for its drive.
    std::unordered_map<const btRigidBody*, btRigidBody*> bodyCopy;
    for (size_t i = 0; i < layer.parts.size(); ++i) bodyCopy[layer.parts[i].body->state()->body.get()] = bodies[i + 1].get();
    for (engine::ConfigurableJoint* j : layer.joints) {
      const engine::physics::JointState* st = j->state();
      if (!st || !st->built) continue;
      auto* src = static_cast<btGeneric6DofSpring2Constraint*>(st->constraint.get());
      btRigidBody* a = bodyCopy[&src->getRigidBodyA()];
      auto bit = bodyCopy.find(&src->getRigidBodyB());
      if (!a) continue;
      auto joint = bit != bodyCopy.end()
                       ? std::make_unique<btGeneric6DofSpring2Constraint>(*a, *bit->second, src->getFrameOffsetA(), src->getFrameOffsetB())
                       : std::make_unique<btGeneric6DofSpring2Constraint>(*a, btTypedConstraint::getFixedBody(),
                                                                          src->getFrameOffsetA(), src->getFrameOffsetB());
      btVector3 lo, hi;
      src->getLinearLowerLimit(lo);
      src->getLinearUpperLimit(hi);
      joint->setLinearLowerLimit(lo);
      joint->setLinearUpperLimit(hi);
      src->getAngularLowerLimit(lo);
      src->getAngularUpperLimit(hi);
      joint->setAngularLowerLimit(lo);
      joint->setAngularUpperLimit(hi);
      // The layer's slerp drive as springs on the three turning axes.
      const engine::JointDrive& drive = j->slerpDrive();
      if (bit != bodyCopy.end() && engine::physics::DriveRows::Active(drive))
        for (int axis = 3; axis < 6; ++axis) {
          joint->enableSpring(axis, true);
          joint->setStiffness(axis, drive.positionSpring);
          joint->setDamping(axis, drive.positionDamper);
        }
      world.addConstraint(joint.get(), true);
      joints.push_back(std::move(joint));
    }
    // Her body parts never touch each other while she stands.
    for (size_t c = 0; c < layer.companions.size(); ++c) {
      const size_t first = 1 + c * 16, last = std::min(bodies.size(), first + 16);
      for (size_t x = first; x < last; ++x)
        for (size_t y = x + 1; y < last; ++y) bodies[x]->setIgnoreCollisionCheck(bodies[y].get(), true);
    }
    for (const Standing& s : layer.standing) {
      if (!withStanding) break;
      const engine::physics::ColliderState& st = *s.collider->state();
      auto o = std::make_unique<btCollisionObject>();
      o->setCollisionShape(st.shape.get());
      o->setCollisionFlags(st.object->getCollisionFlags());
      o->setWorldTransform(st.object->getWorldTransform());
      world.addCollisionObject(o.get(), int(st.tag.layerBits), int(st.tag.collideMask));
      o->setActivationState(st.object->getActivationState());
      copyOf[s.collider] = o.get();
      standing.push_back(std::move(o));
    }
    // The layer's per-pair ignores (her parts against her own view and hair).
    for (const auto& [a, oa] : copyOf)
      for (const auto& [b, ob] : copyOf)
        if (a < b && oa != ob && engine::physics::PairIgnored(a, b)) {
          oa->setIgnoreCollisionCheck(ob, true);
          ob->setIgnoreCollisionCheck(oa, true);
        }
  }
  ~Floor() {
    for (auto& j : joints) world.removeConstraint(j.get());
    for (auto& o : standing) world.removeCollisionObject(o.get());
    for (auto& b : bodies) world.removeRigidBody(b.get());
  }
};

// The raw floor has no standing colliders to place and no trigger pairs to sort (and so the two
// steps differ, which keeps the linker from folding them into one).
template <bool kStanding>
inline __attribute__((always_inline)) void StepOn(Floor& f, const std::vector<btTransform>& placed, int step) {
  if constexpr (kStanding) {
    for (size_t i = 0; i < f.standing.size(); ++i) {
      f.standing[i]->setWorldTransform(placed[i]);
      f.world.updateSingleAabb(f.standing[i].get());
    }
  }
  for (auto& j : f.joints) j->setEquilibriumPoint(3, Sway(step));
  for (size_t i = 1; i < f.bodies.size(); ++i) {
    btRigidBody& b = *f.bodies[i];
    const btQuaternion err = f.targets[i - 1] * b.getWorldTransform().getRotation().inverse();
    const btVector3 pull = err.getAxis() * err.getAngle() / f.dt;
    b.setAngularVelocity(b.getAngularVelocity() + (pull - b.getAngularVelocity()) * btScalar(0.5));
  }
  for (size_t p : f.pelvises) {
    btRigidBody& b = *f.bodies[p];
    b.setLinearVelocity(btVector3(0, b.getLinearVelocity().y() + btScalar(0.01), 0));
  }
  f.hits.clear();
  f.world.stepSimulation(f.dt, 0, f.dt);
  if constexpr (!kStanding) return;
  std::sort(f.hits.begin(), f.hits.end());
  f.hits.erase(std::unique(f.hits.begin(), f.hits.end()), f.hits.end());
  // Enter: in hits, not before; exit: the other way round.
  size_t i = 0, k = 0;
  while (i < f.hits.size() || k < f.previous.size()) {
    if (k == f.previous.size() || (i < f.hits.size() && f.hits[i] < f.previous[k])) ++f.enters, ++i;
    else if (i == f.hits.size() || f.previous[k] < f.hits[i]) ++f.exits, ++k;
    else ++i, ++k;
  }
  f.previous.swap(f.hits);
}

__attribute__((noinline)) void FloorStep(Floor& f, const std::vector<btTransform>& placed, int step) {
  StepOn<true>(f, placed, step);
  benchmark::ClobberMemory();
}

__attribute__((noinline)) void RawStep(Floor& f, const std::vector<btTransform>& placed, int step) {
  StepOn<false>(f, placed, step);
  benchmark::ClobberMemory();
}

void BM_CompanionPhysicsOverFloor(benchmark::State& state) {
  LayerScene layer;
  if (int(layer.parts.size()) != kCompanions * 16) state.SkipWithError("not every companion set up her body");
  Floor floor(layer, true);
  Floor raw(layer, false);
  std::vector<btTransform> placed(layer.standing.size());
  StepInput                input;
  using Clock = std::chrono::steady_clock;
  Clock::duration layerTime{}, floorTime{}, rawTime{};
  int step = 0, steps = 0;
  const uint64_t physicsStepsBefore = layer.world->physicsSteps();
  for (auto _ : state) {
    for (int i = 0; i < kSteps; ++i, ++step) {
      input.For(layer, step);
      auto t0 = Clock::now();
      LayerStep(layer, input);
      auto t1 = Clock::now();
      for (size_t k = 0; k < layer.standing.size(); ++k) placed[k] = layer.standing[k].collider->state()->object->getWorldTransform();
      auto t2 = Clock::now();
      FloorStep(floor, placed, step);
      auto t3 = Clock::now();
      RawStep(raw, placed, step);
      auto t4 = Clock::now();
      layerTime += t1 - t0;
      floorTime += t3 - t2;
      rawTime += t4 - t3;
    }
    steps += kSteps;
    benchmark::DoNotOptimize(floor.bodies.back()->getWorldTransform());
    benchmark::DoNotOptimize(raw.bodies.back()->getWorldTransform());
  }
  const double layerMs = std::chrono::duration<double, std::milli>(layerTime).count() / steps;
  const double floorMs = std::chrono::duration<double, std::milli>(floorTime).count() / steps;
  const double rawMs   = std::chrono::duration<double, std::milli>(rawTime).count() / steps;
  if (layer.world->physicsSteps() - physicsStepsBefore != uint64_t(steps)) state.SkipWithError("the layer did not take one physics step per frame");
  state.counters["layer_ms_per_step"] = layerMs;
  state.counters["floor_ms_per_step"] = floorMs;
  state.counters["layer_over_floor"]  = floorMs > 0 ? layerMs / floorMs : 0;
  state.counters["raw_ms_per_step"]   = rawMs;
  state.counters["layer_over_raw"]    = rawMs > 0 ? layerMs / rawMs : 0;
  state.counters["standing_colliders"] = double(layer.standing.size());
  state.counters["triggers"]           = layer.Triggers();
  state.counters["floor_trigger_pairs"] = double(floor.previous.size());
  state.counters["floor_enters"]       = double(floor.enters);
  int falls = 0;
  for (const Companion* c : layer.companions) falls += c->ragdollCount;
  state.counters["falls"] = falls;
}
BENCHMARK(BM_CompanionPhysicsOverFloor)->Unit(benchmark::kMillisecond)->Iterations(Iterations(10));

std::vector<int> Counts() {
  std::vector<int> counts;
  const char*      v = std::getenv("QUOM_BENCH_COMPANIONS");
  for (const char* p = v ? v : "8,16,32,64"; *p;) {
    char*      end = nullptr;
    const long n   = std::strtol(p, &end, 10);
    if (end == p) break;
    if (n > 0) counts.push_back(int(n));
    p = *end ? end + 1 : end;
  }
  return counts;
}

void BM_CompanionPhysicsPerCompanion(benchmark::State& state) {
  const std::vector<int> counts = Counts();
  std::vector<std::vector<double>> perStepMs(counts.size());
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    for (size_t c = 0; c < counts.size(); ++c) {
      LayerScene layer(counts[c]);
      if (int(layer.parts.size()) != counts[c] * 16) state.SkipWithError("not every companion set up her body");
      StepInput input;
      Clock::duration time{};
      for (int step = 0; step < kSteps; ++step) {
        input.For(layer, step);
        auto t0 = Clock::now();
        LayerStep(layer, input);
        time += Clock::now() - t0;
      }
      perStepMs[c].push_back(std::chrono::duration<double, std::milli>(time).count() / kSteps);
    }
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  // Least squares of log(cost) on log(count).
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  std::vector<double> perCompanion;
  for (size_t c = 0; c < counts.size(); ++c) {
    const double ms = median(perStepMs[c]);
    perCompanion.push_back(ms * 1000 / counts[c]);
    state.counters["per_companion_us_" + std::to_string(counts[c])] = perCompanion.back();
    const double x = std::log(double(counts[c])), y = std::log(std::max(ms, 1e-9));
    sx += x, sy += y, sxx += x * x, sxy += x * y;
  }
  const double n = double(counts.size());
  if (n >= 2 && n * sxx - sx * sx > 0) state.counters["exponent"] = (n * sxy - sx * sy) / (n * sxx - sx * sx);
  if (perCompanion.size() >= 2 && perCompanion.front() > 0)
    state.counters["growth_" + std::to_string(counts.front()) + "_to_" + std::to_string(counts.back())] =
        perCompanion.back() / perCompanion.front();
}
BENCHMARK(BM_CompanionPhysicsPerCompanion)->Unit(benchmark::kMillisecond)->Iterations(Iterations(3));

}  // namespace

BENCHMARK_MAIN();
