#pragma once
// Base of everything a hand, a head or a shoulder can hold. An item is passive: it is ticked
// by the director only while its logic is enabled (it sits in GameDirector::items).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/foundations/Containers.h"
#include "core/director/QuomSessionAsset.h"
#include "companion/animation/CompanionAnimations.h"
#include "player/Player.h"
#include "engine/core/Callback.h"
#include "engine/core/Enum.h"
#include "engine/core/GameObject.h"
#include "engine/core/Routine.h"
#include "engine/math/Math.h"

namespace engine {
class BoxCollider;
class Collider;
class Rigidbody;
class Texture2D;
}  // namespace engine

namespace quom {

class Character;
class SoundSet;
class WaterCurrent;
class CompanionHandState;
class HandState;
class OccupyState;
class PlayerHandState;

class Item : public QuomSessionAsset {
public:
#define QUOM_ITEM_TYPE_LIST(X)                                                                 \
  X(NONE, 0) X(CHARACTER, 1) X(DONUT, 2) X(WATER_GLASS, 3) X(HAT, 4) X(DUCKY, 5)                \
  X(WATER_REED, 6) X(POLAROID_CAMERA, 7) X(POLAROID_FRAME, 8) X(VALVE, 9) X(CHARACTER_HAIR, 10) \
  X(SOAP, 11) X(TOWEL, 12) X(LANTERN, 13) X(CANDLE, 14) X(REINS, 15) X(BAG, 16)                 \
  X(STRAWBERRY, 17) X(BLUEBERRY, 18) X(PEACH, 19) X(CANTALOUPE, 20) X(EGG, 21)                  \
  X(EGG_SHELL, 22) X(CHICKEN, 23) X(PESTLE, 24) X(MORTAR, 25) X(WHEAT_SPIKE, 26) X(LID, 27)     \
  X(FLOUR_JAR, 28) X(MIXING_BOWL, 29) X(POT, 30) X(MIXING_SPOON, 31) X(KNIFE, 32)               \
  X(PASTRY, 33) X(MILK_CANISTER, 34) X(POKER_CARD, 35) X(UNUSED, 36) X(FIREWORK_ROCKET, 37)
  ENGINE_ENUM_NESTED(Type, int32_t, QUOM_ITEM_TYPE_LIST)
#undef QUOM_ITEM_TYPE_LIST
#define QUOM_ITEM_ENABLE_MODE_LIST(X) X(NONE, 0) X(PERSIST, 1) X(TEMPORARY, 2)
  ENGINE_ENUM_NESTED(EnableMode, int32_t, QUOM_ITEM_ENABLE_MODE_LIST)
#undef QUOM_ITEM_ENABLE_MODE_LIST
#define QUOM_ITEM_SLEEP_MODE_LIST(X) X(NONE, 0) X(SLEEP, 1) X(SLEEP_KINEMATIC, 2)
  ENGINE_ENUM_NESTED(SpawnSleepMode, int32_t, QUOM_ITEM_SLEEP_MODE_LIST)
#undef QUOM_ITEM_SLEEP_MODE_LIST
  // Bit flags.
#define QUOM_ITEM_PICKUP_REASONS_LIST(X) X(NONE, 0) X(BEING_PRESENTED, 1) X(HIGHLY_DESIRABLE, 2)
  ENGINE_ENUM_NESTED(PickupReasons, int32_t, QUOM_ITEM_PICKUP_REASONS_LIST)
#undef QUOM_ITEM_PICKUP_REASONS_LIST
#define QUOM_ITEM_ATTRIBUTES_LIST(X) X(NONE, 0) X(DISABLE_PICKUP, 4) X(DO_NOT_LOOK_AT, 8)
  ENGINE_ENUM_NESTED(Attributes, int32_t, QUOM_ITEM_ATTRIBUTES_LIST)
#undef QUOM_ITEM_ATTRIBUTES_LIST

  // Seconds an item keeps ticking after the last holder let go.
  static constexpr float kLogicCooldown = 5.0f;

  // [Item operations] in slot order.
  // The logic cool-down ended; the item is about to leave the registry.
  virtual void OnUnregisterItemLogic() {}
  // The status bar is shown; fill in its count, word and meter.
  virtual void OnUpdateStatusBar() {}
  // Whether a rest volume may wake this item.
  virtual bool CanBePlacedInRestParent() { return true; }
  // The subclass's creation hook (runs again when the load restores the item).
  virtual void OnItemAwake() {}
  virtual Player::Animation GetPreferredPlayerHeldAnimation(PlayerHandState* playerHandState);
  virtual CompanionAnimations::HoldFormAnimation GetPreferredCompanionHeldAnimation(CompanionHandState* companionHandState);
  // Once per rendered frame, at the end of the director's post-animation pass, while registered.
  virtual void OnItemFixedUpdate() {}
  // Director's post-animation pass while registered.
  virtual void OnItemLateUpdate() {}
  // After the characters' post-IK pass while registered.
  // Turns the status bar, if any, to face the camera.
  virtual void OnItemLateUpdatePostIK();
  // Before a hand grabs the item; true means the item took over the pickup.
  virtual bool OnPrePickupInterrupt(HandState*) { return false; }
  virtual void OnPostPickup() {}
  virtual void OnPreDrop() {}
  virtual void OnPostDrop() {}
  // The component became enabled / disabled (its object shown or hidden).
  virtual void OnItemEnable() {}
  virtual void OnItemDisable() {}
  virtual bool CanBePickedUp(OccupyState* occupyState);
  // Destruction began; the item has left the registry.
  virtual void OnItemDestroy() {}
  virtual bool ShouldPickupWithRightHand(Character* source);

