#pragma once
// Where the props' routines run: the game director, as every item's; a scene without one (a
// small test) has the prop host them itself.

#include "core/director/GameDirector.h"

namespace quom {

inline engine::Component* PropsRoutineHost(engine::Component* prop) {
  if (GameDirector* d = GameDirector::instance.Get()) return d;
  return prop;
}

}  // namespace quom
