// The default scene's hands, pointer and regions driven by the shipped input scripts, as a
// headless run with --input-script plays them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "behaviours/navigation/LocomotionBehaviors.h"
#include "core/DonutWait.h"
#include "core/FirstStartStage.h"
#include "props/fixtures/SlidingDoor.h"
#include "core/director/GameDirector.h"
#include "core/director/CharacterSelectionTarget.h"
#include "core/director/ProcessState.h"
#include "core/effects/GamePostProcessing.h"
#include "core/items/Item.h"
#include "core/save/SaveLoad.h"
#include "behaviours/behaviours/IdleBehavior.h"
#include "behaviours/jobs/ActiveBehaviors.h"
#include "behaviours/jobs/BehavioursSummary.h"
#include "core/foundations/Tools.h"
#include "behaviours/jobs/PassiveBehaviors.h"
#include "behaviours/reactions/HeadpatBehavior.h"
#include "behaviours/reactions/HandholdBehavior.h"
#include "behaviours/reactions/PokeBehavior.h"
#include "behaviours/reactions/ProximityBehavior.h"
#include "player/Objectives.h"
#include "companion/Companion.h"
#include "companion/hair/Flexa.h"
#include "companion/hair/FlexaGrab.h"
#include "companion/hair/FlexaItem.h"
#include "engine/animation/Animator.h"
#include "engine/app/CommandLine.h"
#include "engine/app/InputScript.h"
#include "engine/audio/Audio.h"
#include "engine/core/Core.h"
#include "engine/physics/Physics.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "companion/hands/CompanionHandState.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "player/ObjectFingerPointer.h"
#include "player/Player.h"
#include "player/PlayerHandState.h"
#include "props/kitchen/CookingBehavior.h"

using namespace quom;

