#pragma once
// The collider a hand puts on a hair strand it holds: listed by the strand's chain, it pulls
// the particles up to the grabbed point toward the hand bone, ramping in over 0.4 s. Every
// frame the grab point slides (at most 0.2 particles a frame) to the segment the hand is at;
// when the hand is near no segment after the first 0.3 s, the strand comes loose.

#include "companion/hair/FlexaColliderBase.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"

namespace quom {

class Flexa;
class FlexaItem;

class FlexaGrab : public FlexaColliderBase {
public:
  static constexpr float kPullRampTime    = 0.4f;  // seconds to full pull
  static constexpr float kFreezeTime      = 0.6f;  // the strand's own motion is damped away over this
  static constexpr float kLooseAfter      = 0.3f;  // seconds before a hand off the strand lets go
  static constexpr float kIndexStep       = 0.2f;  // particles the grab point moves per frame at most
  static constexpr float kLastSegmentSlack = 0.04f;

  // [Run time]
  engine::Ref<engine::Transform> grabTransform;  // the hand bone the particles go to
  engine::Ref<FlexaItem>         m_targetBoneItem;
  float targetIndex      = -1;  // fractional particle index pulled up to; -1 while not grabbing
  float pickupTimer      = 0;
  float cachedElasticity = 0;  // the chain's elasticity before its first grab
  engine::Vector3 tipAtGrab;     // where the strand's tip hung when the hand took it

  FlexaItem* targetBoneItem() const { return m_targetBoneItem.Get(); }

  void  BeginGrabbing(engine::Transform* hand, FlexaItem* source);
  void  StopGrabbing();
  // The per-frame update.
  void  RecalculateGrabIndex();
  float GetCurrentTargetIndex() const { return targetIndex; }

  // index is the particle's parent index.
  void Collide(int index, engine::Vector3& particlePosition, float particleRadius) override;

private:
  // Takes this collider off the chain; the last grab on a chain gives its elasticity back.
  void ReleaseChain(Flexa* chain);
};

}  // namespace quom
