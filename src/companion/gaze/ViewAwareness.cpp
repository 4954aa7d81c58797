// View awareness: the two lists, their 0.5 s update, the queries and the gaze decisions.
//
// [SECTION] Trigger and lists
// [SECTION] Queries
// [SECTION] Step and gaze decisions
#include "companion/gaze/ViewAwareness.h"

#include <cmath>
#include <limits>

#include "companion/gaze/CompanionGaze.h"
#include "core/foundations/Instance.h"
#include "core/foundations/Tools.h"
#include "core/items/Character.h"
#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"

namespace quom {

using engine::Transform;
using engine::Vector3;

namespace {
// An item that left the volume starts counting from a tiny positive value; the smallest
// normal float survives flush-to-zero, so the item still leaves after 2 s.
constexpr float kLeftView = std::numeric_limits<float>::min();
constexpr float kSightMargin = 0.02f;  // metres short of the seen point the ray stops

// An item without settings counts as NONE, so a search for NONE finds it too.
Item::Type TypeOf(const Item* item) { return item->settings() ? item->settings()->itemType : Item::Type::NONE; }
}  // namespace

// The gaze may be null: the lists are still kept up to date then, but no look-at target is chosen.
void ViewAwareness::Bind(Character* owner, Transform* head, Transform* root, CompanionGaze* gaze) {
  m_owner = owner;
  m_head  = head;
  m_root  = root;
  m_gaze  = gaze;
}

// [SECTION] Trigger and lists

void ViewAwareness::OnViewTriggerEnter(engine::Collider* collider) {
  if (Item* item = collider ? collider->gameObject()->GetComponent<Item>() : nullptr) OnEnterViewItem(item);
}

void ViewAwareness::OnViewTriggerExit(engine::Collider* collider) {
  if (Item* item = collider ? collider->gameObject()->GetComponent<Item>() : nullptr) OnExitViewItem(item);
}

ViewAwareness::ViewItem* ViewAwareness::Find(Item* item) {
  for (ViewItem& v : viewItems)
    if (v.item.Get() == item) return &v;
  return nullptr;
}

const ViewAwareness::ViewItem* ViewAwareness::Find(Item* item) const {
  return const_cast<ViewAwareness*>(this)->Find(item);
}

void ViewAwareness::OnEnterViewItem(Item* item) {
  if (!item) return;
  const Item::Type type = TypeOf(item);
  // The second owner test matters when no owner is bound: without it, a character or hair item
  // with no main owner would compare equal to the null owner and be dropped. Items of other types
  // that she owns are still listed.
  if ((type == Item::Type::CHARACTER || type == Item::Type::CHARACTER_HAIR) && item->mainOwner() == m_owner.Get() &&
      m_owner.Get())
    return;
  if (ViewItem* v = Find(item)) {
    // Coming back before being forgotten cancels the countdown; the item stays listed, with no new
    // ray test and no second enter callback.
    v->outOfViewTimer = 0;
    return;
  }
  // Entering only queues the item; UpdateViewTimers moves it to viewItems once CanSeePoint accepts
  // its position.
  inViewButBlocked.emplace_back(item);
}

void ViewAwareness::OnExitViewItem(Item* item) {
  if (!item) return;
  if (ViewItem* v = Find(item)) {
    v->outOfViewTimer = kLeftView;
    return;
  }
  // Only one entry goes per exit, so an item that was queued twice keeps waiting after its first
  // exit.
  for (auto it = inViewButBlocked.begin(); it != inViewButBlocked.end(); ++it) {
    if (it->Get() == item) {
      inViewButBlocked.erase(it);
      return;
    }
  }
}

void ViewAwareness::UpdateViewTimers() {
  const double now = engine::Time::time();
  if (now - updateIgnoreListTimer < kUpdateInterval) return;
  // Set to now rather than advanced by the interval, so a long gap gives one update, not a burst
  // of them. Each update counts as 0.5 s in the timers below, however late it came.
  updateIgnoreListTimer = now;
  // Both walks go from the back and skip what a callback took away before them: an enter or
  // exit callback may change either list.
  for (size_t i = inViewButBlocked.size(); i-- > 0;) {
    if (i >= inViewButBlocked.size()) continue;
    Item* item = inViewButBlocked[i].Get();
    if (!item) {
      inViewButBlocked.erase(inViewButBlocked.begin() + ptrdiff_t(i));
      continue;
    }
    if (!CanSeePoint(item->transform()->position())) continue;
    inViewButBlocked.erase(inViewButBlocked.begin() + ptrdiff_t(i));
    // IgnoreItem may have listed it already; it is seen, not listed twice.
    if (ViewItem* v = Find(item)) {
      v->outOfViewTimer = 0;
      continue;
    }
    // Listed before the callback runs, so a listener that queries the lists already finds the
    // item.
    viewItems.emplace_back(item);
    onEnterVisibleItem.Invoke(item);
  }
  // No ray is cast for items already listed: one that passes behind a wall stays until it leaves
  // the volume or is destroyed.
  for (size_t i = viewItems.size(); i-- > 0;) {
    if (i >= viewItems.size()) continue;
    ViewItem& v = viewItems[i];
    if (!v.item.Get()) {
      viewItems.erase(viewItems.begin() + ptrdiff_t(i));
      continue;
    }
    // The ignore time ends on an update: a duration of 0.7 goes to 0.2, then to -0.3, so the item
    // is ignored until the second update.
    v.ignoreTimer -= kUpdateInterval;
    if (v.outOfViewTimer > 0) {
      // After an exit the timer reads 0.5, 1, 1.5 and 2 on successive updates, so the item leaves
      // on the fourth.
      v.outOfViewTimer += kUpdateInterval;
      if (v.outOfViewTimer >= kForgetAfter) {
        // The reference is copied first because the erase invalidates v, and the callback still
        // needs the item.
        engine::Ref<Item> gone = v.item;
        viewItems.erase(viewItems.begin() + ptrdiff_t(i));
        onExitVisibleItem.Invoke(gone.Get());
      }
    }
  }
}

// [SECTION] Queries

bool ViewAwareness::CanSeePoint(const Vector3& position) const {
  Transform* head = m_head.Get();
  if (!head) return false;
  if (std::fabs(Tools::Bearing(head, position)) > 60) return false;
  const Vector3 from  = head->position();
  const Vector3 delta = position - from;
  const float   dist  = delta.magnitude();
  // The ray stops just short of the point: an item standing on a table has its origin on the
  // table's top, and a ray ending there would always meet the table.
  if (!(dist > kSightMargin)) return true;
  // For a point 2 m away the ray is 1.98 m long. The distance is above the margin here, so the
  // division cannot be by zero.
  return !engine::Physics::Raycast(from, delta / dist, dist - kSightMargin, Instance::wallsMask,
                                   engine::QueryTriggerInteraction::Ignore);
}

Item* ViewAwareness::GetViewResult(int index) const {
  if (index < 0 || index >= GetViewResultCount()) return nullptr;
  return viewItems[size_t(index)].item.Get();
}

bool ViewAwareness::ShouldIgnore(Item* item) const {
  const ViewItem* v = item ? Find(item) : nullptr;
  return v && v->ignoreTimer > 0;
}

void ViewAwareness::IgnoreItem(Item* item, float duration) {
  if (!item) return;
  ViewItem* v = Find(item);
  // An item added here skips both the ray test and the enter callback. The pointer is taken after
  // the insertion, which may move the whole vector.
  if (!v) {
    viewItems.emplace_back(item);
    v = &viewItems.back();
  }
  v->ignoreTimer = duration;
}

bool ViewAwareness::ViewResultsContains(Item* item) const { return item && Find(item); }

Item* ViewAwareness::FindViewItemOfType(Item::Type type) const {
  for (const ViewItem& v : viewItems)
    if (Item* item = v.item.Get(); item && TypeOf(item) == type) return item;
  return nullptr;
}

Item* ViewAwareness::FindClosestItemInViewResults(Item::Type type) const {
  Transform* root = m_root.Get();
  // Without a root there is nothing to measure from, so the first listed item of the type stands
  // in.
  if (!root) return FindViewItemOfType(type);
  Item* best     = nullptr;
  float bestDist = 0;
  for (const ViewItem& v : viewItems) {
    Item* item = v.item.Get();
    if (!item || TypeOf(item) != type) continue;
    const float d = (item->transform()->position() - root->position()).sqrMagnitude();
    // Squared distances order the same as real ones; at equal distance the earlier listed item
    // stays.
    if (!best || d < bestDist) {
      best     = item;
      bestDist = d;
    }
  }
  return best;
}

Item* ViewAwareness::GetRandomItemInView() const {
  std::vector<Item*> live;
  // Items destroyed since the last update are still in the list as empty references, so the draw
  // is made among live ones only.
  for (const ViewItem& v : viewItems)
    if (Item* item = v.item.Get()) live.push_back(item);
  if (live.empty()) return nullptr;
  return live[size_t(engine::Random::Range(0, int(live.size())))];
}

Item* ViewAwareness::FindMostInterestingLookAtItem(float minimumInterest) const {
  Item* result = nullptr;
  for (const ViewItem& v : viewItems) {
    Item* item = v.item.Get();
    if (!item || item->HasAttribute(int32_t(Item::Attributes::DO_NOT_LOOK_AT))) continue;
    if (m_owner.Get() && item->mainOwner() == m_owner.Get()) continue;
    engine::Rigidbody* body = item->rigidBody();
    if (!body) continue;
    const float interest = body->velocity().sqrMagnitude();
    if (interest >= minimumInterest) {
      result          = item;
      // The bar rises to the best so far: from a minimum of 1, squared speeds of 4, 9 and 5 leave
      // the item with 9.
      minimumInterest = interest;
    }
  }
  return result;
}

void ViewAwareness::BindAwarenessModeToAnimation(AwarenessMode mode) {
  awarenessMode                  = mode;
  currentAnimAwarenessModeBinded = true;
}

// [SECTION] Step and gaze decisions

void ViewAwareness::LookAt(Item* item) {
  // Picking the item she already looks at is harmless: SetLookAtTarget returns at once and the
  // transition does not restart.
  if (m_gaze && item) m_gaze->SetLookAtTarget(item->transform(), 1);
}

void ViewAwareness::FixedUpdateViewAwareness() {
  const float dt = engine::Time::fixedDeltaTime();
  // The lists are refreshed first, so the checks below choose from this step's items.
  UpdateViewTimers();
  randomViewTimer -= dt;
  if (!m_gaze) return;
  if (awarenessMode == AwarenessMode::TIRED) {
    TiredCheck(dt);
  } else if (awarenessMode == AwarenessMode::NORMAL) {
    NormalCheck(dt);
  }
}

void ViewAwareness::NormalCheck(float dt) {
  // SetLookAtTarget puts the blend back to 0 when a head is bound, so a new choice waits until the
  // turn to the last one is complete.
  if (m_gaze->changeLookAtTargetBlend < 1) return;
  randomViewTimer -= dt;
  if (randomViewTimer > 0) return;
  Item* current = m_gaze->GetCurrentLookAtItem();
  if (engine::Rigidbody* body = current ? current->rigidBody() : nullptr) {
    const float speed2 = body->velocity().sqrMagnitude();
    // The margin keeps her from swapping between items of similar speed, and from picking the
    // current one again: if it moves at 2 (squared 4), another needs a squared speed of 4.1.
    if (Item* p = FindMostInterestingLookAtItem(speed2 + 0.1f)) {
      LookAt(p);
    } else if (speed2 <= 0.1f && randomViewTimer < 0) {
      // Nothing livelier and the current item nearly still: the next search is put off, one time
      // in five by 0.3 to 0.8, otherwise by 1 to 2. While the current item moves faster, the timer
      // is not renewed and the search goes on every step.
      randomViewTimer = engine::Random::value() < 0.2f ? 0.3f + 0.5f * engine::Random::value() : 1 + engine::Random::value();
    }
    return;
  }
  // With a minimum of 0 even a resting body qualifies; the random draw serves only when no listed
  // item passes that search.
  Item* p = FindMostInterestingLookAtItem(0);
  if (!p) p = GetRandomItemInView();
  LookAt(p);
}

void ViewAwareness::TiredCheck(float dt) {
  if (m_gaze->changeLookAtTargetBlend < 1) return;
  randomViewTimer -= dt;
  if (!(randomViewTimer < 0)) return;
  // Tired gaze alternates: an item is watched for a timer of 1 to 4, then the target is cleared
  // for 1.5 to 5 and she looks straight ahead.
  if (awarenessTiredViewRest) {
    awarenessTiredViewRest = false;
    m_gaze->SetLookAtTarget(nullptr, 1);
    randomViewTimer = 1.5f + 3.5f * engine::Random::value();
    return;
  }
  Item* p = FindMostInterestingLookAtItem(0);
  if (!p) p = GetRandomItemInView();
  if (p) {
    LookAt(p);
    randomViewTimer        = 1 + 3 * engine::Random::value();
    awarenessTiredViewRest = true;
  } else {
    // Nothing to look at: try again soon, without a rest being due.
    randomViewTimer = 0.4f;
  }
}

}  // namespace quom
