#pragma once
// Fixtures of the companion body suites: a fresh world and process state per test, straight
// bone chains, and a collider that records what the chain asks it.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "behaviours/jobs/ActiveBehaviors.h"
#include "companion/Companion.h"
#include "companion/hair/Flexa.h"
#include "companion/hair/FlexaColliderBase.h"
#include "core/director/GameDirector.h"
#include "core/director/ProcessState.h"
#include "core/foundations/Instance.h"
#include "engine/core/Core.h"
#include "engine/physics/Physics.h"

#include "core/SpawnSupport.h"

namespace quom::test {

// Records the parent index of every particle it is asked about.
class RecordingCollider : public FlexaColliderBase {
public:
  std::vector<int> parents;
  void Collide(int parentIndex, engine::Vector3&, float) override { parents.push_back(parentIndex); }
};

// A body object carrying the chain, with `bones` bones hanging straight down from `top`,
// `segment` apart; the first bone is the root. The particles are built.
inline Flexa* MakeChain(int bones, float segment = 0.1f, engine::Vector3 top = {0, 1, 0}) {
  engine::GameObject* body = engine::GameObject::Create("Body");
  engine::Transform* parent = body->transform();
  std::vector<engine::Transform*> list;
  for (int i = 0; i < bones; ++i) {
    engine::GameObject* bone = engine::GameObject::Create("bone" + std::to_string(i), parent);
    bone->transform()->SetLocalPosition(i == 0 ? top : engine::Vector3(0, -segment, 0));
    parent = bone->transform();
    list.push_back(parent);
  }
  Flexa* chain = body->AddComponent<Flexa>();
  chain->m_Root = list.empty() ? nullptr : list[0];
  chain->SetupParticles();
  return chain;
}
inline engine::Transform* Bone(const Flexa* chain, int index) {
  return chain->Particles()[size_t(index)].m_Transform.Get();
}

// Static ground with its top at y 0, on a layer her ground probe sees: without ground under
// her she loses her balance and falls.
inline engine::GameObject* MakeGround(float size = 20) {
  engine::GameObject* floor = engine::GameObject::Create("Ground");
  floor->SetLayer(Instance::wallsStatic);
  floor->transform()->SetPosition(engine::Vector3(0, -0.5f, 0));
  floor->AddComponent<engine::BoxCollider>()->SetSize(engine::Vector3(size, 1, size));
  return floor;
}

// The director her routines and registries need, woken as the scene's is.
inline GameDirector* MakeDirector() {
  engine::GameObject* d = engine::GameObject::Create("Director");
  d->SetActive(false);
  GameDirector* director = d->AddComponent<GameDirector>();
  d->SetActive(true);
  return director;
}

class CompanionTest : public ::testing::Test {
protected:
  void SetUp() override {
    engine::SetLogEcho(false);
    ResetProcessState();
    world = std::make_unique<engine::World>();
  }
  void TearDown() override {
    world.reset();
    engine::Time::SetFixedDeltaTime(0.02f);
    ResetProcessState();
  }
  // Whole 0.02 s frames for about `seconds`.
  void Run(float seconds) {
    for (float t = 0; t < seconds - 1e-4f; t += 0.02f) world->StepFrame(0.02f);
  }

  std::unique_ptr<engine::World> world;
};

// The same with the game's content folder, for suites that build her from her template.
class CompanionContentTest : public CompanionTest {
protected:
  void SetUp() override {
    CompanionTest::SetUp();
    engine::Content::SetRoot(std::string(QUOM_SOURCE_DIR) + "/content");
  }
};

// Her template at `at`, never saved; `edit` may change it before she wakes. As her
// initialisation from a fresh record would, she idles (unless idling is false: then she has no
// behaviour yet).
inline Companion* SpawnCompanion(const engine::Vector3&                            at   = engine::Vector3(),
                                 const std::function<void(engine::GameObject*)>& edit = nullptr, bool idling = true) {
  engine::GameObject* go  = engine::Instantiate(engine::Template::Load("Companion"), at, engine::Quaternion::identity());
  Companion*          her = go ? go->GetComponent<Companion>() : nullptr;
  if (!her) return nullptr;
  her->disablePersistance = true;
  if (edit) edit(go);
  go->SetActive(true);
  if (ActiveBehaviors* table = her->active(); table && idling) table->SetTask(table->GetTask(ActiveBehaviors::Behavior::IDLE));
  return her;
}

inline void ExpectNear(const engine::Vector3& a, const engine::Vector3& b, float tolerance = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

}  // namespace quom::test
