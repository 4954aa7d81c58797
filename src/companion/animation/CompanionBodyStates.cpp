// Postures: the per-posture table, posture changes through animations and by override, the
// crawl listener, and the shortest way from one posture to another.
#include "companion/animation/CompanionBodyStates.h"

#include <algorithm>
#include <deque>
#include <random>

#include "companion/Companion.h"
#include "companion/body/Marionel.h"
#include "core/director/GameDirector.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"

namespace quom {

using A = CompanionAnimations::Animation;
using S = AnimationSet;
using B = BodyState;

// [SECTION] Records

const BodyStateAnimationSet::List* BodyStateAnimationSet::GetAnimationSetList(AnimationSet set) const {
  // The returned pointer points into this record's own map, so it must not be kept across a change
  // to the record. Callers need just one null check to cover both a set that was not registered
  // and one whose list is empty.
  const auto it = bodyStateAnimations.find(set);
  // An emptied set reads as missing: nobody can pick from it.
  return it == bodyStateAnimations.end() || it->second.empty() ? nullptr : &it->second;
}

// Picks by a random index into the set's list, so a single-member set gives the same animation on
// each call. The upper bound handed to Range is the list size, which is not itself a valid index,
// so this relies on Range excluding it. A missing or empty set gives NONE before a number is
// drawn.
BodyStateAnimationSet::Animation BodyStateAnimationSet::GetRandomAnimationSet(AnimationSet set) const {
  const List* list = GetAnimationSetList(set);
  if (!list) return Animation::NONE;
  return (*list)[size_t(engine::Random::Range(0, int(list->size())))];
}

// Picks by position, so the order in which members were added matters: for a right/left pair, 0 is
// the right animation and 1 the left. An index outside the list is pulled to the nearest end: with
// two members, -1 gives the first and 5 the second. The null check must come before the clamp,
// because an empty list would make the upper limit -1, below the lower one.
BodyStateAnimationSet::Animation BodyStateAnimationSet::GetAnimationSet(AnimationSet set, int index) const {
  const List* list = GetAnimationSetList(set);
  if (!list) return Animation::NONE;
  return (*list)[size_t(std::clamp(index, 0, int(list->size()) - 1))];
}

// [SECTION] The table

namespace {

// One line of the table below. Sets and members are combined in full, so a row of three sets and
// one member registers three entries.
struct SetRow {
  std::vector<S> sets;  // every set of the row gets the same members
  std::vector<A> members;
};

// Writes one posture's record: whether balance is checked, its animation sets, and the directed
// connections to other postures. A connection goes one way, from the posture being filled to the
// first value of the pair, through the animation in the second. A way back needs its own pair in
// the other posture's record.
void Fill(BodyStateAnimationSet& record, bool checkBalance, std::initializer_list<SetRow> rows,
          std::initializer_list<std::pair<B, A>> connections) {
  record.checkBalance = checkBalance;
  for (const SetRow& row : rows)
    for (S set : row.sets)
      for (A anim : row.members) record.AddAnimation(set, anim);
  for (const auto& [to, via] : connections) record.Connect(to, via);
}

}  // namespace

// Builds one record per posture slot, with the posture's integer value as index. A slot that is
// not filled here keeps a default record rather than being absent, so looking it up still gives a
// non-null record.
std::vector<BodyStateAnimationSet> GenerateBodyStateAnimationSets() {
  std::vector<BodyStateAnimationSet> t(kBodyStateSlots);
  // Returns a reference into the vector, which stays valid because the vector gets its full size
  // up front and does not grow while the table is filled.
  auto at = [&](B state) -> BodyStateAnimationSet& { return t[size_t(state)]; };
  const std::vector<S> idles = {S::IDLE_HAPPY, S::IDLE_TIRED, S::IDLE_ANGRY};

  // No connection leads out of this posture or into it, so the path search cannot route through it
  // and answers a start from here with an empty path.
  Fill(at(B::OFFBALANCE), true, {{idles, {A::FLOOR_FACE_UP_IDLE}}}, {});
  // STAND is where most routes cross: floor sitting, squatting, the hug and the tired crawl all
  // start and return here. The angry headpat has no start clip of its own, so its start and idle
  // sets share the same loop.
  Fill(at(B::STAND), true,
       {{{S::IDLE_HAPPY}, {A::STAND_HAPPY_IDLE1, A::STAND_HAPPY_IDLE2, A::STAND_HAPPY_IDLE3}},
        {{S::IDLE_TIRED}, {A::STAND_TIRED_LOCOMOTION}},
        {{S::IDLE_ANGRY}, {A::STAND_ANGRY_IDLE1}},
        {{S::AGREE}, {A::STAND_AGREE}},
        {{S::REFUSE}, {A::STAND_REFUSE}},
        {{S::IMPRESSED}, {A::STAND_IMPRESSED1}},
        {{S::POKE_FACE_SOFT_RIGHT}, {A::STAND_POKE_FACE_1_RIGHT}},
        {{S::POKE_FACE_HARD_RIGHT}, {A::STAND_POKE_FACE_2_RIGHT, A::STAND_POKE_FACE_3_RIGHT}},
        {{S::HEADPAT_START_HAPPY}, {A::STAND_HEADPAT_HAPPY_START}},
        {{S::HEADPAT_START_TIRED}, {A::STAND_TIRED_HEADPAT_IDLE}},
        {{S::HEADPAT_START_ANGRY}, {A::STAND_HEADPAT_ANGRY_LOOP}},
        {{S::HEADPAT_END_WANTED_MORE}, {A::STAND_HEADPAT_HAPPY_WANTED_MORE}},
        {{S::HEADPAT_END_FULFILL}, {A::STAND_HEADPAT_HAPPY_WANTED_MORE}},
        {{S::HEADPAT_END_ANGRY}, {A::STAND_HEADPAT_ANGRY_END}},
        {{S::HEADPAT_BRUSH_AWAY},
         {A::STAND_HEADPAT_ANGRY_BRUSH_AWAY, A::STAND_HEADPAT_CLIMAX_TO_CANCEL_RIGHT,
          A::STAND_HEADPAT_CLIMAX_TO_CANCEL_LEFT}},
        {{S::HEADPAT_ASK_FOR_MORE}, {A::STAND_HEADPAT_HAPPY_IDLE_SAD_RIGHT, A::STAND_HEADPAT_HAPPY_IDLE_SAD_LEFT}},
        {{S::HEADPAT_SUCCESS}, {A::STAND_HEADPAT_CLIMAX_TO_HAPPY}},
        {{S::HEADPAT_IDLE_HAPPY}, {A::STAND_HEADPAT_HAPPY_LOOP}},
        {{S::HEADPAT_IDLE_ANGRY}, {A::STAND_HEADPAT_ANGRY_LOOP}},
        {{S::PICKUP_RIGHT_LEFT}, {A::STAND_PICKUP_RIGHT, A::STAND_PICKUP_LEFT}},
        {{S::SWAP}, {A::STAND_HAPPY_CHANGE_ITEM_HANDS}},
        {{S::CONFUSED}, {A::STAND_SEARCH_RIGHT}},
        {{S::STARTLED_HAPPY}, {A::STAND_FACE_PROX_HAPPY_SURPRISE}},
        {{S::STARTLED_ANGRY}, {A::STAND_FACE_PROX_ANGRY_SURPRISE}}},
       {{B::FLOOR_SIT, A::STAND_TO_SIT_FLOOR}, {B::SQUAT, A::STAND_TO_SQUAT}, {B::STANDING_HUG, A::STAND_TO_STAND_HUG_FAR_HAPPY},
        {B::CRAWL_TIRED, A::STAND_TIRED_TO_BED_CRAWL_TIRED}});
  // Read through GetBodyStatePropertyValue while she is in this posture. This function sets a
  // pickup distance only for STAND and FLOOR_SIT, with the smaller one for sitting.
  at(B::STAND).propertyValues[PropertyValue::PICKUP_DISTANCE] = 0.42f;
  Fill(at(B::STANDING_HUG), true,
       {{{S::IDLE_HAPPY, S::IDLE_TIRED}, {A::STAND_HUG_HAPPY_LOOP}}, {{S::IDLE_ANGRY}, {A::STAND_HUG_ANGRY_LOOP}}},
       // Out of the hug by its own transfer: a standing idle cannot be asked for in the hug stance.
       {{B::STAND, A::STAND_HUG_FAR_TO_STAND}});
  // Several sets that STAND has, such as the face pokes, are absent here. Asking for one of them
  // while she sits gives NONE, so a caller must be ready for that.
  Fill(at(B::FLOOR_SIT), true,
       {{{S::IDLE_HAPPY, S::IDLE_TIRED}, {A::FLOOR_SIT_LOCOMOTION_HAPPY}},
        {{S::IDLE_ANGRY}, {A::FLOOR_SIT_LOCOMOTION_ANGRY}},
        {{S::REFUSE}, {A::FLOOR_SIT_REFUSE}},
        {{S::AGREE}, {A::FLOOR_SIT_AGREE}},
        {{S::IMPRESSED}, {A::FLOOR_SIT_IMPRESSED1}},
        {{S::HEADPAT_START_HAPPY}, {A::FLOOR_SIT_HEADPAT_HAPPY_START}},
        {{S::HEADPAT_START_ANGRY}, {A::FLOOR_SIT_HEADPAT_ANGRY_LOOP}},
        {{S::HEADPAT_END_WANTED_MORE}, {A::FLOOR_SIT_HEADPAT_HAPPY_WANTED_MORE}},
        {{S::HEADPAT_BRUSH_AWAY}, {A::FLOOR_SIT_HEADPAT_ANGRY_BRUSH_AWAY}},
        {{S::HEADPAT_SUCCESS}, {A::FLOOR_SIT_HEADPAT_ANGRY_CLIMAX_TO_HAPPY}},
        {{S::HEADPAT_IDLE_HAPPY}, {A::FLOOR_SIT_HEADPAT_HAPPY_LOOP}},
        {{S::HEADPAT_IDLE_ANGRY}, {A::FLOOR_SIT_HEADPAT_ANGRY_LOOP}},
        {{S::PICKUP_RIGHT_LEFT}, {A::FLOOR_SIT_REACH_RIGHT, A::FLOOR_SIT_REACH_LEFT}}},
       {{B::STAND, A::FLOOR_SIT_TO_STAND}, {B::CRAWL_TIRED, A::FLOOR_SIT_TO_CRAWL}});
  at(B::FLOOR_SIT).propertyValues[PropertyValue::PICKUP_DISTANCE] = 0.225f;
  // The crawl is the only link between the bed and the rest of the table. She goes from it into a
  // side posture but comes back to it from AWAKE_PILLOW_UP, so the bed is a one-way round: crawl,
  // side, up, crawl.
  Fill(at(B::CRAWL_TIRED), true, {{idles, {A::CRAWL_TIRED_IDLE}}},
       {{B::AWAKE_PILLOW_SIDE_RIGHT, A::CRAWL_TIRED_TO_LAY_PILLOW_SIDE_HAPPY_RIGHT},
        {B::AWAKE_PILLOW_SIDE_LEFT, A::CRAWL_TIRED_TO_LAY_PILLOW_SIDE_HAPPY_LEFT},
        {B::STAND, A::CRAWL_TIRED_TO_STAND}});
  // Lying in bed she keeps no balance: no fall is checked in the pillow postures.
  Fill(at(B::AWAKE_PILLOW_UP), false,
       {{{S::IDLE_HAPPY, S::IDLE_TIRED}, {A::AWAKE_HAPPY_PILLOW_UP_IDLE}},
        {{S::IDLE_ANGRY}, {A::AWAKE_ANGRY_PILLOW_UP_IDLE}}},
       {{B::CRAWL_TIRED, A::AWAKE_PILLOW_UP_TO_CRAWL_TIRED}});
  // The happy headpat start is listed with the idles, so patting her while she lies awake on her
  // side is answered with the same idle.
  const std::vector<S> pillowSide = {S::IDLE_HAPPY, S::IDLE_TIRED, S::IDLE_ANGRY, S::HEADPAT_START_HAPPY};
  // There is no direct way back to the crawl from here. To get up she first rolls to
  // AWAKE_PILLOW_UP, which holds that connection.
  Fill(at(B::AWAKE_PILLOW_SIDE_RIGHT), false, {{pillowSide, {A::AWAKE_PILLOW_SIDE_HAPPY_IDLE_RIGHT}}},
       {{B::SLEEP_PILLOW_SIDE_RIGHT, A::AWAKE_PILLOW_SIDE_TO_SLEEP_PILLOW_SIDE_RIGHT},
        {B::AWAKE_PILLOW_UP, A::AWAKE_PILLOW_SIDE_TO_AWAKE_PILLOW_UP_RIGHT}});
  Fill(at(B::AWAKE_PILLOW_SIDE_LEFT), false, {{pillowSide, {A::AWAKE_PILLOW_SIDE_HAPPY_IDLE_LEFT}}},
       {{B::SLEEP_PILLOW_SIDE_LEFT, A::AWAKE_PILLOW_SIDE_TO_SLEEP_PILLOW_SIDE_LEFT},
        {B::AWAKE_PILLOW_UP, A::AWAKE_PILLOW_SIDE_TO_AWAKE_PILLOW_UP_LEFT}});
  // The hard poke uses the same animation as the connection to SLEEP_PILLOW_UP. The animation
  // under HEADPAT_BRUSH_AWAY is not listed as a connection, so the path search does not know of
  // it.
  Fill(at(B::SLEEP_PILLOW_SIDE_RIGHT), false,
       {{idles, {A::SLEEP_PILLOW_SIDE_IDLE_RIGHT}},
        {{S::HEADPAT_START_HAPPY}, {A::SLEEP_PILLOW_SIDE_HEADPAT_START_RIGHT}},
        {{S::HEADPAT_BRUSH_AWAY}, {A::SLEEP_PILLOW_SIDE_TO_AWAKE_ANGRY_PILLOW_UP_RIGHT}},
        {{S::POKE_FACE_SOFT_RIGHT}, {A::SLEEP_PILLOW_SIDE_BOTHER_RIGHT}},
        {{S::POKE_FACE_HARD_RIGHT}, {A::SLEEP_PILLOW_SIDE_TO_SLEEP_PILLOW_UP_RIGHT}}},
       {{B::SLEEP_PILLOW_UP, A::SLEEP_PILLOW_SIDE_TO_SLEEP_PILLOW_UP_RIGHT}});
  // The left twin of the record above. The poke sets keep their _RIGHT keys and only the members
  // change side, so callers ask for the same set whichever side she lies on.
  Fill(at(B::SLEEP_PILLOW_SIDE_LEFT), false,
       {{idles, {A::SLEEP_PILLOW_SIDE_IDLE_LEFT}},
        {{S::HEADPAT_START_HAPPY}, {A::SLEEP_PILLOW_SIDE_HEADPAT_START_LEFT}},
        {{S::HEADPAT_BRUSH_AWAY}, {A::SLEEP_PILLOW_SIDE_TO_AWAKE_ANGRY_PILLOW_UP_LEFT}},
        {{S::POKE_FACE_SOFT_RIGHT}, {A::SLEEP_PILLOW_SIDE_BOTHER_LEFT}},
        {{S::POKE_FACE_HARD_RIGHT}, {A::SLEEP_PILLOW_SIDE_TO_SLEEP_PILLOW_UP_LEFT}}},
       {{B::SLEEP_PILLOW_UP, A::SLEEP_PILLOW_SIDE_TO_SLEEP_PILLOW_UP_LEFT}});
  // Waking is the only connection out, so from sleep on her side to the crawl the route is
  // SLEEP_PILLOW_UP, AWAKE_PILLOW_UP, CRAWL_TIRED.
  Fill(at(B::SLEEP_PILLOW_UP), false, {{idles, {A::SLEEP_PILLOW_UP_IDLE}}},
       {{B::AWAKE_PILLOW_UP, A::SLEEP_PILLOW_UP_TO_AWAKE_HAPPY_PILLOW_UP}});
  // No posture connects to HORSEBACK, so the path search can lead her off the horse but not onto
  // it.
  Fill(at(B::HORSEBACK), false, {{idles, {A::HORSEBACK_IDLE_LOOP}}}, {{B::STAND, A::HORSEBACK_TO_STAND}});
  // HEADPAT_END_FULFILL is left out: its squatting animation has no record.
  Fill(at(B::SQUAT), true,
       {{{S::IDLE_HAPPY, S::IDLE_TIRED}, {A::SQUAT_LOCOMOTION_HAPPY}},
        {{S::IDLE_ANGRY}, {A::SQUAT_LOCOMOTION_ANGRY}},
        {{S::IMPRESSED}, {A::SQUAT_IMPRESSED1}},
        {{S::POKE_FACE_SOFT_RIGHT}, {A::SQUAT_FACE_POKE_1_RIGHT}},
        {{S::POKE_FACE_HARD_RIGHT}, {A::SQUAT_FACE_POKE_2_RIGHT}},
        {{S::HEADPAT_START_HAPPY}, {A::SQUAT_HEADPAT_HAPPY_START}},
        {{S::HEADPAT_START_ANGRY}, {A::SQUAT_HEADPAT_ANGRY_START}},
        {{S::HEADPAT_END_WANTED_MORE}, {A::SQUAT_HEADPAT_HAPPY_WANTED_MORE}},
        {{S::HEADPAT_BRUSH_AWAY},
         {A::SQUAT_HEADPAT_ANGRY_BRUSH_AWAY, A::SQUAT_HEADPAT_CLIMAX_TO_CANCEL_RIGHT,
          A::SQUAT_HEADPAT_CLIMAX_TO_CANCEL_LEFT}},
        {{S::HEADPAT_ASK_FOR_MORE}, {A::SQUAT_HEADPAT_HAPPY_IDLE_SAD_RIGHT, A::SQUAT_HEADPAT_HAPPY_IDLE_SAD_LEFT}},
        {{S::HEADPAT_SUCCESS}, {A::SQUAT_HEADPAT_CLIMAX_TO_HAPPY}},
        {{S::HEADPAT_IDLE_HAPPY}, {A::SQUAT_HEADPAT_HAPPY_LOOP}},
        {{S::HEADPAT_IDLE_ANGRY}, {A::SQUAT_HEADPAT_ANGRY_LOOP}}},
       {{B::RELAX, A::SQUAT_TO_RELAX}, {B::STAND, A::SQUAT_TO_STAND}});
  // Being touched while relaxed plays the startle, whichever of these poke or headpat sets is
  // asked for. SQUAT is the only neighbour, so standing up from here takes two transfers.
  Fill(at(B::RELAX), true,
       {{idles, {A::RELAX_IDLE_LOOP}},
        {{S::POKE_FACE_SOFT_RIGHT, S::POKE_FACE_HARD_RIGHT, S::HEADPAT_START_HAPPY, S::HEADPAT_START_ANGRY,
          S::HEADPAT_IDLE_HAPPY, S::HEADPAT_IDLE_ANGRY},
         {A::RELAX_TO_SQUAT_STARTLE}}},
       {{B::SQUAT, A::RELAX_TO_SQUAT}});
  return t;
}

// [SECTION] The companion's posture

BodyStateAnimationSet* Companion::bodyStateAnimationSet(BodyState state) {
  // Negative values and values past the end give null, as does any posture while the vector is
  // still empty. The sign is tested first, since a negative number converted to size_t would
  // become huge.
  const int i = int(state);
  return i >= 0 && size_t(i) < m_bodyStateAnimationSets.size() ? &m_bodyStateAnimationSets[size_t(i)] : nullptr;
}

const BodyStateAnimationSet* Companion::bodyStateAnimationSet(BodyState state) const {
  // The cast only lets both overloads share one bounds check. The non-const overload modifies
  // nothing, and the result is const again on return.
  return const_cast<Companion*>(this)->bodyStateAnimationSet(state);
}

Companion::Animation Companion::GetAnimationFromSet(AnimationSet set) {
  // Looks in the record of the current posture, so the same set can give different animations
  // before and after a posture change. NONE means the posture offers nothing for that set.
  const BodyStateAnimationSet* record = bodyStateAnimationSet(m_bodyState);
  return record ? record->GetRandomAnimationSet(set) : Animation::NONE;
}

float Companion::GetBodyStatePropertyValue(PropertyValue prop) const {
  const BodyStateAnimationSet* record = bodyStateAnimationSet(m_bodyState);
  // Zero stands both for a posture without a record and for a property without an entry, so a
  // caller cannot tell these from a stored zero.
  if (!record) return 0;
  const auto it = record->propertyValues.find(prop);
  return it == record->propertyValues.end() ? 0 : it->second;
}

void Companion::SetBodyState(BodyState state) {
  if (state == m_bodyState) return;
  const BodyState old = m_bodyState;
  // The field is written before the listeners run, so one that reads the posture during the event
  // sees the new value and gets the old one as an argument. Setting the current posture again
  // raises no event.
  m_bodyState         = state;
  OnBodyStateChanged.Invoke(old, state);
}

void Companion::OverrideBodyState(BodyState state) {
  if (state == m_bodyState) return;
  // Drops the posture still waiting for the current animation to end. Otherwise
  // ApplyOnAnimationEndBodyState would later replace the override with it. A call for the posture
  // she already has returns earlier and leaves the waiting one in place.
  m_onAnimationEndBodyState = BodyState::NONE;
  SetBodyState(state);
}

void Companion::ApplyOnAnimationEndBodyState() {
  // Layer 1 is the torso, and a normalized time of 1 is the end of its clip: at 0.9 the change
  // still waits, at 1.0 it is applied. This has to be called repeatedly, since a call that comes
  // too early does nothing.
  if (m_onAnimationEndBodyState == BodyState::NONE || GetLayerAnimNormTime(1) < 1) return;
  const BodyState next      = m_onAnimationEndBodyState;
  // Cleared before the change is announced, so a new pending posture set by a listener is not
  // wiped afterwards.
  m_onAnimationEndBodyState = BodyState::NONE;
  SetBodyState(next);
}

void Companion::InitializeBodyStateFunctions() {
  OnBodyStateChanged.Add(this, &Companion::OnCrawlBodyStateChanged);
}

// Crawling, her right hand slides over the floor; otherwise it grips.
void Companion::OnCrawlBodyStateChanged(BodyState oldState, BodyState newState) {
  // Both edges of the crawl matter: entering makes the hand slippery, leaving makes it sticky
  // again. A change between two other postures returns without touching the material.
  const bool entering = newState == BodyState::CRAWL_TIRED;
  if (!entering && oldState != BodyState::CRAWL_TIRED) return;
  const GameDirector* director = GameDirector::instance.Get();
  Marionel*           body     = marionel();
  // Index 9 is the right hand, so at least ten muscles are needed. If the director or body is
  // absent the material stays as it was, and nothing here tries again until the next change into
  // or out of the crawl.
  if (!director || !body || body->muscles.size() <= 9) return;
  const engine::PhysicMaterial& material = entering ? director->slipperyMaterial : director->stickyMaterial;
  for (engine::Collider* c : body->muscles[9].colliders)
    if (c) c->SetMaterial(material);
}

// [SECTION] Path search

bool Companion::FindBodyStatePath(const Companion& companion, std::vector<Animation>& path, BodyState start,
                                  BodyState end) {
  path.clear();
  // True with an empty path means no transfer animation has to be played, which also holds for a
  // start in NONE or OFFBALANCE whatever the end is. Callers must tell this from false, which
  // leaves the path empty too.
  if (start == BodyState::NONE || start == BodyState::OFFBALANCE || start == end) return true;
  std::array<bool, kBodyStateSlots> visited{};
  // Returns true just once per posture and false for values outside the table. Postures are marked
  // when queued, not when taken out, so none is queued twice and the search ends despite loops
  // such as STAND to SQUAT and back.
  auto mark = [&](BodyState s) {
    const int i = int(s);
    if (i < 0 || i >= kBodyStateSlots || visited[size_t(i)]) return false;
    visited[size_t(i)] = true;
    return true;
  };
  std::deque<std::shared_ptr<BodyStateNode>> open;
  // The range counts postures including the start, so a node's path has range minus one
  // animations.
  open.push_back(std::make_shared<BodyStateNode>(BodyStateNode{start, 1, nullptr, Animation::NONE}));
  mark(start);
  int deepest = 1;
  while (!open.empty()) {
    // Copied as a shared pointer because the entry is popped below while its children still need
    // it as parent. These parent links keep the whole chain alive after its nodes have left the
    // queue.
    const std::shared_ptr<BodyStateNode> n = open.front();
    if (n->state == end) {
      // Walks from the end back to the start and inserts at the front, which puts the animations
      // in playing order. The start node has no parent and adds nothing. From STAND to RELAX the
      // walk meets SQUAT_TO_RELAX, then STAND_TO_SQUAT, and the path becomes STAND_TO_SQUAT,
      // SQUAT_TO_RELAX.
      for (const BodyStateNode* p = n.get(); p->parent; p = p->parent.get()) path.insert(path.begin(), p->transferAnim);
      return true;
    }
    open.pop_front();
    const BodyStateAnimationSet* record = companion.bodyStateAnimationSet(n->state);
    // A posture without a record is a dead end, not an error; the other queued postures are still
    // tried.
    if (!record) continue;
    for (const auto& [to, via] : record->bodyStateConnections) {
      if (!mark(to)) continue;
      auto child = std::make_shared<BodyStateNode>(BodyStateNode{to, n->range + 1, n, via});
      // Deeper nodes queue at the back; the rest go first, which decides between equal ways.
      if (child->range > deepest) {
        open.push_back(child);
        deepest = child->range;
      } else {
        open.push_front(child);
      }
    }
  }
  // Reached once every posture that can be reached has been tried, for example from STAND to
  // HORSEBACK.
  engine::Log("[BodyStates] No path found from " + std::string(engine::EnumName(start)) + " to " +
              std::string(engine::EnumName(end)));
  return false;
}

}  // namespace quom
