#pragma once
// A player rig the way the scene builds it, small: root with body and capsule, a camera head,
// the hands model with its animator under the arm rig, two hands with calibration transforms,
// the director and the settings. Steps are run by hand so each test sees exact numbers.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/PlayerSupport.h"
#include "core/director/GameDirector.h"
#include "core/director/GameSettings.h"
#include "core/director/ProcessState.h"
#include "engine/animation/Animator.h"
#include "engine/core/Core.h"
#include "engine/core/Scene.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "player/Player.h"
#include "player/PlayerHandState.h"
#include "player/AdHooks.h"

namespace quom::test {

struct PlayerRigTest : ::testing::Test {
  void SetUp() override {
    ResetProcessState();
    engine::Input::Reset();
    engine::Content::SetRoot(QUOM_SOURCE_DIR "/content");
    world    = std::make_unique<engine::World>();
    bridge   = SpawnBridgeInNoAdTime();
    settings = Spawn<GameSettings>("Settings");
    GameDirector::settings = settings;
    player = Spawn<Player>("Player", [&](Player& p) {
      p.SetCharacterType(Character::Type::PLAYER);
      p.m_rigidBody   = p.gameObject()->AddComponent<engine::Rigidbody>();
      p.m_rigidBody->SetUseGravity(false);
      p.m_characterCC = p.gameObject()->AddComponent<engine::CapsuleCollider>();
      p.m_characterCC->SetRadius(0.25f);
      engine::GameObject* cam = engine::GameObject::Create("Head", p.transform());
      cam->AddComponent<engine::Camera>()->m_mainCamera = true;
      p.m_head = cam->transform();
      p.m_armature = engine::GameObject::Create("Armature", p.transform())->transform();
      engine::GameObject* hands = engine::Instantiate(engine::Template::Load("Hands"), p.m_armature.Get());
      p.animator = hands->GetComponent<engine::Animator>();
      p.handsSMR = hands;
      GiveHands(p);
      for (PlayerHandState* h : {p.m_rightPlayerHandState.Get(), p.m_leftPlayerHandState.Get()})
        h->m_absoluteHandTransform = engine::GameObject::Create("Calibration", p.transform())->transform();
    });
    director = Spawn<GameDirector>("Director", [&](GameDirector& d) {
      d.m_player   = player;
      d.m_settings = settings;
    });
    right    = player->rightPlayerHandState();
    left     = player->leftPlayerHandState();
    head     = player->head();
  }
  void TearDown() override {
    world.reset();
    ResetProcessState();
    engine::Input::Reset();
  }
  // Whole frames of the world at 60 a second for about seconds.
  void Frames(float seconds) {
    const int n = int(std::lround(seconds * 60));
    for (int i = 0; i < n; ++i) world->StepFrame(1.0f / 60);
  }
  // One physics step of the player alone.
  void Step(int steps = 1) {
    for (int i = 0; i < steps; ++i) player->OnCharacterFixedUpdate();
  }
  // Physics steps until the hand's system plays anim (at most seconds of them).
  bool StepUntil(PlayerHandState* hand, Player::Animation anim, float seconds) {
    for (float t = 0; t < seconds; t += engine::Time::fixedDeltaTime()) {
      if (hand->animSys()->currentAnim() == anim) return true;
      Step();
    }
    return hand->animSys()->currentAnim() == anim;
  }

  std::unique_ptr<engine::World> world;
  BrenkSdk*        bridge   = nullptr;
  GameSettings*    settings = nullptr;
  Player*          player   = nullptr;
  GameDirector*    director = nullptr;
  PlayerHandState* right = nullptr;
  PlayerHandState* left  = nullptr;
  engine::Transform* head = nullptr;
};

}  // namespace quom::test
