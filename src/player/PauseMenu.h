#pragma once
// The player's book menu: a world-space book that opens in front of the player with two facing
// pages per menu page (settings, checklist, map, manual, error panel), keyboard cycling of the
// shown page's buttons, save-and-quit, and the HUD message stack every hint and achievement
// reaches the player through. The page bodies live in PauseMenuPages.cpp (settings, checklist,
// map, manual) and PauseMenuHUD.cpp (HUD messages).

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/menus/PageScroller.h"
#include "core/menus/UIMenu.h"
#include "engine/core/Enum.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/math/Math.h"

namespace engine {
class Animator;
class AudioClip;
class Button;
class GameObject;
class Image;
class RectTransform;
class Text;
class Texture2D;
class Transform;
}  // namespace engine

namespace quom {

class BookButton;
class PlayerHandState;
class PolaroidFrame;

class PauseMenu : public UIMenu {
public:
  // The value n > 0 selects child n - 1 of both page panels.
#define QUOM_PAUSE_MENU_LIST(X)                                                                    \
  X(NONE, 0) X(ROOT, 1) X(KB_CONTROLS, 2) X(VR_CONTROLS, 3) X(MAP, 4) X(OPTIONS, 5) X(ERROR, 6)    \
  X(CHECKLIST, 7) X(CALIBRATE_HANDS, 8) X(MANUAL, 9)
  ENGINE_ENUM_NESTED(Menu, int32_t, QUOM_PAUSE_MENU_LIST)
#undef QUOM_PAUSE_MENU_LIST
#define QUOM_HINT_TYPE_LIST(X) X(ACHIEVEMENT, 0) X(HINT, 1) X(HINT_NO_IMAGE, 2)
  ENGINE_ENUM_NESTED(HintType, int32_t, QUOM_HINT_TYPE_LIST)
#undef QUOM_HINT_TYPE_LIST
#define QUOM_MENU_TUTORIAL_LIST(X)                                                                  \
  X(NONE, 0) X(WAIT_TO_OPEN_PAUSE_MENU, 1) X(WAIT_TO_ENTER_CHECKLIST, 2) X(WAIT_TO_EXIT_CHECKLIST, 3) \
  X(WAIT_CROUCH, 4) X(WAIT_TO_WAVE, 5) X(WAIT_TO_COME_HERE, 6) X(WAIT_TO_START_PICKUP, 7)           \
  X(WAIT_TO_PRESENT, 8) X(WAIT_TO_PICKUP_FRAME, 9) X(WAIT_TO_RIP_FRAME, 10) X(FINISHED_ALL, 11)
  ENGINE_ENUM_NESTED(MenuTutorial, int32_t, QUOM_MENU_TUTORIAL_LIST)
#undef QUOM_MENU_TUTORIAL_LIST
  static constexpr int kHintTypes = 3;

  using AnimationFinished = void (PauseMenu::*)();

  PauseMenu();
  ~PauseMenu() override;

  // [Content] the book
  engine::Ref<engine::GameObject>    m_book;  // the book object; this object when not set
  engine::Ref<engine::Animator>      bookAnimator;  // states "open" and "close"
  engine::Ref<engine::Transform>     UI_pageR;
  engine::Ref<engine::Transform>     UI_pageL;
  engine::Vector3                    keyboardOrientPosition;  // head-local, metres
  engine::Vector3                    keyboardOrientRotation;  // relative to the head, Euler degrees
  std::string                        m_openSound, m_closeSound, m_nextSound, m_prevSound;
  engine::Ref<engine::RectTransform> rightPageRootPanel;
  engine::Ref<engine::RectTransform> leftPageRootPanel;
  PageScroller                       checklistPageScroller;
  engine::Ref<engine::GameObject>    checklistTemplate;  // inactive row: a button, child 0 its text
  engine::Ref<engine::GameObject>    fadePanel;
  engine::Ref<engine::Text>          mouseSensitivityText, musicVolumeText, dayNightCycleSpeedText;
  engine::Ref<engine::GameObject>    beginnerFriendlyKeyboard, beginnerFriendlyVR;
  engine::Ref<engine::Text>          respawnCompanionText;
  engine::Ref<engine::Text>          antiAliasingText;
  engine::Ref<engine::GameObject>    tutorialCircle;  // its position is the tutorial's spot
  std::string                        tutorialDuckTemplate;   // an item the hands can hold
  std::string                        tutorialFrameTemplate;  // carries a PolaroidFrame
  std::string                        calibrateHandGhostTemplate;  // shows the controller's pose
  engine::Ref<engine::Text>          leftPageText, rightPageText;
  engine::Ref<engine::Transform>     manualButtonsParent;
  std::string                        m_inviteAddress;  // opened by the invite button
  // Names of the renderer's quality levels 0..4, as the quality label looks them up.
  std::vector<std::string>           m_qualityLevelNames;

