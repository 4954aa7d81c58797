#pragma once
// A tray of twelve cups (two rows of six). An egg that touches it softly glides into the
// nearest free cup within one cup's width; the cups are not saved.

#include <array>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/math/Math.h"

namespace quom {

class Egg;

class EggHolder : public engine::Component {
public:
  static constexpr int   kRows = 2, kColumns = 6, kSlots = kRows * kColumns;
  static constexpr float kPlaceTime = 0.2f;  // seconds of the glide into a cup

  // [Content]
  float slotWidth  = 0.065f;  // cup spacing and capture distance, metres
  float slotHeight = 0.125f;  // cup points above the origin, metres

  // [Run time] an egg that no longer exists leaves its cup free
  std::array<engine::Ref<Egg>, kSlots> slots;

  void Fields(engine::FieldVisitor& v) override;

  // The cup of row r and column c, in the holder's space; its index is r x 6 + c.
  engine::Vector3 SlotLocalPos(int row, int column) const;
  // The nearest free cup point within slotWidth of localPos (holder space) and its index;
  // index -1 and the zero vector when there is none.
  engine::Vector3 FindNearestFreeSlotLocalPos(const engine::Vector3& localPos, int& index) const;
  void AddToSlot(const engine::Vector3& localSlotPos, int index, Egg* egg);
  void RemoveFromSlot(int index);
  int  EggCount() const;

private:
  static engine::Routine PlaceRoutine(engine::Ref<EggHolder> self, engine::Ref<Egg> egg, engine::Vector3 localSlotPos);
};

}  // namespace quom
