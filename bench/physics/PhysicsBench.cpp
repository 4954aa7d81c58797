// Time per physics step for two scenes, through our components and through the library
// directly, so the cost of our layer shows as a ratio in one run ("layer_over_direct").
//   boxes:  500 boxes dropped in a loose stack onto a floor, 300 steps of settling.
//   chains: 20 chains of 15 bodies joined by configurable joints with slerp drives (a stand-in
//           for 20 ragdolls), hanging and swinging, 300 steps. The direct version uses the
//           library's six-axis spring constraint with angular springs, its closest built-in.
// Each benchmark runs a fixed 300 steps from the same start, so the two sides compare.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <memory>
#include <vector>

#include "engine/core/Core.h"
#include "engine/physics/Physics.h"

using namespace engine;

namespace {

constexpr int   kSteps = 300;
constexpr float kDt    = 0.02f;
double g_directBoxes  = 0;  // seconds per step, filled by the direct runs
double g_directChains = 0;

Vector3 BoxPosition(int i) {
  int layer = i / 100, k = i % 100;
  return Vector3(float(k % 10) * 1.2f - 6 + 0.1f * float(layer % 2), 1.0f + float(layer) * 1.3f,
                 float(k / 10) * 1.2f - 6);
}

Vector3 LinkPosition(int chain, int link) { return Vector3(float(link) * 0.3f, 10.0f, float(chain) * 1.0f); }

double PerStep(std::chrono::steady_clock::duration d, int64_t steps) {
  return std::chrono::duration<double>(d).count() / double(steps);
}

// [SECTION] Through our layer

// Builds a fresh world with `build` outside the timing, then times kSteps steps of it.
template <class Build>
double TimeLayerSteps(benchmark::State& state, Build&& build) {
  SetLogEcho(false);
  int64_t steps = 0;
  std::chrono::steady_clock::duration spent{};
  for (auto _ : state) {
    state.PauseTiming();
    auto world = std::make_unique<World>();
    build();
    world->StepFrame(0);
    state.ResumeTiming();
    auto t0 = std::chrono::steady_clock::now();
    for (int s = 0; s < kSteps; ++s) world->StepFrame(kDt);
    spent += std::chrono::steady_clock::now() - t0;
    steps += kSteps;
    state.PauseTiming();
    world.reset();
    state.ResumeTiming();
  }
  const double perStep = PerStep(spent, steps);
  state.counters["ms_per_step"] = perStep * 1e3;
  return perStep;
}

void BM_BoxesLayer(benchmark::State& state) {
  const double perStep = TimeLayerSteps(state, [] {
    GameObject* floor = GameObject::Create("Floor");
    floor->transform()->SetLocalScale(Vector3(40, 1, 40));
    floor->transform()->SetPosition(Vector3(0, -0.5f, 0));
    floor->AddComponent<BoxCollider>();
    for (int i = 0; i < 500; ++i) {
      GameObject* box = GameObject::Create("Box");
      box->transform()->SetPosition(BoxPosition(i));
      box->AddComponent<BoxCollider>();
      box->AddComponent<Rigidbody>();
    }
  });
  if (g_directBoxes > 0) state.counters["layer_over_direct"] = perStep / g_directBoxes;
}

void BM_ChainsLayer(benchmark::State& state) {
  const double perStep = TimeLayerSteps(state, [] {
    JointDrive drive;
    drive.positionSpring = 200;
    drive.positionDamper = 2;
    drive.maximumForce   = 200;
    for (int c = 0; c < 20; ++c) {
      Rigidbody* previous = nullptr;
      for (int l = 0; l < 15; ++l) {
        GameObject* link = GameObject::Create("Link");
        link->transform()->SetPosition(LinkPosition(c, l));
        link->AddComponent<BoxCollider>()->SetSize(Vector3(0.28f, 0.1f, 0.1f));
        auto* rb = link->AddComponent<Rigidbody>();
        auto* joint = link->AddComponent<ConfigurableJoint>();
        joint->SetConnectedBody(previous);  // the first hangs from the world
        joint->SetAnchor(Vector3(-0.15f, 0, 0));
        joint->SetXMotion(ConfigurableJointMotion::LOCKED);
        joint->SetYMotion(ConfigurableJointMotion::LOCKED);
        joint->SetZMotion(ConfigurableJointMotion::LOCKED);
        joint->SetRotationDriveMode(RotationDriveMode::SLERP);
        joint->SetSlerpDrive(drive);
        joint->SetTargetRotation(Quaternion::Euler(0, 0, 10));
        previous = rb;
      }
    }
  });
  if (g_directChains > 0) state.counters["layer_over_direct"] = perStep / g_directChains;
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

  Direct() { world.setGravity(btVector3(0, -9.81f, 0)); }
  ~Direct() {
    for (auto& j : joints) world.removeConstraint(j.get());
    for (auto& b : bodies) world.removeRigidBody(b.get());
  }
  btRigidBody* Add(btCollisionShape* shape, float mass, const btVector3& at) {
    btVector3 inertia(0, 0, 0);
    if (mass > 0) shape->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
    info.m_startWorldTransform.setOrigin(at);
    bodies.push_back(std::make_unique<btRigidBody>(info));
    world.addRigidBody(bodies.back().get());
    return bodies.back().get();
  }
};

void BM_BoxesDirect(benchmark::State& state) {
  int64_t steps = 0;
  std::chrono::steady_clock::duration spent{};
  for (auto _ : state) {
    state.PauseTiming();
    auto d = std::make_unique<Direct>();
    d->shapes.push_back(std::make_unique<btBoxShape>(btVector3(20, 0.5f, 20)));
    d->Add(d->shapes.back().get(), 0, btVector3(0, -0.5f, 0));
    d->shapes.push_back(std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f)));
    btCollisionShape* box = d->shapes.back().get();
    for (int i = 0; i < 500; ++i) {
      Vector3 p = BoxPosition(i);
      d->Add(box, 1, btVector3(p.x, p.y, p.z));
    }
    state.ResumeTiming();
    auto t0 = std::chrono::steady_clock::now();
    for (int s = 0; s < kSteps; ++s) d->world.stepSimulation(kDt, 0, kDt);
    spent += std::chrono::steady_clock::now() - t0;
    steps += kSteps;
    state.PauseTiming();
    d.reset();
    state.ResumeTiming();
  }
  g_directBoxes = PerStep(spent, steps);
  state.counters["ms_per_step"] = g_directBoxes * 1e3;
}

