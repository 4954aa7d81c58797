// The passive reaction table: its run intervals and the proximity bookkeeping.
#include "behaviours/jobs/PassiveBehaviors.h"

#include <cmath>

#include "behaviours/reactions/ClothingBehavior.h"
#include "behaviours/reactions/EnvironmentBehavior.h"
#include "behaviours/reactions/HandholdBehavior.h"
#include "behaviours/reactions/HeadpatBehavior.h"
#include "behaviours/reactions/HugListenerBehavior.h"
#include "behaviours/reactions/PokeBehavior.h"
#include "behaviours/reactions/ProximityBehavior.h"
#include "behaviours/reactions/ScaredBehaviour.h"
#include "behaviours/reactions/TiredBehavior.h"
#include "behaviours/standins/UnbuiltReactions.h"
#include "companion/Companion.h"
#include "core/items/Item.h"
#include "engine/core/Time.h"

namespace quom {

// [SECTION] Intervals

bool PassiveBehaviors::PassiveTask::UpdateIntervalTimer() {
  // The timer is not cleared here, so a reaction stays due until ResetIntervalTimer runs. An
  // interval of 0 is due every frame; kNever is infinite and no finite sum reaches it.
  intervalTimer += double(engine::Time::deltaTime());
  return runInterval <= intervalTimer;
}

void PassiveBehaviors::PassiveTask::ResetIntervalTimer() {
  // fmod by 0 gives NaN, which would fail every later due check, hence the separate case. With an
  // interval of 0.5, a timer of 0.62 restarts at 0.12, while 1.3 restarts at 0.3: missed intervals
  // are not made up.
  intervalTimer = runInterval == 0 ? 0 : std::fmod(intervalTimer, runInterval);
}

// [SECTION] The table

PassiveBehaviors::PassiveBehaviors(Companion& self, const PassiveBehaviorSettings& settings)
    : Job(self, JobType::PASSIVE), settings(settings) {
  // Every slot must be filled, because the tick loops call through each pointer without a null
  // check.
  m_passives[size_t(Behavior::HEADPAT)]        = std::make_unique<HeadpatBehavior>(self);
  m_passives[size_t(Behavior::HANDHOLD)]       = std::make_unique<HandholdBehavior>(self);
  m_passives[size_t(Behavior::POKE)]           = std::make_unique<PokeBehavior>(self);
  m_passives[size_t(Behavior::ENVIRONMENT)]    = std::make_unique<EnvironmentBehavior>(self);
  m_passives[size_t(Behavior::CLOTHING)]       = std::make_unique<ClothingBehavior>(self);
  m_passives[size_t(Behavior::TIRED)]          = std::make_unique<TiredBehavior>(self);
  m_passives[size_t(Behavior::HUG_LISTENER)]   = std::make_unique<HugListenerBehavior>(self);
  m_passives[size_t(Behavior::POKER_LISTENER)] = std::make_unique<PokerListenerBehavior>(self);
  m_passives[size_t(Behavior::SCARED)]         = std::make_unique<ScaredBehaviour>(self);
  m_passives[size_t(Behavior::PROXIMITY)]      = std::make_unique<ProximityBehavior>(self);
}

PassiveBehaviors::~PassiveBehaviors() = default;

// The getters use a checked cast because ReplacePassive accepts any reaction for any slot.
HeadpatBehavior* PassiveBehaviors::headpat() const { return dynamic_cast<HeadpatBehavior*>(passive(Behavior::HEADPAT)); }
HandholdBehavior* PassiveBehaviors::handhold() const {
  return dynamic_cast<HandholdBehavior*>(passive(Behavior::HANDHOLD));
}
PokeBehavior* PassiveBehaviors::poke() const { return dynamic_cast<PokeBehavior*>(passive(Behavior::POKE)); }
EnvironmentBehavior* PassiveBehaviors::environment() const {
  return dynamic_cast<EnvironmentBehavior*>(passive(Behavior::ENVIRONMENT));
}
TiredBehavior* PassiveBehaviors::tired() const { return dynamic_cast<TiredBehavior*>(passive(Behavior::TIRED)); }
HugListenerBehavior* PassiveBehaviors::hugListener() const {
  return dynamic_cast<HugListenerBehavior*>(passive(Behavior::HUG_LISTENER));
}
ScaredBehaviour* PassiveBehaviors::scared() const { return dynamic_cast<ScaredBehaviour*>(passive(Behavior::SCARED)); }
ProximityBehavior* PassiveBehaviors::proximity() const {
  return dynamic_cast<ProximityBehavior*>(passive(Behavior::PROXIMITY));
}

std::unique_ptr<PassiveBehaviors::PassiveTask> PassiveBehaviors::ReplacePassive(Behavior slot,
                                                                             std::unique_ptr<PassiveTask> reaction) {
  // Refusing null keeps the rule that no slot is ever empty.
  if (!reaction) return nullptr;
  std::unique_ptr<PassiveTask>& place = m_passives[size_t(slot)];
  // m_due holds raw pointers, and the caller may destroy the reaction it gets back, so the old one
  // must leave the list first. The erase shifts the vector, so do not call this from a hook run by
  // a loop over m_due. The newcomer can become due at the next OnUpdate.
  std::erase(m_due, place.get());
  std::swap(place, reaction);
  return reaction;
}

// [SECTION] Ticking

void PassiveBehaviors::OnFixedUpdate() {
  for (auto& p : m_passives) p->OnFixedUpdate();
}

void PassiveBehaviors::OnAnimationChange(Animation oldAnim, Animation newAnim) {
  for (auto& p : m_passives) p->OnAnimationChange(oldAnim, newAnim);
}

void PassiveBehaviors::OnUpdate() {
  m_due.clear();
  // All timers advance and the list is completed before the first reaction runs, so the frame's
  // choice is settled up front.
  for (auto& p : m_passives)
    if (p->UpdateIntervalTimer()) m_due.push_back(p.get());
  for (PassiveTask* p : m_due) p->OnUpdate();
}

void PassiveBehaviors::OnLateUpdate() {
  // This hook follows physics steps while the list is made per rendered frame, so a due reaction
  // may get it several times or not at all before the list changes.
  for (PassiveTask* p : m_due) p->OnLateUpdate();
}

void PassiveBehaviors::OnLateUpdatePostIK() {
  for (PassiveTask* p : m_due) {
    p->OnLateUpdatePostIK();
    // Timers restart only after the last frame hook, so one due decision covers all the frame
    // hooks.
    p->ResetIntervalTimer();
  }
}

// [SECTION] Proximity

namespace {
// An item without settings counts as an ordinary item.
bool IsBodyPartItem(const Item& item) { return item.settings() && item.settings()->itemType == Item::Type::CHARACTER; }

template <class T>
void EraseDead(CountedSet<engine::Ref<T>>& set) {
  // Going from the back keeps the indices still to be visited valid after an erase. The two
  // vectors run in parallel, so both lose the same index.
  for (size_t i = set.objects.size(); i-- > 0;) {
    if (set.objects[i]) continue;
    set.objects.erase(set.objects.begin() + std::ptrdiff_t(i));
    set.objectCounts.erase(set.objectCounts.begin() + std::ptrdiff_t(i));
  }
}
}  // namespace

// Destroyed objects send no exit: they are dropped here, before anyone reads the lists. A
// destroyed body part no longer counts for its character.
void PassiveBehaviors::Prune() {
  EraseDead(m_nearbyItems);
  for (size_t i = m_countedParts.size(); i-- > 0;) {
    const CountedPart& part = m_countedParts[i];
    if (part.item && part.owner) continue;
    // Only the item died here, so its living owner loses one part. A dead owner needs no such
    // step: the two sweeps below remove him outright.
    if (part.owner) ForgetPartOf(part.owner);
    m_countedParts.erase(m_countedParts.begin() + std::ptrdiff_t(i));
  }
  EraseDead(m_characterParts);
  std::erase_if(m_nearbyCharacters.objects, [](const engine::Ref<Character>& c) { return !c; });
}

void PassiveBehaviors::ForgetPartOf(const engine::Ref<Character>& owner) {
  // With two hands inside, the first Remove leaves one part and the character stays near; the
  // second leaves none and he goes.
  m_characterParts.Remove(owner);
  if (!m_characterParts.Contains(owner)) m_nearbyCharacters.Remove(owner);
}

const CountedSet<engine::Ref<Item>>& PassiveBehaviors::nearbyItems() {
  Prune();
  // The caller gets a reference to the member itself, so later enters, exits and prunes show
  // through it.
  return m_nearbyItems;
}

const Set<engine::Ref<Character>>& PassiveBehaviors::nearbyCharacters() {
  Prune();
  return m_nearbyCharacters;
}

void PassiveBehaviors::OnItemTriggerEnter(Item* item) {
  if (!engine::IsAlive(item)) return;
  Prune();
  const engine::Ref<Item> ref(item);
  // Must be read before Add, after which the answer would always be yes. An item with two
  // colliders enters twice and is counted twice, but is registered as a body part once.
  const bool known = m_nearbyItems.Contains(ref);
  m_nearbyItems.Add(ref);
  if (known || !IsBodyPartItem(*item)) return;
  Character* owner = item->mainOwner();
  // Her own parts and ownerless ones remain in the item list but make no character near.
  if (!engine::IsAlive(owner) || owner == static_cast<Character*>(&self)) return;
  // Counted by parts, for the owner the part had when it came: a hugging player stays near
  // while one hand leaves.
  const engine::Ref<Character> who(owner);
  m_countedParts.push_back({ref, who});
  m_characterParts.Add(who);
  m_nearbyCharacters.Add(who);
}

void PassiveBehaviors::OnItemTriggerExit(Item* item) {
  if (!item) return;
  Prune();
  const engine::Ref<Item> ref(item);
  // An exit without a recorded enter is ignored, so it cannot upset the counts.
  if (!m_nearbyItems.Contains(ref)) return;
  m_nearbyItems.Remove(ref);
  if (m_nearbyItems.Contains(ref)) return;  // another of its colliders is still inside
  for (size_t i = 0; i < m_countedParts.size(); ++i) {
    if (!(m_countedParts[i].item == ref)) continue;
    // The stored owner is used, not the present one, so the character who was counted is the one
    // discounted. This comes before the erase because the owner is passed by reference from inside
    // the entry.
    ForgetPartOf(m_countedParts[i].owner);
    m_countedParts.erase(m_countedParts.begin() + std::ptrdiff_t(i));
    // An item has at most one entry, since only its first collider adds one.
    break;
  }
}

}  // namespace quom
