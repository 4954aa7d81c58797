#pragma once
// Her view awareness: the items she can see and, when nothing else directs her gaze, which of
// them she looks at. Items reach her through the view trigger on her head: an item inside it
// waits until a ray from her head reaches it within 60 degrees of her facing, and stays listed
// for 2 s after it left. The lists change only at updates 0.5 s of game time apart. Runs at the
// end of every physics step of hers, simulated or skipped.

#include <vector>

#include "companion/animation/CompanionAnimations.h"
#include "core/items/Item.h"
#include "engine/core/Callback.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"

namespace engine {
class Collider;
}

namespace quom {

class Character;
class CharacterTriggerCallback;
class CompanionGaze;

class ViewAwareness {
public:
  using AwarenessMode       = CompanionAnimations::AwarenessMode;
  using VisibleItemCallback = engine::Callback<void(Item*)>;

  struct ViewItem {
    engine::Ref<Item> item;
    float             ignoreTimer    = 0;  // seconds; ignored while above 0
    float             outOfViewTimer = 0;  // 0 while in view; counts up once she lost it
    explicit ViewItem(Item* i) : item(i) {}
  };

  ViewAwareness() = default;
  ViewAwareness(const ViewAwareness&)            = delete;
  ViewAwareness& operator=(const ViewAwareness&) = delete;

  // owner: the companion (her own hand items and hair are never listed); head: where she sees
  // from; root: distances for the closest-item search; gaze: whose target she sets.
  void Bind(Character* owner, engine::Transform* head, engine::Transform* root, CompanionGaze* gaze);

  // The view trigger's half of her trigger hooks: the item on the collider's object, if any.
  void OnViewTriggerEnter(engine::Collider* collider);
  void OnViewTriggerExit(engine::Collider* collider);
  void OnEnterViewItem(Item* item);
  void OnExitViewItem(Item* item);

  void FixedUpdateViewAwareness();

  // Within 60 degrees of her head's facing and no wall in between.
  bool  CanSeePoint(const engine::Vector3& position) const;
  int   GetViewResultCount() const { return int(viewItems.size()); }
  Item* GetViewResult(int index) const;  // none past the count or for an item gone since the update
  bool  ShouldIgnore(Item* item) const;
  // An item not listed is added (as in view) with the timer.
  void  IgnoreItem(Item* item, float duration);
  bool  ViewResultsContains(Item* item) const;
  Item* FindViewItemOfType(Item::Type type) const;
  Item* FindClosestItemInViewResults(Item::Type type) const;
  Item* GetRandomItemInView() const;
  // The fastest listed item with a body whose squared speed is at least minimumInterest (the
  // later of equals); none for none.
  Item* FindMostInterestingLookAtItem(float minimumInterest) const;
  void  SetViewAwarenessTimeout(float timer) { randomViewTimer = timer; }
  void  BindAwarenessModeToAnimation(AwarenessMode mode);

  bool                   currentAnimAwarenessModeBinded = false;
  AwarenessMode          awarenessMode                  = AwarenessMode::NORMAL;
  bool                   awarenessTiredViewRest         = false;
  VisibleItemCallback    onEnterVisibleItem;
  VisibleItemCallback    onExitVisibleItem;
  double                 updateIgnoreListTimer = 0;  // game time of the last list update
  float                  randomViewTimer       = 0;  // seconds until the gaze may change
  std::vector<ViewItem>  viewItems;                  // in the order they became visible
  std::vector<engine::Ref<Item>> inViewButBlocked;   // may hold an item twice

  static constexpr float kUpdateInterval = 0.5f;  // seconds between list updates
  static constexpr float kForgetAfter    = 2;     // seconds out of view before an item leaves

private:
  void      UpdateViewTimers();
  void      NormalCheck(float dt);
  void      TiredCheck(float dt);
  void      LookAt(Item* item);
  ViewItem* Find(Item* item);
  const ViewItem* Find(Item* item) const;

  engine::Ref<Character>         m_owner;
  engine::Ref<engine::Transform> m_head;
  engine::Ref<engine::Transform> m_root;
  CompanionGaze*                 m_gaze = nullptr;  // owned by the same companion
};

}  // namespace quom
