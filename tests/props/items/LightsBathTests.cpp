// The house's lights (candle, lamp and its director, lantern) and its bath things (soap,
// towel and wall clip), held by a player rig's hands.

#include <cmath>
#include <string>
#include <vector>

#include "core/director/GameSettings.h"
#include "core/items/Item.h"
#include "core/standins/LampDirector.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "player/PlayerTestKit.h"
#include "props/PropsTestKit.h"
#include "props/fixtures/Lamp.h"
#include "props/items/bath/Soap.h"
#include "props/items/bath/Towel.h"
#include "props/items/lights/Candle.h"
#include "props/items/lights/Lantern.h"
#include "props/standins/TowelClip.h"

namespace quom::test {
namespace {

using engine::Vector3;

// Puts the house's lights and bath things into a simulated player's hands and checks how they
// answer to being held, pressed and let go. The fixture builds each item inactive and floating
// before the head; a test fills in its parts, activates it, hands it to a hand with
// GrabItemRigidBody and then runs time forward with Frames, given in seconds. Button presses go
// through the hand's actionState, which the item reads in its late update. Lamps are driven
// directly or through their director, while the soap's rubbing and the towel's heap weight are
// checked as bare calculations without a rig.
struct LightsBathTest : PlayerRigTest {
  void SetUp() override {
    PlayerRigTest::SetUp();
    Instance::ApplyPhysicsLayers();
  }
  // A free item with a small box body before his head, inactive until set up.
  template <class T>
  T* MakeItem(const std::string& name, const std::string& settings, const Vector3& offset = Vector3(0, 0, 0.35f)) {
    // The object stays inactive while its components are added, so a test can still set fields
    // such as lightContainer before the item starts up. The caller must activate it afterwards, or
    // the item never comes to life.
    engine::GameObject* go = engine::GameObject::Create(name);
    go->SetActive(false);
    go->SetLayer(Instance::itemsLayer);
    // The offset is in the head's own space, so the default of 0.35 on z lies ahead of the face
    // whichever way the rig stands. Without gravity the item waits there until a hand takes it.
    go->transform()->SetPosition(head->TransformPoint(offset));
    auto* body = go->AddComponent<engine::Rigidbody>();
    body->SetUseGravity(false);
    go->AddComponent<engine::BoxCollider>()->SetSize(Vector3(0.05f, 0.1f, 0.05f));
    T* item = go->AddComponent<T>();
    item->SetSettings(ItemSettings::Load(settings));
    return item;
  }
  engine::GameObject* Child(engine::GameObject* parent, const std::string& name, bool active) {
    engine::GameObject* go = engine::GameObject::Create(name, parent->transform());
    go->SetActive(active);
    return go;
  }
};

// [SECTION] Candle

TEST_F(LightsBathTest, ACandlePickedUpFlipsItsFlameAtAThirdOfASecondAndLeavesTheHandAtHalfUnlessLetGoFirst) {
  // line: the end of its one "[Candle] " line, or none.
  struct Case { const char* why; bool startLit; float letGoAt; bool litAfter; bool droppedItself; const char* line; };
  // A letGoAt of -1 means the test never drops the candle. The flame switches at 0.3 s, so a drop
  // at 0.1 s comes before it and leaves flame and log untouched, while a drop at 0.4 s comes after
  // it and the new state stays.
  const Case cases[] = {
      {"a lit candle held on", true, -1, false, true, " out"},
      {"a dark candle held on", false, -1, true, true, " lit"},
      {"let go at 0.1 s", true, 0.1f, true, false, nullptr},
      {"let go at 0.4 s", false, 0.4f, true, false, " lit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    engine::LogCapture log;
    auto* candle = MakeItem<Candle>("Candle", "Candle");
    candle->targetsSceneAsset = false;
    candle->lightContainer    = Child(candle->gameObject(), "Flame", c.startLit);
    candle->gameObject()->SetActive(true);
    right->GrabItemRigidBody(candle);
    ASSERT_EQ(right->heldItem.Get(), candle);
    if (c.letGoAt >= 0) {
      Frames(c.letGoAt);
      right->AttemptDrop();
      Frames(1.0f);
    } else {
      // The three waits add up to 0.25, 0.35 and 0.55 s, one before the flame's switch at 0.3 s,
      // one between it and the candle's own drop at 0.5 s, and one after both.
      Frames(0.25f);
      EXPECT_EQ(candle->lit(), c.startLit) << "not yet";
      Frames(0.1f);
      EXPECT_EQ(candle->lit(), c.litAfter) << "switched at 0.3 s";
      EXPECT_EQ(right->heldItem.Get(), candle) << "still held at 0.35 s";
      Frames(0.2f);
    }
    EXPECT_EQ(candle->lit(), c.litAfter);
    EXPECT_EQ(right->heldItem.Get(), nullptr);
    EXPECT_EQ(candle->toggleRoutine.Running(), false) << (c.droppedItself ? "it let itself go" : "stopped by the drop");
    EXPECT_EQ(log.Count("[Candle] "), c.line ? 1u : 0u);
    if (c.line) {
      EXPECT_TRUE(log.HasLine("[Candle] " + candle->sessionReferenceName() + c.line));
    }
    // Every case makes its candle at the same spot before the head, so the old one has to be gone
    // before the next is built.
    engine::Destroy(candle->gameObject());
    Frames(0.1f);
  }
}

// [SECTION] Lamps

TEST_F(LightsBathTest, ALampIsLitForOnXorInvertAndItsShadeGlowsWhiteOnlyWhileLit) {
  struct Case { bool invert; bool on; bool lit; };
  const Case cases[] = {{false, true, true}, {false, false, false}, {true, false, true}, {true, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.invert ? "inverted, " : "") + (c.on ? "on" : "off"));
    engine::GameObject* go = engine::GameObject::Create("Lamp");
    go->SetActive(false);
    engine::GameObject* shade = Child(go, "Shade", true);
    auto* renderer = shade->AddComponent<engine::MeshRenderer>();
    auto* lamp = go->AddComponent<Lamp>();
    lamp->invert         = c.invert;
    lamp->lightContainer = Child(go, "Lights", true);
    lamp->targetMeshRenderers.push_back(renderer);
    go->SetActive(true);
    // Off and inverted would mean lit by the rule below, yet the lamp starts dark although its
    // container was made active. The rule takes hold only with the first SetOn.
    if (c.invert) {
      EXPECT_FALSE(lamp->lit()) << "an inverted lamp starts dark";
    }
    lamp->SetOn(c.on);
    EXPECT_EQ(lamp->lit(), c.lit);
    const engine::Vector4 glow = renderer->material()->GetVector(Lamp::emissionColorID());
    // The glow is a vector on the renderer's material. Its fourth component stays 1 when dark;
    // only the first three fall to 0.
    EXPECT_EQ(glow, c.lit ? engine::Vector4(1, 1, 1, 1) : engine::Vector4(0, 0, 0, 1));
    engine::Destroy(go);
  }
}

TEST_F(LightsBathTest, ALampWithoutContainerOrRenderersSaysSoAndOneWithoutContainerKeepsItsState) {
  engine::LogCapture log;
  engine::GameObject* fixture = engine::GameObject::Create("Kitchen Ceiling");
  // The lamp hangs under a parent because the second log line names that parent, which is how a
  // nameless-looking lamp is found in a big scene.
  engine::GameObject* go = Child(fixture, "Broken Lamp", true);
  auto* broken = go->AddComponent<Lamp>();
  broken->SetOn(true);
  EXPECT_TRUE(log.HasLine("[Lamp] Has no container! Broken Lamp"));
  EXPECT_TRUE(log.HasLine("...from Kitchen Ceiling"));
  EXPECT_FALSE(broken->lit());
  // No renderers: the light still switches; going dark names the lamp.
  engine::GameObject* bare = engine::GameObject::Create("Bare Lamp");
  auto* plain = bare->AddComponent<Lamp>();
  plain->lightContainer = Child(bare, "Lights", false);
  plain->SetOn(true);
  EXPECT_TRUE(plain->lit());
  // Switching on without renderers adds no line with the lamp's name; the single line comes from
  // switching off. The container follows both times, so missing renderers don't block the light.
  EXPECT_EQ(log.Count("<color=#00FFFFFF>Bare Lamp</color>"), 0u);
  plain->SetOn(false);
  EXPECT_FALSE(plain->lit());
  EXPECT_EQ(log.Count("<color=#00FFFFFF>Bare Lamp</color>"), 1u);
}

TEST_F(LightsBathTest, TheLampDirectorLightsItsLampsAtNightAndDarkensThemByDayAtOnce) {
  engine::LogCapture log;
  std::vector<Lamp*> lamps;
  for (const char* name : {"Ceiling Lamp", "Bedside Lamp"}) {
    engine::GameObject* go = engine::GameObject::Create(name);
    auto* lamp = go->AddComponent<Lamp>();
    lamp->lightContainer = Child(go, "Lights", true);
    lamps.push_back(lamp);
  }
  auto* lampsDirector = engine::GameObject::Create("LampDirector")->AddComponent<LampDirector>();
  for (Lamp* l : lamps) lampsDirector->mapLamps.push_back(l);
  struct Case { float worldTime; bool lit; };
  // The times cross from day to night and back: 1.2 and 6.5 leave the lamps dark, 4.0 and 5.5 lit.
  // A single frame after each change has to be enough, since nothing fades.
  for (const Case c : {Case{1.2f, false}, Case{4.0f, true}, Case{5.5f, true}, Case{6.5f, false}}) {
    SCOPED_TRACE(c.worldTime);
    settings->SetWorldTime(c.worldTime);
    Frames(1.0f / 60);
    for (Lamp* l : lamps) EXPECT_EQ(l->lit(), c.lit);
  }
  // Two of the times are night, but going from 4.0 to 5.5 is no change and adds no line. The count
  // must be taken before the time is set back to 4.0 below, which starts a second night.
  EXPECT_EQ(log.Count("[LampDirector stand-in] NIGHT: every lamp on at once"), 1u) << "once per change";
  engine::Destroy(lamps[0]->gameObject());
  settings->SetWorldTime(4.0f);
  Frames(2.0f / 60);
  EXPECT_TRUE(lamps[1]->lit()) << "a destroyed lamp is skipped";
}

// [SECTION] Lantern

TEST_F(LightsBathTest, TheHoldingPlayersActionButtonSwitchesTheLanternAndItsGlass) {
  engine::LogCapture log;
  auto* lantern = MakeItem<Lantern>("Lantern", "Lantern");
  engine::GameObject* glass = Child(lantern->gameObject(), "Glass", true);
  auto* renderer = glass->AddComponent<engine::MeshRenderer>();
  renderer->SetSharedMaterials({engine::Material::Create("Lit"), engine::Material::Create("Lit")});
  lantern->lanternBaseMR  = renderer;
  lantern->lightContainer = Child(lantern->gameObject(), "Light", true);
  lantern->lanternOn.m_color = engine::Color(1, 0.8f, 0.4f, 1);
  lantern->gameObject()->SetActive(true);
  EXPECT_FALSE(lantern->lightContainer->activeSelf()) << "shown off at creation";
  EXPECT_FALSE(lantern->glassLit());
  // The late update is called by hand here, with no hand holding the lantern, so there is no
  // button for it to follow.
  lantern->OnItemLateUpdatePostIK();
  EXPECT_FALSE(lantern->on()) << "not held: nothing switches it";

  right->GrabItemRigidBody(lantern);
  ASSERT_EQ(right->heldItem.Get(), lantern);
  // UpdateState(true) plays the button going down. Calling the late update straight after it lets
  // the lantern see the press before a further frame can turn it into a button merely held.
  right->actionState.UpdateState(true);
  lantern->OnItemLateUpdatePostIK();
  EXPECT_TRUE(lantern->on());
  EXPECT_TRUE(lantern->lightContainer->activeSelf());
  EXPECT_TRUE(lantern->glassLit());
  EXPECT_TRUE(right->actionState.isDown()) << "the press is left for others";
  Frames(0.1f);
  EXPECT_TRUE(lantern->on()) << "held down is no new press";
  // The button has to be up for a while before it goes down again, otherwise the second
  // UpdateState(true) would only continue the first press and the lantern would stay on.
  right->actionState.UpdateState(false);
  Frames(0.1f);
  right->actionState.UpdateState(true);
  lantern->OnItemLateUpdatePostIK();
  EXPECT_FALSE(lantern->on());
  EXPECT_FALSE(lantern->glassLit());
  EXPECT_EQ(log.Count("[Lantern] "), 2u);
}

// [SECTION] Soap

TEST_F(LightsBathTest, TheActionButtonWithTheSoapLathersBothHandsUnlessTheOtherHandIsBusy) {
  auto* soap = MakeItem<Soap>("Soap", "Soap");
  soap->soapGeneratedBubblesTemplate.name = "SoapBubbles";
  soap->gameObject()->SetActive(true);
  // An ordinary item set 0.2 m to the side keeps the left hand busy without its box touching the
  // soap's, both being 0.05 m wide.
  auto* cup = MakeItem<Item>("Busy", "Hat", Vector3(-0.2f, 0, 0.35f));
  cup->gameObject()->SetActive(true);
  right->GrabItemRigidBody(soap);
  left->GrabItemRigidBody(cup);
  ASSERT_EQ(left->heldItem.Get(), cup);
  Frames(1.0f);
  right->actionState.UpdateState(true);
  soap->OnItemLateUpdatePostIK();
  // A busy left hand stops the lather for both: the hand with the soap gets no bubbles either.
  EXPECT_FALSE(right->bubbles || left->bubbles) << "the other hand holds something";
  left->AttemptDrop();
  Frames(0.5f);
  // The refused press is used up. Only a release and a new press make the soap try again, now that
  // the left hand is empty.
  right->actionState.UpdateState(false);
  Frames(0.1f);
  right->actionState.UpdateState(true);
  soap->OnItemLateUpdatePostIK();
  EXPECT_TRUE(right->bubbles && left->bubbles);
  // The bubbles start with the press, but the SOAPY attribute is looked for only after they have
  // had 2.5 s to do their work.
  Frames(2.5f);
  EXPECT_TRUE(right->HasAttribute(int32_t(HandState::Attribute::SOAPY)));
  EXPECT_TRUE(left->HasAttribute(int32_t(HandState::Attribute::SOAPY)));
}

TEST(SoapRub, HandsApartDoNotRubNineOrTenFramesOfRubbingLatherAndStillHandsFallBack) {
  Soap soap;
  // 0.15 m apart is not together at the start; the reach widens as the rub builds.
  EXPECT_FALSE(soap.HandsClose(0.15f * 0.15f));
  // HandsClose takes the squared distance, hence the products. At the start the reach therefore
  // lies between 0.13 and 0.15 m.
  EXPECT_TRUE(soap.HandsClose(0.13f * 0.13f));
  // These are the two hands' moves within one step, not their positions. Being opposite, they
  // count as rubbing.
  const Vector3 a(0.01f, 0, 0), b(-0.01f, 0, 0);
  const float dt = 1.0f / 60;
  // Only the steps that return false are counted, so frames + 1 is the step that completed the
  // rub: nine false answers and then a true one give 10. The limit of 20 ends the loop if the
  // lather never comes.
  int frames = 0;
  while (!soap.StepRub(a, b, dt) && frames < 20) ++frames;
  EXPECT_GE(frames + 1, 9) << "not before 0.15 s";
  EXPECT_LE(frames + 1, 10) << "10 x 0.15 s = 1.5, within a frame of float sums";
  EXPECT_FLOAT_EQ(soap.vrTimeRubbed, Soap::kRubFull);
  EXPECT_TRUE(soap.HandsClose(0.28f * 0.28f)) << "about 0.283 m at the full rub";
  // Still hands, or hands moving the same way: no rub; the progress drops to 1 at once and then
  // by 3 per second.
  EXPECT_FALSE(soap.StepRub(Vector3(), Vector3(), dt));
  // The first still step cuts the full rub to exactly 1 whatever its length. The following steps
  // of 0.1 s take 3 x 0.1 = 0.3 each, giving 0.7 and then 0.4.
  EXPECT_FLOAT_EQ(soap.vrTimeRubbed, 1);
  EXPECT_FALSE(soap.StepRub(a, a, 0.1f));
  EXPECT_NEAR(soap.vrTimeRubbed, 0.7f, 1e-5f);
  EXPECT_FALSE(soap.StepRub(a * 0.1f, b * 0.1f, 0.1f)) << "moves below the threshold";
  EXPECT_NEAR(soap.vrTimeRubbed, 0.4f, 1e-5f);
}

// [SECTION] Towel

TEST(TowelHeap, TheHeapGrowsFromAMetreAboveTheFloorToFullOnItAndNeverWhileRacked) {
  struct Case { float floorY, towelY; bool kinematic; float weight; };
  // The weight is a percentage that falls evenly over the first metre: 0.01 m up gives 99, 0.5 m
  // gives 50 and 1 m gives 0. At 3 m it stays at 0 instead of going negative. A kinematic towel,
  // as one on a clip is, gets 0 even near the floor.
  const Case cases[] = {{0, 0.01f, false, 99}, {0, 0, false, 100}, {0, 0.5f, false, 50},
                        {0, 1, false, 0},      {0, 3, false, 0},   {0, 0.01f, true, 0}};
  for (const Case& c : cases) EXPECT_NEAR(Towel::HeapWeight(c.floorY, c.towelY, c.kinematic), c.weight, 1e-3f) << c.towelY;
}

struct TowelTest : LightsBathTest {
  TowelClip* MakeClip(const Vector3& offset) {
    engine::GameObject* go = engine::GameObject::Create("Clip");
    // The clip is a trigger on the region layer, so a towel can overlap it without being pushed
    // away.
    go->SetLayer(Instance::regionLayer);
    go->transform()->SetPosition(head->TransformPoint(offset));
    auto* trigger = go->AddComponent<engine::BoxCollider>();
    trigger->SetSize(Vector3(0.1f, 0.1f, 0.1f));
    trigger->SetIsTrigger(true);
    return go->AddComponent<TowelClip>();
  }
  Towel* MakeTowel(const std::string& name) {
    auto* towel = MakeItem<Towel>(name, "Towel");
    towel->gameObject()->SetActive(true);
    return towel;
  }
};

TEST_F(TowelTest, LetGoNextToAFreeClipItHangsThereAndPickedOffItFreesTheClipButAnOccupiedClipTakesNone) {
  engine::LogCapture log;
  TowelClip* clip = MakeClip(Vector3(0, 0, 0.45f));
  Towel* towel = MakeTowel("Towel");
  // Never hung: taking it frees no clip.
  right->GrabItemRigidBody(towel);
  ASSERT_EQ(right->heldItem.Get(), towel);
  Frames(0.3f);
  // The towel is moved right before the drop with no frame between, so the hand can't pull it
  // back. It is let go 0.1 m below the clip and must hang within AttemptDrop itself, moved to
  // within 0.1 mm of the clip's position.
  towel->rigidBody()->SetPosition(clip->transform()->position() + Vector3(0, -0.1f, 0));
  right->AttemptDrop();
  EXPECT_EQ(clip->activeTowel.Get(), towel);
  EXPECT_EQ(towel->lastWallClip(), clip);
  EXPECT_TRUE(towel->rigidBody()->isKinematic());
  EXPECT_LT((towel->transform()->position() - clip->transform()->position()).magnitude(), 1e-4f);
  EXPECT_EQ(towel->SummaryState(), "on " + clip->sessionReferenceName());
  EXPECT_EQ(right->heldItem.Get(), nullptr);

  // A second towel let go there: the clip is taken, it falls.
  Towel* second = MakeTowel("Second Towel");
  left->GrabItemRigidBody(second);
  Frames(0.3f);
  second->rigidBody()->SetPosition(clip->transform()->position() + Vector3(0, 0.1f, 0));
  left->AttemptDrop();
  EXPECT_EQ(clip->activeTowel.Get(), towel);
  EXPECT_FALSE(second->rigidBody()->isKinematic());
  EXPECT_EQ(second->SummaryState(), "loose");

  // The first one taken off the clip: the clip is free again.
  right->GrabItemRigidBody(towel);
  // The grab alone has to clear both references, as no frame runs before the checks. lastWallClip
  // still names the clip afterwards, so it tells where the towel last hung and not whether it
  // hangs there now; the kinematic flag and the summary tell that.
  EXPECT_EQ(clip->activeTowel.Get(), nullptr);
  EXPECT_EQ(clip->activeTowelAsset.Get(), nullptr);
  EXPECT_EQ(towel->lastWallClip(), clip);
  EXPECT_FALSE(towel->rigidBody()->isKinematic());
  EXPECT_EQ(towel->SummaryState(), "loose");
}

}  // namespace
}  // namespace quom::test
