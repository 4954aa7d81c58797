#include "core/ProcessState.h"

#include "core/DevTools.h"
#include "core/GameDirector.h"
#include "core/GameOptions.h"
#include "core/GamePhysics.h"
#include "core/Item.h"
#include "core/Performance.h"
#include "core/QuomSessionAsset.h"
#include "core/SaveLoad.h"
#include "core/SoundManager.h"
#include "core/TutorialManager.h"
#include "core/standins/AppCursor.h"
#include "core/standins/Companion.h"
#include "core/standins/CompanionPersistence.h"
#include "core/standins/FirstStartMenu.h"
#include "core/standins/QualitySettings.h"

namespace quom {

void ResetProcessState() {
  GameDirector::ResetStatics();
  QuomSessionAsset::sessionReferenceCounter = 1;
  QuomSessionAsset::autoAwake               = true;
  Companion::generateAnimationsCalls        = 0;
  QualitySettings::Reset();
  AppCursor::Reset();
  Performance::Reset();
  DevTools::Reset();
  GamePhysics::Reset();
  TutorialManager::ResetStatics();
  ItemSettings::ClearCache();
  SoundManager::ResetStatics();
  GameOptions::Reset();
  // The save file and its stand-ins.
  SaveFiles::Reset();
  CompanionPersistence::Reset();
  FirstStartMenu::Reset();
}

}  // namespace quom
