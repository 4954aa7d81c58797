// Cost of the whole physics step with 32 companions standing on their physical bodies and
// following the idle (every step simulated): their own steps (animation, body drive, ground
// push) and the world's step. The floor is the same bodies, joints and per-step edits (joint
// frames, drive targets, angular and pelvis velocity changes) straight on the library. Both run
// alternately in one benchmark; the ratio is reported as layer_over_direct.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "companion/body/Marionel.h"
#include "core/director/GameDirector.h"
#include "core/director/ProcessState.h"
#include "core/foundations/Instance.h"
#include "companion/Companion.h"
#include "engine/core/Core.h"
#include "engine/core/Scene.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsInternal.h"

using namespace quom;
using engine::Vector3;

namespace {

constexpr int kCompanions = 32;
constexpr int kBatch      = 25;  // steps timed in one go, each side

// [SECTION] The layer: companions from the default template

struct LayerScene {
  // Owns the scene; the raw pointers below do not, and no code uses them after the destructor
  // resets this.
  std::unique_ptr<engine::World> world;
  std::vector<Companion*>        companions;
  int                            muscles = 0;

  LayerScene() {
    engine::SetLogEcho(false);
    // The content root has to be set before the template is loaded by name further down.
    engine::Content::SetRoot(QUOM_SOURCE_DIR "/content");
    // Process-wide state is reset on both sides of the world's life, here before it exists and
    // again in the destructor after it is gone, so nothing leaks into another benchmark of the
    // same process.
    ResetProcessState();
    world = std::make_unique<engine::World>();
    engine::GameObject* dgo = engine::GameObject::Create("Director");
    dgo->AddComponent<GameDirector>();
    engine::GameObject* floor = engine::GameObject::Create("Floor");
    floor->SetLayer(Instance::wallsStatic);  // ground her balance check finds: she stands, not falls
    floor->transform()->SetPosition(Vector3(0, -0.5f, 0));
    floor->AddComponent<engine::BoxCollider>()->SetSize(Vector3(80, 1, 80));
    const engine::Template tmpl = engine::Template::Load("Companion");
    for (int i = 0; i < kCompanions; ++i) {
      // Eight to a row, two units apart: i = 9 stands at (2, 0, 2). All 32 fill x 0 to 14 and z 0
      // to 6, well inside the 80 x 80 floor.
      engine::GameObject* go = engine::Instantiate(tmpl, Vector3(float(i % 8) * 2.0f, 0, float(i / 8) * 2.0f),
                                                   engine::Quaternion::identity());
      Companion* c = go->GetComponent<Companion>();
      // Set before the object is activated, so the flag is already in place when its hooks run.
      c->disablePersistance = true;
      go->SetActive(true);
      companions.push_back(c);
    }
    for (int i = 0; i < 30; ++i) Step();  // bodies set up and settled on their feet
    // Counted only after the settling steps, since a companion may have no body yet; one without a
    // body adds nothing, which the benchmark detects from the total.
    for (Companion* c : companions)
      if (Marionel* m = c->marionel()) muscles += int(m->muscles.size());
  }
  ~LayerScene() {
    world.reset();
    ResetProcessState();
  }
  // One frame lasts exactly one fixed step, the same length Direct::Step simulates.
  void Step() { world->StepFrame(engine::Time::fixedDeltaTime()); }
};

// [SECTION] The floor: the same bodies and joints on the library

struct Direct {
  // The world keeps pointers to the four members above it, so they are declared first and
  // destroyed last.
  btDefaultCollisionConfiguration     config;
  btCollisionDispatcher               dispatcher{&config};
  btDbvtBroadphase                    broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld             world{&dispatcher, &broadphase, &solver, &config};
  std::unique_ptr<btBoxShape>         floorShape;
  // Index 0 is the floor, then come the muscles of one companion after another. Because the shapes
  // are borrowed, the LayerScene must outlive this object.
  std::vector<std::unique_ptr<btRigidBody>>                    bodies;  // shapes are the layer's
  std::vector<std::unique_ptr<btGeneric6DofSpring2Constraint>> joints;
  // Parallel to joints: entry i of the frames and targets belongs to joints[i] and to bodies[i +
  // 1].
  std::vector<btTransform>  framesA, framesB;
  std::vector<btQuaternion> targets;  // each body's pose at the start: what the pin turns toward
  std::vector<size_t>       pelvises;
  float dt = 0.02f;

