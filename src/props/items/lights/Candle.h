#pragma once
// A candle switched by touch: picking it up flips its flame a moment later, and a moment after
// that it leaves the hand by itself with its sound. Let go earlier, it stops where it is.

#include <string>

#include "core/items/Item.h"
#include "engine/core/Routine.h"

namespace quom {

class OccupyState;

class Candle : public Item {
public:
  static constexpr float kSwitchDelay = 0.3f;  // seconds from pickup to the flame's change
  static constexpr float kDropDelay   = 0.2f;  // seconds from the change to leaving the hand

  // [Content]
  engine::Ref<engine::GameObject> lightContainer;  // the flame and its light; active means lit
  std::string                     candleOnSound;   // clip names
  std::string                     candleOffSound;

  // [Run time]
  engine::RoutineHandle toggleRoutine;

  void Fields(engine::FieldVisitor& v) override;
  void OnPostPickup() override;
  void OnPreDrop() override;

  // Switches the flame to the other state for that holder, after the routine's waits.
  void Toggle(OccupyState* holder);
  void StopLightRoutine();
  bool lit() const;

  // "lit" or "dark".
  std::string SummaryState() const { return lit() ? "lit" : "dark"; }

private:
  static engine::Routine ToggleRoutine(engine::Ref<Candle> self, engine::Ref<OccupyState> holder, bool on);
};

}  // namespace quom
