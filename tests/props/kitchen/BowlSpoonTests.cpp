// The mixing bowl and the spoon, on the content's own templates.

#include <cmath>
#include <string>
#include <vector>

#include "core/save/SavedProperty.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "props/PropsTestKit.h"
#include "props/kitchen/MixingBowl.h"
#include "props/kitchen/Pastry.h"
#include "props/kitchen/Pot.h"
#include "props/kitchen/Spoon.h"

namespace quom::test {
namespace {

using engine::Color;
using engine::Vector3;

// Drives a mixing bowl and a spoon made from the content's templates, without a player. The bowl
// tests set flour and eggs, then call Mix, spill into the bowl or load saved properties and read
// the counters back. SpoonTest adds a spoon that is placed by its working point; after each
// placement the tests run a frame and then call OnItemFixedUpdate themselves. Dough is looked for
// in the world only after a further frame has run.
struct BowlTest : PropsTest {
  // A bowl with flour and eggs and `points` dough spawn points beside it, in place of the
  // template's own two.
  MixingBowl* MakeBowl(float flour, int eggs, int points = 4) {
    MixingBowl* b = Make<MixingBowl>("MixingBowl");
    // Kinematic, so that gravity and contacts do not move the bowl while frames run.
    b->rigidBody()->SetIsKinematic(true);
    b->rawDoughSpawnPoints.clear();
    for (int i = 0; i < points; ++i) {
      engine::GameObject* p = engine::GameObject::Create("Dough Point " + std::to_string(i));
      p->transform()->SetPosition(Vector3(1 + 0.2f * float(i), 0, 0));
      b->rawDoughSpawnPoints.emplace_back(p->transform());
    }
    b->SetSubstanceAmount(flour);
    // Added one at a time through the method, which also raises eggsToMix; writing m_eggCount
    // alone would leave nothing to stir.
    for (int i = 0; i < eggs; ++i) b->IncreaseEggCount();
    return b;
  }
  int Dough() {
    int n = 0;
    world->ForEachObject([&](engine::GameObject* go) {
      // Counts the active pastries of the whole world, so dough from an earlier bowl in the same
      // test is included.
      if (go->GetComponent<Pastry>() && go->activeInHierarchy()) ++n;
    });
    return n;
  }
};

TEST_F(BowlTest, FourEggsStirredInAtASteadySpeedMakeDoughAfterTheRoundedUpFrameCount) {
  engine::LogCapture log;
  MixingBowl* b = MakeBowl(6, 4);
  EXPECT_EQ(b->StatusText(), "6 Flour\n4 Eggs");
  const float speed  = 3;  // m/s, far above any minimum
  // Each call stirs in speed * kMixRate eggs, and a part of a step still costs a whole call: a
  // quotient of 66.7 would mean 67 calls. The loop makes all but the last, which follows the check
  // that no dough exists yet.
  const int   frames = int(std::ceil(4 / (Spoon::kMixRate * speed)));
  float meter = 0;
  for (int i = 1; i < frames; ++i) {
    b->Mix(speed * Spoon::kMixRate);
    EXPECT_GT(b->StatusMeter(), meter) << "frame " << i;
    meter = b->StatusMeter();
  }
  EXPECT_EQ(Dough(), 0) << "one frame short";
  EXPECT_EQ(b->eggCount(), 4);
  b->Mix(speed * Spoon::kMixRate);
  Frames(1);
  EXPECT_TRUE(log.HasLine("[MixingBowl] " + b->gameObject()->name() + " made 4 dough"));
  EXPECT_EQ(Dough(), 4);
  EXPECT_EQ(b->eggCount(), 0);
  EXPECT_EQ(b->substanceAmount(), 0);
  EXPECT_EQ(b->StatusMeter(), 0);
  EXPECT_EQ(b->StatusText(), "");
}

TEST_F(BowlTest, TooLittleFlourStirsNothingAndSixFlourWithoutEggsMakesDoughAtOnce) {
  MixingBowl* thin = MakeBowl(5.9f, 4, 0);
  // Enough to stir in all four eggs at once, so only the missing flour can hold it back.
  thin->Mix(10);
  EXPECT_EQ(thin->eggsToMix, 4) << "below 6 flour nothing is stirred in";
  EXPECT_EQ(thin->eggCount(), 4);

  engine::LogCapture log;
  MixingBowl* plain = MakeBowl(6, 0, 2);
  // Without eggs there is nothing to work off, so even the slightest stir finishes the dough.
  plain->Mix(0.01f);
  Frames(1);
  EXPECT_TRUE(log.HasLine("[MixingBowl] " + plain->gameObject()->name() + " made 2 dough")) << "one per spawn point";
  EXPECT_EQ(Dough(), 2);

  // Six pours of one flour each arrive in float shares a hair short of six.
  MixingBowl* poured = MakeBowl(5.9999933f, 0, 1);
  // 5.9999933 must pass as six although 5.9 above does not, so the comparison needs a small
  // tolerance. The log is checked here because the two earlier pieces are still in the world.
  poured->Mix(0.01f);
  Frames(1);
  EXPECT_TRUE(log.HasLine("[MixingBowl] " + poured->gameObject()->name() + " made 1 dough"));
}

TEST_F(BowlTest, EveryLiquidAndAFifthYolkAreConsumedButOnlyFlourAndFourEggsCount) {
  MixingBowl* b = MakeBowl(2, 4, 0);
  using S = SubstanceSpill::Substance;
  struct Case {
    S     substance;
    float flour;
    int   eggs;
  };
  for (const Case& c : {Case{S::EGG, 2, 4}, Case{S::WATER, 2, 4}, Case{S::MILK, 2, 4}, Case{S::RAW_GRAIN, 2, 4}}) {
    SCOPED_TRACE(int(c.substance));
    // True means that the bowl took the spill, not that it had any effect; the counts are read
    // after 40 frames to catch a late change.
    EXPECT_TRUE(b->AttemptReceiveSubstanceSpill(c.substance, 1)) << "consumed";
    Frames(40);
    EXPECT_EQ(b->substanceAmount(), c.flour);
    EXPECT_EQ(b->eggCount(), c.eggs);
  }
  EXPECT_EQ(b->eggsToMix, 4) << "the fifth yolk adds nothing to stir";
  EXPECT_TRUE(b->AttemptReceiveSubstanceSpill(S::FLOUR, 1.5f));
  Frames(40);
  EXPECT_NEAR(b->substanceAmount(), 3.5f, 1e-4f);
  // Tipped over, only the flour pours out; the eggs stay.
  b->OnSpillContents();
  EXPECT_EQ(b->substanceAmount(), 0);
  EXPECT_EQ(b->eggCount(), 4);
}

TEST_F(BowlTest, StatusTextsAndTheSavedEggCountClamp) {
  MixingBowl* b = MakeBowl(0, 0, 0);
  struct Case {
    float       flour;
    int         eggs;
    const char* text;
  };
  // Flour is cut down to whole units, so 7.9 reads 7. One egg is singular, a zero amount drops its
  // line, and the line break appears only between two lines.
  for (const Case& c : {Case{7.9f, 1, "7 Flour\n1 Egg"}, Case{0, 2, "2 Eggs"}, Case{3, 0, "3 Flour"}, Case{0, 0, ""}}) {
    b->SetSubstanceAmount(c.flour);
    b->m_eggCount = c.eggs;
    EXPECT_EQ(b->StatusText(), c.text);
  }
  for (const char* text : {"9", "-3"}) {
    SCOPED_TRACE(text);
    engine::LogCapture log;
    b->ApplyProperties({SerializedQuomProperty{"eggCount", 11, text}});
    // Runs after the properties, since it is what starts the stirring over from the loaded count.
    // The same bowl serves both rounds, so -3 has to bring the 4 eggs of the first round down to
    // 0.
    b->OnAwake();
    EXPECT_EQ(b->eggCount(), std::string(text) == "9" ? 4 : 0);
    EXPECT_TRUE(log.Contains("eggCount " + std::string(text) + " is out of 0..4"));
    EXPECT_TRUE(log.Contains("has no dough spawn points")) << "a content error at creation";
    EXPECT_EQ(b->eggsToMix, float(b->eggCount())) << "stirring starts over";
  }
}

TEST_F(BowlTest, TheBatterSwirlsAtMostSixDegreesACallAndItsBoneDriftsBackToTheCentre) {
  MixingBowl* b = MakeBowl(6, 4, 0);
  engine::Transform* bone = b->mixerCenterBone.Get();
  ASSERT_NE(bone, nullptr);
  engine::Transform* swirl = bone->parent();
  ASSERT_NE(swirl, nullptr);
  bone->SetLocalPosition(Vector3(0, 0.01f, 0));
  // A pull straight across the bone's circle would turn it by about 180 degrees.
  for (int i = 0; i < 5; ++i) {
    const engine::Quaternion before = swirl->localRotation();
    // The target is given in the swirl's own space, so it stays opposite the bone however far
    // earlier calls have turned it, and each call meets the limit again.
    b->SetBatterPullPosition(swirl->TransformPoint(Vector3(0.02f, -0.3f, 0)));
    EXPECT_LE(engine::Quaternion::Angle(before, swirl->localRotation()), 30 * b->mixSpinSpeed + 1e-3f);
  }
  EXPECT_TRUE(b->GetCurrentPullRadian().has_value());
  bone->SetLocalPosition(Vector3::zero());
  // A bone at the centre has no direction, so there is no angle to report.
  EXPECT_FALSE(b->GetCurrentPullRadian().has_value()) << "none at the centre";
  bone->SetLocalPosition(Vector3(0, 0.002f, 0));
  for (int i = 0; i < 3; ++i) b->OnItemFixedUpdate();
  // Three steps are subtracted in full, which holds only while the bone has not yet reached the
  // centre.
  EXPECT_NEAR(bone->localPosition().y, 0.002f - 3 * MixingBowl::kReturnPerStep * engine::Time::fixedDeltaTime(), 1e-6f);
}

struct SpoonTest : BowlTest {
  Spoon* MakeSpoon() {
    Spoon* s = Make<Spoon>("MixingSpoon", Vector3(5, 0, 0));
    s->rigidBody()->SetIsKinematic(true);
    return s;
  }
  // The spoon's working point at p, pointing down.
  static void Put(Spoon* s, const Vector3& p) {
    const engine::Quaternion down = engine::Quaternion::Euler(180, 0, 0);
    // Turned over, the spoon's own up points down in the world, so its origin has to sit
    // bottomOffset above p for the working point to land on p.
    s->rigidBody()->SetPosition(p - down * Vector3::up() * s->bottomOffset);
    s->rigidBody()->SetRotation(down);
  }
};

TEST_F(SpoonTest, ScoopsFromAPotWithFruitPutItIntoAPastryAndAnEmptySpoonIgnoresPastries) {
  Spoon* spoon = MakeSpoon();
  EXPECT_FALSE(spoon->hasFillingScoop());
  Pot* pot = Make<Pot>("Pot", Vector3(-2, 0, 0));
  pot->rigidBody()->SetIsKinematic(true);
  pot->SetSubstanceAmount(5);
  Pastry* pastry = Make<Pastry>("RawDough", Vector3(-4, 0, 0));
  pastry->rigidBody()->SetIsKinematic(true);

  Put(spoon, pastry->transform()->position() + Vector3(0, 0.015f, 0));
  Frames(1);
  spoon->OnItemFixedUpdate();
  EXPECT_FALSE(pastry->hasFilling()) << "nothing to put in";

  Put(spoon, pot->transform()->position() + Vector3(0, 0.01f, 0));
  Frames(1);
  spoon->OnItemFixedUpdate();
  EXPECT_FALSE(spoon->hasFillingScoop()) << "a pot without fruit gives no filling";
  // The fruit and its colour are written straight into the pot: one fruit of pure red must come
  // out as a scoop of 1,0,0.
  pot->m_fruitCount = 1;
  pot->m_colorCount = Vector3(1, 0, 0);
  spoon->OnItemFixedUpdate();
  ASSERT_TRUE(spoon->hasFillingScoop());
  EXPECT_EQ(spoon->SummaryState(), "scoop 1.00,0.00,0.00");
  // Read after the first scoop, so the second update is compared with what that scoop left behind.
  const float left = pot->substanceAmount();
  spoon->OnItemFixedUpdate();
  EXPECT_EQ(pot->substanceAmount(), left) << "a full spoon ignores the pot";

  Put(spoon, pastry->transform()->position() + Vector3(0, 0.015f, 0));
  Frames(1);
  spoon->OnItemFixedUpdate();
  EXPECT_TRUE(pastry->hasFilling());
  EXPECT_EQ(pastry->fillingColor().r, 1);
  EXPECT_FALSE(spoon->hasFillingScoop());
  EXPECT_EQ(spoon->SummaryState(), "");
}

TEST_F(SpoonTest, StirsOnlyPointingDownInsideTheBowlAndFasterThanItsMinimum) {
  MixingBowl* b = MakeBowl(6, 4, 4);
  Spoon* spoon = MakeSpoon();
  ASSERT_GT(spoon->grindMinimum, 0);
  const float dt = 1.0f / 60;
  // Counts on across sweeps, so the spoon keeps changing sides when a new sweep begins.
  int frame = 0;
  auto sweep = [&](float step, int frames) {
    for (int i = 0; i < frames; ++i, ++frame) {
      // Alternates between -step/2 and +step/2, so the spoon travels exactly one step per frame
      // and its speed is step / dt.
      Put(spoon, Vector3((frame % 2 ? 1.0f : -1.0f) * step / 2, b->mixerSphereHeight - 0.06f, 0));  // low in the bowl
      Frames(1, dt);
      spoon->OnItemFixedUpdate();
    }
  };
  sweep(0.5f * spoon->grindMinimum * dt, 20);
  EXPECT_EQ(b->eggsToMix, 4) << "too slow";
  // Forgets the last point of the slow sweep; otherwise the move to the new sweep's first point
  // would count as stirring.
  spoon->lastGrindBottom.reset();
  sweep(0.02f, 2);
  // Of the two frames only the second stirs: 0.02 m in 1/60 s is 1.2 m/s, times kMixRate.
  EXPECT_NEAR(b->eggsMixed, 0.02f / dt * Spoon::kMixRate, 1e-4f) << "the first step only records its point";
  sweep(0.02f, 300);
  EXPECT_EQ(b->substanceAmount(), 0) << "dough made";
}

TEST_F(SpoonTest, TheSavedScoopComesBackWithItsColourAndABadColourIsRefused) {
  Spoon* spoon = MakeSpoon();
  spoon->ApplyProperties({SerializedQuomProperty{"hasFillingScoop", 13, "1"},
                          SerializedQuomProperty{"fillingColor", 2, "0.2,0,0.8,1"}});
  // Called after the properties are applied, so the scoop and its colour must survive the waking.
  spoon->OnAwake();
  EXPECT_TRUE(spoon->hasFillingScoop());
  EXPECT_EQ(spoon->SummaryState(), "scoop 0.20,0.00,0.80");
  engine::LogCapture log;
  // One NaN component rejects the whole colour, and the scoop loaded before stays as it was.
  spoon->ApplyProperties({SerializedQuomProperty{"fillingColor", 2, "nan,0,0,1"}});
  EXPECT_TRUE(log.Contains("is no colour; the spoon keeps its own"));
  EXPECT_EQ(spoon->SummaryState(), "scoop 0.20,0.00,0.80");
}

}  // namespace
}  // namespace quom::test