namespace {

using Gesture = ObjectFingerPointer::Gesture;

struct CanyonHandsTest : ::testing::Test {
  void SetUp() override {
    ResetProcessState();
    engine::Input::Reset();
    engine::Content::SetRoot(QUOM_SOURCE_DIR "/content");
    SaveFiles::SetBaseFolder(::testing::TempDir() + "quom_canyon_hands_none");
  }
  void TearDown() override {
    ResetProcessState();
    engine::Input::Reset();
  }
  void Load(const std::string& script) {
    ASSERT_TRUE(engine::LoadScene("canyon"));
    engine::InputScript s;
    std::string error;
    ASSERT_TRUE(test::LoadWithoutTheDonutWait(s, engine::Content::Path("input/" + script), error)) << error;
    engine::InputScript::Install(std::move(s));
    // The scripts are written for her facing the player at her start.
    ASSERT_NE(test::FaceThePlayerAtTheFirstStart([&] {
      world.StepFrame(1.0f / 60);
      ++loadFrames;
    }), nullptr);
  }
  // Her idle turns her toward what she looks at every few seconds; a script aimed at where she
  // stands at the start needs her to keep her heading. Returns the frames stepped since Load.
  int KeepHerHeading() {
    int frames = loadFrames;
    Companion* her = nullptr;
    for (; frames < 30 && !(her = GameDirector::FirstRegisteredCompanion()); ++frames) world.StepFrame(1.0f / 60);
    if (IdleBehavior* idle = her && her->active() ? her->active()->idle() : nullptr) idle->enableFaceTargetTimer = false;
    QuietHerProximity();
    return frames;
  }
  // A hand lingering before her face turns her toward it; the scripts that hold a hand there
  // aim at where her head was. Steps until she has come.
  void QuietHerProximity() {
    Companion* her = nullptr;
    for (int i = 0; i < 30 && !(her = GameDirector::FirstRegisteredCompanion()); ++i) world.StepFrame(1.0f / 60);
    if (ProximityBehavior* near = her && her->passive() ? her->passive()->proximity() : nullptr)
      near->runInterval = PassiveBehaviors::kNever;
  }
  // The stage a touch script is written for, set whatever the scene did before: she stands at
  // her first-start spot facing the player, who stands at his start 2.4 m away looking along +z;
  // she is happy and rested, her idle turns, variations and the glance at a hand near her face
  // are held still, the donut does not draw her, and her choices come from a fixed seed. Steps to game time `at` first.
  Companion* SetTheStage(float at) {
    while (engine::Time::time() < at) world.StepFrame(1.0f / 60);
    Companion* her    = GameDirector::FirstRegisteredCompanion();
    Player*    player = GameDirector::player.Get();
    if (!her || !player) return nullptr;
    player->MoveRoot(engine::Vector3(0, 0.5f, -6), engine::Quaternion());
    her->Teleport(engine::Vector3(0.8f, 0.5f, -3.7f), engine::Quaternion::Euler(0, 200, 0));
    her->happiness = int32_t(Companion::Happiness::VERY_HAPPY);
    her->Tired     = false;
    test::LeaveTheDonut(*her);
    IdleBehavior* idle = her->active()->idle();
    idle->enableFaceTargetTimer = false;
    idle->nextIdleVariationTime = 1e9;
    QuietHerProximity();
    engine::Random::InitState(46);
    return her;
  }
  engine::World world;
  int           loadFrames = 0;  // stepped by Load
};

// The keyboard hand comes down on her head, is glued to her head sphere while it rubs gently
// (sideways well inside the gentle band), and lifting it leaves her wanting more.
TEST_F(CanyonHandsTest, TheHeadpatScriptGluesTheHandToHerHeadAndLiftingItLeavesHerWantingMore) {
  engine::LogCapture log;
  Load("headpat.json");
  world.RunFor(14.0f, 1.0f / 60);
  Companion*       her   = GameDirector::FirstRegisteredCompanion();
  PlayerHandState* right = GameDirector::player->rightPlayerHandState();
  ASSERT_NE(her, nullptr);
  HeadpatBehavior* headpat = her->passive()->headpat();
  ASSERT_TRUE(headpat->IsHeadpatActive());
  EXPECT_EQ(headpat->GetLastHeadpatSourceHoldState(), right);
  EXPECT_EQ(her->currentAnim(), Companion::Animation::STAND_HEADPAT_HAPPY_LOOP);
  EXPECT_EQ(right->animSys()->idleAnimation, Player::Animation::HEADPAT);
  auto* sphere = dynamic_cast<engine::SphereCollider*>(her->GetColliderBodyPart(Companion::BodyPart::HEAD_SC));
  ASSERT_NE(sphere, nullptr);
  const float r = sphere->radius() * sphere->transform()->lossyScale().x + 0.01f;
  const float d = engine::Vector3::Distance(right->fingerAnimator()->targetBone->position(), sphere->transform()->TransformPoint(sphere->center()));
  EXPECT_NEAR(d, r, 0.04f) << "the hand lies on her head sphere";
  EXPECT_LT(headpat->headpatRoughness, 0.5f) << "a gentle pat";
  EXPECT_GT(her->animator()->GetFloat("HeadpatProper"), 0.5f) << "her loop blends by the meters";
  EXPECT_LT(her->animator()->GetFloat("HeadpatRoughness"), 0.75f);

  world.RunFor(3.0f, 1.0f / 60);
  EXPECT_TRUE(log.HasLine("[Companion] " + her->gameObject()->name() + " headpat ends: STAND_HEADPAT_HAPPY_WANTED_MORE"));
  EXPECT_EQ(right->animSys()->idleAnimation, Player::Animation::IDLE);
  EXPECT_EQ(headpat->headpats, 1);
}

// content/input/poke.json on its stage: strokes of the raised keyboard hand at her face. Every
// counted poke plays a face reaction, and once five are counted she turns toward the poker. Then
// he backs off, crouches, raises the view and points the hand at her tummy: each stroke startles
// her, and one during her recovery sends her into the laughing loop, leaning to the poked side.
TEST_F(CanyonHandsTest, ThePokeScriptPokesHerFaceUntilSheIsFedUpAndTurnsToThePokerThenTicklesHerTummy) {
  engine::LogCapture log;
  Load("poke.json");
  Companion* her = SetTheStage(1.0f);
  ASSERT_NE(her, nullptr);
  PokeBehavior*     poke = her->passive()->poke();
  PlayerHandState*  hand = GameDirector::player->rightPlayerHandState();
  const std::string byHand = hand->selfItem()->gameObject()->name();
  const std::string turn   = "Registered face direction  " + her->gameObject()->name();
  // Her turn toward the poker: registered after the fifth counted poke (nothing else turns her here).
  auto turned = [&] {
    int pokes = 0;
    for (const engine::LogLine& line : log.lines()) {
      if (line.text.find(" poked on the face by ") != std::string::npos) ++pokes;
      if (pokes >= 5 && line.text == turn) return true;
    }
    return false;
  };
  while (!turned() && engine::Time::time() < 23) world.StepFrame(1.0f / 60);
  ASSERT_TRUE(turned()) << her->Summary();
  world.RunFor(0.3f, 1.0f / 60);  // the last reaction starts
  EXPECT_GE(poke->facePokes, 6);
  EXPECT_EQ(int(log.Count(" poked on the face by " + byHand)), poke->facePokes) << "every poke the hand made played its reaction";

  // The face strokes leave the player where they began; her blocks and reactions move her a way
  // of their own, so once he has backed off she is set where his tummy strokes are aimed, facing
  // him: the pointing hand meets her tummy left of its middle.
  while (engine::Time::time() < 23.1f) world.StepFrame(1.0f / 60);
  her->Teleport(engine::Vector3(0.8f, 0.5f, -3.4f), engine::Quaternion::Euler(0, 180, 0));
  // The tummy: what she says and how far the loop leans toward the hand, frame by frame.
  using A = Companion::Animation;
  using V = Companion::VoiceLine;
  bool startled = false, laughed = false;
  // The loop's furthest lean, the hand's bearing at the poke before it and her head's offset to
  // her right then.
  float lean = 0, handSide = 0, headSide = 0, pokeSide = 0;
  int   pokes = poke->tummyPokes;
  while (engine::Time::time() < 37) {
    world.StepFrame(1.0f / 60);
    if (poke->tummyPokes != pokes) {
      pokes    = poke->tummyPokes;
      pokeSide = Tools::Bearing(her->spine2(), hand->selfItem()->transform()->position());
    }
    const A now = her->currentAnim();
    startled = startled || (now == A::STAND_POKED_TUMMY_IN && her->IsSpeaking(int32_t(V::STARTLE_SHORT)));
    if (now != A::STAND_POKED_TUMMY_LOOP) continue;
    laughed = laughed || her->IsSpeaking(int32_t(V::LAUGH_SHORT)) || her->IsSpeaking(int32_t(V::LAUGH_LONG));
    const float x = her->animator()->GetFloat("pokeTummyX");
    if (std::abs(x) > std::abs(lean)) {
      lean     = x;
      handSide = pokeSide;
      headSide = her->transform()->InverseTransformPoint(her->head()->position()).x;
    }
  }
  const std::string plays = "[Companion] " + her->gameObject()->name() + " plays ";
  EXPECT_GE(poke->tummyPokes, 2);
  EXPECT_EQ(int(log.Count(" poked in the tummy by " + byHand)), poke->tummyPokes) << "all by the pointing hand";
  EXPECT_TRUE(log.Contains(plays + "STAND_POKED_TUMMY_IN after ")) << "the startle";
  EXPECT_TRUE(log.Contains(plays + "STAND_POKED_TUMMY_LOOP after ")) << "the laughing loop";
  EXPECT_TRUE(log.Contains(plays + "STAND_POKED_TUMMY_OUT after STAND_POKED_TUMMY_LOOP")) << "her recovery when the laugh runs out";
  EXPECT_TRUE(startled);
  EXPECT_TRUE(laughed);
  EXPECT_GT(std::abs(lean), 0.25f) << "the loop leans";
  EXPECT_EQ(lean < 0, handSide < 0) << "toward the side the hand pokes (" << handSide << " degrees)";
  EXPECT_GT(std::abs(headSide), 0.02f) << "her upper body bends";
  EXPECT_EQ(headSide < 0, lean < 0);
  EXPECT_NE(BehavioursSummary(*her).find(", tummy pokes " + std::to_string(poke->tummyPokes) + ","), std::string::npos)
      << BehavioursSummary(*her);
  EXPECT_EQ(her->ragdollCount, 0) << "the hand, not the player's body, met her";
  EXPECT_EQ(her->passive()->headpat()->headpats, 0) << "the hand came at her face, not down on her head";
  EXPECT_EQ(her->passive()->handhold()->handholds, 0) << "the pointing hand took nothing";
}

// content/input/handhold.json on its stage: the player backs up to her right side facing her way,
// takes her right hand with his left and walks on; after a little pulling she falls into step
// beside him, once, and when he lets go she idles again.
TEST_F(CanyonHandsTest, TheHandholdScriptTakesHerRightHandWithTheLeftAndSheFallsIntoStepBesideHim) {
  engine::LogCapture log;
  Load("handhold.json");
  Companion* her = SetTheStage(1.0f);
  ASSERT_NE(her, nullptr);
  HandholdBehavior* handhold = her->passive()->handhold();
  const std::string who = "[Companion] " + her->gameObject()->name();
  while (!log.HasLine(who + "'s right hand is held (1 on that side)") && engine::Time::time() < 7) world.StepFrame(1.0f / 60);
  ASSERT_EQ(handhold->grabCount(true), 1) << her->Summary();
  EXPECT_EQ(her->rightCompanionHandState()->selfItem()->mainOccupyState(), GameDirector::player->leftPlayerHandState());
  world.RunFor(0.3f, 1.0f / 60);
  EXPECT_EQ(her->currentAnim(), Companion::Animation::STAND_HANDHOLD_HAPPY_EMBARRASSED_RIGHT);
  while (handhold->grabCount(true) > 0 && engine::Time::time() < 12) world.StepFrame(1.0f / 60);
  EXPECT_TRUE(log.Contains(" plays STAND_HANDHOLD_HAPPY_PULL_RIGHT after")) << "pulled along before the pace suits";
  EXPECT_EQ(handhold->matchWalks, 1);
  EXPECT_EQ(log.Count(who + " falls into step beside the player"), 1u);
  EXPECT_TRUE(GameDirector::player->IsAchievementComplete(Player::ObjectiveType::HOLD_HANDS_AND_WALK));
  ASSERT_EQ(handhold->grabCount(true), 0) << "let go";
  world.RunFor(0.2f, 1.0f / 60);
  EXPECT_TRUE(her->IsCurrentAnimationIdle()) << engine::EnumName(her->currentAnim());
  EXPECT_EQ(her->ragdollCount, 0);
}

// content/input/beg.json on its stage: the player takes the duck from the crate, holds it out to
// her with the left hand and backs away in short steps; she begs, follows it with her begging
// walk and takes it.
TEST_F(CanyonHandsTest, TheBegScriptHoldsOutTheDuckAndBacksAwaySlowlyAndSheFollowsAndTakesIt) {
  engine::LogCapture log;
  Load("beg.json");
  Companion* her = SetTheStage(0.6f);
  ASSERT_NE(her, nullptr);
  Item* duck = nullptr;
  world.ForEachObject([&](engine::GameObject* go) {
    if (go->name().rfind("Crate duck", 0) == 0) duck = go->GetComponent<Item>();
  });
  ASSERT_NE(duck, nullptr);
  Player* player = GameDirector::player.Get();
  auto inHerHand = [&] { return duck->mainOccupyState() && duck->mainOccupyState()->owner() == her; };
  engine::Vector3 offeredFrom;
  bool offered = false;
  while (!inHerHand() && engine::Time::time() < 20) {
    world.StepFrame(1.0f / 60);
    if (!offered && log.HasLine("#new Task [BEG]")) {
      offered     = true;
      offeredFrom = player->transform()->position();
      EXPECT_EQ(duck->mainOccupyState(), player->leftPlayerHandState()) << "held out in the left hand";
    }
  }
  ASSERT_TRUE(inHerHand()) << her->Summary();
  engine::Vector3 backed = player->transform()->position() - offeredFrom;
  backed.y = 0;
  EXPECT_GT(backed.magnitude(), 0.5f) << "she followed the duck as the player backed away";
  world.RunFor(0.5f, 1.0f / 60);  // the beg's success step
  EXPECT_TRUE(log.Contains(" plays STAND_HAPPY_BEG_START after"));
  EXPECT_TRUE(log.Contains(" plays STAND_HAPPY_BEG_LOCOMOTION after")) << "her begging walk";
  EXPECT_TRUE(log.HasLine("Registered beg pickup move to  " + her->gameObject()->name()));
  EXPECT_TRUE(log.HasLine("PICKED UP"));
  EXPECT_EQ(her->active()->counts.begs, 1);
  EXPECT_EQ(her->active()->counts.begsTaken, 1);
}

// content/input/beckon.json on its stage: the player selects her, waves and beckons, walks round the
// crate, runs off (far behind, she runs after him), opens the front door and walks in; she follows
// him round the crate and into the house.
TEST_F(CanyonHandsTest, TheBeckonScriptLeadsHerThroughTheFrontDoorIntoTheHouse) {
  engine::LogCapture log;
  Load("beckon.json");
  Companion* her = SetTheStage(0.6f);
  ASSERT_NE(her, nullptr);
  const std::string who = her->gameObject()->name();
  // Inside: east of the front wall's doorway (x 7.1), between the house's north and south walls.
  auto inside = [&] { return her->floorPos().x > 7.6f && her->floorPos().z < -6.0f && her->floorPos().z > -9.0f; };
  float farthestNorth = her->floorPos().z;  // she starts south of the crate (a 1 m box at the origin)
  while (!inside() && engine::Time::time() < 60) {
    world.StepFrame(1.0f / 60);
    farthestNorth = std::max(farthestNorth, her->floorPos().z);
  }
  EXPECT_TRUE(inside()) << her->Summary();
  EXPECT_GT(farthestNorth, 0.6f) << "she followed him round the crate";
  EXPECT_TRUE(log.HasLine("[Follow] " + who + " follows " + GameDirector::player->gameObject()->name()));
  EXPECT_TRUE(log.HasLine("Registered follow  " + who));
  EXPECT_TRUE(log.Contains(who + " plays STAND_GIDDY_LOCOMOTION after")) << "far behind, she ran";
  EXPECT_EQ(her->active()->currentTask(), her->active()->GetTask(ActiveBehaviors::Behavior::FOLLOW));
  EXPECT_GT(GameDirector::player->transform()->position().x, 7.6f) << "he went in first";
  EXPECT_EQ(her->ragdollCount, 0);
}

// Rubbing fast brushes the hand away and angers her; the gentle pat that follows wins her over.
TEST_F(CanyonHandsTest, TheRoughHeadpatScriptAngersHerAndTheGentlePatAfterItWinsHerOver) {
  engine::LogCapture log;
  Load("headpat-rough.json");
  QuietHerProximity();
  world.RunFor(20.0f, 1.0f / 60);
  Companion* her = GameDirector::FirstRegisteredCompanion();
  ASSERT_NE(her, nullptr);
  const std::string name = her->gameObject()->name();
  const std::vector<std::string> inOrder = {
      "[Companion] " + name + " brushes the rough hand away",
      "[HUD] " + PlayerObjectives::GetAchievementDescription(Player::ObjectiveType::MAKE_ANGRY_WITH_HEADPAT),
      "[Companion] " + name + " gives in to the gentle headpat",
      "[HUD] " + PlayerObjectives::GetAchievementDescription(Player::ObjectiveType::MAKE_HAPPY_WITH_HEADPAT),
  };
  size_t at = 0;
  for (const auto& l : log.lines())
    if (at < inOrder.size() && l.text == inOrder[at]) ++at;
  EXPECT_EQ(at, inOrder.size()) << (at < inOrder.size() ? inOrder[at] : "");
  EXPECT_EQ(her->happiness, int32_t(Companion::Happiness::VERY_HAPPY));
  EXPECT_EQ(her->passive()->headpat()->roughHeadpats, 1);
  EXPECT_EQ(her->passive()->headpat()->properHeadpats, 1);
}

TEST_F(CanyonHandsTest, TheGrabScriptMarksTheHatGrabsCarriesAndDropsItAndItsLogicLeavesFiveSecondsLater) {
  engine::LogCapture log;
  Load("grab.json");
  Item* hat = nullptr;
  world.ForEachObject([&](engine::GameObject* go) {
    if (Item* i = go->GetComponent<Item>(); i && i->settings() && i->settings()->itemType == Item::Type::HAT) hat = i;
  });
  ASSERT_NE(hat, nullptr);
  const std::string name = hat->gameObject()->name();
  world.RunFor(5.8f, 1.0f / 60);
  PlayerHandState* right = GameDirector::player->rightPlayerHandState();
  EXPECT_EQ(right->nearestItem(), hat);
  ASSERT_NE(right->indicatorMR(), nullptr);
  EXPECT_TRUE(right->indicatorMR()->gameObject()->activeSelf()) << "the indicator marks it";

  world.RunFor(0.8f, 1.0f / 60);  // the press at 6.0 s grabs, its release keeps the hat (toggle)
  EXPECT_TRUE(log.HasLine("[" + GameDirector::player->gameObject()->name() + "] picked up " + name));
  EXPECT_EQ(hat->mainOccupyState(), right);
  EXPECT_FALSE(right->indicatorMR()->gameObject()->activeSelf());
  EXPECT_TRUE(GameDirector::items().Contains(engine::Ref<Item>(hat)));

  world.RunFor(1.5f, 1.0f / 60);  // Shift + the press at 7.5 s drops it
  EXPECT_EQ(hat->mainOccupyState(), nullptr);
  EXPECT_TRUE(GameDirector::items().Contains(engine::Ref<Item>(hat))) << "cooling down";
  world.RunFor(4.0f, 1.0f / 60);  // 12.1 s
  EXPECT_TRUE(GameDirector::items().Contains(engine::Ref<Item>(hat)));
  world.RunFor(0.8f, 1.0f / 60);
  EXPECT_FALSE(GameDirector::items().Contains(engine::Ref<Item>(hat))) << "5 s after the drop";
}

TEST_F(CanyonHandsTest, TheGestureScriptSelectsHerWavesBeckonsAndSendsHerToTheKitchen) {
  engine::LogCapture log;
  Load("gestures.json");
  world.RunFor(2.2f, 1.0f / 60);
  ObjectFingerPointer* pointer = GameDirector::player->objectFingerPointer();
  ASSERT_NE(pointer, nullptr);
  ASSERT_EQ(pointer->selectedCompanions.size(), 1u);
  Companion* her = pointer->selectedCompanions[0].Get();
  ASSERT_NE(her->characterSelectionTarget(), nullptr);
  EXPECT_TRUE(her->characterSelectionTarget()->visible());
  // Her ring is drawn as a ring, above the ground she stands on (it lay under it before).
  auto* ring = her->characterSelectionTarget()->GetComponent<engine::Renderer>();
  ASSERT_NE(ring, nullptr);
  EXPECT_TRUE(ring->enabled());
  EXPECT_EQ(ring->material()->shader()->name(), "SelectionRing");
  EXPECT_GT(ring->transform()->position().y, 0.5f + 0.01f) << "the canyon floor's top is at 0.5";
  // The keyboard player aims by the crosshair in the middle of the view.
  engine::GameObject* crosshair = GameDirector::player->crosshair.Get();
  ASSERT_NE(crosshair, nullptr);
  EXPECT_TRUE(crosshair->activeInHierarchy());
  world.RunFor(5.5f, 1.0f / 60);
  EXPECT_TRUE(log.HasLine("DEV,ObjectFingerPointer::FireGesture: Gesture HELLO"));
  const std::string hand = GameDirector::player->rightPlayerHandState()->selfItem()->gameObject()->name();
  const std::string who = her->gameObject()->name();
  EXPECT_EQ(log.Count("[Idle] " + who + " waves back with STAND_WAVE_HAPPY_RIGHT"), 1u) << "her wave answers the player's";
  EXPECT_EQ(log.Count("[Follow] " + who + " follows " + GameDirector::player->gameObject()->name()), 1u) << "the beckon";
  EXPECT_TRUE(log.HasLine("#new Task [FOLLOW]"));
  EXPECT_TRUE(log.HasLine("Registered follow  " + who));
  // She follows him round to the kitchen window, through which he points at the work table.
  EXPECT_FALSE(log.HasLine("#new Task [COOKING]"));
  for (int i = 0; i < 17 * 60 && !log.HasLine("#new Task [COOKING]"); ++i) world.StepFrame(1.0f / 60);
  EXPECT_TRUE(GameDirector::instance->highlightRoutine.Running()) << "the kitchen is outlined";
  world.RunFor(1.0f, 1.0f / 60);
  EXPECT_EQ(log.Count("#new Task [COOKING]"), 1u) << "near enough to take the command";
  EXPECT_TRUE(log.HasLine("Registered look kitchen  " + who));
  EXPECT_TRUE(log.HasLine("[COOKING] phase GO_TO_KITCHEN"));
  EXPECT_EQ(her->active()->currentTask(), her->active()->cooking());
  EXPECT_TRUE(pointer->selectedCompanions.empty()) << "sent off, she leaves the selection";
}


TEST_F(CanyonHandsTest, TheWaitAtScriptSendsTheSelectedCompanionToTheSpot) {
  engine::LogCapture log;
  Load("wait-at.json");
  world.RunFor(4.6f, 1.0f / 60);
  ObjectFingerPointer* pointer = GameDirector::player->objectFingerPointer();
  ASSERT_EQ(pointer->selectedCompanions.size(), 1u);
  EXPECT_TRUE(log.HasLine("Registered wait at command  " + pointer->selectedCompanions[0]->gameObject()->name()));
  const engine::Vector3 spot = pointer->pointedPos;
  // She walks the mesh to the spot.
  for (int i = 0; i < 6 * 60 && !log.HasLine("Unregistered wait at command"); ++i) world.StepFrame(1.0f / 60);
  EXPECT_GE(pointer->selectedCompanions[0]->locomotion()->lastPathCorners, 1);
  engine::Vector3 to = pointer->selectedCompanions[0]->floorPos() - spot;
  to.y = 0;
  // Her standing point lies 0.2 m from the spot (one companion), and she stands within 0.15 m of it.
  EXPECT_LT(to.magnitude(), 0.35f);
  EXPECT_TRUE(log.HasLine("Unregistered wait at command"));
}

TEST_F(CanyonHandsTest, SheSlidesOpenTheBedroomDoorOnHerWayToTheSpotPointedAtThroughTheWindow) {
  engine::LogCapture log;
  Load("wait-at-house.json");
  SlidingDoor* door = nullptr;
  world.ForEachObject([&](engine::GameObject* go) {
    if (SlidingDoor* d = go->GetComponent<SlidingDoor>()) door = d;
  });
  ASSERT_NE(door, nullptr);
  EXPECT_NEAR(door->GetUnitDistanceFromStart(), 0, 0.01f) << "closed at the start";
  world.RunFor(13.5f, 1.0f / 60);
  ObjectFingerPointer* pointer = GameDirector::player->objectFingerPointer();
  ASSERT_EQ(pointer->selectedCompanions.size(), 1u);
  Companion* her = pointer->selectedCompanions[0].Get();
  EXPECT_TRUE(log.HasLine("Registered wait at command  " + her->gameObject()->name()));
  // Pointed at through the bedroom window from outside: a spot on the bedroom's floor.
  const engine::Vector3 spot = pointer->pointedPos;
  EXPECT_GT(spot.x, 11.1f);
  EXPECT_LT(spot.z, -4.2f);
  EXPECT_GT(GameDirector::player->transform()->position().z, -4.0f) << "the player stays outside";
  auto ends = [&] {
    return std::count_if(log.lines().begin(), log.lines().end(),
                         [](const engine::LogLine& l) { return l.text == "Unregistered wait at command"; });
  };
  // Her first walk ends where it finds the door; the one after the passage ends at the spot.
  for (int i = 0; i < 40 * 60 && ends() < 2; ++i) world.StepFrame(1.0f / 60);
  EXPECT_EQ(ends(), 2);
  EXPECT_TRUE(log.HasLine("[MoveTo] wait at command finds Sliding Door closed in its way"));
  EXPECT_TRUE(log.HasLine("Registered wait at command sliding door  " + her->gameObject()->name()));
  EXPECT_EQ(her->locomotion()->doorPassages, 1);
  EXPECT_GT(door->GetUnitDistanceFromStart(), 0.7f) << "opened one width, the only way it slides";
  engine::Vector3 to = her->floorPos() - spot;
  to.y = 0;
  EXPECT_LT(to.magnitude(), 0.35f);
}

TEST_F(CanyonHandsTest, TheVolumesScriptSwitchesTheExploringMusicLowersTheCeilingAndDucksTheHeadUnderWater) {
  engine::LogCapture log;
  Load("volumes.json");
  world.RunFor(4.5f, 1.0f / 60);
  EXPECT_TRUE(log.HasLine("[MUSIC] EXPLORING"));
  world.RunFor(3.8f, 1.0f / 60);  // 8.3 s: under the low table
  Player* p = GameDirector::player.Get();
  EXPECT_LT(p->keyboardMaxHeightOverride, 0.6f) << "near the centre";
  EXPECT_LT(p->GetKeyboardCurrentHeight(), 0.65f);
  EXPECT_EQ(log.Count("[MUSIC] "), 3u) << "the default music came back on leaving the volume";
  world.RunFor(3.5f, 1.0f / 60);  // 11.8 s
  EXPECT_FLOAT_EQ(p->keyboardMaxHeightOverride, p->keyboardStandingHeight) << "out from under it";
  world.RunFor(8.0f, 1.0f / 60);  // 19.8 s: crouched in the deep water
  GamePostProcessing* post = GameDirector::instance->postProcessing();
  ASSERT_NE(post, nullptr);
  EXPECT_TRUE(post->usingUnderwater());
  ASSERT_NE(world.GetSystem<engine::AudioSystem>(), nullptr);
  EXPECT_TRUE(world.GetSystem<engine::AudioSystem>()->lowPassHeard());
  EXPECT_TRUE(p->headSoundSource->isPlaying()) << "the underwater loop";
  world.RunFor(2.5f, 1.0f / 60);  // 22.3 s: standing up again
  EXPECT_FALSE(post->usingUnderwater());
  EXPECT_FALSE(world.GetSystem<engine::AudioSystem>()->lowPassHeard());
}

// The palms carry solid colliders that report to the player, and her tummy is an item of
// hers: a pointing hand that touches it pokes her, and her poke reaction is asked.
TEST_F(CanyonHandsTest, APointingHandTouchingHerTummyPokesHer) {
  engine::LogCapture log;
  ASSERT_TRUE(engine::LoadScene("canyon"));
  ASSERT_NE(test::FaceThePlayerAtTheFirstStart([&] { world.StepFrame(1.0f / 60); }), nullptr);
  world.RunFor(1.0f, 1.0f / 60);
  Player*    player = GameDirector::player.Get();
  Companion* her    = GameDirector::FirstRegisteredCompanion();
  ASSERT_NE(player, nullptr);
  ASSERT_NE(her, nullptr);
  PlayerHandState* right = player->rightPlayerHandState();
  int palms = 0;
  for (engine::Collider* c : right->selfItem()->gameObject()->GetComponentsInChildren<engine::Collider>(true)) {
    if (c->isTrigger()) continue;
    ++palms;
    EXPECT_TRUE(engine::Physics::GetIgnoreCollision(c, player->characterCC())) << "not its own body";
  }
  EXPECT_EQ(palms, 1);
  engine::Collider* tummy = her->GetColliderBodyPart(Companion::BodyPart::TUMMY_CC);
  ASSERT_NE(tummy, nullptr);
  ASSERT_NE(tummy->gameObject()->GetComponent<Item>(), nullptr);
  EXPECT_FALSE(tummy->gameObject()->GetComponent<Item>()->CanBePickedUp(right)) << "a poke, not a grab";
  right->animSys()->SetTargetAndIdleAnimation(Player::Animation::POINT);
  for (int i = 0; i < 120 && right->animSys()->currentAnim() != Player::Animation::POINT; ++i) world.StepFrame(1.0f / 60);
  ASSERT_EQ(right->animSys()->currentAnim(), Player::Animation::POINT);
  // The player crouches until the pointing hand is at her tummy's height, then walks slowly
  // straight at her until the hand meets it.
  engine::Transform* handT = right->selfItem()->transform();
  const engine::Vector3 centre = tummy->bounds().center;
  for (int i = 0; i < 3; ++i) {
    const float h = player->keyboardCurrentHeight - (handT->position().y - centre.y);
    player->keyboardTargetHeight = player->keyboardCurrentHeight = h;
    world.RunFor(0.3f, 1.0f / 60);
  }
  engine::Vector3 toHer = centre - handT->position();
  toHer.y = 0;
  const engine::Vector3 dir = toHer.normalized();
  player->MoveRoot(player->transform()->position() + toHer - dir * 0.25f, player->transform()->rotation());
  world.RunFor(0.2f, 1.0f / 60);
  auto poked = [&] {
    return right->animSys()->targetAnim == Player::Animation::POKE || right->animSys()->currentAnim() == Player::Animation::POKE;
  };
  for (int i = 0; i < 60 && !poked(); ++i) {
    player->MoveRoot(player->transform()->position() + dir * 0.01f, player->transform()->rotation());
    world.StepFrame(1.0f / 60);
  }
  EXPECT_TRUE(poked()) << "her poke reaction took it and the hand pokes";
  ASSERT_NE(her->passive()->poke(), nullptr);
  EXPECT_GE(her->passive()->poke()->tummyPokes, 1);
  EXPECT_EQ(her->passive()->poke()->lastPokeSource.Get(), right->selfItem()->transform());
  EXPECT_TRUE(her->targetAnim() == Companion::Animation::STAND_POKED_TUMMY_IN || her->currentAnim() == Companion::Animation::STAND_POKED_TUMMY_IN)
      << "the startle";
}

TEST_F(CanyonHandsTest, InVRTheScriptsCannedControllerMotionsWaveBeckonAndPresentToTheSelectedCompanion) {
  engine::LogCapture log;
  int code = 0;
  std::string message;
  engine::CommandLine::Parse({"--controls", "VR"}, code, message);  // as the headless run is started
  Load("vr-gestures.json");
  // Each gesture the detectors fire starts its icon: the icon's texture names it.
  struct Shown { Gesture gesture; double at; };
  std::vector<Shown> shown;
  ObjectFingerPointer* pointer = nullptr;
  while (engine::Time::time() < 12.2f) {
    if (pointer) pointer->gestureDisplayMat->SetMainTexture(std::shared_ptr<engine::Texture2D>());
    world.StepFrame(1.0f / 60);
    pointer = GameDirector::player->objectFingerPointer();
    ASSERT_NE(pointer, nullptr);
    for (size_t i = 0; i < pointer->gestureTextures.size(); ++i)
      if (pointer->gestureDisplayMat->mainTexture() == pointer->gestureTextures[i])
        shown.push_back({Gesture(int32_t(i)), engine::Time::time()});
  }
  ASSERT_EQ(pointer->selectedCompanions.size(), 1u) << "the short point at 1.5 s selected her";
  // The wave from 2.5 s, the beckon from 7 s (ending the held-off present when lowered), the palm from 11 s.
  const std::vector<Gesture> expected{Gesture::HELLO, Gesture::FOLLOW, Gesture::PRESENT_END, Gesture::PRESENT_START};
  ASSERT_EQ(shown.size(), expected.size());
  const float after[] = {2.5f, 7.0f, 9.0f, 11.5f};
  for (size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i].gesture, expected[i]) << i;
    EXPECT_GT(shown[i].at, after[i]) << i;
  }
  EXPECT_TRUE(log.HasLine("DEV,ObjectFingerPointer::FireGesture: Gesture HELLO"));
  const std::string hand = GameDirector::player->rightPlayerHandState()->selfItem()->gameObject()->name();
  // The wave reaches her (she answers it only when she plays an idle and sees the hand); the beckon makes her follow.
  EXPECT_EQ(log.Count(" waves back with ") + log.Count(": no behaviour takes the HELLO gesture of " + hand), 1u);
  EXPECT_EQ(log.Count("[Follow] " + pointer->selectedCompanions[0]->gameObject()->name() + " follows "), 1u);
}

