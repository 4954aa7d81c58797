#include "companion/CompanionDemoActs.h"

#include "companion/Companion.h"
#include "core/director/GameDirector.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"

namespace quom {

void CompanionDemoRagdollKey::Fields(engine::FieldVisitor& v) { v.Visit("key", key); }

void CompanionDemoRagdollKey::Update() {
  if (!engine::Input::GetKeyDown(key)) return;
  GameDirector*   director = GameDirector::instance.Get();
  engine::Camera* camera   = director ? director->mainCamera.Get() : nullptr;
  const engine::Vector3 from = camera ? camera->transform()->position() : engine::Vector3::zero();
  Companion* her = director ? director->FindNearbyCompanion(from, 1000) : nullptr;
  if (!her) return;
  engine::Log("[CompanionDemo] Stand-in for the console's \"ragdoll 0.5\": " + her->gameObject()->name() + " falls");
  her->BeginRagdollMode(0.5f, Companion::Animation::FALLING_LOOP);
}

}  // namespace quom
