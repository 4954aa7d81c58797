#pragma once
// Stand-in for the sliding door of the household props until they are built: a panel that
// slides along its own right axis, measured in panel widths from where it was authored, with
// the shared-use queue companions take turns in while they pass it. The panel body (items
// layer) is kept on its track each physics step, so hands and bodies push it only along it.
// What it fakes: her sliding-door animation does not reach far enough to push the panel, so
// while her pushing hand touches it during that animation the stand-in slides it the way the
// mirrored push points (read from her animator's pickupReverse), logged at each push.

#include <memory>
#include <string>

#include "props/fixtures/FilterUse.h"
#include "engine/core/Callback.h"
#include "engine/core/Component.h"
#include "engine/math/Math.h"

namespace engine {
class Rigidbody;
}  // namespace engine

namespace quom {

class Companion;

class SlidingDoor : public engine::Component {
public:
  // [Content]
  float unitsMax  = 1;  // widths it may slide right of its start (0..10)
  float unitsMin  = 1;  // widths it may slide left (0..10); left units are negative
  float m_width   = 1;  // metres, one unit
  float startUnit = 0;  // where it stands at the start, in units from its authored position
  float m_pushSpeed    = 0.8f;   // m/s of the stand-in's push
  float m_handReach    = 0.15f;  // metres from the panel's box at which her hand touches it
  float m_stuckSeconds = 3;      // a passage whose panel stays put this long while she slides it fails
  engine::OnGenericCallback onContactExit;

  void Fields(engine::FieldVisitor& v) override;
  void Awake() override;
  void Update() override;
  void FixedUpdate() override;
  void OnCollisionExit(const engine::Collision&) override { onContactExit.Invoke(); }

  float maxUnitsRight() const { return unitsMax; }
  float maxUnitsLeft() const { return unitsMin; }
  float width() const { return m_width; }
  const engine::Vector3& startPos() const { return m_startPos; }
  void SetStartPos(const engine::Vector3& p) { m_startPos = p; }
  const std::shared_ptr<FilterUse>& filterUse() const { return m_filterUse; }
  void SetFilterUse(std::shared_ptr<FilterUse> f) { m_filterUse = std::move(f); }

  // startPos + right axis x width x unit.
  engine::Vector3 GetUnitPosition(float unit) const;
  // The panel's own slide amount.
  float GetUnitDistanceFromStart() const;
  // The straight-line distance from startPos in widths, signed by the right axis (0 positive).
  float GetUnitDistanceFromStart(const engine::Vector3& point) const;
  // Another panel's place; for one facing the other way, measured from one width back along ours.
  float GetUnitDistanceFromStart(const SlidingDoor& other) const;

  // Whether the stand-in pushed the panel in the latest physics step.
  bool pushing() const { return m_pushing; }

private:
  void KeepOnTrack(engine::Rigidbody& body);
  int  PushDirection(Companion& her) const;  // +1 toward larger units, -1 smaller, 0 no push

  engine::Vector3            m_startPos;
  engine::Quaternion         m_startRot = engine::Quaternion::identity();
  std::shared_ptr<FilterUse> m_filterUse;
  bool                       m_shifted = false;
  bool                       m_pushing = false;
};

}  // namespace quom
