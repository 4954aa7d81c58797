// Containers and spilled substance, on the content's own cup and jar.

#include <cmath>
#include <string>
#include <vector>

#include "core/save/SavedProperty.h"
#include "core/sound/SoundManager.h"
#include "engine/audio/Audio.h"
#include "engine/render/Particles.h"
#include "props/PropsTestKit.h"

namespace quom::test {
namespace {

using Substance = SubstanceSpill::Substance;
using engine::Vector3;

// Follows substance from one container to another: a spill turns the amount into an offer shared
// by its carriers, a carrier's contact hands that offer to a container, and the container adds it
// over several frames. Contacts are mostly reported by hand, while one test lets carriers really
// fall. Since a fill takes time, a target's amount is read only after its fill has ended. Tilts
// are set on the rigid body, and a frame is stepped before they are tested.
struct ContainerTest : PropsTest {
  // A cup that holds `amount` of water and takes up to `capacity`.
  Container* Cup(float amount, float capacity = 10, const Vector3& at = Vector3::zero()) {
    // The capacity is set before the amount, and the change of 0 then takes the cup through its
    // normal change path, so what is shown matches an amount that was set directly.
    Container* c = Make<Container>("WaterCup", at);
    c->maxSubstanceAmount = capacity;
    c->SetSubstanceAmount(amount);
    c->ChangeSubstanceAmount(0);
    return c;
  }
  // Frames until the fills under way have ended.
  void FinishFills(Container* c, float dt = 1.0f / 60) {
    // The limit of 200 frames, about 3.3 seconds at the default step, makes a fill that never ends
    // show up as a failed check instead of a hanging test.
    for (int i = 0; i < 200 && c->isFilling(); ++i) world->StepFrame(dt);
  }
};

TEST_F(ContainerTest, AnInstantSpillSendsItsWholeUnitsToTheFirstContainerAndLosesTheRest) {
  struct Case {
    float held;
    int   travels;
  };
  // Whole units are cut down from the amount, so 7.6 sends 7 and 0.9 sends nothing. 0.995 still
  // sends 1: an amount this close to a unit counts as one, so that small float losses do not cost
  // a whole unit.
  for (const Case& c : {Case{7.6f, 7}, Case{0.9f, 0}, Case{0.995f, 1}}) {
    SCOPED_TRACE(c.held);
    Container* source = Cup(c.held);
    Container* first  = Cup(0, 10, Vector3(1, 0, 0));
    Container* second = Cup(0, 10, Vector3(2, 0, 0));
    source->OnSpillContents();
    SubstanceSpill* spill = source->substanceSpill.Get();
    ASSERT_NE(spill, nullptr);
    EXPECT_EQ(source->substanceAmount(), 0) << "the amount left of the whole units is lost";
    EXPECT_EQ(spill->activeSpillAmount(), float(c.travels));
    // Carriers are sent out only if there is a whole unit to carry.
    ASSERT_EQ(spill->lastCarriers().size(), c.travels > 0 ? 8u : 0u);
    if (c.travels == 0) continue;
    // All eight carriers share one amount. The first to touch a container delivers all 7 units, so
    // a later carrier of the same spill must find nothing; otherwise the substance would multiply.
    spill->lastCarriers()[3]->CheckContainerContact(first);
    spill->lastCarriers()[5]->CheckContainerContact(second);  // carries nothing any more
    FinishFills(first);
    EXPECT_FLOAT_EQ(first->substanceAmount(), float(c.travels));
    EXPECT_EQ(second->substanceAmount(), 0);
    EXPECT_EQ(spill->activeSpillAmount(), 0);
  }
}

TEST_F(ContainerTest, CarriersFallingIntoAnotherCupDeliverThereAndNeverFeedTheirOwnCup) {
  // A static floor under a cup, and a full cup held upside down over it.
  engine::GameObject* floor = engine::GameObject::Create("Floor");
  floor->SetLayer(Instance::wallsStatic);
  // The floor is 0.1 thick and centred at -0.05, so its top lies at y = 0, right under the cup.
  floor->transform()->SetPosition(Vector3(0, -0.05f, 0));
  floor->AddComponent<engine::BoxCollider>()->SetSize(Vector3(4, 0.1f, 4));
  Container* below  = Cup(0, 10);
  Container* source = Cup(2, 10, Vector3(0, 0.6f, 0));
  // Kinematic, so that the source hangs upside down in place while its carriers fall.
  source->rigidBody()->SetIsKinematic(true);
  source->rigidBody()->SetRotation(engine::Quaternion::Euler(180, 0, 0));
  Frames(1);
  source->OnSpillContents();
  // 1.5 seconds cover both the fall from 0.6 and the fill that follows it.
  Frames(90);
  EXPECT_FLOAT_EQ(below->substanceAmount(), 2);
  EXPECT_EQ(source->substanceAmount(), 0);
  EXPECT_EQ(source->substanceSpill->activeSpillAmount(), 0);

  // The source itself never takes its own spill, even with room and the right substance.
  Container* again = Cup(1.5f, 10);
  // 1.5 holds one whole unit, so 1 travels and the half is lost. Every carrier then touches its
  // own cup, and the offer must still be 1 afterwards.
  again->OnSpillContents();
  for (const auto& carrier : again->substanceSpill->lastCarriers()) carrier->CheckContainerContact(again);
  EXPECT_EQ(again->substanceAmount(), 0);
  EXPECT_EQ(again->substanceSpill->activeSpillAmount(), 1);
}

TEST_F(ContainerTest, AClosedContainerNeitherSpillsNorTakesAndTheCarrierKeepsItsAmountForTheNext) {
  Container* closed = Make<Container>("FlourJar", Vector3(1, 0, 0));
  Container* open   = Make<Container>("FlourJar", Vector3(2, 0, 0));
  ContainerLid* lid = Make<ContainerLid>("JarLid", Vector3(3, 0, 0));
  ASSERT_TRUE(closed->SetLid(lid));
  const float before = closed->substanceAmount();
  closed->OnSpillContents();
  EXPECT_EQ(closed->substanceSpill->activeSpillAmount(), 0) << "a closed jar pours nothing";
  // The substance and amount would be accepted by an open jar, so the lid alone is the reason for
  // the refusal.
  EXPECT_FALSE(closed->AttemptReceiveSubstanceSpill(Substance::FLOUR, 1));

  Container* source = Make<Container>("FlourJar", Vector3(4, 0, 0));
  source->OnSpillContents();  // a continuous pour: 0.5 travels with the carrier on the pour
  // The carrier of a continuous pour is looked up below the jar itself, unlike the carriers of an
  // instant spill, which are read from lastCarriers.
  auto* carrier = source->gameObject()->GetComponentInChildren<SubstanceCollisionCallback>();
  ASSERT_NE(carrier, nullptr);
  carrier->CheckContainerContact(closed);
  // A refused contact must not use up the offer, or touching a closed jar on the way would destroy
  // the flour.
  EXPECT_FLOAT_EQ(source->substanceSpill->activeSpillAmount(), 0.5f);
  carrier->CheckContainerContact(open);
  FinishFills(open);
  // Both jars come from the same template and start with the same amount, so the closed jar's
  // reading serves as the open jar's starting value.
  EXPECT_NEAR(open->substanceAmount(), before + 0.5f, 1e-5f);
  EXPECT_EQ(closed->substanceAmount(), before);
  EXPECT_EQ(source->substanceSpill->activeSpillAmount(), 0);
}

TEST_F(ContainerTest, AContinuousPourOffersHalfAUnitEveryFrameAndKeepsItsOwnAmount) {
  Container* jar = Make<Container>("FlourJar");
  ASSERT_FALSE(jar->instantSpill);
  const float held = jar->substanceAmount();
  for (int frame = 0; frame < 3; ++frame) {
    jar->OnSpillContents();
    // OnSpillContents is called directly here, so the flag is lowered by hand to the state a tip
    // through the late update leaves behind. The upright update below relies on it to end the
    // pour.
    jar->tipReset = false;
    EXPECT_FLOAT_EQ(jar->substanceSpill->activeSpillAmount(), 0.5f);
    // Taking the offer away each time shows that the next frame's 0.5 is a new one and not a
    // leftover, and that it does not grow to 1 or 1.5.
    jar->substanceSpill->ConsumeSpill(nullptr);
  }
  EXPECT_EQ(jar->substanceAmount(), held);
  EXPECT_TRUE(jar->substanceSpillFX->isPlaying());
  // Upright again: the pour's particles stop.
  jar->OnItemLateUpdatePostIK();
  EXPECT_FALSE(jar->substanceSpillFX->isPlaying());
}

TEST_F(ContainerTest, AFillAddsExactlyTheOfferedAmountAt60FpsAndWithALongFrame) {
  // A fill is spread over frames by frame time. With 0.3 a frame the shares are large, and the
  // last one must be cut so that the total is still 3.
  for (float dt : {1.0f / 60, 0.3f}) {
    SCOPED_TRACE(dt);
    Frames(1, dt);  // the frame time the offer's first share uses
    Container* cup = Cup(0);
    ASSERT_TRUE(cup->AttemptReceiveSubstanceSpill(Substance::WATER, 3));
    FinishFills(cup, dt);
    EXPECT_NEAR(cup->substanceAmount(), 3, 1e-5f);
  }
  Container* nearlyFull = Cup(9);
  ASSERT_TRUE(nearlyFull->AttemptReceiveSubstanceSpill(Substance::WATER, 3)) << "taken whole, the rest is lost";
  // 9 + 3 would be 12; the amount stops at the capacity of 10 and the fill still has to end.
  FinishFills(nearlyFull);
  EXPECT_EQ(nearlyFull->substanceAmount(), 10);

  // What a container refuses.
  Container* cup = Cup(0);
  // Wrong substance, zero, negative and NaN are each refused. NaN needs care because every
  // ordering comparison with it is false, so a test such as amount <= 0 would let it through.
  EXPECT_FALSE(cup->AttemptReceiveSubstanceSpill(Substance::FLOUR, 1));
  EXPECT_FALSE(cup->AttemptReceiveSubstanceSpill(Substance::WATER, 0));
  EXPECT_FALSE(cup->AttemptReceiveSubstanceSpill(Substance::WATER, -2));
  EXPECT_FALSE(cup->AttemptReceiveSubstanceSpill(Substance::WATER, std::nanf("")));
}

TEST_F(ContainerTest, OffersEveryPhysicsStepPlayTheFillSoundOncePerStretch) {
  engine::GameObject* pool = engine::GameObject::Create("Pool");
  // The pool stays inactive until its sources are in the manager's list, so the manager is not
  // switched on with an empty one.
  pool->SetActive(false);
  auto* manager = pool->AddComponent<SoundManager>();
  std::vector<engine::AudioSource*> sources;
  for (int i = 0; i < 8; ++i) {
    engine::GameObject* s = engine::GameObject::Create("Source", pool->transform());
    sources.push_back(s->AddComponent<engine::AudioSource>());
    manager->audioSources.emplace_back(sources.back());
  }
  pool->SetActive(true);
  // The plays of all eight sources are summed, because the test does not depend on which source
  // the manager picks.
  auto oneShots = [&] {
    int n = 0;
    for (auto* s : sources) n += s->oneShotCount();
    return n;
  };
  Container* cup = Cup(0);
  // 0.3 s of the sink's offers: a fixed step's worth every step, each a fill of its own.
  for (int step = 0; step < 15; ++step) {
    // Each step offers an amount equal to the step's length, so 15 steps of 0.02 make 0.3 units. A
    // sound for each accepted offer would give 15 plays instead of 1.
    cup->AttemptReceiveSubstanceSpill(Substance::WATER, engine::Time::fixedDeltaTime());
    Frames(1, engine::Time::fixedDeltaTime());
  }
  EXPECT_EQ(oneShots(), 1);
  EXPECT_TRUE(cup->isFilling());
}

TEST_F(ContainerTest, TheStatusTextCountsStoredTenthsAndIsEmptyWhenEmpty) {
  struct Case {
    float       amount;
    std::string text;
  };
  // The results fit an amount rounded up to tenths and then cut to a whole number: 2.35 becomes
  // 2.4 and reads 2, 2.9 stays and reads 2, while 2.91 becomes 3.0 and reads 3. 0.05 becomes 0.1
  // and reads 0 Water, so the text is blank only for a cup that is really empty.
  for (const Case& c : {Case{0, ""}, Case{0.05f, "0 Water"}, Case{2.35f, "2 Water"}, Case{2.9f, "2 Water"},
                        Case{2.91f, "3 Water"}, Case{9.95f, "10 Water"}, Case{10, "10 Water"}}) {
    SCOPED_TRACE(c.amount);
    Container* cup = Cup(c.amount);
    const std::string summary = cup->SummaryState();
    // The quotes are part of the search, so 2 Water cannot be found inside a longer number, and
    // the empty text is matched as a pair of quotes.
    EXPECT_NE(summary.find("\"" + c.text + "\""), std::string::npos) << summary;
  }
  EXPECT_EQ(Cup(2.55f, 10)->SummaryState(), "2.55/10 WATER \"2 Water\"");
}

TEST_F(ContainerTest, NothingTipsOutInTheHalfSecondAfterAPickup) {
  Container* cup = Cup(2);
  cup->rigidBody()->SetIsKinematic(true);
  cup->rigidBody()->SetRotation(engine::Quaternion::Euler(0, 0, 100));
  Frames(1);
  // The pickup time is moved back by hand instead of waiting: 0.4 seconds ago is inside the half
  // second, 0.6 is past it. The tilt is the same both times, so time alone decides.
  cup->lastPickupTime = engine::Time::time() - 0.4;
  EXPECT_FALSE(cup->IsTippingOver());
  cup->OnItemLateUpdatePostIK();
  EXPECT_EQ(cup->substanceAmount(), 2);
  cup->lastPickupTime = engine::Time::time() - 0.6;
  EXPECT_TRUE(cup->IsTippingOver());
  cup->OnItemLateUpdatePostIK();
  EXPECT_EQ(cup->substanceAmount(), 0);
  // The flag goes down with the spill, which marks this tip as already handled.
  EXPECT_FALSE(cup->tipReset);
  // Tipped at 71 degrees (up.y 0.326) it still stands; at 73 (0.292) it is over.
  cup->rigidBody()->SetRotation(engine::Quaternion::Euler(0, 0, 71));
  Frames(1);
  // The limit for up.y lies between 0.292 and 0.326. The cup is empty by now, so IsTippingOver has
  // to answer from the tilt and not from the contents.
  EXPECT_FALSE(cup->IsTippingOver());
  cup->rigidBody()->SetRotation(engine::Quaternion::Euler(0, 0, 73));
  Frames(1);
  EXPECT_TRUE(cup->IsTippingOver());
}

TEST_F(ContainerTest, KeyboardMixingIsOnlyRecognisedWithExactlyFourHandAnimations) {
  using A = Player::Animation;
  Container* cup = Cup(1);
  cup->playerKeyboardMixAnimations = {A::MIXING_BOWL_AND_SPOON_IN_RIGHT, A::MIXING_BOWL_AND_SPOON_IN_LEFT,
                                      A::MIXING_BOWL_AND_SPOON_RIGHT_LOOP};
  // This animation is in the list, yet with three entries nothing is recognised; the number of
  // entries is checked as well as the match.
  cup->OnPlayerHandAnimationChange(true, A::IDLE, A::MIXING_BOWL_AND_SPOON_IN_RIGHT);
  EXPECT_FALSE(cup->isMixing);
  cup->playerKeyboardMixAnimations.push_back(A::MIXING_BOWL_AND_SPOON_LEFT_LOOP);
  // With four entries the list counts, but JAR is not one of them and must not start the mixing.
  cup->OnPlayerHandAnimationChange(true, A::IDLE, A::JAR);
  EXPECT_FALSE(cup->isMixing);
  cup->OnPlayerHandAnimationChange(true, A::IDLE, A::MIXING_BOWL_AND_SPOON_LEFT_LOOP);
  EXPECT_TRUE(cup->isMixing);
}

TEST_F(ContainerTest, ASavedAmountThatIsNoFiniteNumberIsRefusedAndTheStartValueStays) {
  Container* cup = Cup(1.5f);
  // 1e39 is a valid number but beyond the largest float, about 3.4e38, so it would turn into
  // infinity. It is refused like text that is no number at all.
  for (const char* text : {"nan", "inf", "-inf", "1e39", "abc", ""}) {
    SCOPED_TRACE(text);
    engine::LogCapture log;
    // Setting the start value again each round keeps one case from hiding the effect of the one
    // before.
    cup->SetSubstanceAmount(1.5f);
    cup->ApplyProperties({SerializedQuomProperty{"substanceAmount", 10, text}});
    EXPECT_EQ(cup->substanceAmount(), 1.5f);
    EXPECT_TRUE(log.Contains(cup->sessionReferenceName() + ": substanceAmount holds")) << "names record and property";
    EXPECT_FALSE(log.Contains("reads as 0"));
  }
  cup->ApplyProperties({SerializedQuomProperty{"substanceAmount", 10, "3.25"}});
  EXPECT_EQ(cup->substanceAmount(), 3.25f);
  // A finite amount beyond the capacity is the container's to clamp when it wakes.
  cup->ApplyProperties({SerializedQuomProperty{"substanceAmount", 10, "1e12"}});
  // 1e12 is finite and passes the reading. It is the wake-up that brings it down to the capacity
  // of 10.
  cup->OnAwake();
  EXPECT_EQ(cup->substanceAmount(), 10);
}

TEST_F(ContainerTest, TheGrowShapeFollowsTheAmountAndAnEmptyContentsMeshIsHidden) {
  Container* cup = Cup(0, 2);
  engine::SkinnedMeshRenderer* contents = cup->substanceGrowSMR.Get();
  ASSERT_NE(contents, nullptr);
  ASSERT_GE(cup->substanceGrowBS, 0) << "the generated mesh carries the grow shape";
  EXPECT_GE(cup->substancePitchPosBS, 0);
  EXPECT_GE(cup->substancePitchNegBS, 0);
  EXPECT_FALSE(contents->enabled());
  cup->ChangeSubstanceAmount(0.5f);
  EXPECT_TRUE(contents->enabled());
  // The weight is the filled share of the capacity in percent: 0.5 of 2 gives 25. Adding 5 more
  // would be 5.5, but the amount stops at 2 and the weight at 100.
  EXPECT_FLOAT_EQ(contents->GetBlendShapeWeight(cup->substanceGrowBS), 25);
  cup->ChangeSubstanceAmount(5);
  EXPECT_FLOAT_EQ(contents->GetBlendShapeWeight(cup->substanceGrowBS), 100);
  EXPECT_EQ(cup->substanceAmount(), 2);
}

TEST_F(ContainerTest, TheLidAreaAndTheMixingHalfSphereAreTestedInTheContainersOwnSpace) {
  Container* jar = Make<Container>("FlourJar", Vector3(1, 0, 0));
  jar->rigidBody()->SetIsKinematic(true);
  jar->rigidBody()->SetRotation(engine::Quaternion::Euler(90, 0, 0));  // on its side: its up is +z
  Frames(1);
  const float h = jar->lidHeight();
  // Points are measured along and across the jar's own up, which is +z here. 0.09 sideways and
  // 0.03 along are inside, 0.11 sideways or 0.05 along are outside, so the limits lie between
  // those values.
  EXPECT_TRUE(jar->IsPointWithinLidArea(Vector3(1, 0, h)));
  EXPECT_TRUE(jar->IsPointWithinLidArea(Vector3(1.09f, 0, h + 0.03f)));
  EXPECT_FALSE(jar->IsPointWithinLidArea(Vector3(1.11f, 0, h))) << "outside the ring";
  EXPECT_FALSE(jar->IsPointWithinLidArea(Vector3(1, 0, h + 0.05f))) << "beyond its thickness";
  EXPECT_FALSE(jar->IsPointWithinLidArea(Vector3(1, h, 0))) << "where the top was before it turned";
  jar->mixerSphereHeight = 0.05f;
  jar->mixerSphereRadius = 0.04f;
  // The sphere's centre sits 0.05 along the jar's up with a radius of 0.04. The first point is
  // 0.03 below the centre and inside. The second is only 0.01 from it but on the upper side, which
  // the half sphere leaves out. The third is about 0.051 away, beyond the radius.
  EXPECT_TRUE(jar->IsPointInsideMixingHalfSphere(Vector3(1, 0, 0.02f)));
  EXPECT_FALSE(jar->IsPointInsideMixingHalfSphere(Vector3(1, 0, 0.06f))) << "above the centre";
  EXPECT_FALSE(jar->IsPointInsideMixingHalfSphere(Vector3(1.05f, 0, 0.04f)));
}

TEST_F(ContainerTest, TiltingStartsTheSloshWhichSettlesBackAndStops) {
  Container* cup = Cup(1, 2);
  ASSERT_NE(cup->surfaceSim(), nullptr);
  EXPECT_FALSE(cup->liquidPitchRoutine.Running()) << "upright and still";
  cup->rigidBody()->SetIsKinematic(true);
  cup->rigidBody()->SetRotation(engine::Quaternion::Euler(0, 0, 45));
  Frames(1);
  // The check is called by hand once the tilt has been applied, and it starts the slosh routine.
  cup->CheckLiquidMove();
  ASSERT_TRUE(cup->liquidPitchRoutine.Running());
  EXPECT_GT(cup->pitchWeight(), 40);
  // Going back to upright at once leaves the surface far from level, which is what makes it swing.
  cup->rigidBody()->SetRotation(engine::Quaternion::identity());
  bool swungPast = false;
  // The loop gives up after 30 seconds, so a slosh that never calms down fails the check below
  // instead of running on.
  for (int i = 0; i < 60 * 30 && cup->liquidPitchRoutine.Running(); ++i) {
    Frames(1);
    // The weight starts above 40, so a value below -1 means the surface has gone through level to
    // the other side; merely sinking back to 0 would not count.
    swungPast = swungPast || cup->pitchWeight() < -1;
  }
  EXPECT_TRUE(swungPast) << "the surface swings past level and back";
  EXPECT_FALSE(cup->liquidPitchRoutine.Running()) << "calm for 0.2 s ends it";
  EXPECT_LT(std::fabs(cup->pitchWeight()), 4);
}

}  // namespace
}  // namespace quom::test