  // [Settings] shared by every item of the kind; never changed at run time.
  struct ItemSettings {
    bool                         usePickupAnimation     = true;
    Player::Animation            playerHeldAnimation    = Player::Animation::IDLE;
    CompanionAnimations::HoldFormAnimation companionHeldAnimation = CompanionAnimations::HoldFormAnimation::STRAWBERRY;
    engine::Vector3              IKHoldTarget{0.12f, 0.06f, 0.17f};    // arm-IK hold target, hold space
    engine::Vector3              IKHoldPole{0.18f, 0.06f, -0.45f};     // arm-IK pole, hold space
    engine::Vector3              IKHoldEuler{177.28f, -99.4f, -61.8f}; // hand rotation while holding (degrees)
    engine::Vector3              inertia{0.1f, 0.1f, 0.1f};
    engine::Vector3              centerMass;
    bool                         allowMultipleOwners = false;
    float                        heldMassScale       = 10;
    bool                         allowChangeOwner    = false;
    bool                         permanentlyEnabled  = false;
    Type                         itemType            = Type::NONE;
    std::shared_ptr<engine::Texture2D> pickupTexture;  // none: the indicator's default icon
    std::shared_ptr<const SoundSet>    pickupSound;    // none: silent pickups
    int32_t                      pickupReasons       = 0;
    bool                         toggleHolding       = true;
    engine::Vector3              iconEulerAngles;  // pose of the bag icon render (degrees)
    // Water: the item floats as a sphere of this radius around its centre of mass.
    float                           buoyancySphereRadius = 0;  // metres; 0 ignores water
    engine::Vector3                 buoyancyEuler;             // preferred up while floating; zero: none
    float                           buoyancyStrength = 2;      // buoyancy force factor
    std::shared_ptr<const SoundSet> splashSounds;              // none: silent splashes

    // content/settings/items/<name>.json, loaded once per name; nullptr (logged) when missing.
    static std::shared_ptr<const ItemSettings> Load(std::string_view name);
    static void ClearCache();
  };

  // What AttachTo took away, so Detach can give it back.
  struct Attachment {
    float                          oldMass        = 1;
    float                          oldDrag        = 0;
    float                          oldAngularDrag = 0.05f;
    engine::Ref<engine::Transform> parent;
    engine::Ref<Item>              parentItem;
    std::string ToString() const;
  };

  // (old main holder, new main holder); either may be none.
  using OccupyStateCallback = engine::Callback<void(OccupyState*, OccupyState*)>;

  const std::shared_ptr<const ItemSettings>& settings() const { return m_settings; }
  void SetSettings(std::shared_ptr<const ItemSettings> newSettings) { m_settings = std::move(newSettings); }
  EnableMode enableMode() const { return m_enableMode; }
  bool       isBeingDestroyed() const { return m_isBeingDestroyed; }
  int        originalLayer() const { return m_originalLayer; }
  // Where the item was when it was first created (scene placement or spawn point): a fallen
  // item comes back here.
  const engine::Vector3&    homePosition() const { return m_homePosition; }
  const engine::Quaternion& homeRotation() const { return m_homeRotation; }

  bool HasPickupReason(int32_t bits) const { return (m_pickupReasons & bits) == bits; }
  void SetPickupReason(int32_t bits) { m_pickupReasons |= bits; }
  void ClearPickupReason(int32_t bits) { m_pickupReasons &= ~bits; }
  bool HasAttribute(int32_t bits) const { return (m_attributes & bits) == bits; }
  bool hasAnyAttributes(int32_t bits) const { return (m_attributes & bits) != 0; }
  void SetAttribute(int32_t bits) { m_attributes |= bits; }
  void ClearAttribute(int32_t bits) { m_attributes &= ~bits; }
  int32_t pickupReasons() const { return m_pickupReasons; }
  int32_t attributes() const { return m_attributes; }

  // [Content]
  SpawnSleepMode spawnSleepMode = SpawnSleepMode::SLEEP;
  engine::Ref<engine::GameObject> statusBar;  // optional bar object shown over the item

  engine::Rigidbody*     rigidBody() const;  // none while attached
  const engine::Vector3& indicatorOffset() const { return m_indicatorOffset; }
  const std::vector<engine::Ref<engine::Collider>>& colliders() const { return m_colliders; }

  void Fields(engine::FieldVisitor& v) override;

