#pragma once
// A claim on a shared object that one character uses at a time (its shared-use queue): she
// queues from the first validation, succeeds while she is first, and waits for her turn or
// fails at once when told to. When the task leaves the queue her claim is kept `delayUse`
// seconds more and then released, once; a finished claim is never renewed by the same task.

#include <memory>
#include <optional>
#include <string>

#include "behaviours/tasks/Autonomy.h"

namespace quom {

class FilterUse;

class AutonomyFilterUse : public Autonomy::Task {
public:
  // The queue is held weakly: a shared object destroyed meanwhile fails the task.
  AutonomyFilterUse(Autonomy* autonomy, std::string name, std::weak_ptr<FilterUse> filterUse, float delayUse,
                    bool failIfOccupied);

  std::weak_ptr<FilterUse> filterUse;
  float                    delayUse;  // seconds the claim outlives the task
  bool                     finishedUse = false;
  bool                     failIfOccupied;

  // Her place in the queue (-1: not queued); 0 without a queue.
  int queueIndex() const;
  std::optional<bool> Progress() override;
  // Once: the release after delayUse, on a routine of the director.
  void FinishUse();
};

}  // namespace quom
