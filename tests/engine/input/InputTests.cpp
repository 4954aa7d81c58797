// Device state: edges last one frame, focus reaches components, touches and drops.

#include <gtest/gtest.h>

#include "engine/core/Core.h"
#include "engine/input/Input.h"

using namespace engine;

namespace {

// Keeps the focus values in the order they arrive, so a repeated or missing notification shows up
// in the list.
struct FocusProbe : Component {
  std::vector<bool> seen;
  void OnApplicationFocus(bool focused) override { seen.push_back(focused); }
};

// Input is static state shared by the tests, so it is reset both before and after each one.
struct InputTest : ::testing::Test {
  void SetUp() override { Input::Reset(); }
  void TearDown() override { Input::Reset(); }
};

TEST_F(InputTest, KeyAndButtonEdgesLastOneFrame) {
  Input::BeginFrame();
  // Setters take effect at once, without waiting for the next BeginFrame. A repeated press leaves
  // the key down and its edge set.
  Input::SetKey(KeyCode::SPACE, true);
  Input::SetKey(KeyCode::SPACE, true);  // auto-repeat
  Input::AddText("は");
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::SPACE));
  EXPECT_TRUE(Input::GetKey(KeyCode::SPACE));
  EXPECT_FALSE(Input::GetKeyUp(KeyCode::SPACE));
  EXPECT_EQ(Input::inputString(), "は");

  // BeginFrame clears the edges and the typed text but keeps the held state, so GetKey stays true
  // until the release arrives.
  Input::BeginFrame();
  EXPECT_FALSE(Input::GetKeyDown(KeyCode::SPACE));
  EXPECT_TRUE(Input::GetKey(KeyCode::SPACE));
  EXPECT_TRUE(Input::inputString().empty());
  Input::SetKey(KeyCode::SPACE, false);
  EXPECT_TRUE(Input::GetKeyUp(KeyCode::SPACE));
  EXPECT_FALSE(Input::GetKey(KeyCode::SPACE));

  // Down and up inside one frame still shows both edges.
  Input::BeginFrame();
  Input::SetMouseButton(1, true);
  Input::SetMouseButton(1, false);
  EXPECT_TRUE(Input::GetMouseButtonDown(1));
  EXPECT_TRUE(Input::GetMouseButtonUp(1));
  EXPECT_FALSE(Input::GetMouseButton(1));
  // NONE and a button number out of range read as not pressed, so callers need no check of their
  // own.
  EXPECT_FALSE(Input::GetKey(KeyCode::NONE));
  EXPECT_FALSE(Input::GetMouseButton(99));
}

TEST_F(InputTest, MouseMotionAndWheelAccumulatePerFrame) {
  Input::BeginFrame();
  Input::SetMousePosition({100, 50});
  EXPECT_EQ(Input::mouseDelta(), Vector2::zero());  // the first position is no motion
  Input::BeginFrame();
  Input::SetMousePosition({110, 40});
  // The delta is the sum of the frame's motions: (10, -10) plus (10, 5) gives (20, -5). Wheel
  // steps add up the same way, 1 + 2 = 3.
  Input::SetMousePosition({120, 45});
  Input::AddScroll({0, 1});
  Input::AddScroll({0, 2});
  EXPECT_EQ(Input::mousePosition(), Vector2(120, 45));
  EXPECT_EQ(Input::mouseDelta(), Vector2(20, -5));
  EXPECT_EQ(Input::mouseScrollDelta(), Vector2(0, 3));
  Input::BeginFrame();
  EXPECT_EQ(Input::mouseDelta(), Vector2::zero());
  EXPECT_EQ(Input::mouseScrollDelta(), Vector2::zero());
}

TEST_F(InputTest, TouchesBeginMoveAndEnd) {
  Input::BeginFrame();
  Input::SetTouch(7, {10, 10}, TouchPhase::BEGAN);
  Input::SetTouch(9, {0, 0}, TouchPhase::MOVED);  // never went down: ignored
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::BEGAN);
  // A touch without news in the new frame turns from BEGAN to STATIONARY; the next SetTouch then
  // measures its delta from the last place, (15, 12) - (10, 10) = (5, 2).
  Input::BeginFrame();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::STATIONARY);
  Input::SetTouch(7, {15, 12}, TouchPhase::MOVED);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::MOVED);
  EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vector2(5, 2));
  Input::BeginFrame();
  Input::SetTouch(7, {15, 12}, TouchPhase::ENDED);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::ENDED);  // reported for this frame
  // An ended touch stays in the list until this call removes it, so readers get one frame to see
  // ENDED.
  Input::BeginFrame();
  EXPECT_EQ(Input::touchCount(), 0);
  // An index past the end gives a touch with finger id 0 instead of failing, which means that id
  // alone does not prove a touch exists.
  EXPECT_EQ(Input::GetTouch(3).fingerId, 0);
}

TEST_F(InputTest, FocusChangesReachComponentsAndReleaseKeys) {
  World world;
  GameObject* go = GameObject::Create("Listener");
  auto* probe = go->AddComponent<FocusProbe>();
  Input::BeginFrame();
  Input::SetKey(KeyCode::W, true);
  Input::SetFocus(true);  // no change
  // Losing focus releases the held keys and sets their up edges, so code that waits for GetKeyUp
  // still gets it.
  Input::SetFocus(false);
  EXPECT_TRUE(Input::focusChanged());
  EXPECT_FALSE(Input::hasFocus());
  EXPECT_FALSE(Input::GetKey(KeyCode::W));  // its up event never comes while away
  EXPECT_TRUE(Input::GetKeyUp(KeyCode::W));
  Input::BeginFrame();
  Input::SetFocus(true);
  // No world step runs in this test, so SetFocus itself delivers the call. The redundant
  // SetFocus(true) above left no entry.
  EXPECT_EQ(probe->seen, (std::vector<bool>{false, true}));
}

TEST_F(InputTest, ResizeAndDroppedFilesAreThisFrameOnly) {
  Input::BeginFrame();
  Input::SetWindowSize(800, 600);
  // Repeating the same size neither counts as a resize nor takes back the flag set earlier in the
  // frame.
  Input::SetWindowSize(800, 600);
  Input::AddDroppedFile("/tmp/card.png");
  EXPECT_TRUE(Input::resized());
  EXPECT_EQ(Input::windowSize(), Vector2Int(800, 600));
  ASSERT_EQ(Input::droppedFiles().size(), 1u);
  EXPECT_EQ(Input::droppedFiles()[0], "/tmp/card.png");
  Input::BeginFrame();
  Input::SetWindowSize(800, 600);
  EXPECT_FALSE(Input::resized());
  EXPECT_TRUE(Input::droppedFiles().empty());
  Input::SetWindowSize(0, 10);  // ignored
  EXPECT_EQ(Input::windowSize(), Vector2Int(800, 600));
}

}  // namespace
