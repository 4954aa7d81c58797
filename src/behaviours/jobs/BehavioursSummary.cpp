/*
 * Builds one text line from the state and counters that a companion's jobs and behaviours keep,
 * appending sections in a fixed order: behaviour, queue, position, surroundings, walking, activity
 * counts, reactions and sleep. Each job is reached through a pointer, and a null one leaves out
 * the sections that depend on it. Nothing is counted here: some totals sit on the job and others
 * on the single behaviour that raises them.
 */
#include "behaviours/jobs/BehavioursSummary.h"

#include <cstdio>

#include "behaviours/behaviours/SleepingBehavior.h"
#include "behaviours/jobs/ActiveBehaviors.h"
#include "behaviours/jobs/PassiveBehaviors.h"
#include "behaviours/navigation/LocomotionBehaviors.h"
#include "behaviours/reactions/HandholdBehavior.h"
#include "behaviours/reactions/HeadpatBehavior.h"
#include "behaviours/reactions/EnvironmentBehavior.h"
#include "behaviours/reactions/HugListenerBehavior.h"
#include "behaviours/reactions/PokeBehavior.h"
#include "behaviours/reactions/ScaredBehaviour.h"
#include "behaviours/reactions/TiredBehavior.h"
#include "behaviours/tasks/Autonomy.h"
#include "companion/Companion.h"

namespace quom {

// The companion is taken non-const because reading the nearby lists first drops destroyed objects
// from them, so even a summary can change the passive table.
std::string BehavioursSummary(Companion& companion) {
  std::string line = "[Behaviours] summary " + companion.sessionReferenceName() + ": behaviour ";
  const ActiveBehaviors* active = companion.active();
  // Before her first SetTask no behaviour is current, and that prints the same "none" as a missing
  // job.
  const ActiveBehaviors::ActiveTask* current = active ? active->currentTask() : nullptr;
  line += current ? std::string(engine::EnumName(current->type())) : "none";
  if (const Autonomy* tree = companion.autonomy()) {
    line += ", queue " + std::to_string(tree->queue().size());
    // front() is valid only on a filled queue; an empty one prints just "queue 0".
    if (!tree->queue().empty()) line += " \"" + tree->queue().front()->name + "\"";
    line += ", in progress " + (tree->inProgress() ? "\"" + tree->inProgress()->name + "\"" : std::string("none"));
  }
  const engine::Vector3 at = companion.floorPos();
  char where[96];
  // snprintf keeps the text within the buffer, cutting extreme coordinates short. A position of
  // (1.5, 0, -2.25) gives ", at 1.50 0.00 -2.25".
  std::snprintf(where, sizeof(where), ", at %.2f %.2f %.2f", double(at.x), double(at.y), double(at.z));
  line += where;
  if (PassiveBehaviors* passive = companion.passive())
    line += ", nearby items " + std::to_string(passive->nearbyItems().Count()) + " characters " +
            std::to_string(passive->nearbyCharacters().Count());
  if (const LocomotionBehaviors* walk = companion.locomotion())
    line += ", path corners " + std::to_string(walk->lastPathCorners) + ", searches " + std::to_string(walk->searches) +
            " (no path " + std::to_string(walk->searchesNoPath) + "), on mesh " +
            (LocomotionBehaviors::isOnWalkableFloor(at) ? "yes" : "no") + ", moves " + std::to_string(walk->moves) +
            " (failed " + std::to_string(walk->movesFailed) + "), door passages " + std::to_string(walk->doorPassages);
  if (active) {
    // These totals belong to the job, so they outlast a switch from one behaviour to another.
    const ActiveBehaviors::Counts& n = active->counts;
    line += ", pickups " + std::to_string(n.pickups) + " (failed " + std::to_string(n.pickupsFailed) + "), drops " +
            std::to_string(n.drops) + ", gives " + std::to_string(n.gives) + ", begs " + std::to_string(n.begs) +
            " (taken " + std::to_string(n.begsTaken) + "), follows " + std::to_string(n.follows) + ", bites " +
            std::to_string(n.bites) + ", hats " + std::to_string(n.hats) + ", throws " + std::to_string(n.throws) +
            ", waves " + std::to_string(n.waves);
  }
  if (const PassiveBehaviors* passive = companion.passive()) {
    const HeadpatBehavior*  pat  = passive->headpat();
    const PokeBehavior*     poke = passive->poke();
    const HandholdBehavior* hold = passive->handhold();
    // A typed getter gives null when its slot holds another kind of reaction, and then the whole
    // phrase is left out.
    if (pat)
      line += ", headpats " + std::to_string(pat->headpats) + " (proper " + std::to_string(pat->properHeadpats) + ", rough " +
              std::to_string(pat->roughHeadpats) + ")";
    if (poke)
      line += ", face pokes " + std::to_string(poke->facePokes) + " (blocks " + std::to_string(poke->blocks) + "), tummy pokes " +
              std::to_string(poke->tummyPokes);
    if (hold) line += ", handholds " + std::to_string(hold->handholds) + " (match walks " + std::to_string(hold->matchWalks) + ")";
  }
  // Hugs, fright, tiredness and splashes.
  if (const PassiveBehaviors* passive = companion.passive()) {
    const HugListenerBehavior* hug    = passive->hugListener();
    const ScaredBehaviour*     fright = passive->scared();
    const EnvironmentBehavior* splash = passive->environment();
    // Here a missing reaction prints 0 or "no" and keeps its phrase. Tiredness is read from the
    // companion herself, not from a reaction.
    line += ", hugs " + std::to_string(hug ? hug->hugs : 0) + ", scares " + std::to_string(fright ? fright->scares : 0) +
            ", scared " + (fright && fright->scared() ? "yes" : "no") + ", tired " + (companion.Tired ? "yes" : "no") +
            ", splashes " + std::to_string(splash ? splash->splashes : 0);
  }
  // The sleep counters live on the behaviour, so the slot's occupant is checked by type; an empty
  // slot or a substitute adds nothing.
  if (active)
    if (const auto* sleeping = dynamic_cast<const SleepingBehavior*>(active->GetTask(ActiveBehaviors::Behavior::SLEEPING)))
      line += ", sleeps " + std::to_string(sleeping->sleeps) + " (woken " + std::to_string(sleeping->wakes) + ")";
  return line;
}

}  // namespace quom
