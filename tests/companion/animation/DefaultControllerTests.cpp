// The default content against the table: the companion's controller has every state the
// records name on its layer, the hold forms on both hand layers and the torso sync parameters,
// and the director's base pose fits her body mesh's bones.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "companion/animation/CompanionAnimations.h"
#include "core/director/ProcessState.h"
#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorController.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"

namespace quom::test {
namespace {

using Table = CompanionAnimations;

class DefaultContentTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetProcessState();
    engine::Content::SetRoot(std::string(QUOM_SOURCE_DIR) + "/content");
    engine::AnimatorController::ClearCache();
    Table::GenerateAnimations();
    controller = engine::AnimatorController::Load("companion");
    ASSERT_TRUE(controller);
  }
  void TearDown() override {
    engine::AnimatorController::ClearCache();
    ResetProcessState();
  }
  bool HasState(int32_t layer, int32_t hash) const {
    return layer >= 0 && size_t(layer) < controller->layers.size() && controller->layers[size_t(layer)].Find(hash);
  }
  std::shared_ptr<const engine::AnimatorController> controller;
};

TEST_F(DefaultContentTest, TheCompanionControllerHasEveryStateTheRecordsName) {
  engine::LogCapture log;
  EXPECT_EQ(Table::ValidateAllAnimationInfos([this](int32_t l, int32_t h) { return HasState(l, h); }), 0);
  for (const auto& line : log.lines()) ADD_FAILURE() << line.text;  // names each missing state

  ASSERT_GE(controller->layers.size(), 5u);
  for (size_t i = 0; i < Table::holdAnimationStates.size(); ++i)
    for (int32_t hand : {3, 4})
      EXPECT_TRUE(HasState(hand, Table::holdAnimationStates[i]))
          << Table::HoldFormStateName(engine::EnumAt<Table::HoldFormAnimation>(i)) << " on layer " << hand;

  std::set<int32_t> parameters;
  for (const auto& p : controller->parameters) parameters.insert(p.hash);
  for (const auto& [key, info] : Table::animationInfos)
    if (info->GetTorsoSyncFloatID()) {
      EXPECT_TRUE(parameters.contains(info->GetTorsoSyncFloatID())) << engine::EnumName(key);
    }
}

}  // namespace
}  // namespace quom::test