TEST_F(CanyonHandsTest, InVRAGripFallingStraightToRestIsACancellationThatReleasesTheGripState) {
  int code = 0;
  std::string message;
  engine::CommandLine::Parse({"--controls", "VR"}, code, message);
  ASSERT_TRUE(engine::LoadScene("canyon"));
  // The right mouse button is the simulated right grip: fully pressed, then fully let go.
  engine::InputScript script;
  std::string error;
  ASSERT_TRUE(script.Parse(R"([{"t": 0.7, "path": "<Keyboard>/escape", "value": 1},
                               {"t": 0.8, "path": "<Keyboard>/escape", "value": 0},
                               {"t": 1.0, "path": "<Mouse>/rightButton", "value": 1},
                               {"t": 1.3, "path": "<Mouse>/rightButton", "value": 0}])", error)) << error;
  engine::InputScript::Install(std::move(script));
  world.RunFor(0.9f, 1.0f / 60);
  Player* player = GameDirector::player.Get();
  ASSERT_NE(player->quomControls(), nullptr);
  engine::InputAction* grab = player->quomControls()->VRRightHand().Grab();
  ASSERT_NE(grab, nullptr);
  int cancellations = 0;
  grab->canceled.Add(engine::CallbackKey::Tag(&cancellations, 1), [&](const engine::InputCallbackContext&) { ++cancellations; });
  PlayerHandState* right = player->rightPlayerHandState();
  world.RunFor(0.3f, 1.0f / 60);  // 1.2 s
  EXPECT_TRUE(right->gripState.state());
  EXPECT_EQ(cancellations, 0);
  world.RunFor(0.2f, 1.0f / 60);  // 1.4 s
  EXPECT_EQ(cancellations, 1);
  EXPECT_FALSE(right->gripState.state());
  EXPECT_FALSE(player->leftPlayerHandState()->gripState.state());
  grab->canceled.Remove(engine::CallbackKey::Tag(&cancellations, 1));
}

}  // namespace