  // [Content] the HUD
  engine::Ref<engine::GameObject>    HUD_canvas;
  engine::Ref<engine::GameObject>    achievementTemplate;  // inactive panel: frame image, child 0 text, child 1 icon
  std::vector<std::string>           m_hintTypeFrames;     // sprite paths by HintType
  std::vector<std::string>           m_hintTypeImages;
  std::string                        m_menuSound, m_achievementSound;

  // [Run time] the book
  std::shared_ptr<engine::AudioClip> openSound, closeSound, nextSound, prevSound;
  engine::RoutineHandle              bookAnimFinishRoutine;
  Menu                               targetOnOpenMenuTab = Menu::ROOT;
  std::vector<engine::Ref<engine::Button>> cycleButtons;
  int32_t                            cycleIndex = 0;
  Menu                               lastMenu   = Menu::NONE;
  engine::RoutineHandle              errorRoutine;
  engine::RoutineHandle              calibrationRoutine;
  engine::RoutineHandle              tutorialRoutine;  // set while the tutorial runs
  engine::Ref<engine::GameObject>    duck;   // the tutorial's duck
  engine::Ref<PolaroidFrame>         frame;  // the tutorial's photo frame
  // The calibration between a grip press and its release: the hand, its ghost, and both
  // hands' offsets from before the press (given back when the calibration is stopped then).
  engine::Ref<PlayerHandState>       calibrationTarget;
  engine::Ref<engine::GameObject>    calibrationGhost;
  engine::Vector3                    calibrationRestorePos[2], calibrationRestoreEuler[2];
  engine::Vector3                    lastPositionBeforeTutorial;
  bool                               IsPauseMenuOpen = false;
  std::map<std::string, std::string> chQualityNames;
  int32_t                            manualPageSubIndex = 0;
  MenuTutorial                       menuTutorialPhase  = MenuTutorial::NONE;

  // [Run time] the HUD
  bool                               m_finishedDisplayHint = true;
  std::array<std::shared_ptr<engine::Texture2D>, kHintTypes> hintTypeFrames;
  std::array<std::shared_ptr<engine::Texture2D>, kHintTypes> hintTypeImages;
  std::shared_ptr<engine::AudioClip> menuSound, achievementSound;
  int32_t                            achievementPanelsActive = 0;

  void Fields(engine::FieldVisitor& v) override;
  // Loads the clips and pictures and hides the closed book.
  void Awake() override;

  // [Opening and closing]
  void OnBeginUIInput() override;
  void OnExitUIInput() override;
  void SetTargetOnOpenMenuTab(Menu newTarget) { targetOnOpenMenuTab = newTarget; }
  void PlayBookAnimation(const std::string& name, AnimationFinished callback);
  void OrientPauseBookToPlayer();
  void ShowFirstLoadInstructions();
  engine::GameObject* book() const;

  // [Pages]
  void SetPauseMenu(Menu menu);
  void SetMenuActive(Menu menu, bool active);
  engine::Transform* GetRightPageUIByMenu(Menu menu) const;
  engine::Transform* GetLeftPageUIByMenu(Menu menu) const;

  // [Keyboard cycling]
  void SetCycleButtonsFrom(engine::Transform* parent);
  void cycleButton(int32_t dir);
  void clickCurrentCycledButton();

  // [Main page]
  void clickRoot();
  void clickOptions();
  void clickControls();
  void clickCalibrateHands();
  void clickStartTutorial();
  // Saves, then quits the game and ends the process; a failed save shows the error instead.
  void clickSaveAndQuitGame();
  void clickDiscord();
  // Shows the message on the error panel for 3 s; a new one replaces it.
  void DisplayError(const std::string& message);

