// Screen effects: the cool-down, the underwater rules, the alpha curves, when the screen copy
// runs, renderer groups, and the command-line switch.
#include "EffectsTestKit.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/effects/GamePostProcessing.h"
#include "engine/app/CommandLine.h"
#include "engine/render/Camera.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/Render.h"

namespace quom::test {
namespace {

using Effect = GamePostProcessing::Effect;

// Tests the screen effects on a spawned camera and post-processing component, with no scene loaded
// and no pixels read. The fixture builds both and runs past the first frames; tests then trigger
// effects and judge them by material alpha, the current material, the queue and the command lists
// on the camera. The component remembers when it last showed an effect, so the game time between
// calls decides whether the next one appears. The last two tests need no fixture and cover only
// how the command-line switch is read.
engine::MaterialDesc Desc(const char* name, const char* shader) {
  engine::MaterialDesc d;
  d.m_name   = name;
  d.m_shader = shader;
  return d;
}

class PostProcessingTest : public EffectsTest {
protected:
  void SetUp() override {
    EffectsTest::SetUp();
    // The camera comes first, so it already exists when the component looks for somewhere to
    // attach its copy commands.
    camera = Spawn<engine::Camera>("Main Camera", [](engine::Camera& c) { c.m_mainCamera = true; });
    pp     = Spawn<GamePostProcessing>("PostProcessing", [](GamePostProcessing& p) {
      p.m_screenMaterials     = {Desc("UnderwaterScreen", "ScreenUnderwater")};
      p.m_playerHurtMat       = Desc("PlayerHurt", "ScreenHurt");
      p.m_playerSplashMat     = Desc("PlayerSplash", "ScreenSplash");
      p.m_cloudCameraMaterial = Desc("CloudCamera", "Transparent");
    });
    Frames(1);  // first frame: the screen copy is made
    // Effects are spaced by game time; start well past zero.
    RunFor(5);
  }
  // Searches by name because renderer groups put their own lists on the same camera event, so a
  // list being there does not prove that the copy runs.
  bool CopyAttached() const {
    for (const auto& list : camera->GetCommandBuffers(engine::CameraEvent::BEFORE_TRANSPARENT))
      if (list->name == GamePostProcessing::kCopyCommandsName) return true;
    return false;
  }
  float Alpha(const std::shared_ptr<engine::Material>& m) const { return m->GetFloat(pp->alphaID); }

