#pragma once
// Moving a held item out of her hand. The drop walks to a spot, faces it, reaches with arm IK
// guiding the hand there and lets go when the item is within 0.1 m of the spot or at the
// reaching animation's release moment. It succeeds only when her own hand let go: an item taken
// from her or knocked out of her hand fails it. The give walks up to another character, faces
// their head and holds the item out; it succeeds when they take it, after the reach-out's end
// animation.

#include <memory>
#include <optional>
#include <string>

#include "behaviours/tasks/AutonomyItemMove.h"
#include "engine/core/Callback.h"

namespace quom {

class Character;

class AutonomyDrop : public AutonomyItemMove {
public:
  static constexpr float kReleaseTime     = 0.6f;   // normalized time of the reach's release moment
  static constexpr float kReleaseDistSqr  = 0.01f;  // m^2: the item this close to the spot is let go
  static constexpr float kReachEase       = 0.5f;   // seconds

  AutonomyDrop(Autonomy* autonomy, const std::string& name, Item* targetItem, const engine::Vector3& targetPos);
  ~AutonomyDrop() override;

  engine::Vector3           targetPos;
  engine::Ref<Item>         targetItem;
  engine::OnGenericCallback onDropped;  // once, right after her hand let the item go

  // Moves the release listener to newItem (none allowed).
  void SetItem(Item* newItem);
  void ReadTargetLocation(TaskTarget& target) override;
  Animation GetTargetAnimation() override;
  std::optional<bool> Progress() override;

  void DropTargetItem();
  void OnItemOccupyStateChanged(OccupyState* oldOccupyState, OccupyState* newOccupyState);
  void CheckIfDroppedItem();
  float OnAnimationIKControl(BlendController& blendController);

  bool releasedByHer = false;  // her own hand let it go

protected:
  bool TargetStillThere() const override { return bool(targetItem); }

private:
  // Her holder of the item, when it is one of her hands.
  CompanionHandState* HoldingHand() const;
  void Release(OccupyState* holder);
  void Unsubscribe();

  std::shared_ptr<BlendController> m_reachController;
  engine::Ref<Item>                m_subscribedItem;
  bool                             m_releasing = false;
};

class AutonomyGive : public Autonomy::Task {
public:
  static constexpr float kReachEase = 0.4f;  // seconds

  AutonomyGive(Autonomy* autonomy, const std::string& name, Character* targetCharacter, Item* targetItem);
  ~AutonomyGive() override;

  engine::Ref<Character>                 targetCharacter;
  engine::Ref<Item>                      targetItem;
  std::shared_ptr<AutonomyMoveTo>        chase;
  std::shared_ptr<AutonomyFaceDirection> faceTarget;
  std::shared_ptr<AutonomyPlayAnimation> playGive;
  bool                                   itemIsOnRight = false;

  void ReadTargetCharacterPos(TaskTarget& target);
  Animation GetGiveAnimation();
  Animation GetGiveEndAnimation();
  // Never drives the arm: the controller lowers the hand's hold-IK cap instead.
  float ModifyArmGiveTo(BlendController&) { return -1; }
  void EndGive(bool accepted, bool playExitAnim);
  void PlayReachEndAnimation();
  void OnItemOccupyStateChanged(OccupyState* oldOccupyState, OccupyState* newOccupyState);
  std::optional<bool> Progress() override;

private:
  void Unsubscribe();

  std::shared_ptr<AutonomyGive*>   m_guard;
  std::shared_ptr<BlendController> m_giveController;
  std::shared_ptr<AutonomyPlayAnimation> m_exitAnim;
  bool                             m_subscribed = false;
};

}  // namespace quom
