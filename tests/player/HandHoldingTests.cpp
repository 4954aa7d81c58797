// The holding side of the player's hands (release rules, the point pose, the bag, nearby items
// and the indicator, the hand-body drive, soap) and the player's regions, water, pokes and
// headpats.

#include <memory>
#include <string>
#include <vector>

#include "PlayerTestKit.h"
#include "behaviours/jobs/PassiveBehaviors.h"
#include "behaviours/reactions/PokeBehavior.h"
#include "core/effects/GamePostProcessing.h"
#include "core/foundations/Instance.h"
#include "core/items/Item.h"
#include "companion/Companion.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include <nlohmann/json.hpp>

#include "engine/core/Json.h"
#include "engine/physics/Physics.h"
#include "engine/render/Material.h"
#include "props/items/bag/Bag.h"

using namespace quom;
using namespace quom::test;
using engine::Vector3;
using Anim = Player::Animation;

namespace {

// Exercises what the hands hold, release, point at and touch by setting grip and action states
// directly and then calling the player's own handlers. The helpers keep an order that the tests
// rely on: the input state is updated first, the item interaction reads it next, and a frame
// passes before the following press or release. The region fixture further down builds on this one
// and passes hand-made trigger and collision parts to the player, stepping the world where physics
// has to catch up.
struct HandHoldingTest : PlayerRigTest {
  // An item with settings of its own at a point; layer items unless told.
  Item* AddItem(const std::string& name, const Vector3& at, std::function<void(Item::ItemSettings&)> tune = {}) {
    // Each item gets its own settings object, so tuning one cannot change another.
    auto settings = std::make_shared<Item::ItemSettings>();
    settings->allowChangeOwner = true;
    // Runs after the default above, so a test can override that as well.
    if (tune) tune(*settings);
    return Spawn<Item>(name, [&](Item& i) {
      i.transform()->SetPosition(at);
      i.SetSettings(settings);
    });
  }
  // The hand holds the item as after the grab press: grip still down.
  void HoldWithGripDown(PlayerHandState* hand, Item* item) {
    // The grip goes down before the pickup, so that a later update with false counts as letting go
    // of this item.
    hand->gripState.UpdateState(true);
    ASSERT_TRUE(hand->Pickup(item));
    hand->holdType = HoldType::OBJECT;
    // The press gets a frame of its own, apart from the release that follows.
    NextFrame();
  }
  void NextFrame() { world->StepFrame(1.0f / 60); }
  // One keyboard interact event through both bindings, then the hand's item interaction.
  void Key(PlayerHandState* hand, bool down, bool alt) {
    // Both states must be current before the interaction call, which is where the hand acts on
    // them. The alt flag stands for Shift and decides whether a press reaches the grip of a hand
    // that is already holding.
    hand->UpdateKeyboardGripAndAction(down, alt);
    hand->actionState.UpdateState(down);
    player->LateUpdatePostIKItemInteraction(hand);
  }
  // The VR path: only the grip changes, and the action state is left alone.
  void Grip(PlayerHandState* hand, bool down) {
    hand->gripState.UpdateState(down);
    player->LateUpdatePostIKItemInteraction(hand);
  }
  engine::Transform* Bone(PlayerHandState* hand) { return hand->fingerHandBone(); }
};

TEST_F(HandHoldingTest, TheReleaseFollowsTheItemsToggleWithKeysAndTheSettingInVR) {
  struct Case { Player::ControlType mode; bool toggleHolding; bool disableGrabToggle; bool releaseDrops; };
  // With keys, the second row keeps the item although disableGrabToggle is on, so the item's own
  // toggle decides. The VR rows keep the item with that setting off and drop it with the setting
  // on.
  for (const Case& c : {Case{Player::ControlType::KEYBOARD, false, false, true}, Case{Player::ControlType::KEYBOARD, true, true, false},
                        Case{Player::ControlType::VR, true, false, false}, Case{Player::ControlType::VR, false, true, true}}) {
    player->m_controls = c.mode;
    settings->m_disableGrabToggle = c.disableGrabToggle;
    Item* item = AddItem("Item", Vector3(0, 1, 1), [&](Item::ItemSettings& s) { s.toggleHolding = c.toggleHolding; });
    HoldWithGripDown(right, item);
    if (c.mode == Player::ControlType::KEYBOARD) Key(right, false, false);
    else Grip(right, false);
    // An item without a main occupy state is held by nobody, which is how a drop is recognised
    // here.
    EXPECT_EQ(item->mainOccupyState() == nullptr, c.releaseDrops) << engine::EnumName(c.mode) << " " << c.toggleHolding;
    NextFrame();
    if (!c.releaseDrops) {  // the next press drops it
      // Shift is needed with keys, because a plain press would act with the item and keep it.
      if (c.mode == Player::ControlType::KEYBOARD) Key(right, true, true);
      else Grip(right, true);
      EXPECT_EQ(item->mainOccupyState(), nullptr) << engine::EnumName(c.mode);
      if (c.mode == Player::ControlType::KEYBOARD) {
        EXPECT_TRUE(right->actionState.isDown()) << "Shift + press also acts";
      }
      NextFrame();
      // The second press left the grip down. It is let go here so that the next case starts with a
      // released hand.
      Grip(right, false);
    }
    NextFrame();
  }
}

TEST_F(HandHoldingTest, APlainPressOfAToggleHeldItemActsAndKeepsIt) {
  Item* item = AddItem("Item", Vector3(0, 1, 1));
  HoldWithGripDown(right, item);
  Key(right, false, false);
  NextFrame();
  // No Shift: the press goes to the action state alone, so the grip stays up and the item stays in
  // the hand.
  Key(right, true, false);
  EXPECT_EQ(item->mainOccupyState(), right);
  EXPECT_TRUE(right->actionState.isDown());
  EXPECT_FALSE(right->gripState.state());
}

TEST_F(HandHoldingTest, AnEmptyPressPointsUntilTheGripGoesUpAndNothingMovesWhileGrabbingIsOff) {
  for (bool enabled : {true, false}) {
    enabled ? player->EnableGrabbing() : player->DisableGrabbing();
    Grip(right, true);
    // The idle animation changes within the press itself, before any step; the state machine
    // follows in the next line. With grabbing off, both remain IDLE.
    EXPECT_EQ(right->animSys()->idleAnimation, enabled ? Anim::POINT : Anim::IDLE) << enabled;
    EXPECT_TRUE(StepUntil(right, enabled ? Anim::POINT : Anim::IDLE, 1));
    NextFrame();
    Grip(right, false);
    EXPECT_EQ(right->animSys()->idleAnimation, Anim::IDLE);
    EXPECT_TRUE(StepUntil(right, Anim::IDLE, 1));
    NextFrame();
  }
}

TEST_F(HandHoldingTest, AnItemReleasedAtABagIsStoredButTheBagItselfIsNot) {
  Bag* bag = Spawn<Bag>("Bag", [&](Bag& b) {
    b.gameObject()->SetLayer(Instance::itemsLayer);
    b.transform()->SetPosition(Bone(right)->position() + Vector3(0.1f, 0, 0));
    // The small radius keeps both distances clear of the 0.15 m limit however they are measured.
    // At unit scale, a bag 0.1 m away has its surface at 0.08 m, and one 0.2 m away has it at 0.18
    // m.
    b.gameObject()->AddComponent<engine::SphereCollider>()->SetRadius(0.02f);
  });
  auto bagSettings = std::make_shared<Item::ItemSettings>();
  bagSettings->itemType = Item::Type::BAG;
  bag->SetSettings(bagSettings);
  Item* peach = AddItem("Peach", Vector3(0, 1, 1), [](Item::ItemSettings& s) { s.toggleHolding = false; });
  auto releaseNearBag = [&](Item* held, float away) {
    HoldWithGripDown(right, held);
    // The bone is read again after the pickup, because the frame that ran in between can move the
    // hand.
    bag->transform()->SetPosition(Bone(right)->position() + Vector3(away, 0, 0));
    NextFrame();  // the bag's collider moves with the step
    Key(right, false, false);
    NextFrame();
  };
  // The cast gives both list entries the same type, which the braced list needs. The bag and the
  // peach are released at the same distance, so only what is held differs.
  for (Item* held : {static_cast<Item*>(bag), peach}) releaseNearBag(held, 0.1f);
  // Exactly one: a bag that had stored itself would add to the count.
  ASSERT_EQ(bag->ItemCount(), 1);
  EXPECT_EQ(bag->storedItems().front().items.front().Get(), peach);
  EXPECT_FALSE(peach->gameObject()->activeSelf()) << "inside the bag";
  // Farther than 0.15 m nothing is stored.
  Item* plum = AddItem("Plum", Vector3(0, 1, 1), [](Item::ItemSettings& s) { s.toggleHolding = false; });
  releaseNearBag(plum, 0.2f);
  EXPECT_EQ(bag->ItemCount(), 1);
}

TEST_F(HandHoldingTest, TheNearestCandidateIsMarkedLaterEntriesWinTiesAndThePlayersOwnNeverAre) {
  ASSERT_NE(Bone(right), nullptr);
  for (int i = 0; i < 3; ++i) NextFrame();  // the rig settles where the head is
  // Read after the rig has settled, because the distances below hold only while the bone stays
  // where it was measured.
  const Vector3 bone = Bone(right)->position();
  // First and Second tie at 0.3 m, Far is at 0.6 m, and Worn is nearest at 0.1 m but will belong
  // to the player.
  Item* first  = AddItem("First", bone + Vector3(0.3f, 0, 0));
  Item* second = AddItem("Second", bone + Vector3(-0.3f, 0, 0));
  Item* far    = AddItem("Far", bone + Vector3(0, 0.6f, 0));
  Item* worn   = AddItem("Worn", bone + Vector3(0, 0.1f, 0));
  ASSERT_TRUE(left->Pickup(worn));  // the player's own
  // First is added before Second, so the tie between them must go to Second.
  for (Item* i : {first, far, second, worn}) right->AddToNearestItems(i, int32_t(CharacterTriggerCallback::Type::VIEW));
  // A second volume for an item already listed extends its entry instead of adding one, so the
  // size stays at 4.
  right->AddToNearestItems(first, int32_t(CharacterTriggerCallback::Type::RIGHT_PALM));
  ASSERT_EQ(right->hoverItems.size(), 4u);
  auto scan = [&] {
    // Eight frames are about 0.13 s, enough for one scan to fall inside.
    for (int i = 0; i < 8; ++i) NextFrame();  // the item interaction scans every 0.1 s
  };
  scan();
  EXPECT_EQ(right->nearestItem(), second);
  // Leaving one volume keeps an entry in the other.
  right->RemoveFromNearestItems(first, int32_t(CharacterTriggerCallback::Type::VIEW));
  // First is still inside the palm volume, so its entry survives leaving the view.
  EXPECT_EQ(right->hoverItems.size(), 4u);
  // Second was only in the view, so this removes it entirely and leaves First, Far and Worn.
  right->RemoveFromNearestItems(second, int32_t(CharacterTriggerCallback::Type::VIEW));
  engine::Destroy(first->gameObject());
  NextFrame();
  scan();
  EXPECT_EQ(right->nearestItem(), far);
  // Destroying First does not touch the list by itself. The next scan drops the dead entry, which
  // leaves Far and Worn.
  EXPECT_EQ(right->hoverItems.size(), 2u) << "the gone one left at the scan";
  far->SetAttribute(int32_t(Item::Attributes::DISABLE_PICKUP));
  scan();
  // Only Worn could still be picked, and the player's own item is never marked, so the result is
  // null and not the next best.
  EXPECT_EQ(right->nearestItem(), nullptr);
}

TEST_F(HandHoldingTest, AHandBodyBeyond0866mOfItsWristJumpsToItAndNearerOneIsPushed) {
  Item* self = Spawn<Item>("Hand body", [&](Item& i) {
    // Without gravity, the velocity read below comes from the drive alone.
    i.gameObject()->AddComponent<engine::Rigidbody>()->SetUseGravity(false);
    i.SetSettings(std::make_shared<Item::ItemSettings>());  // the item takes its body at creation
  });
  right->m_selfItem = self;
  engine::Transform* wrist = right->wristBone();
  ASSERT_NE(wrist, nullptr);
  for (float away : {0.9f, 0.8f}) {
    // The position and velocity are reset for each distance, so the second case carries nothing
    // over from the first.
    self->rigidBody()->SetPosition(wrist->position() + Vector3(away, 0, 0));
    self->rigidBody()->SetVelocity(Vector3::zero());
    right->ApplyRigidBodyTransform();
    // No world step runs after the call, so a body within a millimetre of the wrist was placed
    // there directly and did not travel.
    const bool jumped = Vector3::Distance(self->rigidBody()->position(), wrist->position()) < 1e-3f;
    EXPECT_EQ(jumped, away > 0.866f) << away;
    if (!jumped) {
      // The body sits on the +x side, so the push is negative. At 0.8 m the drive gives about -51,
      // and the bound of -40 leaves room for small differences.
      EXPECT_LT(self->rigidBody()->velocity().x, -50 * away) << "pushed by d x 64";
    }
  }
}

TEST_F(HandHoldingTest, AHoldPoseWithoutARowFallsBackToTheGenericOne) {
  for (Anim pose : {Anim::NONE, Anim::UNUSED, Anim::PEACH}) {
    Item* item = AddItem("Item", Vector3(0, 1, 1), [&](Item::ItemSettings& s) { s.playerHeldAnimation = pose; });
    // The hook is called directly, without a pickup, so the idle animation is the only effect
    // examined.
    right->OnPreApplyHoldingTransform(item);
    EXPECT_EQ(right->animSys()->idleAnimation, pose == Anim::PEACH ? Anim::PEACH : Anim::GENERIC) << engine::EnumName(pose);
  }
}

TEST_F(HandHoldingTest, BubblesMakeTheHandSoapyAfterTwoSecondsAndWaterCleansIt) {
  engine::LogCapture log;
  right->CleanHand();
  EXPECT_EQ(log.Count("ERROR"), 0u) << "a clean hand changes nothing";
  right->GenerateBubbles(engine::Template::Load("SoapBubbles"), true);
  ASSERT_NE(right->bubbles.Get(), nullptr);
  // Called with true, the bubbles come out mirrored on x.
  EXPECT_EQ(right->bubbles->transform()->localScale(), Vector3(-1, 1, 1));
  // Kept to prove by identity that the second call neither replaces nor rebuilds the bubbles.
  engine::GameObject* first = right->bubbles.Get();
  right->GenerateBubbles(engine::Template::Load("SoapBubbles"), false);
  EXPECT_EQ(right->bubbles.Get(), first) << "no second bubbles";
  // 100 frames are about 1.67 s, short of the two seconds. The 30 frames further down bring the
  // total to about 2.17 s.
  for (int i = 0; i < 100; ++i) world->StepFrame(1.0f / 60);
  EXPECT_FALSE(right->HasAttribute(int32_t(HandState::Attribute::SOAPY))) << "still growing";
  for (int i = 0; i < 30; ++i) world->StepFrame(1.0f / 60);
  EXPECT_TRUE(right->HasAttribute(int32_t(HandState::Attribute::SOAPY)));
  right->CleanHand();
  EXPECT_EQ(right->bubbles.Get(), nullptr);
  EXPECT_FALSE(right->HasAttribute(int32_t(HandState::Attribute::SOAPY)));
  // Soapy without bubbles: an error, nothing changes.
  left->SetAttribute(int32_t(HandState::Attribute::SOAPY));
  left->CleanHand();
  EXPECT_TRUE(log.HasLine("ERROR SOAPY bubbles is null, cannot clean!"));
  EXPECT_TRUE(left->HasAttribute(int32_t(HandState::Attribute::SOAPY)));
  // A template with nothing but a name has no renderer to grow.
  engine::Template bare = engine::Template::FromJson("Bare", engine::Json::parse(R"({"name": "Bare"})"));
  left->SetAttribute(int32_t(HandState::Attribute::NONE));
  left->GenerateBubbles(bare, false);
  EXPECT_TRUE(log.HasLine("generateBubblesObj doesn't have a Mesh Renderer!"));
  // The call gave up before starting the routine, so nothing is left running on the hand.
  EXPECT_FALSE(left->generateBubblesRoutine.Running());
}

// [SECTION] Regions, water, pokes and headpats

struct PlayerRegionTest : HandHoldingTest {
  engine::SphereCollider* Sphere(const std::string& name, const Vector3& at, float radius) {
    engine::GameObject* go = engine::GameObject::Create(name);
    go->transform()->SetPosition(at);
    auto* s = go->AddComponent<engine::SphereCollider>();
    s->SetRadius(radius);
    // A trigger reports overlaps without pushing the player's body out, so the body can be placed
    // at the very centre.
    s->SetIsTrigger(true);
    return s;
  }
  CharacterTriggerCallback* Part(CharacterTriggerCallback::Type type) {
    // Each part sits on an object of its own and only tells the player's handlers which body part
    // was touched; the tests call those handlers themselves.
    auto* c = engine::GameObject::Create("Part")->AddComponent<CharacterTriggerCallback>();
    c->m_owner = player;
    c->m_collisionPart = type;
    return c;
  }
  // A frame exactly as long as the fixed step, so that physics advances along with it.
  void PhysicsStep() { world->StepFrame(engine::Time::fixedDeltaTime()); }
};

TEST_F(PlayerRegionTest, TheLowCeilingFollowsTheFirstSphereFromCentreToEdgeAndLiftsOnLeaving) {
  auto* root  = Part(CharacterTriggerCallback::Type::ROOT);
  // The name is the only mark that sets this object apart from any other trigger sphere.
  auto* first = Sphere("KEYBOARD_HANDICAP", Vector3(0, 0, 0), 2);
  auto* other = Sphere("KEYBOARD_HANDICAP", Vector3(5, 0, 0), 2);
  player->OnCharacterTriggerEnter(root, first);
  struct Case { float x; float bound; };
  // The bound rises evenly from centre to edge: 0.5 + 0.9 * distance / radius. With a radius of 2,
  // x = 1 gives 0.5 + 0.45 = 0.95.
  for (const Case& c : {Case{0, 0.5f}, Case{1, 0.95f}, Case{2, 1.4f}}) {
    player->rigidBody()->SetPosition(Vector3(c.x, 0, 0));
    PhysicsStep();
    EXPECT_NEAR(player->keyboardMaxHeightOverride, c.bound, 1e-3f) << c.x;
  }
  player->OnCharacterTriggerEnter(root, other);  // the first keeps control
  player->rigidBody()->SetPosition(Vector3(0, 0, 0));
  PhysicsStep();
  // The other sphere's centre is 5 m away, well beyond its radius, so a bound of 0.5 can only come
  // from the first sphere.
  EXPECT_NEAR(player->keyboardMaxHeightOverride, 0.5f, 1e-3f);
  // The player is put down to the floor height first, so that leaving has something to lift.
  player->keyboardTargetHeight = player->keyboardFloorHeight;
  player->OnCharacterTriggerExit(root, first);
  EXPECT_EQ(player->keyboardTargetHeight, player->keyboardStandingHeight);
  EXPECT_EQ(player->keyboardMaxHeightOverride, player->keyboardStandingHeight) << "moved out from deep inside";

  engine::LogCapture log;
  engine::GameObject* box = engine::GameObject::Create("KEYBOARD_HANDICAP");
  player->OnCharacterTriggerEnter(root, box->AddComponent<engine::BoxCollider>());
  EXPECT_TRUE(log.HasLine("ERROR HalfKeyboardCrouch only supported for sphere colliders"));
  EXPECT_FALSE(player->halfCrouchRoutine.Running());
}

TEST_F(PlayerRegionTest, TheHeadIsUnderWaterOnlyInsideTheBoxBoundsAndPalmsAreCleaned) {
  auto* post = Spawn<GamePostProcessing>("Post");
  post->screenMaterials = {engine::Material::Create("ScreenUnderwater")};
  director->m_postProcessing = post;
  engine::GameObject* water = engine::GameObject::Create("Water");
  water->SetLayer(Instance::waterLayer);
  // The box is one metre high around 10.5, so its top, the water line of this test, is at 11.
  water->transform()->SetPosition(Vector3(0, 10.5f, 0));
  auto* box = water->AddComponent<engine::BoxCollider>();
  box->SetIsTrigger(true);
  PhysicsStep();
  auto* headPart = Part(CharacterTriggerCallback::Type::HEAD);
  // The enter event arrives while the head is not in the water, so the event alone must not switch
  // the effect on.
  player->OnCharacterTriggerEnter(headPart, box);
  // The head stands keyboardCurrentHeight above the root.
  auto headAt = [&](float y) {
    // The body is placed lower by the current head height, which puts the head itself at y.
    player->rigidBody()->SetPosition(Vector3(0, y - player->GetKeyboardCurrentHeight(), 0));
    PhysicsStep();
  };
  for (float y : {11.2f, 10.8f, 11.2f}) {  // entered above the bounds, dipped, up again
    headAt(y);
    EXPECT_EQ(post->usingUnderwater(), y < 11) << y;
  }
  // The head goes back under before the exit, so it is the exit that must end the effect and not
  // the height.
  headAt(10.8f);
  player->OnCharacterTriggerExit(headPart, box);
  EXPECT_FALSE(post->usingUnderwater()) << "the last box left";
  EXPECT_TRUE(player->waterBoxColliders.empty());

  right->SetAttribute(int32_t(HandState::Attribute::SOAPY));
  // The bubbles are needed because cleaning a soapy hand without any only logs an error and leaves
  // it soapy.
  right->bubbles = engine::GameObject::Create("Bubbles");
  player->OnCharacterTriggerEnter(Part(CharacterTriggerCallback::Type::RIGHT_PALM), box);
  EXPECT_FALSE(right->HasAttribute(int32_t(HandState::Attribute::SOAPY)));
}

// A holder of the companion's, so that an item's main owner is her.
class CompanionHolder : public OccupyState {
public:
  // A fixed identity anchor is enough, since only the ownership of the held item matters here.
  void GetRigidBodyBlendConnectedAnchor(Vector3& p, engine::Quaternion& r) override {
    p = Vector3::zero();
    r = engine::Quaternion::identity();
  }
};

TEST_F(PlayerRegionTest, APointingEmptyHandPokesHerTummyAndAFreeIdleHandPats) {
  Companion* her = Spawn<Companion>("Her");
  // The owner is set before the pickup, because the item's owner is found through its holder.
  auto* holder = Spawn<CompanionHolder>("Holder", [&](CompanionHolder& h) { h.m_owner = her; });
  Item* tummy = AddItem("Tummy", Vector3(0, 1, 0));
  auto* collider = tummy->gameObject()->AddComponent<engine::SphereCollider>();
  ASSERT_TRUE(holder->Pickup(tummy));
  // The body-part table is how a touched collider is recognised as her tummy.
  her->colliderBodyParts[size_t(Companion::BodyPart::TUMMY_CC)] = collider;
  ASSERT_NE(her->passive(), nullptr);
  engine::Collision touch;
  touch.collider = collider;
  auto* palm = engine::GameObject::Create("Palm")->AddComponent<CharacterCollisionCallback>();
  palm->m_owner = player;
  palm->m_collisionPart = CharacterCollisionCallback::Type::RIGHT_PALM;
  // The hand's own item, coming at her or lying still.
  auto handKind = std::make_shared<Item::ItemSettings>();
  handKind->itemType = Item::Type::CHARACTER;
  engine::Rigidbody* palmBody = nullptr;
  right->m_selfItem = Spawn<Item>("Palm item", [&](Item& i) {
    // The palm item is level with the tummy and 0.3 m in front of it on z, so moving toward her
    // means a negative z velocity.
    i.transform()->SetPosition(Vector3(0, 1, 0.3f));
    palmBody = i.gameObject()->AddComponent<engine::Rigidbody>();
    palmBody->SetUseGravity(false);
    i.SetSettings(handKind);
  });
  player->OnCharacterCollisionEnter(palm, touch);
  EXPECT_NE(right->animSys()->targetAnim, Anim::POKE) << "not pointing";
  right->animSys()->SetTargetAndIdleAnimation(Anim::POINT);
  // The hand has to be playing POINT, not just to have been asked for it, before the next touch
  // counts.
  ASSERT_TRUE(StepUntil(right, Anim::POINT, 1));
  palmBody->SetVelocity(Vector3::zero());
  player->OnCharacterCollisionEnter(palm, touch);
  EXPECT_NE(right->animSys()->targetAnim, Anim::POKE) << "she refused a hand that does not come at her";
  // The z part of -0.5 closes the gap from 0.3 toward 0. Position and pose are the same as in the
  // refused touch, so the velocity alone changes the answer.
  palmBody->SetVelocity(Vector3(0, -0.5f, -0.5f));
  player->OnCharacterCollisionEnter(palm, touch);
  // No step has run since the touch, so the poke is still a pending request.
  EXPECT_EQ(right->animSys()->targetAnim, Anim::POKE);

  // The pat needs a hand that is idle, so this is settled before asking.
  EXPECT_TRUE(StepUntil(left, Anim::IDLE, 1));
  EXPECT_FALSE(player->AttemptApplyHeadpatAsSource(nullptr));
  left->SetAttribute(int32_t(HandState::Attribute::SOAPY));
  EXPECT_TRUE(player->AttemptApplyHeadpatAsSource(left));
  // The hand was made soapy above, and a soapy hand takes the scrub pose.
  EXPECT_EQ(left->animSys()->idleAnimation, Anim::HEADPAT_SCRUB);
  // Only the hold type is changed; no item is put into the hand.
  left->holdType = HoldType::OBJECT;
  EXPECT_FALSE(player->AttemptApplyHeadpatAsSource(left)) << "a holding hand";
}

}  // namespace
