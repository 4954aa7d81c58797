#pragma once
// Stand-in for the firework rocket until the household props build it: an item the player
// picks up and throws, which bursts 0.5 s after it first touches something once let go. What
// it fakes: there is no fuse, flight, flash, light, boom or particles, only a bare burst object
// where the item lay, logged; the burst alerts the companions as a real one does, and the item
// is gone.

#include <optional>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
struct Collision;
}

namespace quom {

class Item;

class FireworkStandin : public engine::Component {
public:
  // [Content]
  float m_burstDelay    = 0.5f;  // seconds from the first touch after the let-go
  float m_burstLifespan = 20;    // seconds the burst object stays for her to look at

  void Fields(engine::FieldVisitor& v) override;

  bool armed() const { return m_armed; }
  bool touched() const { return m_touchedAt.has_value(); }

  // Armed once it was held; the burst when its time has come.
  void FixedUpdate() override;
  // The first touch after the let-go starts the count.
  void OnCollisionEnter(const engine::Collision& collision) override;
  // Makes the burst object, alerts the companions and destroys the item (once).
  void Burst();

private:
  bool                  m_armed = false;
  bool                  m_burst = false;
  std::optional<double> m_touchedAt;  // game time
};

}  // namespace quom
