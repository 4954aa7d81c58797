// Her job slots as her physics step pumps them: the task tree first, then the step chain, then
// the slots in order; a skipped step of a far companion runs only the late hooks.
#include "behaviours/BehavioursTestKit.h"

#include "behaviours/navigation/LocomotionBehaviors.h"
#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"

namespace quom::test {
namespace {

using B  = ActiveBehaviors::Behavior;
using PB = PassiveBehaviors::Behavior;

class JobSlotTest : public BehavioursTest {
protected:
  void SetUp() override {
    BehavioursTest::SetUp();
    beg = new RecordingBehavior(*her, B::BEG, &trace);
    keptBeg = active().ReplaceTask(std::unique_ptr<RecordingBehavior>(beg));
    keptReaction = passive().ReplacePassive(PB::TIRED, std::make_unique<RecordingReaction>(*her, "TIRED", 0, &trace));
    active().SetTask(beg);
    task = Task("task");
    task->onFixedUpdate.Add([this] { trace.push_back("task fixed"); });
    task->onLateUpdate.Add([this] { trace.push_back("task late"); });
    tree().SetAutonomy(task);
  }
  // The trace without the animation changes her step may bring.
  Seen Hooks() const {
    Seen out;
    for (const std::string& t : trace)
      if (t.find(" animation") == std::string::npos) out.push_back(t);
    return out;
  }
  void TearDown() override {
    keptBeg.reset();
    keptReaction.reset();
    BehavioursTest::TearDown();
  }
  RecordingBehavior*                           beg = nullptr;
  std::unique_ptr<ActiveBehaviors::ActiveTask> keptBeg;
  std::unique_ptr<PassiveBehaviors::PassiveTask> keptReaction;
  std::shared_ptr<ScriptedTask>                task;
};

TEST_F(JobSlotTest, ASimulatedStepAdvancesTheTreeThenItsChainThenTheSlotsAndEndsWithTheLateHooks) {
  ASSERT_NE(her->locomotion(), nullptr);
  EXPECT_EQ(her->job(0)->jobType, Job::JobType::LOCOMOTION);
  EXPECT_EQ(her->job(1)->jobType, Job::JobType::ACTIVE);
  EXPECT_EQ(her->job(2)->jobType, Job::JobType::PASSIVE);
  EXPECT_EQ(her->job(3), nullptr) << "the task tree has no slot";
  EXPECT_EQ(her->autonomy()->jobType, Job::JobType::AUTONOMY);

  world->StepFrame(0.02f);  // one step, then a frame: the reaction is due from now on
  trace.clear();
  world->StepFrame(0.02f);
  const Seen hooks = Hooks();
  ASSERT_GE(hooks.size(), 7u);
  const Seen step(hooks.begin(), hooks.begin() + 7);
  EXPECT_EQ(step, (Seen{"task progress", "task fixed", "BEG fixed", "TIRED fixed", "BEG late", "TIRED late",
                         "task late"}));
}

TEST_F(JobSlotTest, ASkippedStepOfAFarCompanionRunsTheLateHooksButNeitherTheTreeNorTheStepHooks) {
  world->RunFor(0.5f, 1.0f / 60);
  engine::GameObject* cam = engine::GameObject::Create("Camera");
  cam->transform()->SetPosition(her->floorPos() + engine::Vector3(0, 0, 30));  // level 2: every fourth step
  director->mainCamera = engine::Ref<engine::Camera>(cam->AddComponent<engine::Camera>());
  her->FixedUpdateLOD();
  ASSERT_EQ(her->lodLevel(), 2);
  her->lowLODstep = 1;  // id 0: steps 1..3 are skipped
  trace.clear();
  her->FixedUpdateAnimation();
  ASSERT_EQ(her->lastPhysicsStepMult(), 0);
  EXPECT_EQ(Hooks(), (Seen{"BEG late", "TIRED late", "task late"}));
  her->lowLODstep = 4;
  trace.clear();
  her->FixedUpdateAnimation();
  ASSERT_EQ(her->lastPhysicsStepMult(), 4);
  EXPECT_EQ(Hooks(), (Seen{"task progress", "task fixed", "BEG fixed", "TIRED fixed", "BEG late", "TIRED late",
                            "task late"}));
}

}  // namespace
}  // namespace quom::test
