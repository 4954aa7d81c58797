// The default scene plays the same at any frame rate: the physics steps at its own fixed rate,
// and nothing that moves bodies does so by the frame. An item that leaves the world comes back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/FirstStartStage.h"
#include "core/director/GameDirector.h"
#include "core/director/ProcessState.h"
#include "core/items/Item.h"
#include "core/save/SaveLoad.h"
#include "engine/app/InputScript.h"
#include "engine/core/Core.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "player/Player.h"
#include "player/PlayerHandState.h"

using namespace quom;
using engine::Vector3;

namespace {

// Rolls the scene's ball off the edge of the world at a set physics step.
class BallKick : public engine::Component {
public:
  engine::Rigidbody* ball = nullptr;
  bool               done = false;
  void FixedUpdate() override {
    if (done || !ball || engine::Time::fixedTime() < 1.5f - 1e-4f) return;
    done = true;
    ball->WakeUp();
    ball->SetVelocity(Vector3(-14, 2, 0));
  }
};

struct Outcome {
  Vector3     ball, donut, player, rightHand;
  std::string returned;  // the log line of the ball's return
};

engine::GameObject* FindPrefix(engine::World& world, const std::string& prefix) {
  engine::GameObject* found = nullptr;
  world.ForEachObject([&](engine::GameObject* go) {
    if (!found && go->name().rfind(prefix, 0) == 0 && go->GetComponent<Item>()) found = go;
  });
  return found;
}

Outcome PlayAt(float fps) {
  ResetProcessState();
  engine::Input::Reset();
  engine::Content::SetRoot(QUOM_SOURCE_DIR "/content");
  SaveFiles::SetBaseFolder(::testing::TempDir() + "quom_frame_rate_none");
  Outcome out;
  {
    engine::World world;
    engine::LogCapture log;
    EXPECT_TRUE(engine::LoadScene("canyon"));
    // Input at whole tenths of a second, so it lands on a frame at every rate tried here.
    engine::InputScript script;
    std::string error;
    EXPECT_TRUE(script.Parse(R"([
        {"t": 0.7, "path": "<Keyboard>/escape", "value": 1},
        {"t": 0.8, "path": "<Keyboard>/escape", "value": 0},
        {"t": 1.0, "path": "<Keyboard>/w", "value": 1},
        {"t": 1.0, "path": "<Keyboard>/a", "value": 1},
        {"t": 2.0, "path": "<Keyboard>/a", "value": 0},
        {"t": 2.5, "path": "<Keyboard>/w", "value": 0}])", error)) << error;
    engine::InputScript::Install(std::move(script));
    // The donut stays where it lies: the items compared here are the world's, not her hands'.
    EXPECT_NE(quom::test::FaceThePlayerAtTheFirstStart([&] { world.StepFrame(1.0f / fps); }), nullptr);
    engine::GameObject* ball = FindPrefix(world, "Toy ball");
    EXPECT_NE(ball, nullptr);
    auto* kick = engine::GameObject::Create("Kick")->AddComponent<BallKick>();
    kick->ball = ball ? ball->GetComponent<engine::Rigidbody>() : nullptr;
    while (engine::Time::time() < 9 - 1e-4f) world.StepFrame(1.0f / fps);
    out.ball      = ball ? ball->transform()->position() : Vector3();
    engine::GameObject* donut = FindPrefix(world, "Donut");
    out.donut     = donut ? donut->transform()->position() : Vector3();
    out.player    = GameDirector::player->transform()->position();
    out.rightHand = GameDirector::player->rightPlayerHandState()->selfItem()->rigidBody()->position();
    for (const auto& l : log.lines())
      if (l.text.find(" fell out of the world") != std::string::npos) out.returned = l.text;
    engine::InputScript::Uninstall();
  }
  ResetProcessState();
  engine::Input::Reset();
  return out;
}

void ExpectNear(const Vector3& a, const Vector3& b, float tolerance, const char* what) {
  EXPECT_LT((a - b).magnitude(), tolerance) << what << ": (" << a.x << ", " << a.y << ", " << a.z << ") against ("
                                            << b.x << ", " << b.y << ", " << b.z << ")";
}

TEST(FrameRate, TheDefaultSceneEndsTheSameAtFiveThirtyAndOneHundredTwentyFramesASecond) {
  engine::SetLogEcho(false);
  const Outcome reference = PlayAt(60);
  EXPECT_NE(reference.returned.find("[GameDirector] Toy ball_"), std::string::npos) << reference.returned;
  EXPECT_NE(reference.returned.find(": brought back to (-2.00, 1.50, -1.00)"), std::string::npos) << reference.returned;
  ExpectNear(reference.ball, Vector3(-2, 0.7f, -1), 0.02f, "the ball rests at home again");
  EXPECT_LT(reference.player.x, -0.3f) << "the player walked";
  for (float fps : {5.0f, 30.0f, 120.0f}) {
    SCOPED_TRACE(std::to_string(int(fps)) + " frames a second");
    const Outcome o = PlayAt(fps);
    EXPECT_EQ(o.returned.substr(0, o.returned.find(" (at y")), reference.returned.substr(0, reference.returned.find(" (at y")));
    ExpectNear(o.ball, reference.ball, 0.01f, "ball");
    ExpectNear(o.donut, reference.donut, 0.01f, "donut");
    ExpectNear(o.player, reference.player, 0.01f, "player");
    ExpectNear(o.rightHand, reference.rightHand, 0.01f, "right hand");
  }
}

}  // namespace