namespace {

// In VR the simulated right hand, held out before her face, takes one of her side locks with
// the grip (a strand has no body for the grab joint: the hand takes it as a holder), steps back
// drawing the strand after it, and lets go when the grip does.
TEST_F(CanyonHandsTest, InVRTheHairScriptTakesASideLockPullsItAndLetsGo) {
  engine::LogCapture log;
  int code = 0;
  std::string message;
  engine::CommandLine::Parse({"--controls", "VR"}, code, message);
  Load("vr-hair.json");
  const int frames = KeepHerHeading();
  world.RunFor(14.9f - frames / 60.0f, 1.0f / 60);
  PlayerHandState* right = GameDirector::player->rightPlayerHandState();
  Item* held = right->heldItem.Get();
  ASSERT_NE(held, nullptr) << "the grip from 13 s holds a strand";
  const std::string strand = held->gameObject()->name();
  EXPECT_EQ(strand.rfind("hairSide_", 0), 0u) << strand;
  auto* item = dynamic_cast<FlexaItem*>(held);
  ASSERT_NE(item, nullptr);
  ASSERT_NE(item->grab(), nullptr);
  EXPECT_GT(item->grab()->GetCurrentTargetIndex(), 0);
  EXPECT_FLOAT_EQ(item->flexa()->m_Elasticity, 0);
  EXPECT_TRUE(log.HasLine("[" + GameDirector::player->gameObject()->name() + "] picked up " + strand));

  world.RunFor(0.5f, 1.0f / 60);  // the grip lets go at 15 s
  EXPECT_EQ(right->heldItem.Get(), nullptr);
  EXPECT_EQ(item->grab(), nullptr);
  EXPECT_GT(item->flexa()->m_Elasticity, 0);
  std::string line;
  for (const engine::LogLine& l : log.lines())
    if (l.text.rfind("[Hair] " + strand + " let go after ", 0) == 0) line = l.text;
  ASSERT_FALSE(line.empty());
  const std::string moved = "the tip moved ";
  const size_t at = line.find(moved);
  ASSERT_NE(at, std::string::npos) << line;
  EXPECT_GT(std::stof(line.substr(at + moved.size())), 0.1f) << "the step back drew the strand: " << line;
}

}  // namespace
