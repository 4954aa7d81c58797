/*
 * Turns a follow gesture, or a load that restores this task, into a walk after a character.
 * AttemptFollow decides between refusing, riding along and walking, while OnActivate covers the
 * case where the task becomes current by itself. Both lead to FollowOnFoot, which replaces her
 * queue with a walk whose target moves with the character. The flag m_starting keeps the two ways
 * apart and must be true while AttemptFollow calls SetTask.
 */
#include "behaviours/behaviours/FollowBehavior.h"

#include <string>

#include "behaviours/behaviours/IdleBehavior.h"
#include "behaviours/tasks/AutonomyMoveTo.h"
#include "behaviours/standins/UnbuiltBehaviors.h"
#include "behaviours/tasks/Autonomy.h"
#include "behaviours/tasks/AutonomyFaceDirection.h"
#include "behaviours/tasks/AutonomyWaits.h"
#include "companion/Companion.h"
#include "core/director/GameDirector.h"
#include "core/items/Item.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "player/Player.h"

namespace quom {

using engine::Vector3;

bool FollowBehavior::OnGesture(Item* source, Gesture gesture) {
  return gesture == Gesture::FOLLOW && AttemptFollow(source);
}

bool FollowBehavior::AttemptFollow(Item* source) {
  Companion& her = self;
  if (!source) return false;
  // A source out of her sight is ignored without the refusal animation.
  if (!her.CanSeePoint(source->transform()->position())) return false;
  ActiveBehaviors* table = her.active();
  if (!table) return false;
  // Being happy or being tired is enough to go on; only unhappy and not tired refuses. She turns
  // towards the source just when standing.
  if (!her.IsHappy() && !her.IsTired()) {
    if (IdleBehavior* idle = table->idle()) idle->PlayAvailableRefuseAnimation();
    if (Autonomy* tree = her.autonomy(); tree && her.bodyState() == BodyState::STAND) {
      engine::Ref<Item> from(source);
      AutonomyFaceDirection::InterruptFacing(her, [from]() -> std::optional<engine::Vector3> {
        if (Item* i = from.Get()) return i->transform()->position();
        return std::nullopt;
      }, 2.0f);
    }
    return false;
  }
  const Item::ItemSettings* settings = source->settings().get();
  // Only an item of type CHARACTER leads to someone to follow, namely its main owner. With other
  // items, or without settings, the attempt fails.
  Character* character = settings && settings->itemType == Item::Type::CHARACTER ? source->mainOwner() : nullptr;
  if (!character) return false;
  // When the ride is accepted, FOLLOW is not made current here. If it is declined, she follows on
  // foot.
  if (auto* player = dynamic_cast<Player*>(character); player && player->controller() && player->controller()->vehicle)
    if (auto* horseback = dynamic_cast<HorsebackBehavior*>(table->GetTask(Behavior::HORSEBACK));
        horseback && horseback->AttemptRideHorsePassenger(player->controller()->vehicle))
      return true;
  // Without the flag, OnActivate would take this SetTask for a load and build and count a second
  // follow.
  m_starting = true;
  FollowOnFoot(character);
  table->SetTask(this);
  m_starting = false;
  return true;
}

void FollowBehavior::FollowOnFoot(Character* character) {
  Companion& her  = self;
  Autonomy*  tree = her.autonomy();
  if (!tree || !character) return;
  // The posture is chosen once, for the whole follow.
  const BodyState walkIn = character->IsSittingOnFloor() ? BodyState::FLOOR_SIT : BodyState::STAND;
  engine::Ref<Character> who(character);
  auto follow = tree->Make<AutonomyMoveTo>(
      "follow",
      [who](TaskTarget& t) {
        // Once the character is gone the callback sets nothing, so no null is followed.
        if (Character* c = who.Get()) t.SetTargetPosition(c->floorPos() + Vector3(0, kTargetLift, 0));
      },
      kFollowDistance, walkIn);
  // She does not step back when he comes closer; far behind she runs to catch up.
  follow->keepDistance = false;
  follow->allowRunning = true;
  auto root = tree->Make<AutonomyEmpty>("follow empty");
  root->AddPassive(follow);
  tree->SetAutonomy(root);
  if (ActiveBehaviors* table = her.active()) ++table->counts.follows;
  engine::Log("[Follow] " + her.gameObject()->name() + " follows " + character->gameObject()->name());
}

void FollowBehavior::OnActivate() {
  if (m_starting) return;
  // Made current by a load: her queue was not saved, so she takes up the player again.
  Companion&    her      = self;
  // The radius of 1e9 accepts a player at practically any distance. With none at all she goes to
  // IDLE, as an empty follow would leave her standing in this task.
  GameDirector* director = GameDirector::instance.Get();
  Player*       player   = director ? director->FindNearbyPlayer(her.transform()->position(), 1e9f) : nullptr;
  if (!player) {
    engine::Log("[Follow] " + her.gameObject()->name() + " has no player to follow after the load; IDLE");
    if (ActiveBehaviors* table = her.active()) table->SetTask(table->GetTask(Behavior::IDLE));
    return;
  }
  engine::Log("[Follow] " + her.gameObject()->name() + " follows the player on foot again after the load");
  FollowOnFoot(player);
}

}  // namespace quom
