/*
 * Returns process-wide state to its starting values, including the director's references and
 * registries. An object registered before the call gets no more director passes until it registers
 * again.
 */
#include "core/ProcessState.h"

#include "core/DevTools.h"
#include "core/GameDirector.h"
#include "core/GamePhysics.h"
#include "core/Performance.h"
#include "core/QuomSessionAsset.h"
#include "core/standins/AppCursor.h"
#include "core/standins/Companion.h"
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
}

}  // namespace quom
