/*
 * Hangs a towel on a wall clip: RackTowel stops its motion, moves it to the clip's pose and
 * records it in two references, one for the running game and one that is saved. RackSavedTowel
 * goes the other way and turns a restored saved reference back into a hung towel.
 */
#include "props/standins/TowelClip.h"

#include "core/items/OccupyState.h"
#include "core/save/SavedProperty.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"
#include "props/items/bath/Towel.h"

namespace quom {

REGISTER_COMPONENT(TowelClip);

void TowelClip::Fields(engine::FieldVisitor& v) {
  QuomSessionAsset::Fields(v);
  v.Visit("activeTowelAsset", activeTowelAsset);
}

const std::vector<QuomProperty>& TowelClip::savedProperties() const {
  static const auto table = [this] {
    return SavedPropertyTable(this->QuomSessionAsset::savedProperties(),
                              {SavedProperty("activeTowelAsset", &TowelClip::activeTowelAsset)});
  }();
  return table;
}

bool TowelClip::occupied() const { return activeTowel || activeTowelAsset; }

std::string TowelClip::SummaryState() const {
  const Towel* towel = activeTowel.Get();
  return towel ? "holds " + towel->sessionReferenceName() : std::string("free");
}

void TowelClip::OnAwake() {
  // m_started tells the two cases apart: an awake before Start leaves the racking to Start, a
  // later one racks at once.
  if (m_started) RackSavedTowel();
}

void TowelClip::Start() {
  m_started = true;
  RackSavedTowel();
}

void TowelClip::RackSavedTowel() {
  auto* towel = dynamic_cast<Towel*>(activeTowelAsset.Get());
  // A towel already hanging here is skipped, so a repeated call neither drops nor moves it again.
  if (towel && towel != activeTowel.Get()) RackTowel(towel);
}

void TowelClip::RackTowel(Towel* towel) {
  if (!towel) return;
  if (OccupyState* holder = towel->mainOccupyState()) holder->AttemptDrop();
  const engine::Vector3    at  = transform()->position();
  const engine::Quaternion rot = transform()->rotation();
  if (engine::Rigidbody* body = towel->rigidBody()) {
    body->SetVelocity(engine::Vector3());
    body->SetAngularVelocity(engine::Vector3());
    body->SetPosition(at);
    body->SetRotation(rot);
  } else {
    towel->transform()->SetPositionAndRotation(at, rot);
  }
  activeTowel      = towel;
  activeTowelAsset = towel;
  towel->SetLastWallClip(this);
  engine::Log("[TowelClip stand-in] " + sessionReferenceName() + " racks " + towel->sessionReferenceName() +
              " (the world's clips also hand out towels; this one does not)");
}

}  // namespace quom
