/*
 * Returns the process to its start-up state by asking each owner of static data to reset itself,
 * one after another. It holds no state of its own, so a new static or cache carries over into the
 * next run unless its reset is added here.
 */
#include "core/director/ProcessState.h"

#include "companion/save/CompanionSettings.h"
#include "companion/look/Voice.h"
#include "core/foundations/DevTools.h"
#include "core/director/GameDirector.h"
#include "core/foundations/GamePhysics.h"
#include "core/items/Item.h"
#include "core/foundations/Performance.h"
#include "core/director/QuomSessionAsset.h"
#include "core/save/SaveLoad.h"
#include "core/sound/SoundManager.h"
#include "core/menus/TutorialManager.h"
#include "companion/Companion.h"
#include "behaviours/standins/UnbuiltBehaviors.h"
#include "engine/app/Platform.h"
#include "engine/input/Input.h"
#include "engine/input/InputActions.h"
#include "engine/xr/XR.h"
#include "player/XRDiagnostics.h"
#include "engine/app/CommandLine.h"
#include "engine/platform/Platform.h"
#include "engine/render/Graphics.h"
#include "engine/render/Lighting.h"
#include "mobile/BrenkSdk.h"
#include "mobile/Preloader.h"
#include "mobile/ProtocolController.h"
#include "engine/io/Preferences.h"
#include "engine/core/Scene.h"
#include "engine/platform/PhoneHost.h"

namespace quom {

void ResetProcessState() {
  GameDirector::ResetStatics();
  // Back at 1, the next persistable object is again named with the suffix _1. Objects still alive
  // keep the names they have, so a scene that outlives this call could share a name with a new
  // object.
  QuomSessionAsset::sessionReferenceCounter = 1;
  // A load clears this flag while it builds objects from templates; left false, it would keep
  // Awake from running OnAwake on later objects.
  QuomSessionAsset::autoAwake               = true;
  Companion::ResetTables();
  Companion::ResetClassState();
  UnbuiltEventTargets::Reset();
  Voice::ClearCache();
  CompanionSettings::ClearCache();
  engine::QualitySettings::Reset();
  engine::Graphics::SetCursor(/*locked=*/false, /*visible=*/true);
  Performance::Reset();
  DevTools::Reset();
  GamePhysics::Reset();
  TutorialManager::ResetStatics();
  ItemSettings::ClearCache();
  SoundManager::ResetStatics();
  engine::CommandLine::Reset();
  // Input devices and what the game asked of them.
  engine::XR::Reset();
  engine::InputControls::Reset();
  engine::AppPlatform::Reset();
  XR_VR_TEST::SetRequested(false);
  // The save file and its stand-ins.
  SaveFiles::Reset();
  // The phone build's bridge and its host.
  BrenkSdk::ResetClassState();
  ProtocolController::ResetClassState();
  Preloader::ResetClassState();
  engine::Preferences::Reset();
  // A scene request or a hold left by the previous run must not reach the next one.
  engine::ClearPendingScene();
  engine::HoldSceneSwitches(false);
  engine::PhoneHost::Reset();
  engine::Analytics::Reset();
  engine::Input::SetPointerBlocked(false);
  engine::Graphics::SetScreenDpi(0);
  engine::Platform::Reset();
}

}  // namespace quom
