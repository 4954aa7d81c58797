/*
 * Gathers her view, hair and palm triggers from her hierarchy, and from the body's when it stands
 * apart, then has the physics ignore chosen pairs of them with the muscles' colliders. The
 * collider lists come from the muscles' set-up, so the body must be initiated first. It works on
 * what is usable at the time of the call: a collider switched on later keeps its pairs until the
 * next call.
 */
#include "companion/body/OwnTriggerPairs.h"

#include <vector>

#include "companion/Companion.h"
#include "companion/hair/Flexa.h"
#include "companion/hair/FlexaItem.h"
#include "companion/body/Marionel.h"
#include "core/items/Character.h"
#include "core/items/Item.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Physics.h"

namespace quom {

namespace {

bool Usable(const engine::Collider* c) { return c && c->enabled() && c->gameObject()->activeInHierarchy(); }

// The view lists what enters unless it is her own body-part or hair item.
bool ViewDropsPart(const Companion& her, const engine::Collider* part) {
  // A part without an item is dropped. An item without settings counts as NONE and keeps its pair,
  // as does one whose main owner is somebody else.
  const Item* item = part->gameObject()->GetComponent<Item>();
  if (!item) return true;
  const Item::Type type = item->settings() ? item->settings()->itemType : Item::Type::NONE;
  return (type == Item::Type::CHARACTER || type == Item::Type::CHARACTER_HAIR) && item->mainOwner() == &her;
}

void AddTriggers(const Companion& her, engine::GameObject* root, std::vector<engine::Collider*>& view,
                 std::vector<engine::Collider*>& hair, std::vector<engine::Collider*>& palms) {
  using Type = CharacterTriggerCallback::Type;
  // The search includes inactive objects, and Usable then sorts them out. The owner check passes
  // over triggers in the hierarchy that belong to another character.
  for (CharacterTriggerCallback* ctc : root->GetComponentsInChildren<CharacterTriggerCallback>(true)) {
    if (ctc->owner() != &her) continue;
    const Type part = ctc->collisionPart();
    std::vector<engine::Collider*>* list = part == Type::VIEW ? &view
                                           : part == Type::RIGHT_PALM || part == Type::LEFT_PALM ? &palms
                                                                                                 : nullptr;
    if (!list) continue;
    for (engine::Collider* c : ctc->gameObject()->GetComponents<engine::Collider>())
      if (c->isTrigger() && Usable(c)) list->push_back(c);
  }
  for (FlexaItem* strand : root->GetComponentsInChildren<FlexaItem>(true)) {
    if (strand->mainOwner() != &her) continue;
    for (engine::Collider* c : strand->gameObject()->GetComponents<engine::Collider>())
      if (c->isTrigger() && Usable(c)) hair.push_back(c);
  }
}

}  // namespace

void IgnoreOwnTriggerPairs(Companion& her, Marionel& body) {
  std::vector<engine::Collider*> view, hair, palms;
  AddTriggers(her, her.gameObject(), view, hair, palms);
  // A body inside her hierarchy was already covered by the first search; searching it again would
  // list its triggers twice.
  if (!body.transform()->IsChildOf(her.transform()))
    AddTriggers(her, body.gameObject(), view, hair, palms);
  // Her palms reach for items, never for herself: her hair and her own parts are no business of theirs.
  for (engine::Collider* p : palms)
    for (engine::Collider* t : hair) engine::Physics::IgnoreCollision(p, t);
  for (const Muscle& m : body.muscles) {
    for (engine::Collider* part : m.colliders) {
      if (!Usable(part)) continue;
      // The view is the one trigger that tests each part, because some parts may still matter to
      // it.
      if (ViewDropsPart(her, part))
        for (engine::Collider* t : view) engine::Physics::IgnoreCollision(t, part);
      // Her part's item only listens for water; so does the strand.
      for (engine::Collider* t : hair) engine::Physics::IgnoreCollision(t, part);
      for (engine::Collider* p : palms) engine::Physics::IgnoreCollision(p, part);
    }
  }
}

}  // namespace quom
