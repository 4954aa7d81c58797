/*
 * Turns raw dough into a baked and then a burnt pastry, and tints its body with the filling
 * colour. The oven drives it through UpdateOvenState, which adds up the time and hands over to
 * FinishBaking or to the oven's BurnAndDestroy. The tint is written in SetFilling, which serves a
 * spoon's scoop, the end of baking and a load alike. Loaded values go straight into the fields;
 * OnItemAwake then clamps the colour and brings the look in line with them.
 */
#include "props/kitchen/Pastry.h"

#include <algorithm>
#include <cmath>

#include "core/director/GameDirector.h"
#include "core/menus/StatusBar.h"
#include "core/save/SavedProperty.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/render/Renderer.h"
#include "player/Player.h"
#include "props/PropsText.h"
#include "props/kitchen/Harvest.h"
#include "props/kitchen/Oven.h"

namespace quom {

using engine::Color;

REGISTER_COMPONENT(Pastry);

namespace {
const char* const kFillingColorProperty = "_FillingColor";
}

void Pastry::Fields(engine::FieldVisitor& v) {
  Item::Fields(v);
  v.Visit("m_hasFilling", m_hasFilling);
  v.Visit("defaultFillingColor", defaultFillingColor);
  v.Visit("m_fillingColor", m_fillingColor);
  v.Visit("meshRenderer", meshRenderer);
  v.Visit("timeBaked", timeBaked);
  v.Visit("timeToBakeFully", timeToBakeFully);
  v.Visit("m_baked", m_baked);
  v.Visit("bakedMaterial", bakedMaterial);
}

std::optional<engine::Color> Pastry::ReadSavedFillingColor(std::string_view t) {
  const std::optional<engine::Color>  c     = property_text::ToColor(t);
  const std::vector<std::string_view> parts = property_text::Split(t);
  // The part count is tested before three parts are walked, so text with only two yields none
  // instead of running past the end. A fourth part goes unchecked; SetFilling sets alpha to 1.
  const bool finite = parts.size() >= 3 && std::all_of(parts.begin(), parts.begin() + 3, [](std::string_view part) {
                        return saved_property_detail::ReadsAsFiniteFloat(part);
                      });
  if (!c || !finite) return std::nullopt;
  return c;
}

const std::vector<QuomProperty>& Pastry::savedProperties() const {
  // Built on the first call and shared by all pastries, so a setter must write to the object it is
  // passed and not to this.
  static const auto table = [this] {
    QuomProperty colour = SavedProperty("fillingColor", &Pastry::m_fillingColor);
    colour.set = [](QuomSessionAsset& a, std::string_view t) {
      const std::optional<engine::Color> c = ReadSavedFillingColor(t);
      if (!c) {
        engine::Log("[Pastry] fillingColor \"" + engine::ClipForLog(t, 64) + "\" is no colour; the pastry keeps its own");
        return true;
      }
      static_cast<Pastry&>(a).m_fillingColor = *c;
      return true;
    };
    return SavedPropertyTable(this->Item::savedProperties(),
                              {SavedProperty("hasFilling", &Pastry::m_hasFilling), colour,
                               SavedProperty("isBaked", &Pastry::m_baked)});
  }();
  return table;
}

void Pastry::OnItemAwake() {
  // A saved colour beyond 0..1 clamps here, where a load sets the pastry up.
  Color& c = m_fillingColor;
  // The range test is negated so that NaN, which fails every comparison, is caught too. A red of
  // 1.4 becomes 1, one of -0.2 becomes 0, and a non-finite part becomes 0.
  if (!(c.r >= 0 && c.r <= 1 && c.g >= 0 && c.g <= 1 && c.b >= 0 && c.b <= 1)) {
    engine::Log("[Pastry] " + gameObject()->name() + ": fillingColor " + props_text::Fixed2(c.r) + "," +
                props_text::Fixed2(c.g) + "," + props_text::Fixed2(c.b) + " is out of 0..1; it is clamped");
    for (float* part : {&c.r, &c.g, &c.b}) *part = std::isfinite(*part) ? std::clamp(*part, 0.0f, 1.0f) : 0.0f;
  }
  if (m_hasFilling) SetFilling(m_fillingColor);
  if (m_baked) FinishBaking();
}

void Pastry::SetFilling(std::optional<Color> c) {
  engine::MeshRenderer* body = meshRenderer.Get();
  std::shared_ptr<engine::Material> m = body ? body->material() : nullptr;
  if (c) {
    m_hasFilling   = true;
    m_fillingColor = Color(c->r, c->g, c->b, 1);
    if (m) m->SetColor(kFillingColorProperty, m_fillingColor);
  } else {
    // m_fillingColor keeps its last value here; just the flag and the visible tint go back.
    m_hasFilling = false;
    if (m) m->SetColor(kFillingColorProperty, defaultFillingColor);
  }
}

void Pastry::FinishBaking() {
  m_baked = true;
  // The baked material goes in before SetFilling, which writes into whichever material the body
  // holds at that moment. In the other order the tint would stay behind on the raw material.
  if (engine::MeshRenderer* body = meshRenderer.Get())
    if (std::shared_ptr<engine::Material> baked = bakedMaterial.Build()) body->SetMaterial(baked);
  SetFilling(m_fillingColor);
}

void Pastry::UpdateOvenState(Oven* oven, float time) {
  timeBaked += time;
  // With 1 s ticks and the default 10 s, the tenth tick finishes the pastry and the 22nd burns it.
  // Both branches return, so a single long tick can't do both. A pastry loaded as baked counts
  // from 0 again.
  if (timeBaked >= timeToBakeFully && !m_baked) {
    FinishBaking();
    engine::Log("[Oven] " + gameObject()->name() + " baked");
    if (oven) oven->playBakedReadySound();
    if (Player* player = GameDirector::player.Get()) player->CompleteAchievement(Player::ObjectiveType::BAKE_A_PASTRY);
    return;
  }
  if (m_baked && timeBaked >= timeToBakeFully + kBurnAfter) {
    if (oven) oven->BurnAndDestroy(gameObject());
    return;
  }
  EnableItemLogicTemporarily(1.5f);
  OnUpdateStatusBar();
}

float Pastry::StatusMeter() const {
  // A bake time of zero, below zero or NaN gives an empty meter instead of a bad division.
  // Otherwise 4 s of 10 shows 0.4, and the meter stays full from done until burnt.
  if (timeBaked == 0 || !(timeToBakeFully > 0)) return 0;
  return std::clamp(timeBaked / timeToBakeFully, 0.0f, 1.0f);
}

void Pastry::OnUpdateStatusBar() {
  engine::GameObject* bar = statusBar.Get();
  if (!bar) return;
  if (auto* sb = bar->GetComponent<StatusBar>()) sb->SetInfoText("", StatusMeter());
}

void Pastry::OnPostPickup() {
  Item::OnPostPickup();
  if (!m_baked && !m_hasFilling) ShowKitchenHint(this, "hint_heatPot");
}

std::string Pastry::SummaryState() const {
  using props_text::Fixed2;
  std::string line = m_baked ? "baked" : "raw";
  if (m_hasFilling) line += " filling " + Fixed2(m_fillingColor.r) + "," + Fixed2(m_fillingColor.g) + "," + Fixed2(m_fillingColor.b);
  return line;
}

}  // namespace quom
