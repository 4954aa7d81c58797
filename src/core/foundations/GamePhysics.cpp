/*
 * Averages a collision's contact points by way of the shared buffer, whose size caps the count: 6
 * contacts with maxContacts 10 average the first 4.
 */
#include "core/foundations/GamePhysics.h"

#include <algorithm>

namespace quom {

std::optional<engine::Vector3> GamePhysics::AverageContactPosition(const engine::Collision& collision,
                                                                   int maxContacts) {
  const size_t copied = std::min(collision.contacts.size(), dummyContactPoint.size());
  std::copy_n(collision.contacts.begin(), copied, dummyContactPoint.begin());
  const int n = std::min({maxContacts, int(dummyContactPoint.size()), int(copied)});
  // No contacts, or a maxContacts of zero or less, leaves before the division by n.
  if (n <= 0) return std::nullopt;
  engine::Vector3 sum = engine::Vector3::zero();
  for (int i = 0; i < n; ++i) sum += dummyContactPoint[size_t(i)].point;
  return sum / float(n);
}

void GamePhysics::Reset() {
  testHit = engine::RaycastHit{};
  dummyContactPoint.fill(engine::ContactPoint{});
}

}  // namespace quom
