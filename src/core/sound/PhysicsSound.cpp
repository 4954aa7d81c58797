/*
 * Turns collision callbacks into sounds on pooled sources. Awake resolves the asset names that
 * Fields reads; OnCollisionEnter then plays a single impact clip through a SoundManager handle,
 * while OnCollisionStay starts DragRoutine on the director, which reads the body's speed again at
 * every physics step. The dragRoutine handle ties those two together: while it runs no second loop
 * starts, and the routine clears it when the body becomes too slow. Both callbacks need settings
 * and stay silent until kQuietStart has passed.
 */
#include "core/sound/PhysicsSound.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include <nlohmann/json.hpp>

#include "core/director/GameDirector.h"
#include "core/foundations/GamePhysics.h"
#include "core/items/Item.h"
#include "core/sound/SoundManager.h"
#include "core/sound/SoundSet.h"
#include "core/foundations/Tools.h"
#include "engine/core/Files.h"
#include "engine/core/GameObject.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"

namespace quom {

using engine::Ref;
using engine::Rigidbody;

REGISTER_COMPONENT(PhysicsSound);

// [SECTION] Settings asset

namespace {
// The static inside the function is built on first use, so it does not depend on start-up order.
// std::less<> lets find take a string_view without making a string.
std::map<std::string, std::shared_ptr<const PhysicsSoundSettings>, std::less<>>& SettingsCache() {
  static std::map<std::string, std::shared_ptr<const PhysicsSoundSettings>, std::less<>> cache;
  return cache;
}
}  // namespace

std::shared_ptr<const PhysicsSoundSettings> PhysicsSoundSettings::Load(std::string_view name) {
  if (name.empty()) return nullptr;
  auto& cache = SettingsCache();
  if (auto it = cache.find(name); it != cache.end()) return it->second;

  const std::string path = engine::Content::NamedPath("settings/physics_sounds", name, ".json", "physics-sound settings");
  if (path.empty()) return nullptr;
  std::string text, error;
  engine::Json json;
  if (!engine::ReadTextFile(path, text, size_t(64) << 10, &error) || !engine::ParseJson(text, json, error) ||
      !json.is_object()) {
    // The test above also fails for valid JSON that is not an object, where error may be empty;
    // the message then ends after the path.
    engine::LogError("[PhysicsSound] Could not read settings " + path + (error.empty() ? "" : ": " + error));
    return nullptr;
  }
  auto s = std::make_shared<PhysicsSoundSettings>();
  // A missing key returns before out is touched, which keeps the default. A value that is not a
  // number is logged and the remaining keys are still read.
  auto read = [&](const char* key, float& out) {
    auto it = json.find(key);
    if (it == json.end()) return;
    if (!engine::JsonToFloat(*it, out)) engine::LogError("[PhysicsSound] " + path + ": \"" + key + "\" is not a number");
  };
  read("softMinVel", s->softMinVel);
  read("hardMinVel", s->hardMinVel);
  read("softMinPitch", s->softMinPitch);
  read("softMaxPitch", s->softMaxPitch);
  read("dragMinVel", s->dragMinVel);
  read("dragMaxVel", s->dragMaxVel);
  read("dragMinPitch", s->dragMinPitch);
  read("dragMaxPitch", s->dragMaxPitch);
  read("dragMaxVolumeVel", s->dragMaxVolumeVel);
  // Only a successful load is stored, so a name that failed is read and logged again on the next
  // call.
  cache.emplace(std::string(name), s);
  return s;
}

// Components hold their own shared pointers, so settings in use stay alive; clearing only makes
// later loads read the files again.
void PhysicsSoundSettings::ClearCache() { SettingsCache().clear(); }

// [SECTION] Content

void PhysicsSound::Fields(engine::FieldVisitor& v) {
  v.Visit("sourceItem", sourceItem);
  v.Visit("collisionSoundsSoft", m_softName);
  v.Visit("collisionSoundsHard", m_hardName);
  v.Visit("ignoreSoundsFrom", ignoreSoundsFrom);
  v.Visit("dragSoundLoop", m_dragClipName);
  v.Visit("rigidBody", rigidBody);
  v.Visit("settings", m_settingsName);
}

void PhysicsSound::Awake() {
  // Assets set in code before creation are kept; names from content fill the rest.
  if (!settings && !m_settingsName.empty()) settings = PhysicsSoundSettings::Load(m_settingsName);
  if (!collisionSoundsSoft && !m_softName.empty()) collisionSoundsSoft = SoundSet::Load(m_softName);
  if (!collisionSoundsHard && !m_hardName.empty()) collisionSoundsHard = SoundSet::Load(m_hardName);
  if (!dragSoundLoop && !m_dragClipName.empty()) dragSoundLoop = engine::AudioClip::Load(m_dragClipName);
}

// [SECTION] Impacts

void PhysicsSound::OnCollisionEnter(const engine::Collision& collision) {
  if (!settings) {
    engine::LogError("[PhysicsSound] Missing settings " + gameObject()->name());
    return;
  }
  const double now = engine::Time::time();
  if (now < kQuietStart) return;
  if (Item* item = sourceItem.Get(); item && item->occupyStateCount() > 0) return;
  // The null test keeps an empty entry in the list from matching a collision that has no
  // rigidbody.
  for (const Ref<Rigidbody>& ignored : ignoreSoundsFrom)
    if (collision.rigidbody && ignored == collision.rigidbody) return;
  // The time is stamped only when a clip is requested, so a hit too weak to sound does not hold
  // back the next one. After a sound at 5.00 s, a hit at 5.05 s is dropped.
  if (now - lastCollisionSoundTime < kImpactInterval) return;

  const std::optional<engine::Vector3> contact = GamePhysics::AverageContactPosition(collision, kImpactContacts);
  if (!contact) return;
  SoundManager* pool = SoundManager::main.Get();
  if (!pool) return;

  const PhysicsSoundSettings& s  = *settings;
  // Squared speeds are compared, so a root is needed only for soft hits: the default hardMinVel of
  // 8 becomes a threshold of 64.
  const float                 s2 = collision.relativeVelocity.sqrMagnitude();
  if (s2 > s.hardMinVel * s.hardMinVel && collisionSoundsHard) {
    auto handle = pool->RequestHandle(*contact, nullptr);
    handle->PlayOneShot(collisionSoundsHard->GetRandomAudioClip());
    handle->SetVolume(1);
    handle->SetPitch(1);
    lastCollisionSoundTime = now;
    return;
  }
  if (s2 > s.softMinVel * s.softMinVel && collisionSoundsSoft) {
    auto handle = pool->RequestHandle(*contact, nullptr);
    handle->PlayOneShot(collisionSoundsSoft->GetRandomAudioClip());
    // Not clamped for the pitch: without a hard set, hard hits play the soft clips higher.
    // Equal thresholds (odd content) would divide by zero: such a hit plays at full strength.
    const float span = s.hardMinVel - s.softMinVel;
    // With the defaults, 4.5 m/s gives r = 3.5 / 7 = 0.5, so volume 0.5 and pitch 0.75 + 0.5 *
    // 0.25 = 0.875. At 15 m/s without a hard set r is 2: volume stops at 1 and pitch reaches 1.25.
    const float r    = span > 0 ? (std::sqrt(s2) - s.softMinVel) / span : 1.0f;
    handle->SetVolume(std::min(r, 1.0f));
    handle->SetPitch(s.softMinPitch + r * (s.softMaxPitch - s.softMinPitch));
    lastCollisionSoundTime = now;
  }
}

// [SECTION] Dragging

void PhysicsSound::OnCollisionStay(const engine::Collision&) {
  if (!settings || !dragSoundLoop || engine::Time::time() < kQuietStart) return;
  Rigidbody* body = rigidBody.Get();
  if (!body) {
    engine::LogError("[PhysicsSound] missing rigidBody reference for " + gameObject()->name());
    return;
  }
  if (body->velocity().magnitude() <= settings->dragMinVel || dragRoutine.Running()) return;
  GameDirector* director = GameDirector::instance.Get();
  if (!director) return;
  // The routine gets a Ref instead of this, because it runs on the director and may go on after
  // the component is destroyed.
  dragRoutine = director->StartRoutine(DragRoutine(Ref<PhysicsSound>(this)));
}

// Lives on the director; ends when the body slows down, and also when the component or its
// body is gone, which the speed test alone would never notice.
engine::Routine PhysicsSound::DragRoutine(Ref<PhysicsSound> self) {
  PhysicsSound*  sound = self.Get();
  SoundManager*  pool  = SoundManager::main.Get();
  if (!sound || !pool) co_return;
  // Parented at zero offset, so the loop moves with the object.
  SoundManager::HandlePtr handle = pool->RequestHandle(engine::Vector3::zero(), sound->transform());
  handle->Play(sound->dragSoundLoop);
  handle->SetLoop(true);

  for (;;) {
    // Looked up again after each wait, since a pointer taken before co_await may be stale by the
    // time the routine resumes.
    sound = self.Get();
    Rigidbody* body = sound ? sound->rigidBody.Get() : nullptr;
    if (!sound || !body || !sound->settings) {
      handle->Stop();
      if (sound) sound->dragRoutine = {};
      co_return;
    }
    const PhysicsSoundSettings& s = *sound->settings;
    const float v = body->velocity().magnitude();
    // Starting needs a speed above dragMinVel and stopping one below it. Exactly at the threshold
    // a running loop goes on, but no new one starts.
    if (v < s.dragMinVel) {
      handle->Stop();
      sound->dragRoutine = {};
      co_return;
    }
    handle->SetPitch(s.dragMinPitch + (s.dragMaxPitch - s.dragMinPitch) * Tools::GetClampedRatio(s.dragMinVel, s.dragMaxVel, v));
    // Volume rises in a straight line to full at dragMaxVolumeVel: with the default of 2 m/s, a
    // body at 0.5 m/s plays at 0.25.
    handle->SetVolume(std::clamp(v / s.dragMaxVolumeVel, 0.0f, 1.0f));
    co_await engine::NextPhysicsStep();
  }
}

}  // namespace quom
