#pragma once
// A fresh world and clean game statics per test for the game-core foundations.

#include <gtest/gtest.h>

#include <memory>

#include "core/foundations/DevTools.h"
#include "core/foundations/GamePhysics.h"
#include "core/foundations/Performance.h"
#include "engine/core/Core.h"

namespace quom::test {

class FoundationsTest : public ::testing::Test {
protected:
  void SetUp() override {
    engine::SetLogEcho(false);
    DevTools::Reset();
    Performance::Reset();
    GamePhysics::Reset();
    world = std::make_unique<engine::World>();
  }
  void TearDown() override {
    world.reset();
    DevTools::Reset();
    Performance::Reset();
    engine::SetLogEcho(true);
  }
  std::unique_ptr<engine::World> world;
};

}  // namespace quom::test
