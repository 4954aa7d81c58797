#pragma once
// Stand-in for a spring-bone chain: it moves only while registered with the director, which
// steps it every physics step.

#include "engine/core/Component.h"

namespace quom {

class Flexa : public engine::Component {
public:
  void StepPhysics() { ++stepCount; }
  int  stepCount = 0;

  void RegisterWithDirector();
  void UnregisterFromDirector();

protected:
  void OnEngineDetach() override { UnregisterFromDirector(); }
};

}  // namespace quom
