// Wheat spikes, the mortar and the pestle, on the content's own templates.

#include <cmath>
#include <string>

#include "core/save/SavedProperty.h"
#include "engine/render/Particles.h"
#include "engine/render/Renderer.h"
#include "props/PropsTestKit.h"
#include "props/kitchen/Harvest.h"
#include "props/kitchen/Mortar.h"
#include "props/kitchen/Pestle.h"

namespace quom::test {
namespace {

using engine::Vector3;

// Checks grinding by building mortars, spikes and pestles from templates, reporting contacts to
// their handlers by hand and then stepping frames. A spike that touches the mortar first holds a
// place in grainToAdd, and becomes part of grainCount only when its flight ends. Grinding then
// moves grains into flour one for one, and tipping spills what is there. Contacts are made up
// rather than simulated, so each test decides exactly when one happens, and frames must run
// afterwards before the result is read.
struct MortarTest : PropsTest {
  // The body is kinematic, so the mortar stays where the test puts it. Both amounts are in place
  // before the grain shapes are refreshed, so their weights can be read without stepping a frame.
  Mortar* MakeMortar(float flour = 0, float grains = 0) {
    Mortar* m = Make<Mortar>("Mortar");
    m->rigidBody()->SetIsKinematic(true);
    m->SetSubstanceAmount(flour);
    m->SetGrainCount(grains);
    m->UpdateGrainBlendShapes();
    return m;
  }
  Harvest* Spike(const Vector3& at) { return Make<Harvest>("WheatSpike", at); }
  // The spike's first contact with the mortar, as the physics reports it.
  static void Touch(Mortar* m, Harvest* spike) {
    // One contact at the mortar's own position with an upward normal; the collider and object are
    // the spike's, which is how the handler learns what touched it.
    engine::Collision c;
    c.collider   = spike->GetComponent<engine::Collider>();
    c.gameObject = spike->gameObject();
    c.contacts.push_back({m->transform()->position(), Vector3::up(), nullptr, c.collider});
    m->OnContainerCollisionEnter(c);
  }
};

TEST_F(MortarTest, ThreeSpikesInQuickSuccessionTakeTheThreePlacesAndAFourthStaysAnItem) {
  engine::LogCapture log;
  Mortar* m = MakeMortar();
  Harvest* spikes[4];
  for (int i = 0; i < 4; ++i) spikes[i] = Spike(Vector3(0.3f * float(i + 1), 0.5f, 0));
  // The handle is taken before anything can destroy the spike, because a raw pointer could not
  // show later whether the object still exists.
  const engine::Ref<Harvest> fourth(spikes[3]);
  for (int i = 0; i < 3; ++i) {
    Touch(m, spikes[i]);
    Frames(1);  // the flight starts: its place is held
  }
  EXPECT_EQ(m->grainToAdd, 3);
  EXPECT_EQ(m->grainCount(), 0) << "no grain before a flight ends";
  // At this moment the mortar has 0 grains and 3 places held. Only a check that adds both, 0 + 3,
  // can turn the fourth spike away; a check of grainCount alone would let it in.
  Touch(m, spikes[3]);
  Frames(30);
  EXPECT_EQ(m->grainCount(), 3);
  EXPECT_EQ(m->grainToAdd, 0);
  EXPECT_TRUE(m->hasMaxGrain());
  EXPECT_EQ(log.Count("[Mortar] " + m->gameObject()->name() + " takes a grain ("), 3u);
  EXPECT_TRUE(log.HasLine("[Mortar] " + m->gameObject()->name() + " takes a grain (3)"));
  ASSERT_TRUE(fourth) << "the fourth spike bounced off";
  // A refused spike must still be an ordinary item, so neither its component nor its pickup may
  // have been switched off by the attempt.
  EXPECT_TRUE(fourth->enabled());
  EXPECT_FALSE(fourth->HasAttribute(int32_t(Item::Attributes::DISABLE_PICKUP)));
}

TEST_F(MortarTest, ASpikeDestroyedInFlightGivesBackItsPlaceAndATippedMortarTakesNone) {
  // With 2 grains in the mortar, the spike in flight holds the last of the three places. If its
  // destruction did not release that place, 2 + 1 would keep the mortar full for good and the
  // later spike would be refused.
  Mortar* m = MakeMortar(0, 2);
  Harvest* spike = Spike(Vector3(0.3f, 0.5f, 0));
  Touch(m, spike);
  Frames(1);
  EXPECT_EQ(m->grainToAdd, 1);
  engine::Destroy(spike->gameObject());
  Frames(30);
  EXPECT_EQ(m->grainToAdd, 0) << "the place is free again";
  EXPECT_EQ(m->grainCount(), 2);
  Touch(m, Spike(Vector3(0.6f, 0.5f, 0)));
  Frames(30);
  EXPECT_EQ(m->grainCount(), 3) << "so the third spike still finds its place";

  Mortar* tipped = MakeMortar();
  // At 100 degrees the mortar's up has a y of about -0.17, so its mouth points slightly downwards.
  // It is empty, so the tilt and not a lack of places is what refuses the spike.
  tipped->rigidBody()->SetRotation(engine::Quaternion::Euler(0, 0, 100));
  Frames(1);
  Harvest* late = Spike(Vector3(1.2f, 0.5f, 0));
  Touch(tipped, late);
  Frames(30);
  EXPECT_EQ(tipped->grainCount(), 0);
  EXPECT_TRUE(late->enabled());
}

TEST_F(MortarTest, GrainShapesGrindingAndTheStatusText) {
  Mortar* m = MakeMortar(0, 2.5f);
  engine::SkinnedMeshRenderer* smr = m->substanceGrowSMR.Get();
  ASSERT_NE(smr, nullptr);
  for (int index : m->grainsBS) ASSERT_GE(index, 0) << "the generated mesh carries grains1..grains3";
  // Each shape stands for one grain and fills in order: 2.5 grains give the first two shapes 100
  // each and the third the remaining half, 50.
  EXPECT_FLOAT_EQ(smr->GetBlendShapeWeight(m->grainsBS[0]), 100);
  EXPECT_FLOAT_EQ(smr->GetBlendShapeWeight(m->grainsBS[1]), 100);
  EXPECT_FLOAT_EQ(smr->GetBlendShapeWeight(m->grainsBS[2]), 50);
  EXPECT_TRUE(smr->enabled()) << "grains show without flour";

  // Grinding more than is left turns only what is left into flour.
  Mortar* low = MakeMortar(1, 0.03f);
  // 0.04 is asked for but 0.03 is left, so flour goes from 1 to 1.03 and not 1.04. The second call
  // finds no grain and must leave the flour unchanged.
  low->Grind(0.04f);
  EXPECT_EQ(low->grainCount(), 0);
  EXPECT_FLOAT_EQ(low->substanceAmount(), 1.03f);
  low->Grind(0.04f);
  EXPECT_FLOAT_EQ(low->substanceAmount(), 1.03f);
  // A grain ground in a pestle's many small strokes comes out whole: six of them are the six
  // flour a batter needs, not a hair less.
  Mortar* stroked = MakeMortar(5, 1);
  while (stroked->grainCount() > 0) stroked->Grind(0.0017f);
  // One grain takes 589 strokes of 0.0017, the last a partial one. The comparison is exact on
  // purpose: plain float additions over that many strokes could end slightly off 6, and a recipe
  // asking for six would then fail.
  EXPECT_EQ(stroked->substanceAmount(), 6.0f);

  struct Case {
    float       flour, grains;
    const char* text;
    float       meter;
  };
  // Tenths are cut, not rounded, so 2.97 reads 2.9, and a whole amount shows no decimals. Flour is
  // named as soon as there is some, even beside grain. The meter is flour's share of both: 1 / (1
  // + 1) = 0.5, and an empty mortar gives 0 instead of dividing by zero.
  for (const Case& c : {Case{2.97f, 0, "2.9 Flour", 1}, Case{0, 1.5f, "1.5 Grain", 0}, Case{3, 0, "3 Flour", 1},
                        Case{0.7f, 0, "0.7 Flour", 1}, Case{1, 1, "1 Flour", 0.5f}, Case{0, 0, "", 0}}) {
    SCOPED_TRACE(c.text);
    m->SetSubstanceAmount(c.flour);
    m->SetGrainCount(c.grains);
    EXPECT_EQ(m->StatusText(), c.text);
    EXPECT_FLOAT_EQ(m->StatusMeter(), c.meter);
  }
}

TEST_F(MortarTest, TippingSpillsTheWholeGrainsAndLosesTheFraction) {
  Mortar* m = MakeMortar(0, 2.7f);
  m->OnSpillContents();
  ASSERT_NE(m->grainSpillFX.Get(), nullptr);
  // Particles follow the full amount at ten per grain, 2.7 giving 27, while the spill itself
  // carries only the 2 whole grains. The 0.7 is gone from the mortar all the same.
  EXPECT_EQ(m->grainSpillFX->particleCount(), 27);
  EXPECT_EQ(m->grainSpillSubstance->activeSpillAmount(), 2);
  EXPECT_EQ(m->grainSpillSubstance->lastCarriers().size(), 8u);
  EXPECT_EQ(m->grainCount(), 0);
  EXPECT_EQ(m->StatusText(), "");
}

TEST_F(MortarTest, ThePestleGrindsOnlyPointingDownInsideTheBowlAndFasterThanItsMinimum) {
  Mortar* m = MakeMortar(0, 3);
  Pestle* pestle = Make<Pestle>("Pestle");
  pestle->rigidBody()->SetIsKinematic(true);
  const float dt = 1.0f / 60;
  // Its grinding end 1.5 cm above the bowl's floor, pointing down, swept to and fro along x by
  // `step` a frame (the side alternates across calls too).
  int frame = 0;
  auto sweep = [&](float step, int frames, float tiltDegrees = 0) {
    for (int i = 0; i < frames; ++i, ++frame) {
      // Ends alternate between -step/2 and +step/2, so two neighbouring frames lie exactly one
      // step apart and the speed is step / dt.
      const float x = (frame % 2 ? 1.0f : -1.0f) * step / 2;
      const engine::Quaternion down = engine::Quaternion::Euler(180 + tiltDegrees, 0, 0);
      // The body's origin is placed so that its grinding end, bottomOffset along the turned up
      // axis, lands on (x, 0.035, 0) whatever the tilt.
      pestle->rigidBody()->SetPosition(Vector3(x, 0.035f, 0) - down * Vector3::up() * pestle->bottomOffset);
      pestle->rigidBody()->SetRotation(down);
      Frames(1, dt);
      pestle->OnItemFixedUpdate();
    }
  };
  ASSERT_GT(pestle->grindMinimum, 0);
  // Half the minimum speed times dt gives a distance per frame that is too slow by a factor of
  // two, though the pestle is over its mortar.
  sweep(0.5f * pestle->grindMinimum * dt, 20);
  EXPECT_EQ(pestle->targetMortar.Get(), m);
  EXPECT_EQ(m->grainCount(), 3) << "too slow";
  // Forgetting the last point makes the next stroke a first one again; otherwise it would be
  // measured from where the slow sweep ended.
  pestle->lastGrindBottom.reset();
  sweep(0.02f, 1);
  EXPECT_EQ(m->grainCount(), 3) << "the first step only records its point";
  sweep(0.02f, 1);
  // The stroke's speed is 0.02 / (1/60) = 1.2 a second, and one update grinds that speed times
  // kGrindRate.
  EXPECT_NEAR(m->grainCount(), 3 - 0.02f / dt * Pestle::kGrindRate, 1e-4f);
  const float before = m->grainCount();
  sweep(0.02f, 5, 60);  // held sideways: up.dot is -0.5
  // These strokes are as fast as the grinding ones, so the tilt alone must be what stops them.
  EXPECT_EQ(m->grainCount(), before);
  sweep(0.02f, 300);
  EXPECT_EQ(m->grainCount(), 0);
  EXPECT_FLOAT_EQ(m->substanceAmount(), 3);
}

TEST_F(MortarTest, SavedGrainsOutOfRangeClampAndNoNumberIsRefused) {
  Mortar* m = MakeMortar(0, 1);
  struct Case {
    const char* text;
    float       after;
  };
  for (const Case& c : {Case{"7", 3}, Case{"-2", 0}, Case{"2.5", 2.5f}, Case{"nan", 1}, Case{"inf", 1}}) {
    SCOPED_TRACE(c.text);
    engine::LogCapture log;
    // Starting each case from 1 keeps the outcomes apart: a clamped value ends at 0 or 3, a
    // refused one stays at 1.
    m->SetGrainCount(1);
    m->ApplyProperties({SerializedQuomProperty{"grainCount", 10, c.text}});
    m->OnAwake();
    EXPECT_EQ(m->grainCount(), c.after);
    if (std::string(c.text) == "7") {
      EXPECT_TRUE(log.Contains("grainCount 7 is out of 0..3; it holds 3"));
    }
  }
  // A picked spike stays picked, and is no longer highly desirable.
  Harvest* spike = Spike(Vector3(1, 0, 0));
  // The reason must be present on a fresh spike first, or its absence after loading would prove
  // nothing.
  EXPECT_TRUE(spike->HasPickupReason(int32_t(Item::PickupReasons::HIGHLY_DESIRABLE)));
  spike->ApplyProperties({SerializedQuomProperty{"isHarvested", 13, "1"}});
  spike->OnAwake();
  EXPECT_TRUE(spike->isHarvested());
  EXPECT_FALSE(spike->HasPickupReason(int32_t(Item::PickupReasons::HIGHLY_DESIRABLE)));
}

}  // namespace
}  // namespace quom::test
