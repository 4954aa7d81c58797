// The house in the default scene: the front door on its hinge with a handle on each side, the
// bedroom's sliding door on its track with its handle, their sounds, their saved states and the
// player walking through both; his hands at the soap and the towel.

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/Transform.h"
#include "props/PropsSummary.h"
#include "props/PropsTestKit.h"
#include "props/fixtures/Door.h"
#include "props/fixtures/SlidingDoor.h"
#include "props/fixtures/Lamp.h"
#include "props/items/bath/Soap.h"
#include "props/items/bath/Towel.h"
#include "props/items/lights/Lantern.h"
#include "props/standins/TowelClip.h"
#include "core/director/GameSettings.h"

namespace quom::test {
namespace {

using engine::Quaternion;
using engine::Vector3;

TEST(DoorFold, TheClosedAngleIsComparedFoldedAcrossZero) {
  struct Case { float rest, yaw; bool closed; float open; };
  const Case cases[] = {
      {0, 0, true, 0},          {0, 0.4f, true, 0.4f},    {0, 359.7f, true, -0.3f},
      {359.9f, 0.2f, true, 0.3f}, {359.9f, 10, false, 10.1f}, {0.2f, 350, false, -10.2f},
      {90, 270, false, 180},    {10, 190.5f, false, -179.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rest) + " -> " + std::to_string(c.yaw));
    const float open = Door::FoldDegrees(c.yaw - c.rest);
    EXPECT_NEAR(open, c.open, 1e-3f);
    EXPECT_EQ(std::fabs(open) < Door::kClosedDegrees, c.closed);
  }
}

struct HouseDoorTest : KitchenSaveTest {
  Door* frontDoor() { return Find<Door>("Front Door"); }
  Valve* handle(const char* name) { return Find<Valve>(name); }
  SlidingDoor* slidingDoor() { return Find<SlidingDoor>("Sliding Door"); }
  // Turns the leaf to a swing from its closed angle, at rest.
  void Swing(Door* door, float degrees) {
    engine::Rigidbody* body = door->GetComponent<engine::Rigidbody>();
    body->SetRotation(Quaternion::Euler(0, door->restYaw + degrees, 0));
    body->SetAngularVelocity(Vector3());
  }
  void Key(engine::KeyCode key, float seconds) {
    engine::Input::SetKey(key, true);
    Run(seconds);
    engine::Input::SetKey(key, false);
    Run(0.5f);
  }
  // The first start's book closed, as every script does first.
  void LoadHouse() {
    LoadCanyon();
    Run(0.7f);  // the first start opens the book after half a second
    if (GameDirector::instance->IsAnyUIMenuActive()) player->TogglePauseMenu();
    Run(1.0f);
    ASSERT_EQ(GameDirector::instance->controlsAllowed(), GameDirector::ControlsAllowed::ALL);
  }
  void PlaceAndFace(const Vector3& at, float yaw) {
    player->transform()->SetPositionAndRotation(at, Quaternion::Euler(0, yaw, 0));
    if (engine::Rigidbody* body = player->GetComponent<engine::Rigidbody>()) {
      body->SetPosition(at);
      body->SetRotation(Quaternion::Euler(0, yaw, 0));
      body->SetVelocity(Vector3());
    }
    Run(0.3f);
  }
};

TEST_F(HouseDoorTest, AHeldHandleSoundsOnceAsTheDoorOpensAndOnceAsItClosesAndNothingWhileHeldStill) {
  engine::LogCapture log;
  LoadCanyon();
  Run(0.5f);
  Door* door = frontDoor();
  Valve* outer = handle("Outer Door Handle");
  ASSERT_TRUE(door && outer && handle("Inner Door Handle"));
  EXPECT_EQ(outer->parentMechanism.Get(), door);
  EXPECT_TRUE(door->IsClosed());
  EXPECT_EQ(door->restYaw, 0);
  EXPECT_FALSE(door->AttemptCommandUse(nullptr, nullptr));
  // His hand holds the handle where it is; the leaf is turned here, not by the hand.
  door->m_handPullRate  = 0;
  door->m_letGoDistance = 100;
  player->rightPlayerHandState()->GrabItemRigidBody(outer);
  ASSERT_EQ(outer->mainOccupyState(), player->rightPlayerHandState());
  EXPECT_TRUE(door->openCloseRoutine.Running());
  Run(1.0f);
  const std::string name = door->sessionReferenceName();
  EXPECT_EQ(log.Count("[Door] " + name), 0u) << "held still at the closed angle";

  for (const float degrees : {10.0f, 35.0f, 60.0f}) {
    Swing(door, degrees);
    Run(0.1f);
  }
  EXPECT_EQ(SummaryOf(door), "[Props] summary " + name + ": open 60.0");
  Swing(door, 0);
  Run(0.2f);
  EXPECT_EQ(log.Count("[Door] " + name + " opens"), 1u);
  EXPECT_EQ(log.Count("[Door] " + name + " closes"), 1u);
  EXPECT_EQ(SummaryOf(door), "[Props] summary " + name + ": closed");

  // Let go, the routine ends: swinging it now is silent.
  player->rightPlayerHandState()->AttemptDrop();
  EXPECT_FALSE(door->openCloseRoutine.Running());
  Swing(door, 30);
  Run(0.2f);
  EXPECT_EQ(log.Count("[Door] " + name + " opens"), 1u);
}

TEST_F(HouseDoorTest, TheHandOnTheHandlePullsTheLeafAfterItAndLetsGoFarFromIt) {
  LoadHouse();
  Door* door = frontDoor();
  ASSERT_NE(door, nullptr);
  // Outside the doorway, facing the door, the hand on the outer handle; backing off pulls the
  // leaf out after the hand.
  PlaceAndFace(Vector3(6.45f, 0.5f, -7.1f), 90);
  player->rightPlayerHandState()->GrabItemRigidBody(handle("Outer Door Handle"));
  ASSERT_NE(player->rightPlayerHandState()->heldItem.Get(), nullptr);
  Key(engine::KeyCode::S, 0.6f);
  EXPECT_LT(door->OpenDegrees(), -15) << "the leaf swung out after the hand";
  EXPECT_NE(player->rightPlayerHandState()->heldItem.Get(), nullptr);
  // Backing off far, past where the leaf can follow: the hand lets go of the handle.
  Key(engine::KeyCode::S, 2.5f);
  EXPECT_EQ(player->rightPlayerHandState()->heldItem.Get(), nullptr);
}

// The door swings both ways and is light: his body pushes it open from either side, so closing
// it behind him never shuts him in; its latch only catches a leaf swinging back to closed.
TEST_F(HouseDoorTest, ThePlayerWalksInThroughTheClosedDoorClosesItBehindAndWalksOutThroughIt) {
  LoadHouse();
  Door* door = frontDoor();
  ASSERT_NE(door, nullptr);
  PlaceAndFace(Vector3(6.2f, 0.5f, -7.3f), 90);
  Key(engine::KeyCode::W, 2.0f);
  EXPECT_GT(player->transform()->position().x, 7.6f) << "walked in, pushing the door open";
  // Swung shut behind him, it latches at its closed angle instead of swinging on through.
  Swing(door, 30);
  door->GetComponent<engine::Rigidbody>()->SetAngularVelocity(Vector3(0, -3, 0));
  Run(1.0f);
  ASSERT_TRUE(door->IsClosed()) << door->OpenDegrees();
  Key(engine::KeyCode::S, 2.5f);
  EXPECT_LT(player->transform()->position().x, 6.8f) << "backed out, pushing it the other way";
  EXPECT_LT(door->OpenDegrees(), -5) << "it swung out";
}

TEST_F(HouseDoorTest, TheSlidingPanelKeepsToItsTrackAndPushedShutOnThePlayerStopsAtHim) {
  LoadHouse();
  SlidingDoor* door = slidingDoor();
  ASSERT_NE(door, nullptr);
  EXPECT_FLOAT_EQ(door->width(), 0.9f);
  engine::Rigidbody* body = door->GetComponent<engine::Rigidbody>();
  // Pushed both ways, it stops at its ends and never leaves its line.
  for (const float push : {1.5f, -1.5f}) {
    for (int i = 0; i < 60; ++i) {
      body->SetVelocity(door->transform()->right() * push + Vector3(0.5f, 0.3f, 0));
      Run(1.0f / 60);
    }
    Run(0.5f);
    const float unit = door->GetUnitDistanceFromStart();
    EXPECT_GE(unit, -0.02f);
    EXPECT_LE(unit, 1.02f);
    EXPECT_NEAR(std::fabs(unit), push > 0 ? 1 : 0, 0.05f);
    const Vector3 off = door->transform()->position() - door->GetUnitPosition(unit);
    EXPECT_LT(off.magnitude(), 0.02f) << "on its line";
  }
  // The player in the doorway, the panel driven shut on him: it stops at him, he stays in the
  // doorway and no wall holds him.
  door->PlaceAtUnit(1);
  const Vector3 inDoorway(11.0f, 0.5f, -9.05f);
  PlaceAndFace(inDoorway, 90);
  for (int i = 0; i < 90; ++i) {
    body->SetVelocity(door->transform()->right() * -2.0f);
    Run(1.0f / 60);
  }
  Run(0.5f);
  EXPECT_GT(door->GetUnitDistanceFromStart(), 0.2f) << "stopped by his body";
  const Vector3 at = player->transform()->position();
  EXPECT_LT(std::fabs(at.z - inDoorway.z), 0.45f) << "not pushed along into the wall";
  EXPECT_TRUE(engine::Physics::OverlapSphere(at + Vector3(0, 0.6f, 0), 0.15f, 1 << Instance::wallsStatic).empty())
      << "not inside a wall";
}

// The panel's handle: held, the panel slides after the hand along its track and stops at its
// end; a hand walked off past its reach lets go.
TEST_F(HouseDoorTest, TheHandOnTheSlidingPanelsHandleSlidesItOpenAfterTheHandAndLetsGoFarFromIt) {
  LoadHouse();
  SlidingDoor* door = slidingDoor();
  Valve* grip = handle("Sliding Door Handle");
  ASSERT_TRUE(door && grip);
  ASSERT_NEAR(door->GetUnitDistanceFromStart(), 0, 0.01f);
  // In the kitchen before the doorway, facing the panel, the right hand on its handle.
  PlaceAndFace(Vector3(10.55f, 0.5f, -8.4f), 90);
  PlayerHandState* hand = player->rightPlayerHandState();
  hand->GrabItemRigidBody(grip);
  ASSERT_EQ(hand->heldItem.Get(), grip);
  Run(0.5f);
  EXPECT_NEAR(door->GetUnitDistanceFromStart(), 0, 0.05f) << "held still, it stays shut";
  Key(engine::KeyCode::D, 1.2f);  // along the wall toward the panel's open end
  EXPECT_GT(door->GetUnitDistanceFromStart(), 0.6f) << "slid open after the hand";
  EXPECT_LE(door->GetUnitDistanceFromStart(), 1.02f);
  Key(engine::KeyCode::S, 2.0f);  // backing off into the kitchen: too far to hold on
  EXPECT_EQ(hand->heldItem.Get(), nullptr);
  EXPECT_NEAR(door->GetUnitDistanceFromStart(), 1, 0.08f) << "at its open end";
}

// At the counter the soap's action button lathers both his hands; the towel let go beside its
// clip hangs there again, and let go a step away it falls and lies heaped on the floor.
TEST_F(HouseDoorTest, TheSoapLathersBothHandsAndTheTowelHangsOnItsClipAgainOrHeapsOnTheFloor) {
  engine::LogCapture log;
  LoadHouse();
  Soap* soap = Find<Soap>("Soap");
  Towel* towel = Find<Towel>("Towel");
  TowelClip* clip = Find<TowelClip>("Towel Clip");
  ASSERT_TRUE(soap && towel && clip);
  ASSERT_EQ(clip->activeTowel.Get(), towel) << "it hangs there at the start";
  PlayerHandState* right = player->rightPlayerHandState();
  PlayerHandState* left  = player->leftPlayerHandState();
  const Vector3 at = soap->transform()->position();
  PlaceAndFace(Vector3(at.x - 0.17f, 0.5f, at.z - 0.65f), 0);
  right->GrabItemRigidBody(soap);
  ASSERT_EQ(right->heldItem.Get(), soap);
  Run(1.0f);
  engine::Input::SetMouseButton(1, true);
  Run(0.1f);
  engine::Input::SetMouseButton(1, false);
  Run(2.5f);
  EXPECT_EQ(log.Count("[Soap] " + soap->gameObject()->name() + " lathers both hands"), 1u);
  EXPECT_TRUE(right->HasAttribute(int32_t(HandState::Attribute::SOAPY)));
  EXPECT_TRUE(left->HasAttribute(int32_t(HandState::Attribute::SOAPY)));
  right->AttemptDrop();

  // Facing the clip on the west wall, the left hand takes the towel and lets go where it is.
  const Vector3 hook = clip->transform()->position();
  PlaceAndFace(Vector3(hook.x + 0.6f, 0.5f, hook.z + 0.17f), -90);
  left->GrabItemRigidBody(towel);
  ASSERT_EQ(left->heldItem.Get(), towel);
  Run(0.3f);
  EXPECT_EQ(clip->activeTowel.Get(), nullptr) << "taken off, the clip is free";
  EXPECT_EQ(SummaryOf(towel), "[Props] summary " + towel->sessionReferenceName() + ": loose");
  left->AttemptDrop();
  Run(0.5f);
  EXPECT_EQ(clip->activeTowel.Get(), towel) << "let go beside the clip, it hangs again";
  EXPECT_EQ(SummaryOf(towel), "[Props] summary " + towel->sessionReferenceName() + ": on " + clip->sessionReferenceName());
  EXPECT_EQ(towel->heapWeight(), 0);

  left->GrabItemRigidBody(towel);
  ASSERT_EQ(left->heldItem.Get(), towel);
  Key(engine::KeyCode::S, 1.0f);  // a step back into the kitchen
  left->AttemptDrop();
  Run(2.0f);
  EXPECT_EQ(clip->activeTowel.Get(), nullptr);
  EXPECT_LT(towel->transform()->position().y, 0.7f) << "on the floor";
  EXPECT_GT(towel->heapWeight(), 90) << "heaped";
}

// Three starts in one save folder.
TEST_F(HouseDoorTest, TheDoorsTheLitLanternAndTheNightsLampsReadTheSameAfterTwoStartsAndTheClosedAngleStaysTheAuthoredOne) {
  Start();
  EXPECT_FALSE(Find<Lamp>("Kitchen Ceiling Lamp")->lit()) << "the first start's day";
  Swing(frontDoor(), 40);
  slidingDoor()->PlaceAtUnit(0.6f);
  Lantern* lantern = Find<Lantern>("Lantern");
  ASSERT_NE(lantern, nullptr);
  lantern->SetOn(true);
  lantern->UpdateLightState();
  GameDirector::settings->SetWorldTime(4.0f);  // night
  Run(0.5f);
  EXPECT_TRUE(Find<Lamp>("Kitchen Ceiling Lamp")->lit());
  EXPECT_TRUE(Find<Lamp>("Bedside Lamp")->lit());
  const std::vector<std::string> first = PropsSummary::Lines();
  ASSERT_TRUE(GameDirector::instance->Save());
  for (int start = 2; start <= 3; ++start) {
    SCOPED_TRACE(start);
    Start();
    EXPECT_EQ(frontDoor()->restYaw, 0) << "the closed angle is the authored one";
    EXPECT_NEAR(frontDoor()->OpenDegrees(), 40, 0.5f);
    EXPECT_NEAR(slidingDoor()->GetUnitDistanceFromStart(), 0.6f, 0.01f);
    EXPECT_TRUE(Find<Lantern>("Lantern")->on());
    EXPECT_TRUE(Find<Lantern>("Lantern")->glassLit());
    EXPECT_TRUE(Find<Lamp>("Kitchen Ceiling Lamp")->lit()) << "the saved night";
    EXPECT_EQ(PropsSummary::Lines(), first);
    ASSERT_TRUE(GameDirector::instance->Save());
  }
}

}  // namespace
}  // namespace quom::test
