/*
 * Claims cups of a tray for eggs and glides each egg into place over several frames. The point and
 * index found by FindNearestFreeSlotLocalPos are what AddToSlot takes; it claims the cup and
 * starts PlaceRoutine. The slots array is the state that search, placement, removal and count
 * share.
 */
#include "props/kitchen/EggHolder.h"

#include "core/foundations/Tools.h"
#include "engine/core/GameObject.h"
#include "engine/core/Registry.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"
#include "props/RoutineHost.h"
#include "props/kitchen/Egg.h"

namespace quom {

using engine::Vector3;

REGISTER_COMPONENT(EggHolder);

void EggHolder::Fields(engine::FieldVisitor& v) {
  v.Visit("slotWidth", slotWidth);
  v.Visit("slotHeight", slotHeight);
}

Vector3 EggHolder::SlotLocalPos(int row, int column) const {
  // Centres the grid on the origin: with slotWidth 0.065, columns 0 and 5 lie at x -0.1625 and
  // 0.1625, rows 0 and 1 at z -0.0325 and 0.0325.
  return Vector3((float(column) - 2.5f) * slotWidth, slotHeight, (float(row) - 0.5f) * slotWidth);
}

Vector3 EggHolder::FindNearestFreeSlotLocalPos(const Vector3& localPos, int& index) const {
  index = -1;
  Vector3 best;
  // Starts at the capture radius squared. The strict comparison below leaves out a cup exactly
  // slotWidth away and gives a tie to the lower index.
  float bestSq = slotWidth * slotWidth;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) {
      const int i = r * kColumns + c;
      if (slots[size_t(i)]) continue;
      const Vector3 p = SlotLocalPos(r, c);
      const float d = (p - localPos).sqrMagnitude();
      if (d < bestSq) {
        bestSq = d;
        best   = p;
        index  = i;
      }
    }
  return index < 0 ? Vector3::zero() : best;
}

void EggHolder::AddToSlot(const Vector3& localSlotPos, int index, Egg* egg) {
  if (index < 0 || index >= kSlots || slots[size_t(index)] || !egg) return;
  // Claimed before the glide starts, so no second egg can be given this cup meanwhile.
  slots[size_t(index)] = egg;
  PropsRoutineHost(this)->StartRoutine(PlaceRoutine(engine::Ref<EggHolder>(this), engine::Ref<Egg>(egg), localSlotPos));
}

void EggHolder::RemoveFromSlot(int index) {
  if (index >= 0 && index < kSlots) slots[size_t(index)] = nullptr;
}

int EggHolder::EggCount() const {
  int n = 0;
  for (const engine::Ref<Egg>& e : slots) n += e ? 1 : 0;
  return n;
}

engine::Routine EggHolder::PlaceRoutine(engine::Ref<EggHolder> self, engine::Ref<Egg> eggRef, Vector3 localSlotPos) {
  Egg* egg = eggRef.Get();
  if (!egg) co_return;
  TransformBlend blend;
  blend.SetTarget(true, egg->transform(), false, false, 0, 1, kPlaceTime);
  if (engine::Rigidbody* body = egg->rigidBody()) {
    body->SetVelocity(Vector3::zero());
    body->SetAngularVelocity(Vector3::zero());
  }
  for (;;) {
    // Either object may be destroyed between frames, so both are looked up again after each wait.
    egg = eggRef.Get();
    EggHolder* holder = self.Get();
    if (!egg || !holder) co_return;
    if (blend.blend.finished()) {
      if (engine::Rigidbody* body = egg->rigidBody()) body->Sleep();
      co_return;
    }
    // The target is worked out anew each frame, so the egg follows a tray that moves during the
    // glide.
    blend.Blend(holder->transform()->TransformPoint(localSlotPos), engine::Quaternion::Euler(-90, 0, 0));
    co_await engine::NextFrame();
  }
}

}  // namespace quom
