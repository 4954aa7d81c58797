#include "props/kitchen/Mortar.h"

#include <algorithm>
#include <cmath>

#include "core/director/GameDirector.h"
#include "core/foundations/Instance.h"
#include "core/foundations/Tools.h"
#include "core/items/Character.h"
#include "core/items/OccupyState.h"
#include "core/menus/StatusBar.h"
#include "core/save/SavedProperty.h"
#include "core/sound/SoundManager.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"
#include "engine/render/Mesh.h"
#include "engine/render/Particles.h"
#include "engine/render/Renderer.h"
#include "player/Player.h"
#include "player/PlayerHandState.h"
#include "props/PropsText.h"
#include "props/RoutineHost.h"
#include "props/kitchen/Harvest.h"

namespace quom {

using engine::Vector3;

namespace {
constexpr float kWholeFlourGrid = 10000;  // the flour of a grain ground up is rounded to this many parts of one
}  // namespace
using Anim = Player::Animation;

REGISTER_COMPONENT(Mortar);

namespace {
// Whole tenths of a stored amount, rounded to 1e-4 first: a stored 0.7 is 0.69999999 and
// must not show as 0.6, nor 2.7 grains make 28 particles.
double Tenths(float amount) { return std::round(double(amount) * 10 * 1e4) / 1e4; }
}  // namespace

void Mortar::Fields(engine::FieldVisitor& v) {
  Container::Fields(v);
  v.Visit("grainPrepareClip", grainPrepareClip);
  v.Visit("grainSpillFX", grainSpillFX);
  v.Visit("grainSpillSubstance", grainSpillSubstance);
  v.Visit("m_grainCount", m_grainCount);
}

const std::vector<QuomProperty>& Mortar::savedProperties() const {
  static const auto table = [this] {
    QuomProperty grains = SavedProperty("grainCount", &Mortar::m_grainCount);
    grains.keepUnlessFinite = true;
    return SavedPropertyTable(this->Container::savedProperties(), {grains});
  }();
  return table;
}

void Mortar::OnItemAwake() {
  if (!grainPrepareClip.empty() && !m_grainClip) m_grainClip = engine::AudioClip::Load(grainPrepareClip);
  // A save (or content) beyond the three places clamps here, where a load sets the mortar up.
  if (!(m_grainCount >= 0 && m_grainCount <= kMaxGrains)) {
    const float clamped = std::isfinite(m_grainCount) ? std::clamp(m_grainCount, 0.0f, kMaxGrains) : 0.0f;
    engine::Log("[Mortar] " + gameObject()->name() + ": grainCount " + props_text::Shortest(m_grainCount) +
                " is out of 0..3; it holds " + props_text::Shortest(clamped));
    m_grainCount = clamped;
  }
  Container::OnItemAwake();
  grainsBS = {-1, -1, -1};
  if (engine::SkinnedMeshRenderer* smr = substanceGrowSMR.Get())
    if (const engine::Mesh* mesh = smr->sharedMesh().get())
      for (int i = 0; i < 3; ++i) grainsBS[size_t(i)] = mesh->GetBlendShapeIndex("grains" + std::to_string(i + 1));
  UpdateGrainBlendShapes();
}

void Mortar::OnPostPickup() {
  Container::OnPostPickup();
  ShowKitchenHint(this, "hint_wheatIntoMortar");
}

// [SECTION] Grains

void Mortar::UpdateGrainBlendShapes() {
  engine::SkinnedMeshRenderer* smr = substanceGrowSMR.Get();
  float a = m_grainCount;
  for (int index : grainsBS) {
    const float w = std::min(a, 1.0f);
    if (smr && index >= 0) smr->SetBlendShapeWeight(index, w * 100);
    a -= w;
  }
  ChangeSubstanceAmount(0);
  // The contents mesh shows grains even before there is flour.
  if (smr && hideSMRIfEmpty && m_grainCount > 0) smr->SetEnabled(true);
}

void Mortar::AddWheatGrain() {
  if (m_grainCount >= kMaxGrains) return;
  m_grainCount = std::min(m_grainCount + 1, kMaxGrains);
  UpdateGrainBlendShapes();
  if (m_grainClip)
    if (SoundManager* pool = SoundManager::main.Get()) pool->RequestHandle(transform()->position())->PlayOneShot(m_grainClip);
  OnUpdateStatusBar();
  engine::Log("[Mortar] " + gameObject()->name() + " takes a grain (" + props_text::Shortest(m_grainCount) + ")");
  ShowKitchenHint(this, "hint_mortarAndPestle");
}

void Mortar::Grind(float grindAmount) {
  const float g = std::min(grindAmount, m_grainCount);
  m_grainCount -= g;
  m_substanceAmount += g;
  // Hundreds of small steps leave a residue of float sums: a grain ground in a pestle's strokes
  // came out 0.999999 flour, and six of them stayed short of the six a batter needs.
  if (m_grainCount <= 0) m_substanceAmount = std::round(m_substanceAmount * kWholeFlourGrid) / kWholeFlourGrid;
  UpdateGrainBlendShapes();
  OnUpdateStatusBar();
  if (m_grainCount == 0) ShowKitchenHint(this, "hint_flourIntoBowl");
}

// [SECTION] Spikes falling in

void Mortar::OnContainerCollisionEnter(const engine::Collision& collision) {
  if (float(m_grainCount) + float(grainToAdd) >= kMaxGrains || IsTippingOver()) return;
  for (const engine::ContactPoint& contact : collision.contacts) {
    engine::Collider* other = contact.otherCollider ? contact.otherCollider : collision.collider;
    Item* spike = other ? other->gameObject()->GetComponent<Item>() : nullptr;
    if (!spike || !spike->settings() || spike->settings()->itemType != Type::WHEAT_SPIKE) continue;
    if (spike->mainOccupyState() || !spike->enabled()) continue;
    spike->SetEnabled(false);  // later contacts of the same spike pass it by
    PropsRoutineHost(this)->StartRoutine(WheatRoutine(engine::Ref<Mortar>(this), engine::Ref<Item>(spike)));
  }
}

engine::Routine Mortar::WheatRoutine(engine::Ref<Mortar> self, engine::Ref<Item> spikeRef) {
  Item* spike = spikeRef.Get();
  Mortar* mortar = self.Get();
  if (!spike || !mortar) co_return;
  if (OccupyState* holder = spike->mainOccupyState()) holder->AttemptDrop();
  ++mortar->grainToAdd;
  spike->SetItemLayer(Instance::noneLayer);
  spike->SetAttribute(int32_t(Item::Attributes::DISABLE_PICKUP));
  // The blend moves the spike; its body only follows.
  if (engine::Rigidbody* body = spike->rigidBody()) body->SetIsKinematic(true);
  TransformBlend blend;
  blend.SetTarget(true, spike->transform(), false, false, 0, 1, kSpikeFlight);
  for (;;) {
    mortar = self.Get();
    spike  = spikeRef.Get();
    if (!spike) {
      // Destroyed by something else on the way: its place is free again.
      if (mortar) --mortar->grainToAdd;
      co_return;
    }
    if (!mortar) co_return;
    if (blend.blend.finished()) {
      engine::Destroy(spike->gameObject());
      mortar->AddWheatGrain();
      --mortar->grainToAdd;
      co_return;
    }
    blend.Blend(mortar->transform()->position(), engine::Quaternion::Euler(90, 0, 0));
    co_await engine::NextFrame();
  }
}

// [SECTION] Spilling

void Mortar::OnSpillContents() {
  Container::OnSpillContents();
  if (!(m_grainCount > 0)) return;
  if (engine::SkinnedMeshRenderer* smr = substanceGrowSMR.Get())
    for (int index : grainsBS)
      if (index >= 0) smr->SetBlendShapeWeight(index, 0);
  if (engine::ParticleSystem* fx = grainSpillFX.Get()) fx->Emit(int(std::ceil(Tenths(m_grainCount))));
  const int whole = int(m_grainCount);
  m_grainCount = 0;  // fractions are lost
  if (SubstanceSpill* spill = grainSpillSubstance.Get()) spill->BeginInstantSpill(whole, true);
  OnUpdateStatusBar();
}

// [SECTION] Status

std::string Mortar::StatusText() const {
  auto shown = [](float amount) { return props_text::Shortest(float(std::floor(Tenths(amount)) / 10)); };
  if (m_substanceAmount > 0) return shown(m_substanceAmount) + " " + substanceName;
  if (m_grainCount > 0) return shown(m_grainCount) + " Grain";
  return "";
}

float Mortar::StatusMeter() const {
  const float total = m_substanceAmount + m_grainCount;
  return total > 0 ? m_substanceAmount / total : 0;
}

void Mortar::OnUpdateStatusBar() {
  engine::GameObject* bar = statusBar.Get();
  if (!bar) return;
  if (auto* sb = bar->GetComponent<StatusBar>()) sb->SetInfoText(StatusText(), StatusMeter());
}

std::string Mortar::SummaryState() const {
  return Container::SummaryState() + " grains " + props_text::Fixed2(m_grainCount);
}

// [SECTION] Keyboard

void Mortar::OnItemLateUpdate() {
  Character* owner = mainOwner();
  if (!owner || owner != GameDirector::player.Get()) return;
  auto* player = static_cast<Player*>(owner);
  if (player->controls() != Player::ControlType::KEYBOARD) return;
  auto* holding = dynamic_cast<PlayerHandState*>(mainOccupyState());
  PlayerHandState* other = holding ? holding->otherPlayerHandState() : nullptr;
  // The bowl is known by its kind: the mixing bowl's own class comes later.
  Item* otherItem = other ? other->heldItem.Get() : nullptr;
  const bool bowl = otherItem && otherItem->settings() && otherItem->settings()->itemType == Type::MIXING_BOWL;
  if (bowl && m_substanceAmount >= 1) {
    if (holding->actionState.isDown()) {
      holding->actionState.Consume();
      const Anim pour = other->rightSide() ? Anim::MORTAR_EMPTY_INTO_MIXING_BOWL_RIGHT : Anim::MORTAR_EMPTY_INTO_MIXING_BOWL_LEFT;
      for (PlayerHandState* hand : {holding, other})
        if (hand->animSys()) hand->animSys()->SetTargetAnimation(pour);
    }
    return;
  }
  UpdatePlayerKeyboardMixingInteraction(player, hasGrain(), !hasGrain());
}

}  // namespace quom
