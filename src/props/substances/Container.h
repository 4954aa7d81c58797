#pragma once
// An item that stores an amount of one substance (a cup of water, a jar of flour; the mortar,
// the mixing bowl and the pot derive from it). The amount is a saved number from 0 to the
// capacity; a contents mesh grows with it. The container takes in poured or spilled substance
// of its own kind, throws its contents out when tipped over, lets its surface slosh when moved,
// shows the amount on its status bar, can be closed by a lid, and in keyboard mode lets the
// player dump it or stir it with the other hand.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/items/Item.h"
#include "engine/audio/Audio.h"
#include "engine/core/Routine.h"
#include "props/substances/SubstanceSpill.h"

namespace engine {
class ParticleSystem;
class SkinnedMeshRenderer;
}  // namespace engine

namespace quom {

class ContainerLid;
class Player;
class PlayerHandState;

// How a container's surface sloshes: content/settings/substances/<name>.json, loaded once.
struct SubstanceSurfaceSim {
  float yawRotateSpeed          = 8;     // how fast the surface turns toward the flow, 1/s
  float acceleration            = 2;     // pull of the tilt toward the target, 1/s
  float friction                = 0.98f; // velocity kept per physics step, 0..1
  float parentVelocityInfluence = 1;     // how much the body's velocity leans the surface, s

  // nullptr (logged) for a name with a folder part or a file that does not read.
  static std::shared_ptr<const SubstanceSurfaceSim> Load(std::string_view name);
  static void ClearCache();
};

class Container : public Item {
public:
#define QUOM_KEYBOARD_MIX_LIST(X) X(MIX_IN_RIGHT, 0) X(MIX_IN_LEFT, 1) X(MIX_RIGHT_LOOP, 2) X(MIX_LEFT_LOOP, 3)
  ENGINE_ENUM_NESTED(PlayerKeyboardMixAnimType, int32_t, QUOM_KEYBOARD_MIX_LIST)
#undef QUOM_KEYBOARD_MIX_LIST
  using FillAmountChangeCallback = std::function<void(float amountChange)>;
  using Substance                = SubstanceSpill::Substance;

  static constexpr float kTipGrace     = 0.5f;   // seconds after a pickup in which nothing tips
  static constexpr float kFillDuration = 0.5f;   // seconds over which a received amount fills in
  static constexpr float kCalmTime     = 0.2f;   // seconds of calm that end the sloshing
  static constexpr float kMixLoopRate  = 1.7f;   // "mixLoop" per second while stirring

  // [Content]
  bool        m_allowLid                 = false;
  float       m_lidHeight                = 0.1f;  // lid ring above the origin, local metres
  float       m_lidPlacementHeightOffset = 0;     // added where a closing lid comes to rest
  float       lidRadius                  = 0.1f;  // metres
  float       lidThickness               = 0.1f;  // half height of the lid area, metres
  engine::Ref<engine::SkinnedMeshRenderer> substanceGrowSMR;  // the contents mesh
  float       maxSubstanceAmount         = 10;    // capacity
  float       m_substanceAmount          = 0;     // 0..capacity; saved
  bool        instantSpill               = true;  // a tip throws everything out at once
  std::string fillSound;                          // clip; "" none
  std::string spillSound;                         // clip; "" none
  Substance   storageSubstance           = Substance::FLOUR;
  std::string substanceGrowBSName        = "flourGrow";
  std::string substanceName              = "Flour";
  bool        hideSMRIfEmpty             = true;
  engine::Ref<engine::ParticleSystem> substanceSpillFX;
  engine::Ref<SubstanceSpill>         substanceSpill;  // the mouth
  std::string substanceSurfaceSim;                     // settings name; "" does not slosh
  float       liquidPitchBSEnd           = 0.3f;       // up.y below which it is tipped over
  float       mixerSphereHeight          = 0;          // local metres
  float       mixerSphereRadius          = 0;          // metres
  std::vector<Player::Animation> playerKeyboardMixAnimations;  // by PlayerKeyboardMixAnimType
  Player::Animation              emptyContentsAnim = Player::Animation::IDLE;

  // [Run time]
  engine::Ref<ContainerLid> lid;
  int   substanceGrowBS = -1, substancePitchPosBS = -1, substancePitchNegBS = -1;
  bool  tipReset        = true;   // upright since the last tip
  engine::RoutineHandle liquidPitchRoutine;
  float liquidPitchVel  = 0;
  bool  isMixing        = false;
  double lastPickupTime = -1e9;   // game time