  // [Guided tutorial] (PauseMenuTutorial.cpp)
  // Moves to phase only while the tutorial runs and only from the phase before it.
  void ContinueTutorial(MenuTutorial phase);
  MenuTutorial GetMenuTutorialPhase() const { return menuTutorialPhase; }
  bool TutorialRunning() const { return tutorialRoutine.valid(); }
  void ExitTutorial();
  void checkIfExitedTutorialCircle();
  static engine::Routine Tutorial(engine::Ref<PauseMenu> self);

  // [Hand calibration] (PauseMenuCalibration.cpp)
  void StartCalibration();
  void StopCalibration();
  void SetPlayerAbsoluteVROffsets(const engine::Vector3& position, const engine::Vector3& euler, bool relativeToRightHand);
  static engine::Routine CalibrateHands(engine::Ref<PauseMenu> self);

  // [Settings pages] (PauseMenuPages.cpp)
  void clickShiftMusicVolume(float amount);
  void IncreaseMouseSensitivity();
  void DecreaseMouseSensitivity();
  void clickShiftDayNightCycleSpeedIndex(int32_t indexAmount);
  void clickToggleQuality();
  void clickCycleAntiAliasing();
  void clickToggleClouds();
  void toggleMuteMusic();
  void clickSwitchControlScheme();
  void BETA_increaseDaylight();
  void clickSwitchVRControlScheme();
  void clickToggleTrackpadPreferences();
  void clickToggleDisableGrab();
  void clickTogglePressToTurn();
  void UpdateMusicVolumeText();
  void UpdateMouseSensitivityText();
  void UpdateToggleQualityText();
  void UpdateAntiAliasingText();
  void UpdateVRMovementPrefText();
  void UpdateDisableGrabToggleText();
  void UpdatePressToTurnText();

  // [Checklist, map, manual] (PauseMenuPages.cpp)
  void clickChecklist();
  void clickMap();
  void clickManual();
  void clickWaypoint(engine::Transform* pos);
  void clickGoToManualPage(engine::Transform* source);
  void SetShowManualRoot(bool show);
  int32_t OnChecklistManifest() const;
  void OnChecklistPageUpdate(int32_t page);
  void UpdateRespawnWendrelText();
  void clickRespawnWendrel() {}

  // [HUD messages] (PauseMenuHUD.cpp)
  void DisplayHUDMessage(const std::string& message, bool playsound, HintType hintType, MenuTutorial waitForPhase);
  bool finishedDisplayedHint() const { return m_finishedDisplayHint; }
  void OrientHUDToPlayer();
  void EnsureVisibleHUD();

  // The handler a book button names, run with the button's argument. False (logged once at
  // binding) for a name the book does not know.
  bool RunHandler(const BookButton& button);
  static bool KnowsHandler(const std::string& name);

private:
  // Local position under the parent's pivot, also for a UI element (whose layout would move it).
  static void PlaceLocal(engine::Transform* t, const engine::Vector3& local);
  void OnOpenBookFinished();
  void OnCloseBookFinished();
  void PlaySound(const std::shared_ptr<engine::AudioClip>& clip);
  // At the first activation: pages onto the model, the checklist's paged list, the buttons.
  void FirstActivation();
  void BindButtons();
  engine::Text* NamedLabel(Menu menu, const char* childName) const;
  void SetNamedLabel(Menu menu, const char* childName, const std::string& text);
  static engine::Routine BookAnimationFinish(engine::Ref<PauseMenu> self, AnimationFinished callback);
  static engine::Routine ErrorPanel(engine::Ref<PauseMenu> self, std::string message);
  // Waits a frame at a time until done holds, running the leave test and the step's own test
  // before each wait; ends early when the tutorial ends.
  static engine::Routine WaitInTutorial(engine::Ref<PauseMenu> self, std::function<bool(PauseMenu&)> done,
                                        std::function<void(PauseMenu&)> test = {});
  void PostTutorialHint(const std::string& message, HintType type, MenuTutorial waitForPhase);
  // Ends a calibration between press and release: ghost gone, hands free, offsets back.
  void AbandonCalibration();
  static engine::Routine HUDMessage(engine::Ref<PauseMenu> self, std::string message, bool playsound,
                                    HintType hintType, MenuTutorial waitForPhase);
  bool m_activated          = false;
  bool m_warnedManualButtons = false;
};

}  // namespace quom