  // Copies the layer's bodies as they stand now, with their joints' frames and limits.
  explicit Direct(const LayerScene& layer) {
    dt = engine::Time::fixedDeltaTime();
    world.setGravity(btVector3(0, -9.81f, 0));
    // Split impulse corrects penetration apart from the velocities, so pushing bodies out of the
    // ground adds no bounce.
    world.getSolverInfo().m_splitImpulse  = 1;
    world.getSolverInfo().m_numIterations = engine::Physics::solverIterations();
    floorShape = std::make_unique<btBoxShape>(btVector3(40, 0.5f, 40));
    // Mass 0 makes the body static in Bullet. It must be added first, because Step relies on the
    // floor being body 0. Half extents of 0.5 around y = -0.5 put its top at y = 0.
    Add(floorShape.get(), 0, btVector3(0, 0, 0), btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)), 0.6f);
    for (Companion* c : layer.companions) {
      Marionel* m = c->marionel();
      if (!m) continue;
      const size_t first = bodies.size();
      pelvises.push_back(first);
      for (const Muscle& muscle : m->muscles) {
        const btRigidBody* src = muscle.rigidbody->state()->body.get();
        // Bullet stores the inverse mass: 0.5 gives a mass of 2, and 0 marks an immovable body,
        // which stays at mass 0 instead of dividing by zero.
        const btScalar mass = src->getInvMass() > 0 ? 1 / src->getInvMass() : 0;
        Add(const_cast<btCollisionShape*>(src->getCollisionShape()), mass, src->getLocalInertia(), src->getWorldTransform(),
            src->getFriction());
        // Has to follow Add: addRigidBody overwrites the gravity of a dynamic body with the
        // world's.
        bodies.back()->setGravity(src->getGravity());
        bodies.back()->setDamping(src->getLinearDamping(), src->getAngularDamping());
        targets.push_back(src->getWorldTransform().getRotation());
      }
      // A second pass, because a joint may connect to any muscle of the companion and so needs all
      // of its bodies to exist.
      for (size_t i = 0; i < m->muscles.size(); ++i) {
        const engine::physics::JointState* st = m->muscles[i].joint->state();
        auto* src = static_cast<btGeneric6DofSpring2Constraint*>(st->constraint.get());
        btRigidBody& a = *bodies[first + i];
        btRigidBody* b = nullptr;
        // Translates the layer's connected body into its copy by position in the muscle list. With
        // no connected body, or one outside the list, b stays null and the joint is anchored to
        // Bullet's fixed body.
        for (size_t k = 0; k < m->muscles.size(); ++k)
          if (st->bodyB && m->muscles[k].rigidbody == st->bodyB) b = bodies[first + k].get();
        auto j = b ? std::make_unique<btGeneric6DofSpring2Constraint>(a, *b, src->getFrameOffsetA(), src->getFrameOffsetB())
                   : std::make_unique<btGeneric6DofSpring2Constraint>(a, btTypedConstraint::getFixedBody(), src->getFrameOffsetA(),
                                                                      src->getFrameOffsetB());
        btVector3 lo, hi;
        src->getLinearLowerLimit(lo);
        src->getLinearUpperLimit(hi);
        j->setLinearLowerLimit(lo);
        j->setLinearUpperLimit(hi);
        src->getAngularLowerLimit(lo);
        src->getAngularUpperLimit(hi);
        j->setAngularLowerLimit(lo);
        j->setAngularUpperLimit(hi);
        // Axes 3 to 5 are the angular ones. A joint anchored to the fixed body gets no springs, so
        // nothing pulls it toward a drive angle.
        if (b)
          for (int axis = 3; axis < 6; ++axis) {
            j->enableSpring(axis, true);
            j->setStiffness(axis, 1000);
            j->setDamping(axis, 1);
          }
        // Kept because Step writes the frames back into the joint every time.
        framesA.push_back(src->getFrameOffsetA());
        framesB.push_back(src->getFrameOffsetB());
        // True turns off collisions between the two linked bodies.
        world.addConstraint(j.get(), true);
        joints.push_back(std::move(j));
      }
      // Her body never touches itself while she stands.
      for (size_t x = first; x < bodies.size(); ++x)
        for (size_t y = x + 1; y < bodies.size(); ++y) bodies[x]->setIgnoreCollisionCheck(bodies[y].get(), true);
    }
  }
  ~Direct() {
    // Joints leave first, since they refer to the bodies; the owning pointers free both only after
    // this destructor's body has run.
    for (auto& j : joints) world.removeConstraint(j.get());
    for (auto& b : bodies) world.removeRigidBody(b.get());
  }
  void Add(btCollisionShape* shape, btScalar mass, const btVector3& inertia, const btTransform& at, btScalar friction) {
    // Without a motion state, Bullet takes the starting pose from m_startWorldTransform, set next.
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
    info.m_startWorldTransform = at;
    info.m_friction            = friction;
    bodies.push_back(std::make_unique<btRigidBody>(info));
    // A body at rest would otherwise fall asleep and make later steps cheaper than those of a
    // moving character.
    bodies.back()->setActivationState(DISABLE_DEACTIVATION);
    world.addRigidBody(bodies.back().get());
  }
  // The body drive's edits of one step, then the step.
  void Step(int step) {
    // Swings between -0.1 and 0.1 radians with a period of about 126 steps, so the drive target
    // keeps changing.
    const btScalar sway = btScalar(0.1 * std::sin(double(step) * 0.05));
    for (size_t i = 0; i < joints.size(); ++i) {
      joints[i]->setFrames(framesA[i], framesB[i]);
      for (int axis = 3; axis < 6; ++axis) joints[i]->setEquilibriumPoint(axis, axis == 3 ? sway : 0);
      btRigidBody& b = *bodies[i + 1];  // bodies[0] is the floor
      // The world-space rotation that takes the current pose to the target.
      const btQuaternion err = targets[i] * b.getWorldTransform().getRotation().inverse();
      // The angular velocity that would close the whole error in one step: 0.1 rad over 0.02 s is
      // 5 rad/s. The next line goes half way from the current velocity to it, so a body at rest
      // gets 2.5. With no error the angle is 0 and so is the pull.
      const btVector3 pull = err.getAxis() * err.getAngle() / dt;
      b.setAngularVelocity(b.getAngularVelocity() + (pull - b.getAngularVelocity()) * btScalar(0.5));
    }
    for (size_t p : pelvises) {
      btRigidBody& b = *bodies[p + 1];
      const btVector3 v = b.getLinearVelocity();
      b.setLinearVelocity(btVector3(0, v.y() + btScalar(0.01), 0));
    }
    // Zero substeps puts Bullet in variable-step mode: each call simulates exactly one step of dt,
    // with no time left over for the next.
    world.stepSimulation(dt, 0, dt);
  }
};