  // [Holders] the first holder is the main one.
  OccupyState* mainOccupyState() const;
  bool         IsPickedUp() const { return mainOccupyState() != nullptr; }
  OccupyStateCallback onMainOccupyStateChanged;  // fired by the holders on pickup and drop
  // Called only by the holders. The first holder enables the logic, the last one starts the
  // cool-down; with allowChangeOwner the holder's character is an owner while it holds.
  void AddOccupyState(OccupyState* holder);
  void RemoveOccupyState(OccupyState* holder);

  // Registers for `time` seconds (restarted by every call); the oven keeps baking items ticking.
  void EnableItemLogicTemporarily(float time);
  // Shows or hides the status bar; a held item keeps its bar shown.
  void SetEnableStatusBar(bool enable);

  // [Attachment] hangs the item rigidly under another object: its body goes, pickup is off.
  std::optional<Attachment>      attachment;
  std::vector<engine::Ref<Item>> attachments;  // items attached under this one
  bool isAttached() const { return attachment.has_value(); }
  bool AttachTo(engine::Transform* transformParent, Item* item);
  bool Detach();
  // The layer of this item's object and, recursively, of every attached item.
  void SetItemLayer(int layer);
  void RestoreItemLayer() { SetItemLayer(m_originalLayer); }

  // Turns an object into an item at run time: settings, owner and body are in place when
  // its creation hook runs.
  template <class T>
  static T* AddAndAwakeItemComponent(engine::GameObject* target, std::shared_ptr<const ItemSettings> newSettings,
                                     Character* newOwner) {
    if (!target) return nullptr;
    const bool wasActive = target->activeSelf();
    target->SetActive(false);
    T* item = target->AddComponent<T>();
    item->SetSettings(std::move(newSettings));
    item->m_owners.emplace_back(newOwner);
    item->TakeBodyOf(target);
    target->SetActive(wasActive);
    return item;
  }

  // Joins the registry at the end (cancelling a running cool-down).
  void EnableItemLogic();
  // Leaves the registry after the cool-down, unless the kind is permanently enabled.
  void DisableItemLogic();

  // [Holders and owners] kept by the holder protocol; read here by the water and sounds.
  std::vector<engine::Ref<OccupyState>> m_occupyStates;  // holding now, in pickup order
  std::vector<engine::Ref<Character>>   m_owners;        // the first is the main owner
  int32_t    occupyStateCount() const;  // holders that still exist
  Character* mainOwner() const;

  // [Water] the water boxes and currents the item's colliders are inside, counted per collider.
  CountedSet<engine::Ref<engine::BoxCollider>> waterSurfaces;
  CountedSet<engine::Ref<WaterCurrent>>        waterCurrents;
  engine::RoutineHandle                        buoyancyRoutine;  // runs while in water and awake

  // Water boxes on the water layer feed the sets; entering one starts the buoyancy routine.
  void OnTriggerEnter(engine::Collider* other) override;
  void OnTriggerExit(engine::Collider* other) override;
  // One splash: the director's burst at surfacePos along splashDir, and a splash sound.
  void SplashWaterSurface(const engine::Vector3& surfacePos, const engine::Vector3& splashDir, float speed);
  // Damping, currents and buoyancy for the deepest submersion s (0..1) and the summed normals.
  void ApplyWaterForces(engine::Rigidbody* active, float maxSubmerged, const engine::Vector3& buoyancyForce);
  // Angular damping and the turn toward the preferred floating orientation.
  void ApplyRotationalWaterForces(engine::Rigidbody* active, float maxSubmerged);
  // The body the water moves: the item's own rigid body.
  engine::Rigidbody* waterBody() const;

  // Settings check, pickup reasons, switch on, permanent logic, OnItemAwake, layer.
  void OnAwake() override;
  void OnEnable() override { OnItemEnable(); }
  void OnDisable() override { OnItemDisable(); }

protected:
  // Destruction begins: the item leaves the registry, runs OnItemDestroy, and its main holder
  // drops it (the item still gets OnPreDrop and OnPostDrop). Overrides must call this.
  void OnEngineDetach() override;

private:
  void PruneGoneOccupyStates();  // forgets holders destroyed while holding
  static engine::Routine BuoyancyRoutine(engine::Ref<Item> self);
  void            StartCooldown(bool hideBarAtStart, float seconds);
  engine::Routine LogicCooldown(bool hideBarAtStart, float seconds);
  void            TakeBodyOf(engine::GameObject* target);

  std::shared_ptr<const ItemSettings> m_settings;
  EnableMode            m_enableMode      = EnableMode::NONE;
  engine::RoutineHandle m_cooldown;
  int32_t               m_pickupReasons   = 0;
  int32_t               m_attributes      = 0;
  engine::Ref<engine::Rigidbody> m_rigidBody;
  engine::Vector3                m_indicatorOffset;
  std::vector<engine::Ref<engine::Collider>> m_colliders;
  std::string                    m_settingsName;  // content: settings file name
  int                   m_originalLayer   = 0;
  bool                  m_isBeingDestroyed = false;
  bool                  m_homeKnown       = false;
  engine::Vector3       m_homePosition;
  engine::Quaternion    m_homeRotation;
};

using ItemSettings = Item::ItemSettings;

}  // namespace quom
