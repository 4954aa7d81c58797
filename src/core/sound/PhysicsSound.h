#pragma once
// Impact and drag sounds of a physical prop.
//
// A collision that begins plays a hard or a soft impact clip at the contact, chosen and
// shaped by the relative speed; a collision that goes on while the body slides plays a
// looping drag clip whose pitch and volume follow the body's speed. Both play on the pool.
//
// Content: "settings" names content/settings/physics_sounds/<name>.json, "collisionSoundsSoft"
// and "collisionSoundsHard" name sound sets, "dragSoundLoop" a clip; "rigidBody",
// "sourceItem" and "ignoreSoundsFrom" reference objects.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class Rigidbody;
}

namespace quom {

class Item;
class SoundSet;

struct PhysicsSoundSettings {
  // Impacts: speeds in m/s, pitches as playback-rate factors.
  float softMinVel   = 1;
  float hardMinVel   = 8;
  float softMinPitch = 0.75f;
  float softMaxPitch = 1;
  // Dragging.
  float dragMinVel       = 0.07f;
  float dragMaxVel       = 0.3f;
  float dragMinPitch     = 0.5f;
  float dragMaxPitch     = 1.2f;
  float dragMaxVolumeVel = 2;

  // Cached by name; nullptr (logged) for a missing or broken file. Missing keys keep the defaults.
  static std::shared_ptr<const PhysicsSoundSettings> Load(std::string_view name);
  static void ClearCache();
};

class PhysicsSound : public engine::Component {
public:
  static constexpr float kQuietStart      = 2.0f;  // game seconds without any sound after start
  static constexpr float kImpactInterval  = 0.1f;  // seconds between two impact sounds
  static constexpr int   kImpactContacts  = 2;     // contacts averaged for the impact point

  // [Content]
  engine::Ref<Item>                            sourceItem;  // held: no impact sounds
  std::shared_ptr<const SoundSet>              collisionSoundsSoft;
  std::shared_ptr<const SoundSet>              collisionSoundsHard;
  std::vector<engine::Ref<engine::Rigidbody>>  ignoreSoundsFrom;  // collisions with these are silent
  engine::AudioClipPtr                         dragSoundLoop;
  engine::Ref<engine::Rigidbody>               rigidBody;  // its speed drives the drag sound
  std::shared_ptr<const PhysicsSoundSettings>  settings;

  // [Run time]
  double                lastCollisionSoundTime = 0;  // game seconds
  engine::RoutineHandle dragRoutine;

  void Fields(engine::FieldVisitor& v) override;
  void Awake() override;

  void OnCollisionEnter(const engine::Collision& collision) override;
  void OnCollisionStay(const engine::Collision& collision) override;

private:
  static engine::Routine DragRoutine(engine::Ref<PhysicsSound> self);

  std::string m_settingsName;
  std::string m_softName;
  std::string m_hardName;
  std::string m_dragClipName;
};

}  // namespace quom