void BM_RagdollsOf32Companions(benchmark::State& state) {
  // Declared before direct and so destroyed after it, which keeps the borrowed collision shapes
  // alive.
  LayerScene layer;
  // 32 companions with 16 muscles make 512. An error raised here keeps the timing loop from
  // running.
  if (layer.muscles != kCompanions * 16) state.SkipWithError("not every companion set up her body");
  Direct direct(layer);
  using Clock = std::chrono::steady_clock;
  Clock::duration layerTime{}, directTime{};
  int step = 0, steps = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    // Continues the sway where the last batch ended: the second iteration starts at step 25, not
    // at 0.
    for (int i = 0; i < kBatch; ++i) direct.Step(step + i);
    auto t1 = Clock::now();
    for (int i = 0; i < kBatch; ++i) layer.Step();
    auto t2 = Clock::now();
    benchmark::DoNotOptimize(direct.bodies.back()->getWorldTransform());
    directTime += t1 - t0;
    layerTime += t2 - t1;
    step += kBatch;
    steps += kBatch;
  }
  const double layerMs  = std::chrono::duration<double, std::milli>(layerTime).count() / steps;
  const double directMs = std::chrono::duration<double, std::milli>(directTime).count() / steps;
  state.counters["ms_per_step"]        = layerMs;
  state.counters["direct_ms_per_step"] = directMs;
  state.counters["layer_over_direct"]  = directMs > 0 ? layerMs / directMs : 0;
  state.counters["muscles"]            = layer.muscles;
  // No earlier reading is subtracted, so a fall counted during the settling steps also rejects the
  // run.
  int falls = 0;
  for (const Companion* c : layer.companions) falls += c->ragdollCount;
  state.counters["falls"] = falls;
  if (falls > 0) state.SkipWithError("a companion lost her balance: the step measured is not a standing one");
}
// The time the library itself reports spans both batches, 50 steps in all; the per-step costs are
// in the counters.
BENCHMARK(BM_RagdollsOf32Companions)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
