/*
 * Swings the book's hinge by moving a stored angle towards the target of the current state and
 * writing it to the transform. CrossFade only changes the state; the motion happens in Advance,
 * which Update drives with the frame time. The page button's fields are listed for the visitor
 * here as well.
 */
#include "player/BookParts.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/math/Math.h"

namespace quom {

REGISTER_COMPONENT(BookAnimation);
REGISTER_COMPONENT(BookButton);

void BookAnimation::Fields(engine::FieldVisitor& v) {
  v.Visit("m_hinge", m_hinge);
  v.Visit("m_duration", m_duration);
}

// Advance writes nothing while the angle already equals its target, so the starting pose has to be
// set here.
void BookAnimation::Awake() { Apply(); }

void BookAnimation::Update() { Advance(engine::Time::deltaTime()); }

void BookAnimation::CrossFade(const std::string& stateName, float /*transition*/) {
  if (stateName != "open" && stateName != "close") {
    engine::LogError("[BOOK] " + gameObject()->name() + " has no animation state \"" + stateName + "\"");
    return;
  }
  state = stateName;
}

void BookAnimation::Advance(float dt) {
  const float target = state == "open" ? 0.0f : 180.0f;
  if (angle == target) return;
  // A duration of 0.6 s gives 300 degrees per second. Zero or less avoids the division and uses a
  // speed that finishes the swing in practically one step.
  const float speed = m_duration > 0 ? 180.0f / m_duration : 1e9f;
  angle = engine::Mathf::MoveTowards(angle, target, speed * dt);
  Apply();
}

void BookAnimation::Apply() {
  if (engine::Transform* hinge = m_hinge.Get()) hinge->SetLocalEulerAngles(engine::Vector3(0, angle, 0));
}

void BookButton::Fields(engine::FieldVisitor& v) {
  v.Visit("m_handler", m_handler);
  v.Visit("m_argument", m_argument);
  v.Visit("m_target", m_target);
}

}  // namespace quom