  // [Accessors]
  float substanceAmount() const { return m_substanceAmount; }
  void  SetSubstanceAmount(float amount) { m_substanceAmount = amount; }
  bool  allowLid() const { return m_allowLid; }
  float lidHeight() const { return m_lidHeight; }
  float lidPlacementHeightOffset() const { return m_lidPlacementHeightOffset; }
  bool  isLidClosed() const { return bool(lid); }
  const std::shared_ptr<const SubstanceSurfaceSim>& surfaceSim() const { return m_surfaceSim; }

  void Fields(engine::FieldVisitor& v) override;
  const std::vector<QuomProperty>& savedProperties() const override;

  // [Item operations]
  void OnUpdateStatusBar() override;
  bool CanBePlacedInRestParent() override { return false; }
  void OnItemAwake() override;
  void OnItemLateUpdate() override;
  void OnItemLateUpdatePostIK() override;
  void OnPostPickup() override;
  void OnPreDrop() override;
  void OnItemDestroy() override;

  // [Container operations] in slot order.
  // A collision of the container's body started (the pot listens to it too).
  virtual void OnContainerCollisionEnter(const engine::Collision& collision);
  // Takes the offered amount (true) or refuses it (false).
  virtual bool OnReceiveSubstanceSpill(Substance substance, float amount);
  // The container is tipped over this frame.
  virtual void OnSpillContents();

  // [Amounts]
  void ChangeSubstanceAmount(float amountChange);
  // The amount change on any mesh and amount (subclasses keep further contents this way).
  void ChangeSpecificSubstanceAmount(engine::SkinnedMeshRenderer* mesh, float maxAmount, int blendShapeIndex,
                                     float amountChange, float& amount);
  bool AttemptReceiveSubstanceSpill(Substance substance, float amount);
  bool SetLid(ContainerLid* newLid);
  // The status text's count: ceil(amount x 10) / 10 with the remainder dropped.
  static int32_t StatusCount(float amount);

  // [Geometry] world points, tested in the container's own space.
  bool IsPointWithinLidArea(const engine::Vector3& point) const;
  bool IsPointInsideMixingHalfSphere(const engine::Vector3& point) const;

  // [Tipping and sloshing]
  void  CheckLiquidMove();
  float GetLiquidPitchRatio() const;
  bool  IsTippingOver() const;
  void  SetSubstanceSpillFXEmission(bool enable);
  // The surface tilt as a "pitch+" weight (unclamped; "pitch-" shows its negative).
  float pitchWeight() const { return m_pitchWeight; }
  void  SetPitchWeight(float weight);

  // [Filling] Adds changeAmount through animateCallback over about 0.5 s, starting this frame.
  void AnimationChangeFill(float changeAmount, FillAmountChangeCallback animateCallback);
  bool isFilling() const { return m_fillRoutines > 0; }

  // [Keyboard dumping and stirring]
  void UpdatePlayerKeyboardMixingInteraction(Player* player, bool allowMixing, bool allowDumping);
  void ExitMixing();
  void AddStateListeners(Player* player);
  void RemoveStateListeners(Player* player);
  void RestorePlayerHandAnimations(Player* player);
  void OnPlayerHandAnimationChange(bool rightHand, Player::Animation oldAnim, Player::Animation newAnim);
  void OnCharacterMixerHandItemChange(OccupyState* source, Item* oldItem, Item* newItem);

  // One line for the end of a run: amount, capacity, substance, status text, lid.
  virtual std::string SummaryState() const;
  // The status bar's text ("" hides it).
  virtual std::string StatusText() const;

  void OnCollisionEnter(const engine::Collision& collision) override { OnContainerCollisionEnter(collision); }

private:
  static engine::Routine FillRoutine(engine::Ref<Container> self, float changeAmount, FillAmountChangeCallback callback);
  static engine::Routine LiquidPitchRoutine(engine::Ref<Container> self);
  PlayerHandState* HoldingPlayerHand() const;
  void             PlayOneShotHere(const engine::AudioClipPtr& clip);

  std::shared_ptr<const SubstanceSurfaceSim> m_surfaceSim;
  engine::AudioClipPtr                       m_fillClip, m_spillClip;
  int32_t                                    m_fillRoutines = 0;  // fills under way
  float                                      m_pitchWeight  = 0;
  engine::Ref<Player>                        m_listenedPlayer;
  engine::Ref<PlayerHandState>               m_listenedOtherHand;
};

}  // namespace quom
