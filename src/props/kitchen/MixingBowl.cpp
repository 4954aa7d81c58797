// The mixing bowl and its batter.
//
// [SECTION] Content, save and creation
// [SECTION] Receiving flour and eggs
// [SECTION] Stirring and the dough
// [SECTION] The batter's swirl
// [SECTION] Status and keyboard

#include "props/kitchen/MixingBowl.h"

#include <algorithm>
#include <cmath>

#include "core/director/GameDirector.h"
#include "core/menus/StatusBar.h"
#include "core/save/SavedProperty.h"
#include "core/sound/SoundManager.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/render/Particles.h"
#include "engine/render/Renderer.h"
#include "player/Player.h"
#include "props/PropsText.h"
#include "props/kitchen/Harvest.h"

namespace quom {

using engine::Vector3;

REGISTER_COMPONENT(MixingBowl);

// [SECTION] Content, save and creation

void MixingBowl::Fields(engine::FieldVisitor& v) {
  Container::Fields(v);
  v.Visit("eggMaterialLayers", eggMaterialLayers);
  v.Visit("batterLayer", batterLayer);
  v.Visit("mixerCenterBone", mixerCenterBone);
  v.Visit("m_eggCount", m_eggCount);
  v.Visit("mixSpinSpeed", mixSpinSpeed);
  v.Visit("rawDough", rawDough);
  v.Visit("rawDoughSpawnPoints", rawDoughSpawnPoints);
  v.Visit("pastryCreatedSound", pastryCreatedSound);
  v.Visit("pastryCreatedFX", pastryCreatedFX);
}

const std::vector<QuomProperty>& MixingBowl::savedProperties() const {
  // Built once, on the first call, and shared by all bowls: it holds member pointers, not values
  // of one bowl. The qualified base call avoids coming back into this override.
  static const auto table = [this] {
    return SavedPropertyTable(this->Container::savedProperties(), {SavedProperty("eggCount", &MixingBowl::m_eggCount)});
  }();
  return table;
}

void MixingBowl::OnItemAwake() {
  const std::string name = gameObject()->name();
  // A saved count beyond the four places clamps here, where a load sets the bowl up.
  if (m_eggCount < 0 || m_eggCount > kMaxEggs) {
    const int32_t clamped = std::clamp(m_eggCount, 0, kMaxEggs);
    engine::Log("[MixingBowl] " + name + ": eggCount " + std::to_string(m_eggCount) + " is out of 0..4; it holds " +
                std::to_string(clamped));
    m_eggCount = clamped;
  }
  if (rawDoughSpawnPoints.empty() || std::none_of(rawDoughSpawnPoints.begin(), rawDoughSpawnPoints.end(),
                                                  [](const engine::Ref<engine::Transform>& t) { return bool(t); }))
    engine::LogError("[MixingBowl] " + name + " has no dough spawn points; its batter will make no dough");
  if (!pastryCreatedSound.empty() && !m_createdClip) m_createdClip = engine::AudioClip::Load(pastryCreatedSound);
  // Emptied first, so that waking again does not append a second set and shift the egg count's
  // index into the looks.
  m_eggLooks.clear();
  for (const engine::MaterialDesc& d : eggMaterialLayers) m_eggLooks.push_back(d.Build());
  m_batterLook = batterLayer.Build();
  Container::OnItemAwake();
  // Each egg is one unit of stirring: a bowl loaded with 3 eggs needs 3 units, whatever was
  // stirred before the save. This must follow the clamp above.
  eggsToMix = float(m_eggCount);  // the stirring starts over after a load
  eggsMixed = 0;
  UpdateLayerMaterial();
}

void MixingBowl::UpdateLayerMaterial() {
  if (engine::SkinnedMeshRenderer* smr = substanceGrowSMR.Get()) {
    std::shared_ptr<engine::Material> look;
    // Four eggs take the batter look; fewer index the egg looks, held to the last one. With only
    // two looks, 3 eggs use index 1. With no look at all the renderer keeps its material.
    if (m_eggCount > 3) look = m_batterLook;
    else if (!m_eggLooks.empty()) look = m_eggLooks[size_t(std::clamp<int32_t>(m_eggCount, 0, int32_t(m_eggLooks.size()) - 1))];
    // The renderer gets its own copy, so changes made to its material do not reach the stored
    // look.
    if (look) smr->SetSharedMaterial(std::make_shared<engine::Material>(*look));
  }
  OnUpdateStatusBar();
}

// [SECTION] Receiving flour and eggs

bool MixingBowl::OnReceiveSubstanceSpill(Substance substance, float amount) {
  // The lid and the fill sound do not matter here, and every spill is taken.
  if (substance == Substance::EGG) {
    // One spill of egg counts as one egg; the amount is not used.
    IncreaseEggCount();
  } else if (substance == Substance::FLOUR) {
    const engine::Ref<MixingBowl> self(this);
    // The fill reports its changes through this callback, possibly after the bowl is gone, so it
    // holds a Ref and looks the bowl up at each call.
    AnimationChangeFill(amount, [self](float change) {
      if (MixingBowl* b = self.Get()) b->ChangeSubstanceAmount(change);
    });
    ShowKitchenHint(this, "hint_addEggs");
  }
  return true;
}

void MixingBowl::IncreaseEggCount() {
  // A fifth egg leaves n at 4, so the difference added to eggsToMix is 0 and rose is false: no
  // extra stirring and no repeated hint.
  const int32_t n = std::min(m_eggCount + 1, kMaxEggs);
  const bool rose = n > m_eggCount;
  eggsToMix += float(n - m_eggCount);
  m_eggCount = n;
  UpdateLayerMaterial();
  if (rose && n == kMaxEggs) ShowKitchenHint(this, "hint_mixBatter");
}

// [SECTION] Stirring and the dough

void MixingBowl::Mix(float amount) {
  // HasFlour allows for kFlourSlack, so 5.9999933 flour passes as 6. Below that, stirring makes no
  // progress.
  if (!HasFlour(kDoughFlour)) return;
  // Capped at what is left, so the last stroke lands on exactly 0: with 0.3 to mix, an amount of
  // 0.5 takes 0.3.
  const float m = std::min(amount, eggsToMix);
  eggsToMix -= m;
  eggsMixed += m;
  if (eggsToMix <= 0) {
    // The count goes to 0 before the look is refreshed, so the bowl shows its eggless material
    // again.
    m_eggCount = 0;
    UpdateLayerMaterial();
    // All the flour is used up, also what exceeds the six: 9 flour leaves 0. The change of 0 that
    // follows passes the new amount through the container's own update.
    m_substanceAmount = 0;
    ChangeSubstanceAmount(0);
    int made = 0;
    const engine::Template dough = rawDough.empty() ? engine::Template() : engine::Template::Load(rawDough);
    for (const engine::Ref<engine::Transform>& point : rawDoughSpawnPoints) {
      // The limit counts pieces made, not points visited: with five points of which the first is
      // gone, the other four can still each yield one.
      if (made >= kMaxDough) break;
      engine::Transform* t = point.Get();
      if (!t || !dough.valid()) continue;
      if (engine::Instantiate(dough, t->position(), t->rotation())) ++made;
    }
    eggsMixed = 0;
    if (m_createdClip)
      if (SoundManager* pool = SoundManager::main.Get()) pool->RequestHandle(transform()->position())->PlayOneShot(m_createdClip);
    if (engine::ParticleSystem* fx = pastryCreatedFX.Get()) fx->Emit(kDoughFX);
    engine::Log("[MixingBowl] " + gameObject()->name() + " made " + std::to_string(made) + " dough");
  }
  OnUpdateStatusBar();
}

// [SECTION] The batter's swirl

void MixingBowl::OnItemFixedUpdate() {
  Container::OnItemFixedUpdate();
  engine::Transform* bone = mixerCenterBone.Get();
  if (!bone) return;
  const Vector3 p = bone->localPosition();
  // Draws the bone back to the centre at every physics step, against the pull of
  // SetBatterPullPosition. MoveTowards stops at the target, so it cannot overshoot.
  bone->SetLocalPosition(Vector3::MoveTowards(p, Vector3::zero(), kReturnPerStep * engine::Time::fixedDeltaTime()));
}

std::optional<float> MixingBowl::GetCurrentPullRadian() const {
  const engine::Transform* bone = mixerCenterBone.Get();
  if (!bone) return std::nullopt;
  const Vector3 p = bone->localPosition();
  // The centre has no direction, and atan2 would report 0 there as if it were an angle.
  if (p.x == 0 && p.y == 0) return std::nullopt;
  return std::atan2(p.x, p.y);
}

void MixingBowl::SetBatterPullPosition(const Vector3& pos) {
  engine::Transform* bone = mixerCenterBone.Get();
  if (!bone) return;
  engine::Transform* parent = bone->parent();
  // The angle is taken before and after the bone moves; the difference is what swirls the parent.
  // Both angles are in the parent's space, so the parent's own turning does not enter them.
  const std::optional<float> a0 = GetCurrentPullRadian();
  Vector3 target = parent ? parent->InverseTransformPoint(pos) : pos;
  // Keeps the bone in the local xy plane, the plane in which the angle is measured.
  target.z = 0;
  bone->SetLocalPosition(Vector3::MoveTowards(bone->localPosition(), target, engine::Time::deltaTime() * kPullSpeed));
  const std::optional<float> a1 = GetCurrentPullRadian();
  // Without two angles there is no turn: a bone that starts at the centre only moves in this call.
  if (!a0 || !a1 || !parent) return;
  float d = (*a0 - *a1) * engine::Mathf::Rad2Deg;
  // Takes the short way round: from 170 to -170 degrees the raw difference is 340, which becomes
  // -20.
  d = std::remainder(d, 360.0f);  // into [-180, 180]
  if (d == -180) d = 180;
  // At most 30 degrees count per call; with mixSpinSpeed 0.2 the parent then turns by 6.
  d = std::clamp(d, -kSwirlLimit, kSwirlLimit);
  parent->SetLocalRotation(parent->localRotation() * engine::Quaternion::AngleAxis(d * mixSpinSpeed, Vector3::forward()));
}

// [SECTION] Status and keyboard

std::string MixingBowl::StatusText() const {
  std::string text;
  if (m_substanceAmount != 0) text = std::to_string(int(m_substanceAmount)) + " Flour";
  if (m_eggCount != 0) {
    if (!text.empty()) text += "\n";
    text += std::to_string(m_eggCount) + " Egg" + (m_eggCount > 1 ? "s" : "");
  }
  return text;
}

float MixingBowl::StatusMeter() const {
  // With 1 unit stirred and 3 left the meter shows 0.25. An egg added midway raises what is left,
  // so the meter falls back.
  if (m_eggCount != 0 && eggsMixed > 0 && eggsToMix > 0) return eggsMixed / (eggsMixed + eggsToMix);
  return 0;
}

void MixingBowl::OnUpdateStatusBar() {
  engine::GameObject* bar = statusBar.Get();
  if (!bar) return;
  if (auto* sb = bar->GetComponent<StatusBar>()) sb->SetInfoText(StatusText(), StatusMeter());
}

std::string MixingBowl::SummaryState() const { return Container::SummaryState() + " eggs " + std::to_string(m_eggCount); }

void MixingBowl::OnItemLateUpdate() {
  Character* owner = mainOwner();
  // Only the current player's bowl goes on; this comparison is also what makes the cast to Player
  // below valid.
  if (!owner || owner != GameDirector::player.Get()) return;
  // Stirring itself is the spoon's, moved by the mixing animation this starts.
  UpdatePlayerKeyboardMixingInteraction(static_cast<Player*>(owner), m_substanceAmount >= 3 && eggsToMix > 0,
                                        m_substanceAmount > 0);
}

}  // namespace quom
