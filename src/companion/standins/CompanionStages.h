#pragma once
// The stand-in stages of the companion (see CompanionStages.cpp).

namespace quom {

struct CompanionStageStandIns {
  static void Reset();  // the once-per-process lines may come again
};

}  // namespace quom
