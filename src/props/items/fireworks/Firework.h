#pragma once
// A firework rocket: the action button of the player's hand that holds it lights its fuse; when
// the fuse has burnt down the rocket leaves the hand, flies up along its own axis for as long as
// its flight sound lasts, and bursts into the explosion template where it is.

#include <memory>
#include <string>

#include "core/items/Item.h"

namespace engine {
class MeshRenderer;
}  // namespace engine

namespace quom {

class Fuse;
class SoundSet;

class Firework : public Item {
public:
  // [Content]
  engine::Ref<Fuse>                 fuse;             // disabled until lit; its end fires the rocket
  std::string                       propelSound;      // sound set; the clip's length is the flight time
  float                             propelForce = 10; // newtons along the rocket's up axis in flight
  engine::Ref<engine::GameObject>   propelFXContainer;  // activated at launch
  engine::Ref<engine::MeshRenderer> rocketMR;
  std::string                       explosionTemplate;  // the burst's template

  // Flight time when the flight sound set gives no clip (bad content).
  static constexpr float kSilentFlightTime = 1.5f;

  // [Run time]
  double timeStart     = 0;  // game time of the launch
  float  timeToExplode = 0;  // seconds of flight

  void Fields(engine::FieldVisitor& v) override;
  void OnItemAwake() override;
  void OnItemLateUpdate() override;
  void FixedUpdate() override;

  bool launched() const { return m_launched; }
  bool exploded() const { return m_exploded; }
  // Leaves the hand and flies (once).
  void Fire();
  // The burst where the rocket is; the rocket is gone.
  void Explode();

private:
  std::shared_ptr<const SoundSet> m_propelSet;
  bool                            m_launched = false;
  bool                            m_exploded = false;
};

}  // namespace quom
