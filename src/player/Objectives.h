#pragma once
// The player's objectives: one done flag per objective, for this run only (never saved).
// Completing one the first time asks the port layer for a video and shows the objective's text
// as an achievement on the HUD. The player keeps one of these and forwards its objective calls.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/Enum.h"

namespace engine {
class Component;
}

namespace quom {

class PauseMenu;

class PlayerObjectives {
public:
  // The value indexes the done flags and the descriptions; 0, 1, 5, 6 and 8 are not used.
#define QUOM_OBJECTIVE_TYPE_LIST(X)                                                                \
  X(POKE_ANGRY, 2) X(MAKE_ANGRY_WITH_HEADPAT, 3) X(MAKE_HAPPY_WITH_HEADPAT, 4) X(THROW_DUCK, 7)     \
  X(GIVE_2_DONUTS, 9) X(FIND_WENDREL_A_WATER_REED, 10) X(WATER_REED_SMACK, 11) X(FIND_HAT, 12)     \
  X(HOLD_HANDS_AND_WALK, 13) X(BAKE_A_PASTRY, 14) X(POUR_FLOUR_ON_HEAD, 15)
  ENGINE_ENUM_NESTED(ObjectiveType, int32_t, QUOM_OBJECTIVE_TYPE_LIST)
#undef QUOM_OBJECTIVE_TYPE_LIST
  static constexpr int kFlags = 16;

  std::array<bool, kFlags> objectives{};  // done flags by value

  // The description; the empty text for unused values and values outside 0..15.
  static std::string GetAchievementDescription(ObjectiveType type);
  // False for values outside 0..15.
  bool IsAchievementComplete(ObjectiveType type) const;
  // Once per objective and run: the video request, the flag, the HUD message on the book (none
  // when the player has no book). Values outside 0..15 are refused (logged).
  void CompleteAchievement(ObjectiveType objective, PauseMenu* book);
  // The objectives in ascending order of their values (the checklist's rows).
  static const std::array<ObjectiveType, 11>& InOrder();

  // "--objective NAME@SECONDS": an objective's member name, '@' and a game time of 0 s or more.
  static bool ParseObjectiveSwitch(const std::string& value, ObjectiveType& outType, float& outAt);
  // For each time the switch is given, a routine on host completes that objective at its time, so its
  // achievement shows before the code that completes it exists.
  static void ScheduleCommandLineObjective(engine::Component& host, std::function<void(ObjectiveType)> complete);
};

}  // namespace quom
