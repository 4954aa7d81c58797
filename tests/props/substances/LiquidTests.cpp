// The sloshing cup: its surface, its streams and its fill.

#include <cmath>

#include "core/save/SavedProperty.h"
#include "engine/render/Mesh.h"
#include "props/PropsTestKit.h"

namespace quom::test {
namespace {

using engine::Vector3;

// Drives one cup through whole frames and checks what its liquid does: the surface mesh, the three
// pour streams, the fill and the text it is saved as. The body is kinematic, so the cup keeps the
// rotation that Tilt gives it. Tests of motion tilt the cup, run CupFrames and read the cup's
// fields afterwards. Tests of exact numbers set the fill and the surface normal themselves and
// call recalculateLiquidMesh directly, so no sloshing gets into the result.
struct LiquidTest : PropsTest {
  void SetUp() override {
    PropsTest::SetUp();
    cup = Make<Liquid>("DrinkCup", Vector3(0, 1, 0));
    ASSERT_NE(cup, nullptr);
    cup->rigidBody()->SetIsKinematic(true);
  }
  // Frames with the cup's own frame step, as the director runs it while it is held.
  void CupFrames(int n) {
    for (int i = 0; i < n; ++i) {
      world->StepFrame(1.0f / 60);
      cup->OnItemLateUpdate();
    }
  }
  // The angle is absolute, about the z axis, so the cup leans along x and Tilt(0) stands it
  // upright again.
  void Tilt(float degrees) { cup->rigidBody()->SetRotation(engine::Quaternion::Euler(0, 0, degrees)); }
  bool AllFinite() const {
    for (const Vector3& v : cup->mesh->vertices())
      if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return false;
    return true;
  }
  Liquid* cup = nullptr;
};

TEST_F(LiquidTest, AnUprightStillCupShowsAFlatSurfaceAtItsFillAndNoStream) {
  ASSERT_NE(cup->mesh, nullptr);
  EXPECT_EQ(cup->mesh->subMeshCount(), 2);
  EXPECT_EQ(cup->mesh->vertexCount(), Liquid::totalMeshVertexCount);
  CupFrames(30);
  // Mesh heights are in the cup's own space, where a full cup reaches maxLiquidHeight.
  const float h = cup->fill * cup->maxLiquidHeight;
  for (int i = 0; i < Liquid::inCupMeshVertCount; ++i) EXPECT_NEAR(cup->mesh->vertices()[size_t(i)].y, h, 1e-5f) << i;
  EXPECT_NEAR(cup->mesh->vertices()[1].x, cup->topRadius, 1e-6f) << "the rim's radius; the shader narrows it";
  EXPECT_EQ(cup->connectedSpillIndex, -1);
  EXPECT_TRUE(cup->mesh->GetTriangles(1).empty());
  // 48 indices make 16 triangles for the surface; the streams' submesh stays empty until something
  // pours.
  EXPECT_EQ(cup->mesh->GetTriangles(0).size(), 48u);
}

TEST_F(LiquidTest, EachPourTakesTheNextOfThreeStreamsInTurn) {
  engine::LogCapture log;
  std::vector<int> streams;
  // -1 means no stream is at the rim. A stream is recorded only on the change from none to one, so
  // a pour that lasts many frames counts once.
  int last = -1;
  auto watch = [&](int frames) {
    for (int i = 0; i < frames; ++i) {
      CupFrames(1);
      if (cup->connectedSpillIndex >= 0 && last < 0) streams.push_back(cup->connectedSpillIndex);
      last = cup->connectedSpillIndex;
    }
  };
  for (int pour = 0; pour < 4; ++pour) {
    Tilt(80);
    watch(120);
    Tilt(0);
    // 200 frames are about 3.3 seconds, longer than the second without a stream that the next pour
    // needs to be logged.
    watch(200);  // upright again: the stream leaves the rim, the surface settles
  }
  ASSERT_GE(streams.size(), 4u);
  EXPECT_EQ(streams[0], 0);
  // The streams go round as 0, 1, 2, 0, so the fourth pour takes the first stream again.
  for (size_t i = 1; i < streams.size(); ++i) EXPECT_EQ(streams[i], (streams[i - 1] + 1) % 3) << i;
  // A surface that sloshes back over the rim starts a stream, but only a pour after a second
  // without one is logged.
  EXPECT_EQ(log.Count("[Liquid] " + cup->gameObject()->name() + " pours"), 4u);
}

TEST_F(LiquidTest, APourSpawnsItsFirstRingAtOnceThenSixteenASecondAndKeepsFourteen) {
  Tilt(85);
  // Stops at the first spilling frame, because the counts below hold only at the very start of a
  // pour. It gives up after two seconds.
  for (int i = 0; i < 120 && !cup->wasSpilling; ++i) CupFrames(1);
  ASSERT_TRUE(cup->wasSpilling);
  const Liquid::Spill& stream = cup->spills[size_t(cup->connectedSpillIndex)];
  EXPECT_EQ(stream.active, 2) << "the stream and its first ring";
  EXPECT_TRUE(stream.worldRingFalling[0]);
  EXPECT_EQ(cup->DrawnRings(cup->connectedSpillIndex), 1);
  // ringsActive goes on counting past the drawn limit, so the rate is measured as a difference: 60
  // frames are one second and should add 16.
  const float start = stream.ringsActive;
  CupFrames(60);
  // The pour may end within that second. The rate no longer holds then, and connectedSpillIndex
  // may be -1.
  if (cup->wasSpilling) {
    EXPECT_NEAR(stream.ringsActive - start, 16, 0.5f);
    EXPECT_EQ(cup->DrawnRings(cup->connectedSpillIndex), 14);
  }
  EXPECT_TRUE(AllFinite());
}

TEST_F(LiquidTest, AnUpsideDownOrWildlyShakenCupBuildsOnlyFiniteVertices) {
  cup->rigidBody()->SetRotation(engine::Quaternion::Euler(180, 0, 0));
  for (int i = 0; i < 60; ++i) {
    CupFrames(1);
    ASSERT_TRUE(AllFinite()) << "frame " << i;
    // The normal's y has a lower limit even when the cup is upside down; the small tolerance is
    // for float rounding.
    ASSERT_GE(cup->liquidNormal.y, Liquid::kMinNormalY - 1e-6f);
  }
  // Refilled by hand, since a second upside down may have poured liquid away.
  cup->fill = 0.8f;
  cup->rigidBody()->SetRotation(engine::Quaternion::Euler(0, 0, 90));
  cup->liquidVelocity = Vector3(50, -80, 30);
  for (int i = 0; i < 30; ++i) {
    CupFrames(1);
    ASSERT_TRUE(AllFinite()) << "frame " << i;
    ASSERT_TRUE(std::isfinite(cup->liquidNormal.magnitude()));
  }
}

TEST_F(LiquidTest, ALowFillFlattensAndSinksTheSurfaceAndAnUprightCupBelowAbout0point151RunsDry) {
  struct Case {
    float fill;
    bool  keeps;
  };
  // With the k used further down, an upright cup runs dry once k exceeds the fill. At 0.14, k is
  // (0.26 / 0.4)^4 = 0.179, so it empties; at 0.16, k is 0.6^4 = 0.130, so it keeps its liquid.
  for (const Case& c : {Case{0.1f, false}, Case{0.14f, false}, Case{0.16f, true}, Case{0.4f, true}}) {
    SCOPED_TRACE(c.fill);
    cup->fill = c.fill;
    cup->recalculateLiquidMesh();
    EXPECT_EQ(cup->fill > 0, c.keeps);
  }
  cup->fill = 0.3f;
  cup->liquidNormal = Vector3(0.6f, 0.8f, 0);
  cup->recalculateLiquidMesh();
  // The pull starts below a fill of 0.4: at 0.3 this is 0.25^4, about 0.0039.
  const float k = std::pow(0.1f / 0.4f, 4.0f);
  EXPECT_NEAR(cup->liquidNormal.x, 0.6f * (1 - k), 1e-5f) << "pulled toward level by k";
  EXPECT_NEAR(cup->meshVertices[0].y,
              0.3f * cup->maxLiquidHeight - cup->maxLiquidHeight * k, 1e-5f);
}

TEST_F(LiquidTest, PouringEmptiesTheCupAndItsFillIsSavedButNoNonsenseIsLoaded) {
  Tilt(100);
  CupFrames(600);
  EXPECT_LT(cup->fill, 0.8f) << "the pour takes liquid away";
  cup->fill = 0.42f;
  std::string saved;
  // Looked up by name, so the order of the properties doesn't matter; a missing fill leaves the
  // text empty and fails the check below.
  for (const SerializedQuomProperty& p : cup->SerializeProperties())
    if (p.name == "fill") saved = p.value;
  EXPECT_EQ(saved, "0.42");
  // Two of these can be read as floats but aren't finite, and one is no number. The old fill must
  // stay exactly as it was.
  for (const char* text : {"nan", "inf", "x"}) {
    cup->ApplyProperties({SerializedQuomProperty{"fill", 10, text}});
    EXPECT_EQ(cup->fill, 0.42f) << text;
  }
  cup->ApplyProperties({SerializedQuomProperty{"fill", 10, "7"}});
  cup->OnAwake();
  EXPECT_EQ(cup->fill, 1) << "held within the cup";
  EXPECT_EQ(cup->SummaryState(), "fill 1.00");
}

TEST_F(LiquidTest, TheRimCrossingsBoundThePartOfTheRimAboveTheBrim) {
  cup->fill = 0.9f;
  cup->liquidNormal = Vector3(-0.5f, 0.866f, 0);  // the surface rises toward +x
  ASSERT_TRUE(cup->recalculateLiquidMesh());
  // Rim vertex 1 sits at +x: the part above the brim runs from the out-edge to the in-edge.
  for (int a : {cup->cupExitOutIndexA, cup->cupExitInIndexA})
    EXPECT_GT(cup->meshVertices[size_t(a)].y, cup->maxLiquidHeight) << a;
  // Each A lies above the brim and its B on or below it, so the edge between them crosses the brim
  // exactly where the intersection is taken.
  for (int b : {cup->cupExitOutIndexB, cup->cupExitInIndexB})
    EXPECT_LE(cup->meshVertices[size_t(b)].y, cup->maxLiquidHeight) << b;
  const Vector3 in  = cup->calculateCupExitPlaneIntersect(cup->cupExitInIndexA, cup->cupExitInIndexB);
  const Vector3 out = cup->calculateCupExitPlaneIntersect(cup->cupExitOutIndexA, cup->cupExitOutIndexB);
  EXPECT_NEAR(in.y, cup->maxLiquidHeight, 1e-5f);
  EXPECT_NEAR(out.y, cup->maxLiquidHeight, 1e-5f);
  EXPECT_GT(in.x, 0);
  EXPECT_GT(out.x, 0);
  EXPECT_NEAR(in.z, -out.z, 1e-4f) << "symmetric about the tilt";
}

}  // namespace
}  // namespace quom::test
