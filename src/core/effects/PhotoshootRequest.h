#pragma once
// One photoshoot: what to render (resolution, camera pose, background, the companion's pose)
// and, once the render has run, the picture.

#include <memory>

#include "core/director/GameDirector.h"
#include "core/standins/CameraPose.h"
#include "companion/animation/CompanionAnimations.h"

namespace engine {
class Texture2D;
}

namespace quom {

struct GameDirector::PhotoshootRequest {
  std::shared_ptr<engine::Texture2D> texture;  // the result; empty until the render ends
  Resolution                         resolution;
  CameraPose                         cameraPose;
  std::shared_ptr<engine::Texture2D> background;
  CompanionAnimations::Animation               pose = CompanionAnimations::Animation::NONE;

  PhotoshootRequest(Resolution resolution, CameraPose cameraPose, std::shared_ptr<engine::Texture2D> background,
                    CompanionAnimations::Animation pose)
      : resolution(resolution), cameraPose(cameraPose), background(std::move(background)), pose(pose) {}
};

using PhotoshootRequest = GameDirector::PhotoshootRequest;

}  // namespace quom
