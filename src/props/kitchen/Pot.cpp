// The pot and its filling.

#include "props/kitchen/Pot.h"

#include <algorithm>
#include <cmath>

#include "core/foundations/Tools.h"
#include "core/menus/StatusBar.h"
#include "core/menus/TutorialManager.h"
#include "core/save/SavedProperty.h"
#include "core/sound/SoundManager.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"
#include "engine/render/Renderer.h"
#include "props/PropsText.h"
#include "props/kitchen/Harvest.h"

namespace quom {

using engine::Color;
using engine::Vector3;
using props_text::Shortest;

REGISTER_COMPONENT(Pot);

namespace {
const Color kWaterColor(0.8f, 0.8f, 0.8f, 0.3f);
}

// Each part lies in 0..1, which OnItemAwake relies on when it bounds the sum by the number of
// fruits.
std::optional<Vector3> Pot::FruitColor(Item::Type type) {
  switch (type) {
    case Type::STRAWBERRY: return Vector3(1, 0, 0);
    case Type::BLUEBERRY: return Vector3(0, 0, 1);
    case Type::PEACH: return Vector3(1, 0.6f, 0.5f);
    case Type::CANTALOUPE: return Vector3(0, 1, 0);
    default: return std::nullopt;
  }
}

void Pot::Fields(engine::FieldVisitor& v) {
  Container::Fields(v);
  v.Visit("fruitDropSound", fruitDropSound);
  v.Visit("m_colorCount", m_colorCount);
  v.Visit("m_fruitCount", m_fruitCount);
  v.Visit("waterMat", waterMat);
  v.Visit("fillingMat", fillingMat);
  v.Visit("m_timeHeated", m_timeHeated);
  v.Visit("timeToHeat", timeToHeat);
}

const std::vector<QuomProperty>& Pot::savedProperties() const {
  static const auto table = [this] {
    QuomProperty colors = SavedProperty("colorCount", &Pot::m_colorCount);
    // Unreadable or non-finite text leaves the pot's sum alone and still returns true. The range
    // isn't checked here because it depends on fruitCount, a separate property; OnItemAwake does
    // it once both are in.
    colors.set = [](QuomSessionAsset& a, std::string_view t) {
      auto v = property_text::ToVector3(t);
      const std::vector<std::string_view> parts = property_text::Split(t);
      const bool finite = parts.size() >= 3 && std::all_of(parts.begin(), parts.begin() + 3, [](std::string_view part) {
                            return saved_property_detail::ReadsAsFiniteFloat(part);
                          });
      if (!v || !finite) {
        engine::Log("[Pot] colorCount \"" + engine::ClipForLog(t, 64) + "\" is no colour sum; the pot keeps its own");
        return true;
      }
      static_cast<Pot&>(a).m_colorCount = *v;
      return true;
    };
    QuomProperty heated = SavedProperty("timeHeated", &Pot::m_timeHeated);
    heated.keepUnlessFinite = true;
    return SavedPropertyTable(this->Container::savedProperties(),
                              {colors, SavedProperty("fruitCount", &Pot::m_fruitCount), heated});
  }();
  return table;
}

void Pot::OnItemAwake() {
  // Saved values beyond what a pot can hold clamp here, where a load sets it up.
  const std::string name = gameObject()->name();
  // This comes first because timeToHeat is the upper bound of the heat clamp below and the divisor
  // in UpdateHeatedMaterial and StatusMeter.
  if (!(timeToHeat > 0)) timeToHeat = 10;
  // Negated so that NaN is caught as well. With a limit of 10, a saved 14 becomes 10, while NaN or
  // infinity becomes 0, a cold pot.
  if (!(m_timeHeated >= 0 && m_timeHeated <= timeToHeat)) {
    const float clamped = std::isfinite(m_timeHeated) ? std::clamp(m_timeHeated, 0.0f, timeToHeat) : 0.0f;
    engine::Log("[Pot] " + name + ": timeHeated " + Shortest(m_timeHeated) + " is out of 0.." + Shortest(timeToHeat) +
                "; it holds " + Shortest(clamped));
    m_timeHeated = clamped;
  }
  if (m_fruitCount < 0) {
    engine::Log("[Pot] " + name + ": fruitCount " + std::to_string(m_fruitCount) + " is below 0; it holds no fruit");
    m_fruitCount = 0;
  }
  // A fruit adds at most 1 to each part, so n fruits can't sum beyond n. With two fruits a part of
  // 2.5 becomes 2, and with none all three parts become 0. The count has to be repaired before
  // this.
  const float most = float(m_fruitCount);
  for (float* c : {&m_colorCount.x, &m_colorCount.y, &m_colorCount.z})
    if (!(*c >= 0 && *c <= most)) {
      const float clamped = std::isfinite(*c) ? std::clamp(*c, 0.0f, most) : 0.0f;
      engine::Log("[Pot] " + name + ": a colorCount part " + Shortest(*c) + " is out of 0.." + Shortest(most) +
                  "; it holds " + Shortest(clamped));
      *c = clamped;
    }
  // Both templates must exist before UpdateWaterMaterial copies one of them. UpdateHeatedMaterial
  // runs last, since the fresh water copy doesn't carry the saved heat yet.
  m_water   = waterMat.Build();
  m_filling = fillingMat.Build();
  Container::OnItemAwake();
  UpdateWaterMaterial();
  UpdateHeatedMaterial();
}

// A strawberry (1,0,0) and a blueberry (0,0,1) sum to (1,0,1), and halved they give (0.5,0,0.5).
// The early return also keeps the division away from zero.
std::optional<Color> Pot::FillingColor() const {
  if (m_fruitCount == 0) return std::nullopt;
  const Vector3 c = m_colorCount * (1.0f / float(m_fruitCount));
  return Color(c.x, c.y, c.z, 1);
}

void Pot::UpdateWaterMaterial() {
  engine::SkinnedMeshRenderer* smr = substanceGrowSMR.Get();
  if (!smr) return;
  if (std::optional<Color> c = FillingColor()) {
    // The renderer gets a new copy, so the colour written next doesn't end up in the template. If
    // the template is missing, the material already on the renderer is coloured instead.
    if (m_filling) smr->SetSharedMaterial(std::make_shared<engine::Material>(*m_filling));
    if (std::shared_ptr<engine::Material> m = smr->material()) m->SetColor(*c);
  } else {
    if (m_water) smr->SetSharedMaterial(std::make_shared<engine::Material>(*m_water));
    if (std::shared_ptr<engine::Material> m = smr->material()) {
      m->SetColor("_WaterColor", kWaterColor);
      m->SetColor(kWaterColor);
    }
  }
}

void Pot::UpdateHeatedMaterial() {
  // With fruit in, the filling material is on the renderer, and the boil value belongs to the
  // water one.
  if (m_fruitCount != 0) return;
  if (engine::SkinnedMeshRenderer* smr = substanceGrowSMR.Get())
    if (std::shared_ptr<engine::Material> m = smr->material()) m->SetFloat("_Boil", m_timeHeated / timeToHeat);
}

void Pot::UpdateOvenState(Oven*, float time) {
  // An empty pot gains no heat, but the tick still refreshes its status bar.
  if (m_substanceAmount > 0) {
    // The state before the tick is kept so that the log line appears just on the tick that crosses
    // the limit. Heat is capped: 9.5 plus 1 stays at 10, which keeps the meter and the boil value
    // within 0..1.
    const bool was = fullyHeated();
    m_timeHeated = std::min(m_timeHeated + time, timeToHeat);
    UpdateHeatedMaterial();
    if (!was && fullyHeated()) engine::Log("[Pot] " + gameObject()->name() + " heated");
  }
  EnableItemLogicTemporarily(1.5f);
  OnUpdateStatusBar();
}

// Sorts what hits the pot. Contacts without an item go to Container, and an item meeting a dry pot
// is ignored. In water that isn't hot yet, an item brings up a hint and survives. In hot water a
// fruit dissolves, while other items go to Container.
void Pot::OnContainerCollisionEnter(const engine::Collision& collision) {
  Item* item = collision.transform ? Tools::SearchTransformAncestors<Item>(collision.transform) : nullptr;
  if (!item) {
    Container::OnContainerCollisionEnter(collision);
    return;
  }
  if (!(m_substanceAmount > 0)) return;
  if (!fullyHeated()) {
    TutorialManager* tutorial = TutorialManager::main.Get();
    if (!tutorial) return;
    // The hint lasts until the heat differs from this value, so the next oven tick that warms the
    // water ends it. It also ends when the pot is gone, which is why the routine looks the pot up
    // anew each frame.
    const float startHeat = m_timeHeated;
    tutorial->DisplayObjectHint(this, "hint_potNeedsHeat", [startHeat](engine::Ref<Item> source) -> engine::Routine {
      if (!dynamic_cast<Pot*>(source.Get())) co_return;
      for (;;) {
        auto* pot = dynamic_cast<Pot*>(source.Get());
        if (!pot || pot->m_timeHeated != startHeat) break;
        co_await engine::NextFrame();
      }
      if (TutorialManager* t = TutorialManager::main.Get()) t->StopHint();
    });
    return;
  }
  // A colour comes back only if settings() is non-null, so the log line further down can use it
  // without another test.
  const std::optional<Vector3> colour = item->settings() ? FruitColor(item->settings()->itemType) : std::nullopt;
  if (!colour) {
    Container::OnContainerCollisionEnter(collision);
    return;
  }
  // Sum and count must change together, as FillingColor divides one by the other.
  m_colorCount = m_colorCount + *colour;
  ++m_fruitCount;
  engine::Log("[Pot] " + gameObject()->name() + " dissolves " + std::string(engine::EnumName(item->settings()->itemType)));
  if (!fruitDropSound.empty())
    if (engine::AudioClipPtr clip = engine::AudioClip::Load(fruitDropSound))
      if (SoundManager* pool = SoundManager::main.Get()) pool->RequestHandle(transform()->position())->PlayOneShot(clip);
  // The item's kind has been read for the last time by now. The first fruit also makes
  // UpdateWaterMaterial swap the water look for the filling.
  engine::Destroy(item->gameObject());
  UpdateWaterMaterial();
  OnUpdateStatusBar();
}

std::optional<Color> Pot::AttemptScoopFilling() {
  // Taken before the amount changes, because the last scoop clears the sum and the count. Earlier
  // scoops leave both alone, so the colour stays the same from scoop to scoop until more fruit
  // goes in.
  const std::optional<Color> c = FillingColor();
  if (!c) return std::nullopt;
  ChangeSubstanceAmount(-1);
  if (!(m_substanceAmount > 0)) {
    m_timeHeated = 0;
    m_fruitCount = 0;
    m_colorCount = Vector3::zero();
    // Needs the count already at 0: this call then puts the water material back, and the next one
    // writes a boil value of 0 into it.
    UpdateWaterMaterial();
    UpdateHeatedMaterial();
    OnUpdateStatusBar();
  }
  return c;
}

void Pot::OnPostPickup() {
  Container::OnPostPickup();
  // The hint is for water that is ready for fruit. If fruit is already in, the routine below
  // leaves its loop at the first check and stops the hint.
  if (!fullyHeated()) return;
  TutorialManager* tutorial = TutorialManager::main.Get();
  if (!tutorial) return;
  tutorial->DisplayObjectHint(this, "hint_addFruit", [](engine::Ref<Item> source) -> engine::Routine {
    if (!dynamic_cast<Pot*>(source.Get())) co_return;
    for (;;) {
      auto* pot = dynamic_cast<Pot*>(source.Get());
      if (!pot || pot->m_fruitCount != 0) break;
      co_await engine::NextFrame();
    }
    if (TutorialManager* t = TutorialManager::main.Get()) t->StopHint();
  });
}

std::string Pot::StatusText() const {
  // A pot that has gained no heat reads like a plain container; the first bit of heat switches to
  // this pot's own wording.
  if (m_timeHeated == 0) return Container::StatusText();
  return std::to_string(StatusCount(m_substanceAmount)) + (m_fruitCount != 0 ? " Filling" : " Water");
}

float Pot::StatusMeter() const { return m_timeHeated != 0 ? m_timeHeated / timeToHeat : 0; }

void Pot::OnUpdateStatusBar() {
  engine::GameObject* bar = statusBar.Get();
  if (!bar) return;
  if (auto* sb = bar->GetComponent<StatusBar>()) sb->SetInfoText(StatusText(), StatusMeter());
}

std::string Pot::SummaryState() const {
  return Container::SummaryState() + " heated " + props_text::Fixed1(m_timeHeated) + "/" + Shortest(timeToHeat) +
         " fruits " + std::to_string(m_fruitCount);
}

}  // namespace quom
