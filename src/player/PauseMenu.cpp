// The book itself: content fields, opening and closing, page switching, keyboard cycling, its
// placement in front of the player, the error panel, save-and-quit, the invite link and the
// binding of the page buttons to their handlers.
//
// [SECTION] Fields and creation
// [SECTION] Opening and closing
// [SECTION] Pages
// [SECTION] Keyboard cycling
// [SECTION] Placement
// [SECTION] Main page, error panel, save and quit
// [SECTION] Button binding
#include "player/PauseMenu.h"

#include <algorithm>

#include "core/director/GameDirector.h"
#include "player/Player.h"
#include "engine/input/Input.h"
#include "engine/animation/Animator.h"
#include "engine/audio/Audio.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Registry.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/platform/Platform.h"
#include "engine/ui/UI.h"
#include "player/BookButton.h"
#include "player/GameUI.h"

namespace quom {

REGISTER_COMPONENT(PauseMenu);

// [SECTION] Fields and creation

PauseMenu::PauseMenu()
    : chQualityNames{{"Potato", "土豆"}, {"Very Low", "非常低"}, {"Low", "低"},      {"Medium", "中等"},
                     {"High", "高"},     {"Very High", "非常高"}, {"Ultra", "极端高"}} {}

PauseMenu::~PauseMenu() = default;

// The sounds and hint sprites are stored in content as names, under keys without the m_ prefix.
// Awake turns those names into the loaded clips and sprites, so the m_ members hold text and their
// namesakes hold the assets.
void PauseMenu::Fields(engine::FieldVisitor& v) {
  UIMenu::Fields(v);
  v.Visit("m_book", m_book);
  v.Visit("bookAnimator", bookAnimator);
  v.Visit("UI_pageR", UI_pageR);
  v.Visit("UI_pageL", UI_pageL);
  v.Visit("keyboardOrientPosition", keyboardOrientPosition);
  v.Visit("keyboardOrientRotation", keyboardOrientRotation);
  v.Visit("openSound", m_openSound);
  v.Visit("closeSound", m_closeSound);
  v.Visit("nextSound", m_nextSound);
  v.Visit("prevSound", m_prevSound);
  v.Visit("rightPageRootPanel", rightPageRootPanel);
  v.Visit("leftPageRootPanel", leftPageRootPanel);
  v.Visit("checklistPageScroller", checklistPageScroller);
  v.Visit("checklistTemplate", checklistTemplate);
  v.Visit("fadePanel", fadePanel);
  v.Visit("mouseSensitivityText", mouseSensitivityText);
  v.Visit("musicVolumeText", musicVolumeText);
  v.Visit("dayNightCycleSpeedText", dayNightCycleSpeedText);
  v.Visit("beginnerFriendlyKeyboard", beginnerFriendlyKeyboard);
  v.Visit("beginnerFriendlyVR", beginnerFriendlyVR);
  v.Visit("respawnCompanionText", respawnCompanionText);
  v.Visit("antiAliasingText", antiAliasingText);
  v.Visit("tutorialCircle", tutorialCircle);
  v.Visit("tutorialDuckTemplate", tutorialDuckTemplate);
  v.Visit("tutorialFrameTemplate", tutorialFrameTemplate);
  v.Visit("calibrateHandGhostTemplate", calibrateHandGhostTemplate);
  v.Visit("leftPageText", leftPageText);
  v.Visit("rightPageText", rightPageText);
  v.Visit("manualButtonsParent", manualButtonsParent);
  v.Visit("inviteAddress", m_inviteAddress);
  v.Visit("qualityLevelNames", m_qualityLevelNames);
  v.Visit("HUD_canvas", HUD_canvas);
  v.Visit("achievementTemplate", achievementTemplate);
  v.Visit("hintTypeFrames", m_hintTypeFrames);
  v.Visit("hintTypeImages", m_hintTypeImages);
  v.Visit("menuSound", m_menuSound);
  v.Visit("achievementSound", m_achievementSound);
}

// Resolves content names to assets once. An empty sound name gives a null clip.
void PauseMenu::Awake() {
  auto clip = [](const std::string& name) { return name.empty() ? nullptr : engine::AudioClip::Load(name); };
  openSound        = clip(m_openSound);
  closeSound       = clip(m_closeSound);
  nextSound        = clip(m_nextSound);
  prevSound        = clip(m_prevSound);
  menuSound        = clip(m_menuSound);
  achievementSound = clip(m_achievementSound);
  // The content lists may be shorter than kHintTypes or have empty entries. Those slots are left
  // as they were, so an index into the sprite arrays still matches the hint type.
  for (int i = 0; i < kHintTypes; ++i) {
    if (size_t(i) < m_hintTypeFrames.size() && !m_hintTypeFrames[size_t(i)].empty())
      hintTypeFrames[size_t(i)] = engine::Image::LoadSprite(m_hintTypeFrames[size_t(i)]);
    if (size_t(i) < m_hintTypeImages.size() && !m_hintTypeImages[size_t(i)].empty())
      hintTypeImages[size_t(i)] = engine::Image::LoadSprite(m_hintTypeImages[size_t(i)]);
  }
  // The book starts closed; its own object may be this one, which must stay awake for the HUD.
  if (engine::GameObject* b = m_book.Get(); b && b != gameObject()) b->SetActive(false);
}

// Without a separate book object in the content, the menu's own object is the book. That is why
// code that hides the book first compares it with gameObject().
engine::GameObject* PauseMenu::book() const { return m_book ? m_book.Get() : gameObject(); }

void PauseMenu::PlaySound(const std::shared_ptr<engine::AudioClip>& clip) {
  if (GameDirector* d = GameDirector::instance.Get()) d->PlayGlobalSound(clip);
}

// Puts an object at a local position whether or not it has a RectTransform. For a rect, both
// anchors are set to the parent's pivot, which is the origin of the parent's local space, so the
// anchored position can take the same numbers: local (30, -10, 0) becomes anchored (30, -10).
// Without a parent rect the centre pivot is assumed. The plain local position is set first, and it
// is what supplies z.
void PauseMenu::PlaceLocal(engine::Transform* t, const engine::Vector3& local) {
  t->SetLocalPosition(local);
  engine::RectTransform* rt = t->gameObject()->GetComponent<engine::RectTransform>();
  if (!rt) return;
  engine::Transform*     parent = t->parent();
  engine::RectTransform* prt    = parent ? parent->gameObject()->GetComponent<engine::RectTransform>() : nullptr;
  const engine::Vector2  pivot  = prt ? prt->pivot() : engine::Vector2(0.5f, 0.5f);
  rt->SetAnchors(pivot, pivot);
  rt->SetAnchoredPosition(engine::Vector2(local.x, local.y));
}

// [SECTION] Opening and closing

void PauseMenu::PlayBookAnimation(const std::string& name, AnimationFinished callback) {
  if (engine::Animator* a = bookAnimator.Get()) a->CrossFade(name, 0, 0);
  // A pending finish step of the other animation never runs.
  bookAnimFinishRoutine.Stop();
  // Stopping the old step keeps a quick open and close apart: reopening within the second cancels
  // OnCloseBookFinished, which would otherwise hide the book that has just opened.
  bookAnimFinishRoutine = {};
  GameDirector* d = GameDirector::instance.Get();
  if (!d) {
    engine::LogError("[PAUSEMENU] ERROR no director to time the book animation");
    return;
  }
  bookAnimFinishRoutine = d->StartRoutine(BookAnimationFinish(engine::Ref<PauseMenu>(this), callback));
}

// Waits a fixed second, whatever the length of the animation, and then calls the given member
// function. It holds a Ref, not a pointer, because the menu may be destroyed during the wait.
engine::Routine PauseMenu::BookAnimationFinish(engine::Ref<PauseMenu> self, AnimationFinished callback) {
  co_await engine::Seconds(1.0);
  PauseMenu* menu = self.Get();
  if (!menu) co_return;
  // Cleared before the callback, since the callback can lead to another PlayBookAnimation. That
  // call would otherwise stop the routine it is running in, and clearing afterwards would lose the
  // new handle.
  menu->bookAnimFinishRoutine = {};
  (menu->*callback)();
}

// Starts the opening; the page itself appears a second later in OnOpenBookFinished. The book is
// activated before its animation is started, and FirstActivation runs before any page can be
// shown, because it moves the page panels into the book and binds their buttons. The overlay
// hidden here comes back in OnExitUIInput.
void PauseMenu::OnBeginUIInput() {
  engine::Log("[PAUSEMENU] Open");
  if (engine::GameObject* b = book()) b->SetActive(true);
  if (!m_activated) FirstActivation();
  PlayBookAnimation("open", &PauseMenu::OnOpenBookFinished);
  PlaySound(openSound);
  OrientPauseBookToPlayer();
  if (GameUI* overlay = GameDirector::gameUI.Get()) overlay->gameObject()->SetActive(false);
}

void PauseMenu::OnOpenBookFinished() {
  // The requested tab is used for one opening and then falls back to ROOT. This relies on lastMenu
  // being NONE by now, because SetPauseMenu(ROOT) while ROOT is showing stops UI input instead of
  // showing the page.
  SetPauseMenu(targetOnOpenMenuTab);
  targetOnOpenMenuTab = Menu::ROOT;
  IsPauseMenuOpen     = true;
}

// Starts the closing: the pages vanish at once, while the book stays until OnCloseBookFinished. If
// the opening had not finished, PlayBookAnimation cancels its last step, so IsPauseMenuOpen is
// never set for it.
void PauseMenu::OnExitUIInput() {
  engine::Log("[PAUSEMENU] Closed");
  PlayBookAnimation("close", &PauseMenu::OnCloseBookFinished);
  PlaySound(closeSound);
  SetMenuActive(Menu::NONE, false);
  // SetMenuActive(NONE) hides the pages but leaves lastMenu as it was. Without this reset, a book
  // closed on ROOT would ask to stop UI input as soon as it was opened again.
  lastMenu = Menu::NONE;
  StopCalibration();
  if (GameUI* overlay = GameDirector::gameUI.Get()) overlay->gameObject()->SetActive(true);
}

void PauseMenu::OnCloseBookFinished() {
  ContinueTutorial(MenuTutorial::WAIT_TO_EXIT_CHECKLIST);
  SetMenuActive(Menu::NONE, false);
  // If the book is the menu's own object it stays active, as in Awake; only a separate book object
  // is switched off.
  if (engine::GameObject* b = book(); b && b != gameObject()) b->SetActive(false);
  IsPauseMenuOpen = false;
}

void PauseMenu::ShowFirstLoadInstructions() {
  const Player* p   = GameDirector::player.Get();
  // With no player yet, the keyboard instructions are chosen.
  const bool    vr  = p && p->controls() == Player::ControlType::VR;
  engine::GameObject* panel = vr ? beginnerFriendlyVR.Get() : beginnerFriendlyKeyboard.Get();
  if (panel) panel->SetActive(true);
  else engine::LogError("[PAUSEMENU] ERROR no beginner instructions panel for this control mode");
}

// [SECTION] Pages

engine::Transform* PauseMenu::GetRightPageUIByMenu(Menu menu) const {
  if (menu == Menu::NONE || !rightPageRootPanel) return nullptr;
  // A page is found by position: the child index is the menu's value minus one. The children of
  // both root panels must therefore stay in the order of the Menu values, and a new menu needs a
  // child in the matching place on each side.
  return rightPageRootPanel->transform()->GetChild(int(menu) - 1);
}

engine::Transform* PauseMenu::GetLeftPageUIByMenu(Menu menu) const {
  if (menu == Menu::NONE || !leftPageRootPanel) return nullptr;
  return leftPageRootPanel->transform()->GetChild(int(menu) - 1);
}

// Swaps the visible page. The previous page's halves are hidden first, so asking for the same menu
// again ends with it shown. NONE only hides. lastMenu and the keyboard buttons change only when a
// page is activated, so a caller that hides with NONE and wants the page forgotten must reset
// lastMenu itself.
void PauseMenu::SetMenuActive(Menu menu, bool active) {
  auto show = [](engine::Transform* half, bool on) {
    if (half) half->gameObject()->SetActive(on);
  };
  if (lastMenu != Menu::NONE) {
    show(GetRightPageUIByMenu(lastMenu), false);
    show(GetLeftPageUIByMenu(lastMenu), false);
  }
  if (menu == Menu::NONE) return;
  show(GetRightPageUIByMenu(menu), active);
  show(GetLeftPageUIByMenu(menu), active);
  if (!active) return;
  // Only the right half supplies buttons for keyboard cycling.
  SetCycleButtonsFrom(GetRightPageUIByMenu(menu));
  lastMenu = menu;
}

// Switches to a menu, then refreshes the texts on its pages after they are shown. Every page
// change goes through SetMenuActive, which also records lastMenu.
void PauseMenu::SetPauseMenu(Menu menu) {
  switch (menu) {
    case Menu::NONE: SetMenuActive(Menu::NONE, false); return;
    case Menu::ROOT:
      // ROOT serves as both back and close: from another page it returns to the root page, and
      // from the root page it ends UI input.
      if (lastMenu == Menu::ROOT) {
        if (GameDirector* d = GameDirector::instance.Get()) d->StopUIInput();
        return;
      }
      PlaySound(prevSound);
      SetMenuActive(menu, true);
      ContinueTutorial(MenuTutorial::WAIT_TO_OPEN_PAUSE_MENU);
      return;
    case Menu::KB_CONTROLS:
    // The keyboard controls and options pages share one set of refresh calls, so a text can be
    // moved between the two pages without touching this code.
    case Menu::OPTIONS:
      PlaySound(nextSound);
      SetMenuActive(menu, true);
      UpdateMusicVolumeText();
      UpdateMouseSensitivityText();
      clickShiftDayNightCycleSpeedIndex(0);
      UpdateToggleQualityText();
      UpdateAntiAliasingText();
      return;
    case Menu::VR_CONTROLS:
      PlaySound(nextSound);
      SetMenuActive(menu, true);
      UpdateVRMovementPrefText();
      UpdateDisableGrabToggleText();
      UpdatePressToTurnText();
      return;
    case Menu::MAP:
      PlaySound(nextSound);
      SetMenuActive(menu, true);
      return;
    case Menu::ERROR: return;  // only DisplayError shows the error panel
    case Menu::CHECKLIST:
      PlaySound(nextSound);
      SetMenuActive(menu, true);
      ContinueTutorial(MenuTutorial::WAIT_TO_ENTER_CHECKLIST);
      return;
    case Menu::CALIBRATE_HANDS:
    case Menu::MANUAL:
      PlaySound(nextSound);
      SetMenuActive(menu, true);
      SetShowManualRoot(true);
      UpdateRespawnWendrelText();
      return;
  }
}

// [SECTION] Keyboard cycling

void PauseMenu::SetCycleButtonsFrom(engine::Transform* parent) {
  // Looks at direct children only; a button nested deeper is not reached by the keyboard. A null
  // parent leaves the list empty, which turns cycling and pressing into no-ops.
  cycleButtons.clear();
  cycleIndex = 0;
  if (!parent) return;
  for (engine::Transform* child : parent->children())
    if (engine::Button* b = child->gameObject()->GetComponent<engine::Button>()) cycleButtons.emplace_back(b);
}

void PauseMenu::cycleButton(int32_t dir) {
  if (cycleButtons.empty()) return;
  engine::PointerEventData data;
  if (size_t(cycleIndex) < cycleButtons.size())
    if (engine::Button* old = cycleButtons[size_t(cycleIndex)].Get()) old->OnDeselect(data);
  // Stepping past the end wraps to the start, while stepping back stops at the first button. With
  // three buttons, index 2 and dir 1 give 3 and then 0; index 0 and dir -1 give max(0, -1) = 0, so
  // the same button is deselected and selected again.
  cycleIndex = std::max(0, cycleIndex + dir);
  if (size_t(cycleIndex) >= cycleButtons.size()) cycleIndex = 0;
  if (engine::Button* b = cycleButtons[size_t(cycleIndex)].Get()) b->OnSelect(data);
}

void PauseMenu::clickCurrentCycledButton() {
  // The index starts at 0 for each page, so a press before any cycling goes to the page's first
  // button.
  if (cycleButtons.empty() || size_t(cycleIndex) >= cycleButtons.size()) return;
  if (engine::Button* b = cycleButtons[size_t(cycleIndex)].Get()) b->Press();
}

// [SECTION] Placement

void PauseMenu::OrientPauseBookToPlayer() {
  // Places the book once per opening; it does not follow the head afterwards. Without a player,
  // book or head it stays where it last stood.
  Player* p = GameDirector::player.Get();
  engine::GameObject* b = book();
  if (!p || !b || !p->head()) return;
  engine::Transform* t    = b->transform();
  engine::Transform* head = p->head();
  if (p->controls() == Player::ControlType::VR) {
    engine::Vector3 dir = head->forward();
    // Dropping the height keeps the book upright and at the same distance however far the head is
    // tilted.
    dir.y = 0;
    dir   = dir.normalized();  // zero when looking straight down
    t->SetLocalScale(engine::Vector3::one());
    // For a floor position of (0, 0, 0) and a head facing +z, the book lands at (0, -0.2, 0.8).
    t->SetPosition(p->CalculateFloorPosition() + dir * 0.8f - engine::Vector3::up() * 0.2f);
    // The book's forward axis points back at the player, hence -dir. LookRotation needs a
    // direction to work from, so the zero vector gets the identity rotation.
    t->SetRotation(dir == engine::Vector3::zero() ? engine::Quaternion::identity()
                                                  : engine::Quaternion::LookRotation(-dir, engine::Vector3::up()));
  } else {
    t->SetLocalScale(engine::Vector3::one() * 0.045f);
    // Outside VR the offset and rotation come from content and are read in the head's own frame,
    // so the book follows the view's tilt as well as its heading.
    t->SetPosition(head->TransformPoint(keyboardOrientPosition));
    t->SetRotation(head->rotation() * engine::Quaternion::Euler(keyboardOrientRotation));
  }
}

// [SECTION] Main page, error panel, save and quit

void PauseMenu::clickRoot() { SetPauseMenu(Menu::ROOT); }
void PauseMenu::clickOptions() { SetPauseMenu(Menu::OPTIONS); }

void PauseMenu::clickControls() {
  const Player* p = GameDirector::player.Get();
  SetPauseMenu(p && p->controls() == Player::ControlType::VR ? Menu::VR_CONTROLS : Menu::KB_CONTROLS);
}


// A new message replaces the one on show. The old routine is stopped before it can hide the panel,
// and the new one writes its text and starts a full three seconds.
void PauseMenu::DisplayError(const std::string& message) {
  errorRoutine.Stop();
  errorRoutine = {};
  if (GameDirector* d = GameDirector::instance.Get())
    errorRoutine = d->StartRoutine(ErrorPanel(engine::Ref<PauseMenu>(this), message));
}

engine::Routine PauseMenu::ErrorPanel(engine::Ref<PauseMenu> self, std::string message) {
  // Held as a Ref because the panel may be destroyed while the routine waits; it is tested again
  // before being hidden.
  engine::Ref<engine::Transform> half;
  if (PauseMenu* m = self.Get()) half = m->GetRightPageUIByMenu(Menu::ERROR);
  if (!half) {
    engine::LogError("[PAUSEMENU] ERROR no error panel for: " + message);
    co_return;
  }
  // The panel is switched on directly, not through SetMenuActive. The current page stays visible,
  // and lastMenu and the cycling buttons are unchanged when the panel goes away.
  half->gameObject()->SetActive(true);
  // The message goes to the Text on the panel's second child, so the order of the children matters
  // in the content.
  if (engine::Transform* t = half->GetChild(1))
    if (engine::Text* text = t->gameObject()->GetComponent<engine::Text>()) text->SetText(message);
  float timer = 3;
  while (timer > 0) {
    co_await engine::NextFrame();
    timer -= engine::Time::deltaTime();
  }
  if (half) half->gameObject()->SetActive(false);
}

void PauseMenu::clickSaveAndQuitGame() {
  GameDirector* d = GameDirector::instance.Get();
  // A failed save must not end the game: the world would be lost with it.
  if (!d || !d->Save()) {
    DisplayError("保存失败，游戏没有退出");
    return;
  }
  engine::Input::RequestQuit();  // as closing the window does
  engine::Platform::ExitProcess(0);
}

void PauseMenu::clickDiscord() {
  if (m_inviteAddress.empty()) {
    engine::LogError("[PAUSEMENU] ERROR no invite address is set");
    return;
  }
  engine::Platform::OpenURL(m_inviteAddress);
}

// [SECTION] Button binding

namespace {
using Handler = void (*)(PauseMenu&, const BookButton&, engine::Transform* target);
// One entry of the button table: the name that content writes in a BookButton and the function it
// runs. The lambdas capture nothing, so they convert to plain function pointers and the menu is
// passed in.
struct HandlerRow {
  const char* name;
  Handler     run;
};

// Null means either that no target is named or that the named one was not found; RunHandler tells
// the two apart by looking at m_target.
engine::Transform* FindTarget(const BookButton& button) {
  engine::GameObject* go = button.m_target.empty() ? nullptr : engine::GameObject::Find(button.m_target, true);
  return go ? go->transform() : nullptr;
}

// The method's name is also the text that content must use. Renaming a method listed this way
// changes its key, and buttons still carrying the old name are reported by BindButtons and left
// unbound.
#define QUOM_BOOK_PLAIN(name) {#name, [](PauseMenu& m, const BookButton&, engine::Transform*) { m.name(); }}
// The macro rows ignore the button; handlers that need its argument, its target or its transform
// are written out. A new handler needs a row here before a button can name it.
const HandlerRow kHandlers[] = {
    QUOM_BOOK_PLAIN(clickRoot),
    QUOM_BOOK_PLAIN(clickOptions),
    QUOM_BOOK_PLAIN(clickControls),
    QUOM_BOOK_PLAIN(clickChecklist),
    QUOM_BOOK_PLAIN(clickMap),
    QUOM_BOOK_PLAIN(clickManual),
    QUOM_BOOK_PLAIN(clickRespawnWendrel),
    QUOM_BOOK_PLAIN(clickCalibrateHands),
    QUOM_BOOK_PLAIN(clickStartTutorial),
    QUOM_BOOK_PLAIN(clickSaveAndQuitGame),
    QUOM_BOOK_PLAIN(clickDiscord),
    QUOM_BOOK_PLAIN(IncreaseMouseSensitivity),
    QUOM_BOOK_PLAIN(DecreaseMouseSensitivity),
    QUOM_BOOK_PLAIN(clickToggleQuality),
    QUOM_BOOK_PLAIN(clickCycleAntiAliasing),
    QUOM_BOOK_PLAIN(clickToggleClouds),
    QUOM_BOOK_PLAIN(toggleMuteMusic),
    QUOM_BOOK_PLAIN(clickSwitchControlScheme),
    QUOM_BOOK_PLAIN(BETA_increaseDaylight),
    QUOM_BOOK_PLAIN(clickSwitchVRControlScheme),
    QUOM_BOOK_PLAIN(clickToggleTrackpadPreferences),
    QUOM_BOOK_PLAIN(clickToggleDisableGrab),
    QUOM_BOOK_PLAIN(clickTogglePressToTurn),
    {"clickShiftMusicVolume", [](PauseMenu& m, const BookButton& b, engine::Transform*) { m.clickShiftMusicVolume(b.m_argument); }},
    {"clickShiftDayNightCycleSpeedIndex",
     [](PauseMenu& m, const BookButton& b, engine::Transform*) { m.clickShiftDayNightCycleSpeedIndex(int32_t(b.m_argument)); }},
    {"clickWaypoint", [](PauseMenu& m, const BookButton&, engine::Transform* target) { m.clickWaypoint(target); }},
    {"clickGoToManualPage",
     [](PauseMenu& m, const BookButton& b, engine::Transform*) { m.clickGoToManualPage(b.transform()); }},
    // Content's own: hides a panel (the beginner instructions' close button).
    {"closePanel",
     [](PauseMenu&, const BookButton& b, engine::Transform* target) {
       // Without a named target, the button closes its own parent, so a close button placed
       // directly under its panel needs no target.
       engine::Transform* panel = target ? target : b.transform()->parent();
       if (panel) panel->gameObject()->SetActive(false);
     }},
};
#undef QUOM_BOOK_PLAIN

// The match is exact, including case.
const HandlerRow* FindHandler(const std::string& name) {
  for (const HandlerRow& row : kHandlers)
    if (name == row.name) return &row;
  return nullptr;
}
}  // namespace

bool PauseMenu::KnowsHandler(const std::string& name) { return FindHandler(name) != nullptr; }

// Runs the handler a button names and returns whether it ran. The target is looked up at each
// press, not at binding, so it may be created later. A target that is named but not found stops
// the call; one that is not named reaches the handler as null.
bool PauseMenu::RunHandler(const BookButton& button) {
  const HandlerRow* row = FindHandler(button.m_handler);
  if (!row) return false;
  engine::Transform* target = FindTarget(button);
  if (!button.m_target.empty() && !target) {
    engine::LogError("[PAUSEMENU] ERROR button " + button.gameObject()->name() + " names no object \"" +
                     button.m_target + "\"");
    return false;
  }
  row->run(*this, button, target);
  return true;
}

void PauseMenu::BindButtons() {
  engine::Ref<PauseMenu> self(this);
  std::vector<BookButton*> buttons = gameObject()->GetComponentsInChildren<BookButton>(true);
  // A separate book is searched only if it lies outside this object's hierarchy. Otherwise its
  // buttons are already in the list and would be handled twice.
  if (engine::GameObject* b = book(); b && b != gameObject() && !b->transform()->IsChildOf(transform())) {
    std::vector<BookButton*> more = b->GetComponentsInChildren<BookButton>(true);
    buttons.insert(buttons.end(), more.begin(), more.end());
  }
  for (BookButton* bb : buttons) {
    // A bad name costs only its own button: it is logged and skipped, and the rest are still
    // bound.
    if (!KnowsHandler(bb->m_handler)) {
      engine::LogError("[PAUSEMENU] ERROR button " + bb->gameObject()->name() + " names the unknown handler \"" +
                       bb->m_handler + "\"");
      continue;
    }
    engine::Button* button = bb->gameObject()->GetComponent<engine::Button>();
    if (!button) {
      engine::LogError("[PAUSEMENU] ERROR " + bb->gameObject()->name() + " names a handler but is no button");
      continue;
    }
    engine::Ref<BookButton> ref(bb);
    // The callback outlives this function, so it holds Refs; a press after the menu or the button
    // is gone does nothing.
    button->onClick.Add(engine::CallbackKey::Tag(bb, 0), [self, ref] {
      if (PauseMenu* m = self.Get())
        if (BookButton* b = ref.Get()) m->RunHandler(*b);
    });
  }
}

// One-time setup on the first opening, guarded by m_activated. The panels are moved first, so
// BindButtons searches the hierarchy as it will stay.
void PauseMenu::FirstActivation() {
  m_activated = true;
  // The panels cross over: the right one goes under UI_pageL and the left one under UI_pageR,
  // turned half a circle apart about x. The page lookups start from the panels, so they are
  // unaffected by the new parents.
  if (engine::RectTransform* r = rightPageRootPanel.Get(); r && UI_pageL) {
    r->transform()->SetParent(UI_pageL.Get(), false);
    r->transform()->SetLocalEulerAngles(engine::Vector3(180, 90, 90));
    r->transform()->SetLocalPosition(engine::Vector3::zero());
  }
  if (engine::RectTransform* l = leftPageRootPanel.Get(); l && UI_pageR) {
    l->transform()->SetParent(UI_pageR.Get(), false);
    l->transform()->SetLocalEulerAngles(engine::Vector3(0, 90, 90));
    l->transform()->SetLocalPosition(engine::Vector3::zero());
  }
  engine::Ref<PauseMenu> self(this);
  // The scroller keeps these callbacks, so they hold a Ref; once the menu is gone the first
  // reports 0 and the second does nothing.
  checklistPageScroller.Initialize([self]() -> int32_t { return self ? self->OnChecklistManifest() : 0; },
                                   [self](int32_t page) {
                                     if (PauseMenu* m = self.Get()) m->OnChecklistPageUpdate(page);
                                   });
  if (!tutorialCircle) engine::LogError("ERROR Tutorial Circle is null!");
  BindButtons();
}

}  // namespace quom
