// The book's information and settings pages: the settings handlers and their labels, the
// objectives checklist, the map's waypoints and the manual from the language file.
//
// [SECTION] Settings labels
// [SECTION] Settings handlers
// [SECTION] Checklist
// [SECTION] Map and respawn button
// [SECTION] Manual
#include <cmath>
#include <string>

#include "core/director/GameDirector.h"
#include "core/director/GameSettings.h"
#include "core/foundations/Containers.h"
#include "core/sound/Language.h"
#include "player/Player.h"
#include "engine/render/Lighting.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/ui/UI.h"
#include "player/Objectives.h"
#include "player/PauseMenu.h"
#include "mobile/BrenkSdk.h"

namespace quom {

namespace {
// Null while there is no settings object; the handlers below then skip the change and leave the
// settings labels as they are.
GameSettings* Settings() { return GameDirector::settings.Get(); }

// For labels wired up as references in the content. An unset one is skipped silently, unlike
// SetNamedLabel, which logs.
void SetLabel(const engine::Ref<engine::Text>& label, const std::string& text) {
  if (engine::Text* t = label.Get()) t->SetText(text);
}

// Whole percent of a 0..1 or 10..250 value, cut toward zero.
std::string Percent(float value) { return std::to_string(int(std::trunc(value))) + "%"; }

// Gives null for a null parent, a child that is not there or a child without a Text, so callers
// need just one test.
engine::Text* ChildText(engine::Transform* parent, int index) {
  engine::Transform* child = parent ? parent->GetChild(index) : nullptr;
  return child ? child->gameObject()->GetComponent<engine::Text>() : nullptr;
}
}  // namespace

// [SECTION] Settings labels

engine::Text* PauseMenu::NamedLabel(Menu menu, const char* childName) const {
  // Searches the right-hand page only. The label is the first child of the named button, so the
  // button's name and its child order in the content are both part of the contract.
  engine::Transform* half   = GetRightPageUIByMenu(menu);
  engine::Transform* button = half ? half->Find(childName) : nullptr;
  return ChildText(button, 0);
}

void PauseMenu::SetNamedLabel(Menu menu, const char* childName, const std::string& text) {
  // A renamed or missing button logs an error on every call, and the rest of the handler carries
  // on.
  if (engine::Text* t = NamedLabel(menu, childName)) t->SetText(text);
  else engine::LogError(std::string("[PAUSEMENU] ERROR no label \"") + childName + "\" on page " + std::string(engine::EnumName(menu)));
}

void PauseMenu::UpdateMusicVolumeText() {
  // The volume is a fraction and needs the factor 100: 0.5 shows as "50%". The mouse sensitivity
  // below is already in percent.
  if (GameSettings* s = Settings()) SetLabel(musicVolumeText, Percent(s->musicVolume() * 100));
}

void PauseMenu::UpdateMouseSensitivityText() {
  if (GameSettings* s = Settings()) SetLabel(mouseSensitivityText, Percent(s->mouseSensitivity()));
}

void PauseMenu::UpdateToggleQualityText() {
  const int    level = engine::QualitySettings::qualityLevel();
  // A level without a name falls back to its number: level 7 with five names gives "7", which
  // shows as "7 Quality" unless the translation map has an entry for it.
  std::string  name  = level >= 0 && size_t(level) < m_qualityLevelNames.size() ? m_qualityLevelNames[size_t(level)]
                                                                              : std::to_string(level);
  auto         it    = chQualityNames.find(name);
  SetNamedLabel(Menu::OPTIONS, "Toggle Quality", it != chQualityNames.end() ? it->second + " 质量" : name + " Quality");
}

void PauseMenu::UpdateAntiAliasingText() {
  GameSettings* s = Settings();
  if (!s) return;
  std::string text;
  // Only 0, 2, 4 and 8 samples have a label; any other value shows an error text on the page
  // instead of a wrong setting.
  switch (s->antiAliasing()) {
    case 0: text = "无抗锯齿"; break;
    case 2: text = "2x 抗锯齿"; break;
    case 4: text = "4x 抗锯齿"; break;
    case 8: text = "8x 抗锯齿"; break;
    default: text = "[错误] 错误的抗锯齿值"; break;
  }
  SetLabel(antiAliasingText, text);
}

void PauseMenu::UpdateVRMovementPrefText() {
  if (GameSettings* s = Settings())
    SetNamedLabel(Menu::VR_CONTROLS, "TrackpadPref", s->trackpadMovementUseRight() ? "惯用右手" : "惯用左手");
}

void PauseMenu::UpdateDisableGrabToggleText() {
  if (GameSettings* s = Settings())
    SetNamedLabel(Menu::VR_CONTROLS, "Disable Grab Toggle", s->disableGrabToggle() ? "抓取开关关闭" : "抓取开关打开");
}

void PauseMenu::UpdatePressToTurnText() {
  if (GameSettings* s = Settings())
    SetNamedLabel(Menu::VR_CONTROLS, "Turning requires press", s->pressToTurn() ? "使用按下转向" : "使用触碰转向");
}

// [SECTION] Settings handlers

void PauseMenu::clickShiftMusicVolume(float amount) {
  // Like the other handlers here, it changes the setting and then lets the label read it back, so
  // the page shows what the settings really hold and not what was asked for.
  if (GameSettings* s = Settings()) s->AdjustMusicVolume(amount);
  UpdateMusicVolumeText();
}

void PauseMenu::IncreaseMouseSensitivity() {
  if (GameSettings* s = Settings()) s->AdjustMouseSensitivity(10);
  UpdateMouseSensitivityText();
}

void PauseMenu::DecreaseMouseSensitivity() {
  if (GameSettings* s = Settings()) s->AdjustMouseSensitivity(-10);
  UpdateMouseSensitivityText();
}

void PauseMenu::clickShiftDayNightCycleSpeedIndex(int32_t indexAmount) {
  // This label has no update method of its own: the text comes straight from the call that moves
  // the index.
  if (GameSettings* s = Settings()) SetLabel(dayNightCycleSpeedText, s->AdjustDayTimeSpeedIndex(indexAmount));
}

void PauseMenu::clickToggleQuality() {
  if (GameSettings* s = Settings()) s->CycleQualitySetting();
  // Applied before the label is refreshed, because UpdateToggleQualityText reads the engine's
  // current level and not the settings object.
  if (GameDirector* d = GameDirector::instance.Get()) d->ApplyAllQualitySettings();
  UpdateToggleQualityText();
}

void PauseMenu::clickCycleAntiAliasing() {
  if (GameSettings* s = Settings()) s->CycleAntiAliasing();
  UpdateAntiAliasingText();
}

void PauseMenu::clickToggleClouds() {
  GameDirector* d = GameDirector::instance.Get();
  if (!d) return;
  // The label names what the next click does.
  const bool on = d->UseClouds();
  // The state was read before the switch: with clouds on, this click turns them off and the label
  // offers to turn them on.
  SetNamedLabel(Menu::OPTIONS, "Toggle Clouds", on ? "开启云" : "关闭云");
  d->SetCloud(!on);
}

void PauseMenu::toggleMuteMusic() {
  if (GameDirector* d = GameDirector::instance.Get()) d->SetMuteMusic(!d->IsMusicMuted());
}

// Anything other than KEYBOARD switches to KEYBOARD, so the two schemes alternate.
void PauseMenu::clickSwitchControlScheme() {
  if (Player* p = GameDirector::player.Get())
    p->SetControls(p->controls() == Player::ControlType::KEYBOARD ? Player::ControlType::VR : Player::ControlType::KEYBOARD);
}

void PauseMenu::BETA_increaseDaylight() {
  if (GameSettings* s = Settings()) s->ShiftWorldTime(0.3f);
}

// Flips between teleport and trackpad; any scheme other than TELEPORT goes to TELEPORT. Only that
// direction also places the book in front of the player again.
void PauseMenu::clickSwitchVRControlScheme() {
  GameSettings* s = Settings();
  if (!s) return;
  if (s->vrControls() == Player::VRControlType::TELEPORT) {
    s->SetVRControls(Player::VRControlType::TRACKPAD);
    SetNamedLabel(Menu::VR_CONTROLS, "Trackpad", "Using Trackpad");
  } else {
    s->SetVRControls(Player::VRControlType::TELEPORT);
    SetNamedLabel(Menu::VR_CONTROLS, "Trackpad", "Using Teleport");
    OrientPauseBookToPlayer();
  }
  UpdateVRMovementPrefText();
}

void PauseMenu::clickToggleTrackpadPreferences() {
  if (GameSettings* s = Settings()) s->ToggleTrackpadMovementUseRight();
  UpdateVRMovementPrefText();
}

void PauseMenu::clickToggleDisableGrab() {
  if (GameSettings* s = Settings()) s->ToggleDisableGrabToggle();
  UpdateDisableGrabToggleText();
}

void PauseMenu::clickTogglePressToTurn() {
  if (GameSettings* s = Settings()) s->TogglePresstoTurn();
  UpdatePressToTurnText();
}

// [SECTION] Checklist

void PauseMenu::clickChecklist() {
  engine::LogDebug("<color=#00FFFFFF>AD FullVideoTime CheckList</color>");
  // The result of the request is not looked at and nothing waits for it; the page opens right
  // after the call. The map and the manual do the same.
  BrenkSdk::RequestFullVideo();
  SetPauseMenu(Menu::CHECKLIST);
  checklistPageScroller.FlipPage(0);
}

// Integer division by the ten rows of a page: 25 objectives give 2, and pages 0, 1 and 2 hold
// them.
int32_t PauseMenu::OnChecklistManifest() const { return int32_t(PlayerObjectives::InOrder().size() / 10); }

// Rebuilds the rows of one page from the template: old rows go, then up to ten new ones are made
// in the order of PlayerObjectives::InOrder. With 25 objectives, page 2 shows entries 20 to 24. A
// page past the end is cleared and stays without rows.
void PauseMenu::OnChecklistPageUpdate(int32_t page) {
  engine::RectTransform* content = checklistPageScroller.GetPageContent();
  engine::GameObject*    row     = checklistTemplate.Get();
  if (!content || !row) {
    engine::LogError("[PAUSEMENU] ERROR the checklist has no page content or row template");
    return;
  }
  engine::Transform* parent = content->transform();
  // The first three children belong to the page itself and stay; whatever comes after them is
  // taken as an old row. Going from the back keeps the remaining indices valid. A new fixed child
  // in the content needs this 3 raised.
  for (int i = parent->childCount() - 1; i >= 3; --i) engine::Destroy(parent->GetChild(i)->gameObject());
  const Player* player = GameDirector::player.Get();
  const auto&   order  = PlayerObjectives::InOrder();
  for (int k = 0; k < 10 && size_t(page) * 10 + size_t(k) < order.size(); ++k) {
    const PlayerObjectives::ObjectiveType type = order[size_t(page) * 10 + size_t(k)];
    engine::GameObject* go = engine::Instantiate(row, parent);
    if (!go) continue;
    go->transform()->SetLocalRotation(engine::Quaternion::identity());
    // Rows are 32 apart, starting at -15: row 0 sits at -15 and row 9 at -303.
    PlaceLocal(go->transform(), engine::Vector3(0, -15.0f - 32.0f * float(k), 0));
    go->transform()->SetLocalScale(row->transform()->localScale());
    // The template is kept inactive, so the copy has to be switched on.
    go->SetActive(true);
    if (engine::Text* text = ChildText(go->transform(), 0)) text->SetText(PlayerObjectives::GetAchievementDescription(type));
    // A row can be pressed only once its objective is complete; without a player every row is
    // disabled.
    if (engine::Button* b = go->GetComponent<engine::Button>())
      b->SetInteractable(player && player->IsAchievementComplete(type));
  }
}

// [SECTION] Map and respawn button

void PauseMenu::clickMap() {
  engine::LogDebug("<color=#00FFFFFF>AD FullVideoTime Map</color>");
  BrenkSdk::RequestFullVideo();
  SetPauseMenu(Menu::MAP);
}

void PauseMenu::clickWaypoint(engine::Transform* pos) {
  Player* p = GameDirector::player.Get();
  if (!p || !pos) return;
  // Moves the player only: the facing stays as it was, and the book is not closed here.
  p->transform()->SetPosition(pos->position());
}

void PauseMenu::UpdateRespawnWendrelText() {
  engine::Text* label = respawnCompanionText.Get();
  if (!label) return;
  // A single character does not count as a companion; it takes at least two.
  const bool companions = GameDirector::characters().Count() > 1;
  label->SetText(companions ? "Respawn Companion" : "You need to spawn Companion in the Mirror first");
  // The label sits directly under its button, so the parent is what gets enabled or disabled
  // together with the text.
  if (engine::Transform* parent = label->transform()->parent())
    if (engine::Button* b = parent->gameObject()->GetComponent<engine::Button>()) b->SetInteractable(companions);
}

// [SECTION] Manual

void PauseMenu::clickManual() {
  engine::LogDebug("<color=#00FFFFFF>AD FullVideoTime Manual</color>");
  BrenkSdk::RequestFullVideo();
  SetPauseMenu(Menu::MANUAL);
}

// Switches both halves of the manual between the chapter list (child 0) and the page view (child
// 1). Showing the list also refills its buttons from the current language, so a changed language
// appears the next time the list is shown.
void PauseMenu::SetShowManualRoot(bool show) {
  for (engine::Transform* half : {GetRightPageUIByMenu(Menu::MANUAL), GetLeftPageUIByMenu(Menu::MANUAL)}) {
    if (!half) continue;
    if (engine::Transform* list = half->GetChild(0)) list->gameObject()->SetActive(show);
    if (engine::Transform* view = half->GetChild(1)) view->gameObject()->SetActive(!show);
  }
  if (!show) return;
  engine::Transform* buttons = manualButtonsParent.Get();
  if (!buttons) return;
  // All buttons are hidden first, so those left from a longer manual do not linger, and with no
  // language loaded none is shown.
  for (engine::Transform* child : buttons->children()) child->gameObject()->SetActive(false);
  const GameDirector* d = GameDirector::instance.Get();
  const Language*     language = d ? d->language().get() : nullptr;
  if (!language) return;
  const size_t chapters = language->manualEntries.size();
  // The language file is the user's: a longer manual than the content's buttons is cut, not a crash.
  if (chapters > size_t(buttons->childCount()) && !m_warnedManualButtons) {
    m_warnedManualButtons = true;
    engine::LogError("[PAUSEMENU] Manual has " + std::to_string(chapters) + " chapters, " +
                     std::to_string(buttons->childCount()) + " chapter buttons");
  }
  // Button i stands for chapter i, and clickGoToManualPage relies on this by reading the button's
  // sibling index. With 12 chapters and 10 buttons, the first 10 are shown.
  for (size_t i = 0; i < chapters && i < size_t(buttons->childCount()); ++i) {
    engine::Transform* button = buttons->GetChild(int(i));
    button->gameObject()->SetActive(true);
    if (engine::Text* t = ChildText(button, 0)) t->SetText(language->manualEntries[i].manualTitle);
  }
}

// Opens the chapter whose button was clicked, two pages at a time. The view replaces the list
// before any check, so a null source or an index without a chapter leaves the page texts as they
// were.
void PauseMenu::clickGoToManualPage(engine::Transform* source) {
  SetShowManualRoot(false);
  if (!source) return;
  const GameDirector* d        = GameDirector::instance.Get();
  const Language*     language = d ? d->language().get() : nullptr;
  // The position among the siblings is the chapter number, so the parent may hold nothing but
  // chapter buttons, in chapter order.
  const int           index    = source->GetSiblingIndex();
  if (!language || index < 0 || size_t(index) >= language->manualEntries.size()) return;
  const std::vector<std::string>& pages = language->manualEntries[size_t(index)].pages;
  // The index counts pairs of pages and is a member, so it carries over from an earlier chapter
  // and is cut to fit this one. Coming with 4 into a chapter of 5 pages gives 2: the left side
  // shows page index 4.
  manualPageSubIndex = std::min(manualPageSubIndex, int32_t(pages.size() / 2));
  const size_t left  = size_t(manualPageSubIndex) * 2;
  SetLabel(leftPageText, left < pages.size() ? pages[left] : "");
  // Each side is checked by itself, so an odd last page leaves the right side blank, and a chapter
  // without pages blanks both.
  SetLabel(rightPageText, left + 1 < pages.size() ? pages[left + 1] : "");
}

}  // namespace quom
