// Her gaze at its places in her creation, physics step and event dispatch: binding look-at and
// eyes to her rig and face, the look-at after the modifiers, the eyes last in a simulated step,
// view awareness after every step, the view trigger, and the anchor stop.
#include <string>

#include "companion/Companion.h"
#include "companion/standins/QuomModel.h"
#include "core/items/Item.h"
#include "engine/animation/Animator.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Physics.h"
#include "engine/render/Renderer.h"

namespace quom {

namespace {
// Until her head model supplies its pupil circle.
constexpr float kDefaultPupilSpanRadius = 0.35f;
}  // namespace

void Companion::BindGaze() {
  view.Bind(this, headBone(), transform(), &gaze);
  CompanionAnchors::Binding anchoring;
  anchoring.owner             = this;
  anchoring.anchor            = anchor();
  anchoring.pelvis            = m_spine1.Get();
  anchoring.hasBalance        = [this] { return hasBalance; };
  anchoring.torsoInTransition = [this] {
    engine::Animator* a = animator();
    return a && a->IsInTransition(1);
  };
  anchors.Bind(std::move(anchoring));
  RebindLookAtLogic();
}

void Companion::RebindLookAtLogic() {
  CompanionGaze::Binding b;
  b.root            = transform();
  b.head            = head() ? head() : m_headBone.Get();
  b.spine2          = m_spine2.Get();
  b.pupilR          = m_pupil_r.Get();
  b.pupilL          = m_pupil_l.Get();
  b.eyeballR        = eyeball_r.Get();
  b.eyeballL        = eyeball_l.Get();
  b.headRestPitch   = m_headRestPitch;
  const QuomModel* model = headModel();
  if (engine::SkinnedMeshRenderer* face = headSMR(); model && face) {
    // Her head model's face: its eye shapes, pupil materials and pupil circle.
    b.headMesh        = face;
    b.pupilSpanRadius = model->pupilSpanRadius;
    b.pupilOffset     = model->pupilOffset;
    b.pupils          = true;
  } else {
    // No head model yet: her body mesh carries the eye shapes; the pupils wait for the head model.
    b.pupilSpanRadius = kDefaultPupilSpanRadius;
    b.headMesh        = m_bodySMRs.empty() ? gameObject()->GetComponent<engine::SkinnedMeshRenderer>() : m_bodySMRs[0].Get();
    b.pupils          = false;
  }
  gaze.RebindLookAtLogic(b);
}

void Companion::FixedUpdateViewAwareness() { view.FixedUpdateViewAwareness(); }
void Companion::FixedUpdateLookAtLogic() { gaze.FixedUpdateLookAtLogic(); }
void Companion::UpdateEyes() { gaze.UpdateEyes(); }
void Companion::setBodyVariables(int32_t bodyFlags, float bodyFlagPercent, float bodyFlagDuration) {
  gaze.setBodyVariables(bodyFlags, bodyFlagPercent, bodyFlagDuration);
}
void Companion::SetEyeVariables(int32_t eyeFlags, float eyeFlagDuration) {
  gaze.SetEyeVariables(eyeFlags, eyeFlagDuration,
                       std::string(engine::EnumName(currentAnim())) + "/" + std::string(engine::EnumName(targetAnim())));
}
void Companion::StopActiveAnchor() { anchors.StopActiveAnchor(); }
void Companion::ResetEyeUniforms() { gaze.ResetEyeUniforms(); }
bool Companion::CanSeePoint(const engine::Vector3& point) { return view.CanSeePoint(point); }

void Companion::ViewTriggerEnter(Item* item) { view.OnEnterViewItem(item); }
void Companion::ViewTriggerExit(Item* item) { view.OnExitViewItem(item); }

std::string Companion::GazeSummary() const {
  Item* item = gaze.GetCurrentLookAtItem();
  return "looking at " + (item ? item->gameObject()->name() : std::string("none")) + ", blinks " +
         std::to_string(gaze.blinkCount);
}

}  // namespace quom