  engine::Camera*     camera = nullptr;
  GamePostProcessing* pp     = nullptr;
};

TEST_F(PostProcessingTest, FirstFrameMakesTheHalfSizeCopyAndTheCloudMaterialCurrent) {
  ASSERT_NE(pp->screenTexture(), nullptr);
  // Whole-number division, so an odd screen size rounds down.
  EXPECT_EQ(pp->screenTexture()->width(), engine::Graphics::screenWidth() / 2);
  EXPECT_EQ(pp->screenTexture()->height(), engine::Graphics::screenHeight() / 2);
  EXPECT_EQ(pp->screenTexture()->depth(), 16);
  EXPECT_EQ(pp->screenMaterial(), pp->cloudCameraMaterial);
  // The cloud material is current whenever nothing else is, and by itself it does not count as a
  // reason to copy the screen.
  EXPECT_FALSE(CopyAttached());
  // The screen quads of the scene find the very materials the effects animate.
  EXPECT_EQ(engine::Material::Find("PlayerHurt"), pp->playerHurtMat);
  EXPECT_EQ(engine::Material::Find("UnderwaterScreen"), pp->screenMaterials[0]);
}

TEST_F(PostProcessingTest, EffectsAreSpacedByFourSecondsOfGameTime) {
  pp->DisplayScreenEffect(Effect::HURT);
  const float first = pp->lastScreenEffect();
  EXPECT_TRUE(pp->effectRunning());
  // Long enough for the effect to end but not the cool-down, which shows that the two are
  // separate.
  RunFor(3);
  EXPECT_FALSE(pp->effectRunning());
  pp->DisplayScreenEffect(Effect::HURT);  // 3 s after the first: ignored
  EXPECT_FALSE(pp->effectRunning());
  // A refused call must not move the time stamp. If it did, the call 1.05 s later would be refused
  // as well.
  EXPECT_FLOAT_EQ(pp->lastScreenEffect(), first);
  // Brings the total to 4.05 s, a little over the limit so that frame rounding can't decide the
  // outcome.
  RunFor(1.05f);
  pp->DisplayScreenEffect(Effect::HURT);  // 4 s after the first: shown
  EXPECT_TRUE(pp->effectRunning());
  EXPECT_GT(pp->lastScreenEffect(), first + 3.9f);
}

TEST_F(PostProcessingTest, HurtRisesInATenthAndFadesOutOverThreeTenths) {
  pp->DisplayScreenEffect(Effect::HURT);
  EXPECT_EQ(pp->screenMaterial(), pp->playerHurtMat);
  // The first sample is taken before any frame runs, so the index of a sample equals the number of
  // frames since the start.
  std::vector<float> alphas{Alpha(pp->playerHurtMat)};
  // The cap of 200 samples ends the loop if the effect never finishes, and the assertion after it
  // then reports the failure.
  while (pp->effectRunning() && alphas.size() < 200) {
    Frames(1);
    alphas.push_back(Alpha(pp->playerHurtMat));
  }
  ASSERT_FALSE(pp->effectRunning());
  EXPECT_FLOAT_EQ(alphas.front(), 0);  // the rise starts from nothing
  const auto peak = std::max_element(alphas.begin(), alphas.end());
  // Sampling once per frame can miss the exact top of the curve, so 0.9 is enough.
  EXPECT_GT(*peak, 0.9f);
  const float peakTime = float(peak - alphas.begin()) * kFrame;
  EXPECT_NEAR(peakTime, 0.1f, 2 * kFrame);
  // The two ranges meet at the peak: alpha may not drop before it or climb after it, though equal
  // neighbours pass.
  EXPECT_TRUE(std::is_sorted(alphas.begin(), peak));
  EXPECT_TRUE(std::is_sorted(peak, alphas.end(), std::greater<float>()));
  // A rise of 0.1 s and a fade of 0.3 s make 0.4 s. The slack covers the starting sample and frame
  // rounding.
  EXPECT_NEAR(float(alphas.size()) * kFrame, 0.4f, 3 * kFrame);
  EXPECT_FLOAT_EQ(alphas.back(), 0);
}

TEST_F(PostProcessingTest, SplashStartsFullAndFallsAsTheCubeOfTheTimeLeft) {
  pp->DisplayScreenEffect(Effect::SPLASH);
  EXPECT_FLOAT_EQ(Alpha(pp->playerSplashMat), 1);
  RunFor(1);
  // The splash lasts 2 s, so after 1 s half the time is left, and 0.5 cubed is 0.125.
  EXPECT_NEAR(Alpha(pp->playerSplashMat), 0.125f, 0.02f);
  EXPECT_TRUE(pp->effectRunning());
  RunFor(1.05f);
  EXPECT_FALSE(pp->effectRunning());
  EXPECT_EQ(pp->screenMaterial(), pp->cloudCameraMaterial);
}

TEST_F(PostProcessingTest, TheCopyRunsOnlyWhileAnEffectOrAQueuedMaterialNeedsIt) {
  pp->DisplayScreenEffect(Effect::HURT);
  EXPECT_TRUE(CopyAttached());
  EXPECT_TRUE(pp->postProcessingQueue().Contains(pp->playerHurtMat));
  // The effect draws from the screen copy, which is why it needs the copy to run.
  EXPECT_EQ(pp->playerHurtMat->GetTexture(engine::Material::kMainTex()).renderTexture, pp->screenTexture());
  RunFor(0.5f);
  // The finished effect leaves the queue, so nothing keeps the copy running.
  EXPECT_FALSE(CopyAttached());
  EXPECT_EQ(pp->postProcessingQueue().Count(), 0);
  EXPECT_EQ(pp->screenMaterial(), pp->cloudCameraMaterial);

  // No effect is running here, so the queued material alone must start the copy, and removing it
  // must stop the copy again.
  pp->AddToQueue(pp->screenMaterials[0]);
  EXPECT_TRUE(CopyAttached());
  EXPECT_EQ(pp->screenMaterial(), pp->screenMaterials[0]);
  pp->RemoveFromQueue(pp->screenMaterials[0]);
  EXPECT_FALSE(CopyAttached());
}

TEST_F(PostProcessingTest, UnderwaterSwallowsEffectsAndSurfacingSplashes) {
  pp->EnableUnderwaterEffect();
  EXPECT_TRUE(pp->usingUnderwater());
  EXPECT_TRUE(CopyAttached());
  EXPECT_FLOAT_EQ(Alpha(pp->screenMaterials[0]), 1);
  // Effects asked for under water are dropped, not postponed. They must not start the cool-down
  // either, or the surfacing splash below would be refused.
  pp->DisplayScreenEffect(Effect::SPLASH);
  pp->DisplayScreenEffect(Effect::HURT);
  EXPECT_FALSE(pp->effectRunning());

  pp->DisableUnderwaterEffect();
  EXPECT_FALSE(pp->usingUnderwater());
  EXPECT_FALSE(pp->postProcessingQueue().Contains(pp->screenMaterials[0]));
  EXPECT_FLOAT_EQ(Alpha(pp->screenMaterials[0]), 0);
  EXPECT_TRUE(pp->effectRunning());  // the surfacing splash
  EXPECT_EQ(pp->screenMaterial(), pp->playerSplashMat);
  EXPECT_TRUE(CopyAttached());

  // Diving again at once and surfacing within the cool-down shows no second splash.
  RunFor(2.5f);
  // After 2.5 s the 2 s splash is over, but the four-second spacing still blocks another.
  pp->EnableUnderwaterEffect();
  pp->DisableUnderwaterEffect();
  EXPECT_FALSE(pp->effectRunning());
  EXPECT_FALSE(CopyAttached());
}

TEST_F(PostProcessingTest, RendererGroupsRegisterOnceAndDrawWithTheirMaterial) {
  auto* quad = Spawn<engine::MeshRenderer>("Ghost");
  GamePostProcessing::RendererGroup group{engine::Ref<engine::Renderer>(quad)};
  // Holds the same renderer as the first group but lives at another address. Groups are told apart
  // by address, so this one can't release the other's registration.
  GamePostProcessing::RendererGroup other{engine::Ref<engine::Renderer>(quad)};
  auto overlay = engine::Material::Create("Transparent");

  EXPECT_TRUE(pp->IncreaseScreenTextureUse(&group, overlay));
  // A repeated registration is refused and adds no count, so a single release is enough to undo
  // it.
  EXPECT_FALSE(pp->IncreaseScreenTextureUse(&group, overlay));
  EXPECT_EQ(pp->rendererGroupCount(), 1u);
  EXPECT_EQ(overlay->GetTexture(engine::Material::kMainTex()).renderTexture, pp->screenTexture());
  const auto& lists = camera->GetCommandBuffers(engine::CameraEvent::BEFORE_TRANSPARENT);
  // Skips the copy's own list to find the one that belongs to the group.
  auto drawn = std::find_if(lists.begin(), lists.end(), [](const auto& l) { return l->name != GamePostProcessing::kCopyCommandsName; });
  ASSERT_NE(drawn, lists.end());
  ASSERT_EQ((*drawn)->commandCount(), 1u);
  EXPECT_EQ((*drawn)->commands()[0].material, overlay);
  // A group samples the copy, so the copy runs while it is registered.
  EXPECT_TRUE(CopyAttached());

  EXPECT_FALSE(pp->DecreaseScreenTextureUse(&other));  // same renderers, another array
  EXPECT_TRUE(pp->DecreaseScreenTextureUse(&group));
  EXPECT_FALSE(pp->DecreaseScreenTextureUse(&group));
  // Releasing the group must take away both its draw list and the copy that ran on its behalf.
  EXPECT_EQ(camera->GetCommandBuffers(engine::CameraEvent::BEFORE_TRANSPARENT).size(), 0u);

  engine::LogCapture log;
  EXPECT_FALSE(pp->IncreaseScreenTextureUse(nullptr, overlay));
  EXPECT_FALSE(pp->IncreaseScreenTextureUse(&group, nullptr));
  EXPECT_TRUE(log.HasLine("ERROR null screen texture use args"));
}

TEST(ScreenEffectSwitch, ReadsTheEffectAndItsTime) {
  struct Case {
    // When ok is false, the effect and time of a case are only fillers and are not compared.
    std::string value;
    bool        ok;
    Effect      effect;
    float       at;
  };
  const Case cases[] = {
      {"HURT", true, Effect::HURT, 0},
      {"SPLASH@1.5", true, Effect::SPLASH, 1.5f},
      {"hurt", false, Effect::HURT, 0},
      {"HURT@soon", false, Effect::HURT, 0},
      {"HURT@-1", false, Effect::HURT, 0},
      {"HURT@", false, Effect::HURT, 0},
      {"", false, Effect::HURT, 0},
  };
  for (const Case& c : cases) {
    Effect effect = Effect::HURT;
    // Starts at an impossible time, so a plain HURT passes only if the parser writes the default 0
    // itself.
    float  at     = -1;
    EXPECT_EQ(GamePostProcessing::ParseEffectSwitch(c.value, effect, at), c.ok) << c.value;
    if (c.ok) {
      EXPECT_EQ(effect, c.effect);
      EXPECT_FLOAT_EQ(at, c.at);
    }
  }
}

TEST(ScreenEffectSwitch, AnUnreadableValueEndsTheRunWithTheUsage) {
  struct Case {
    std::vector<std::string> args;
    // Here -1 means that the run goes on; other values are the exit code expected from a refused
    // command line.
    int                      exitCode;
  };
  const Case cases[] = {
      {{"--screen-effect", "SPLASH@2"}, -1},
      {{"--screen-effect", "HURT@soon"}, 2},
      {{"--screen-effect"}, 2},
  };
  for (const Case& c : cases) {
    int         code = -1;
    std::string message;
    const bool  runs = engine::CommandLine::Parse(c.args, code, message);
    // Folds both outcomes into one number, so a refusal and its code are checked together.
    EXPECT_EQ(runs ? -1 : code, c.exitCode) << ::testing::PrintToString(c.args);
    if (!runs) {
      EXPECT_NE(message.find("--screen-effect"), std::string::npos) << message;
    }
  }
  // The parsed switch outlives the test, so it is cleared to keep the accepted splash from
  // reaching later tests.
  engine::CommandLine::Reset();
}

}  // namespace
}  // namespace quom::test
