/*
 * Polls the shared queue from Progress: every check joins while the claim is unfinished, and
 * succeeds once the queue names her as owner. Leaving the task queue runs FinishUse, which marks
 * the claim finished first, so a later check cannot queue her again, and then releases it directly
 * or through a routine on the director.
 */
#include "behaviours/tasks/AutonomyFilterUse.h"

#include "props/fixtures/FilterUse.h"
#include "companion/Companion.h"
#include "core/director/GameDirector.h"
#include "engine/core/Routine.h"

namespace quom {

namespace {
// Both held weakly: a character or object destroyed meanwhile is simply not there to release
// (a destroyed character leaves the queue by itself).
engine::Routine ReleaseAfter(std::weak_ptr<FilterUse> queue, engine::Ref<Character> who, float delay) {
  // The queue is locked only after the wait, so a pending release does not keep it alive.
  co_await engine::Seconds(delay);
  if (auto q = queue.lock()) q->RemoveOwner(who.Get());
}
}  // namespace

AutonomyFilterUse::AutonomyFilterUse(Autonomy* autonomy, std::string name, std::weak_ptr<FilterUse> filterUse,
                                     float delayUse, bool failIfOccupied)
    : Task(autonomy, std::move(name)), filterUse(std::move(filterUse)), delayUse(delayUse), failIfOccupied(failIfOccupied) {
  onRemovedFromQueue.Add([this] { FinishUse(); });
}

int AutonomyFilterUse::queueIndex() const {
  const std::shared_ptr<FilterUse> queue = filterUse.lock();
  return queue ? queue->GetQueueIndex(&self()) : 0;
}

std::optional<bool> AutonomyFilterUse::Progress() {
  const std::shared_ptr<FilterUse> queue = filterUse.lock();
  if (!queue) return false;
  Companion& her = self();
  if (!finishedUse) queue->SetOwner(&her);
  if (queue->owner() == &her) return true;
  if (failIfOccupied) return false;
  return std::nullopt;
}

void AutonomyFilterUse::FinishUse() {
  if (finishedUse) return;
  finishedUse = true;
  std::shared_ptr<FilterUse> queue = filterUse.lock();
  if (!queue) return;
  Companion&    her      = self();
  GameDirector* director = GameDirector::instance.Get();
  // With no director there is nothing to run the delay on, so the claim is dropped now instead of
  // staying held.
  if (delayUse <= 0 || !director) {
    queue->RemoveOwner(&her);
    return;
  }
  director->StartRoutine(ReleaseAfter(queue, engine::Ref<Character>(&her), delayUse));
}

}  // namespace quom