void BM_ChainsDirect(benchmark::State& state) {
  int64_t steps = 0;
  std::chrono::steady_clock::duration spent{};
  for (auto _ : state) {
    state.PauseTiming();
    auto d = std::make_unique<Direct>();
    d->shapes.push_back(std::make_unique<btBoxShape>(btVector3(0.14f, 0.05f, 0.05f)));
    btCollisionShape* link = d->shapes.back().get();
    for (int c = 0; c < 20; ++c) {
      btRigidBody* previous = nullptr;
      for (int l = 0; l < 15; ++l) {
        Vector3 p = LinkPosition(c, l);
        btRigidBody* body = d->Add(link, 1, btVector3(p.x, p.y, p.z));
        btTransform inA(btQuaternion::getIdentity(), btVector3(-0.15f, 0, 0));
        btTransform inB(btQuaternion::getIdentity(), previous ? btVector3(0.15f, 0, 0) : btVector3(p.x - 0.15f, p.y, p.z));
        auto* j = previous ? new btGeneric6DofSpring2Constraint(*body, *previous, inA, inB)
                           : new btGeneric6DofSpring2Constraint(*body, btTypedConstraint::getFixedBody(), inA, inB);
        j->setLinearLowerLimit(btVector3(0, 0, 0));
        j->setLinearUpperLimit(btVector3(0, 0, 0));
        j->setAngularLowerLimit(btVector3(1, 1, 1));
        j->setAngularUpperLimit(btVector3(-1, -1, -1));
        for (int a = 3; a < 6; ++a) {
          j->enableSpring(a, true);
          j->setStiffness(a, 200);
          j->setDamping(a, 2);
        }
        j->setEquilibriumPoint(5, -10 * SIMD_RADS_PER_DEG);
        d->joints.emplace_back(j);
        d->world.addConstraint(j, true);
        previous = body;
      }
    }
    state.ResumeTiming();
    auto t0 = std::chrono::steady_clock::now();
    for (int s = 0; s < kSteps; ++s) d->world.stepSimulation(kDt, 0, kDt);
    spent += std::chrono::steady_clock::now() - t0;
    steps += kSteps;
    state.PauseTiming();
    d.reset();
    state.ResumeTiming();
  }
  g_directChains = PerStep(spent, steps);
  state.counters["ms_per_step"] = g_directChains * 1e3;
}

// Direct first: the layer runs read its time for the ratio.
BENCHMARK(BM_BoxesDirect)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BoxesLayer)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ChainsDirect)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ChainsLayer)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
