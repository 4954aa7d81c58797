#pragma once
// Raycasts whose hit point is pushed off the surface by a margin, and the mean of a
// collision's contacts. Both reuse one shared record instead of allocating: read the result
// right after the call, the next call overwrites it.

#include <array>
#include <optional>

#include "engine/math/Math.h"
#include "engine/physics/Physics.h"

namespace quom {

class GamePhysics {
public:
  // Raycast from point along dir up to length metres against mask, triggers as queryTrigger
  // says; writes testHit and, on a hit, moves its point by padding along the surface normal.
  static bool GetRaycastInfo(const engine::Vector3& point, const engine::Vector3& dir, float length, int mask,
                             engine::QueryTriggerInteraction queryTrigger, float padding);
  // The same raycast; the padded hit point, or nothing on a miss. testHit keeps the
  // surface point itself.
  static std::optional<engine::Vector3> getRaycastPos(const engine::Vector3& point, const engine::Vector3& dir,
                                                      float length, int mask,
                                                      engine::QueryTriggerInteraction queryTrigger, float padding);
  // The hit record of the last raycast (point, normal, collider).
  static const engine::RaycastHit& result() { return testHit; }

  // Mean of the first min(maxContacts, 4, contact count) contact points; nothing when that is 0.
  static std::optional<engine::Vector3> AverageContactPosition(const engine::Collision& collision, int maxContacts);

  static inline engine::RaycastHit                   testHit;
  static inline std::array<engine::ContactPoint, 4>  dummyContactPoint{};

  // Clears the shared records (tests).
  static void Reset();
};

// Inline so that only the users of the raycasts need the physics module at link time.
inline bool GamePhysics::GetRaycastInfo(const engine::Vector3& point, const engine::Vector3& dir, float length,
                                        int mask, engine::QueryTriggerInteraction queryTrigger, float padding) {
  if (!engine::Physics::Raycast(point, dir, testHit, length, mask, queryTrigger)) return false;
  testHit.point = testHit.point + testHit.normal * padding;
  return true;
}

inline std::optional<engine::Vector3> GamePhysics::getRaycastPos(const engine::Vector3& point,
                                                                 const engine::Vector3& dir, float length, int mask,
                                                                 engine::QueryTriggerInteraction queryTrigger,
                                                                 float padding) {
  if (!engine::Physics::Raycast(point, dir, testHit, length, mask, queryTrigger)) return std::nullopt;
  return testHit.point + testHit.normal * padding;
}

}  // namespace quom
