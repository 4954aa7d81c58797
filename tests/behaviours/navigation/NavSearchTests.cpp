/*
 * Drives the companion's continuous navigation search over a baked mesh and checks which candidate
 * it answers with, when, and what ends it without an answer. The fixture waits for the bake;
 * `Search` then starts one search whose callback fills `answer`, and `RunUntilAnswered` steps the
 * game until that happens. The later tests call the point sources (line, point, circle, square)
 * directly and read their probes without a search in between. A test must let one search finish
 * before it starts the next, since a second is refused while the first runs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "behaviours/BehavioursTestKit.h"
#include "behaviours/navigation/NavSearch.h"
#include "behaviours/navigation/NavSearchSquare.h"
#include "core/foundations/Instance.h"
#include "engine/core/Time.h"
#include "engine/nav/Navigation.h"
#include "engine/physics/Physics.h"

namespace quom::test {
namespace {

using engine::Vector3;
using Locomotion = LocomotionBehaviors;
using Corners    = Locomotion::Corners;

// `size` is the full extent about `centre`: the island at y -0.5 and 1 high has its top at y 0.
// The mesh is not baked here, so a wall added after SetUp is in the mesh only after `Rebake`.
engine::GameObject* Wall(const Vector3& centre, const Vector3& size) {
  engine::GameObject* go = engine::GameObject::Create("Wall");
  go->SetLayer(Instance::wallsStatic);
  go->transform()->SetPosition(centre);
  go->AddComponent<engine::BoxCollider>()->SetSize(size);
  return go;
}

// What a search answered, and when.
struct Answer {
  // Tells an answer of none from no answer yet; `path` is empty in both.
  bool                   called = false;
  std::optional<Corners> path;
  Vector3                point, dir;
  double                 at = 0;
};

// Candidates of the test: the given points in order, each call's game time written down.
class ListedPoints final : public Locomotion::PathRequest {
public:
  ListedPoints(std::vector<Vector3> points, std::vector<double>* calls) : m_points(std::move(points)), m_calls(calls) {}
  std::optional<Vector3> GetNextSearchPoint() override {
    // Noted before the end is checked, so the closing call that gives none is counted too.
    if (m_calls) m_calls->push_back(engine::Time::time());
    if (m_next >= m_points.size()) return std::nullopt;
    return m_points[m_next++];
  }
  // `m_next` has already moved on when this is asked, so the first point has z 1, the second z 2.
  Vector3 GetCurrentSearchPointDirection() override { return Vector3(0, 0, float(m_next)); }

private:
  std::vector<Vector3> m_points;
  size_t               m_next = 0;
  // Borrowed, and may be null when nobody needs the times; otherwise it must outlive the search.
  std::vector<double>* m_calls;
};

class NavSearchTest : public BehavioursTest {
protected:
  void SetUp() override {
    BehavioursTest::SetUp();
    // The bake comes with the director's first frame, so the mesh has to be waited for before a
    // test may search on it.
    Run(0.5f);
    ASSERT_FALSE(engine::NavMesh::empty());
    walk = her->locomotion();
  }
  // The fixture's walls baked again (the director baked the scene at its first frame).
  void Rebake() {
    engine::NavMeshBuildSettings s;
    ASSERT_TRUE(engine::NavMeshBuildSettings::Load(engine::Content::Path("settings/navigation.json"), s));
    engine::NavMesh::BakeScene(Instance::wallsMask, s);
  }
  bool Search(Locomotion::Requests requests, std::optional<Vector3> closest = std::nullopt,
              Locomotion::StillWanted wanted = {}) {
    // Cleared before the attempt, so that an earlier answer cannot end `RunUntilAnswered` at once.
    // A refused attempt clears it as well.
    answer = {};
    return walk->AttemptContinuousNavSearch(
        std::move(requests),
        [this](std::optional<Corners> path, Vector3 point, Vector3 dir) {
          answer = {true, std::move(path), point, dir, engine::Time::time()};
        },
        closest, std::move(wanted));
  }
  void RunUntilAnswered(float seconds = 3) {
    // Each step is counted as 0.02 s, so the default 3 s allow about 150 steps. Running out of
    // time fails nothing here; the caller has to check `answer`.
    for (float t = 0; t < seconds && !answer.called; t += 0.02f) Step();
  }
  Vector3 Feet() { return her->floorPos(); }

  // Borrowed from her, so it is not to be used once she is destroyed.
  Locomotion* walk = nullptr;
  Answer      answer;
};

TEST_F(NavSearchTest, TheCheapestReachableCandidateWinsWithItsGoalNudgedTowardThePoint) {
  const Vector3 feet = Feet();
  // The far point is listed first, so being first cannot explain the win. By `PathSqLength` a
  // straight two-corner path costs 4 + 4 = 8 to the near point and 36 + 36 = 72 to the far one.
  const Vector3 near = feet + Vector3(2, 0, 0), far = feet + Vector3(-6, 0, 0);
  const Vector3 offMesh = Vector3(9.95f, 0.01f, 0);  // beyond the mesh's edge, within 0.4 m of it
  ASSERT_TRUE(Search({std::make_shared<Locomotion::NavSearchPoint>(far, Vector3(-1, 0, 0)),
                      std::make_shared<Locomotion::NavSearchPoint>(near, Vector3(1, 0, 0))}));
  EXPECT_TRUE(walk->IsSearchingNav());
  RunUntilAnswered();
  ASSERT_TRUE(answer.called);
  EXPECT_FALSE(walk->IsSearchingNav());
  ASSERT_TRUE(answer.path.has_value());
  EXPECT_EQ(answer.point, near);
  EXPECT_EQ(answer.dir, Vector3(1, 0, 0));
  EXPECT_LT((answer.path->back() - near).magnitude(), 0.05f);

  ASSERT_TRUE(Search({std::make_shared<Locomotion::NavSearchPoint>(offMesh, Vector3())}));
  RunUntilAnswered();
  ASSERT_TRUE(answer.path.has_value());
  engine::NavMeshHit onMesh;
  ASSERT_TRUE(engine::NavMesh::SamplePosition(offMesh, 0.4f, onMesh));
  const float moved = (answer.path->back() - onMesh.position).magnitude();
  // The goal moves from the mesh toward the asked point by 0.15 m at most, and never past it: a
  // point 0.25 m off moves it 0.15, one 0.1 m off moves it 0.1.
  EXPECT_NEAR(moved, std::min(0.15f, (offMesh - onMesh.position).magnitude()), 1e-3f);
  // The length alone would also pass for a nudge the wrong way; this pins its direction.
  EXPECT_LT((answer.path->back() - offMesh).magnitude(), (onMesh.position - offMesh).magnitude());

  // With a point to be closest to, the nearest candidate to it wins whatever the path.
  ASSERT_TRUE(Search({std::make_shared<Locomotion::NavSearchPoint>(near, Vector3()),
                      std::make_shared<Locomotion::NavSearchPoint>(far, Vector3())},
                     far + Vector3(0, 0, 0.5f)));
  // The far point is 0.5 m from the wanted spot and the near one about 8 m, though the near one
  // has the shorter walk and is listed first.
  RunUntilAnswered();
  EXPECT_EQ(answer.point, far);
}

TEST_F(NavSearchTest, OfEqualCostsTheEarlierCandidateIsKept) {
  // Both 3 m from the point to be closest to, to the bit.
  const float y = Feet().y;
  ASSERT_TRUE(Search({std::make_shared<Locomotion::NavSearchPoint>(Vector3(3, y, 0), Vector3(1, 0, 0)),
                      std::make_shared<Locomotion::NavSearchPoint>(Vector3(-3, y, 0), Vector3(-1, 0, 0))},
                     Vector3(0, y, 0)));
  RunUntilAnswered();
  // The direction tells the two candidates apart. A later one has to be strictly better to replace
  // the one held.
  EXPECT_EQ(answer.dir, Vector3(1, 0, 0));
}

TEST_F(NavSearchTest, NoReachableCandidateAnswersNoneAndAnUnreachableIslandIsNoPath) {
  Wall(Vector3(0, -0.5f, 30), Vector3(6, 1, 6));  // an island 20 m off
  Rebake();
  const Vector3 island(0, 0, 30);
  // The two fail differently: the island has mesh but no way to it, the other point hangs 5 m up
  // with no mesh near.
  ASSERT_TRUE(Search({std::make_shared<Locomotion::NavSearchPoint>(island, Vector3()),
                      std::make_shared<Locomotion::NavSearchPoint>(Vector3(0, 5, 0), Vector3())}));
  RunUntilAnswered();
  ASSERT_TRUE(answer.called);
  EXPECT_FALSE(answer.path.has_value());
  // With no path the point and direction are zero, not those of the last candidate tried.
  EXPECT_EQ(answer.point, Vector3());
  EXPECT_EQ(answer.dir, Vector3());
  EXPECT_EQ(walk->searchesNoPath, 1);
  engine::LogCapture log;
  EXPECT_FALSE(walk->GetNavMeshPath(island + Vector3(0, 0.5f, 0)).has_value());
  EXPECT_TRUE(log.HasLine("No path found"));
}

TEST_F(NavSearchTest, ACompanionOffTheMeshGetsNoneAfterOneFrame) {
  // Without a mesh her own position has nothing to start from, however good the candidate is.
  engine::NavMesh::Clear();
  engine::LogCapture log;
  // The attempt is still accepted: this failure arrives through the callback, not through the
  // return value.
  ASSERT_TRUE(Search({std::make_shared<Locomotion::NavSearchPoint>(Feet() + Vector3(1, 0, 0), Vector3())}));
  EXPECT_FALSE(answer.called) << "the search waits a frame first";
  world->StepFrame(1.0f / 60);
  ASSERT_TRUE(answer.called);
  EXPECT_FALSE(answer.path.has_value());
  EXPECT_TRUE(log.HasLine("[Locomotion] Character not near walkable position"));
}

TEST_F(NavSearchTest, AtMostElevenCandidatesAreTestedPerTwentiethOfASecond) {
  std::vector<Vector3> points;
  // A grid of 8 by 5 points half a metre apart round her feet, x from -2 to 1.5 and z from -1 to
  // 1.
  for (int i = 0; i < 40; ++i) points.push_back(Feet() + Vector3(float(i % 8) * 0.5f - 2, 0, float(i / 8) * 0.5f - 1));
  std::vector<double> calls;
  // Two requests: the count runs on across them.
  std::vector<Vector3> more(points.begin() + 30, points.end());
  // Cut only after `more` has copied the last ten; the other way round they would be lost.
  points.resize(30);
  ASSERT_TRUE(Search({std::make_shared<ListedPoints>(points, &calls), std::make_shared<ListedPoints>(more, &calls)}));
  RunUntilAnswered(5);
  ASSERT_TRUE(answer.called);
  ASSERT_EQ(calls.size(), 42u);  // 40 points and each request's closing none
  for (size_t i = 0; i < calls.size(); ++i) {
    size_t inWindow = 0;
    // Counts the calls in the 0.05 s beginning at call i. Starting a window at each call is
    // enough, since the fullest window can be slid to begin at one. The 1e-6 keeps out a call that
    // falls exactly 0.05 s later.
    for (size_t k = i; k < calls.size() && calls[k] < calls[i] + 0.05 - 1e-6; ++k) ++inWindow;
    EXPECT_LE(inWindow, 11u) << "from call " << i;
  }
  size_t firstBatch = 0;
  while (firstBatch < calls.size() && calls[firstBatch] == calls[0]) ++firstBatch;
  // The first batch, all at one game time, is exactly 10, one below the limit the windows are held
  // to.
  EXPECT_EQ(firstBatch, 10u);
}

TEST_F(NavSearchTest, OneSearchAtATimeAndNoneWithoutAnAnswerOrWhileFrozen) {
  // Builds a new request each time, because a `NavSearchPoint` gives its point once and a used one
  // would be empty.
  auto point = [&] { return Locomotion::Requests{std::make_shared<Locomotion::NavSearchPoint>(Feet(), Vector3())}; };
  ASSERT_TRUE(Search(point()));
  EXPECT_FALSE(Search(point()));
  RunUntilAnswered();
  her->anchors.anchorActive = true;
  EXPECT_FALSE(Search(point()));
  her->anchors.anchorActive = false;
  engine::LogCapture log;
  // The anchor is off again and no search is running, so only the missing callback can be the
  // reason for this refusal.
  EXPECT_FALSE(walk->AttemptContinuousNavSearch(point(), nullptr));
  EXPECT_TRUE(log.HasLine("onFinish cannot be null!"));
  EXPECT_FALSE(walk->IsSearchingNav());
}

TEST_F(NavSearchTest, AnAnswerNobodyWantsIsDroppedAndASearchEndsWithHer) {
  bool wanted = true;
  ASSERT_TRUE(Search({std::make_shared<Locomotion::NavSearchPoint>(Feet() + Vector3(1, 0, 0), Vector3())}, std::nullopt,
                     [&] { return wanted; }));
  // Changed after the search was accepted, so the drop shows that `wanted` is asked again later
  // and not just at the start.
  wanted = false;
  Run(0.2f);
  EXPECT_FALSE(answer.called);
  EXPECT_FALSE(walk->IsSearchingNav());

  // Many candidates, so the search is still running when she goes.
  std::vector<Vector3> points(40, Feet() + Vector3(1, 0, 0));
  ASSERT_TRUE(Search({std::make_shared<ListedPoints>(points, nullptr)}));
  // The handle is copied out first, because `walk` goes with her and could not be asked
  // afterwards.
  const engine::RoutineHandle search = walk->continuousNavSearchRoutine;
  Step();
  engine::Destroy(her->gameObject());
  her = nullptr;
  Run(0.5f);
  EXPECT_FALSE(answer.called);
  EXPECT_FALSE(search.Running());
}

// The cost adds the squared length of each step and of the step from the last corner back to the
// first. Corners 3 and 4 m apart on two axes give 25 out and 25 back, 50; the three-corner case
// gives 1 + 4 and 5 for the way back. Fewer than two corners cost 0.
TEST_F(NavSearchTest, PathCostIsTheClosedLoopOfSquaredSteps) {
  struct Case {
    Corners corners;
    float   cost;
  };
  const Case cases[] = {
      {{}, 0},
      {{Vector3(1, 2, 3)}, 0},
      {{Vector3(0, 0, 0), Vector3(3, 0, 4)}, 50},
      {{Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 0, 2)}, 1 + 4 + 5},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(Locomotion::PathSqLength(c.corners), c.cost);
}

// [SECTION] Requests

TEST_F(NavSearchTest, ALineProbesEvenlyAndEndsAtItsFirstProbeWithoutGround) {
  // The last argument is the share of the length cut away, half at each end: 4 m shrunk by 0.5
  // leaves 2 m, from x -1 to 1. Four steps then make five probes, 0.5 m apart, both ends included.
  Locomotion::NavSearchLine line(Vector3(-2, 1, 3), Vector3(2, 1, 3), 2, 4, 0.5f);
  EXPECT_EQ(line.lineStart, Vector3(-1, 1, 3));
  EXPECT_EQ(line.lineDiff, Vector3(2, 0, 0));
  std::vector<float> xs;
  while (std::optional<Vector3> p = line.GetNextSearchPoint()) {
    xs.push_back(p->x);
    EXPECT_NEAR(p->y, 0.02f, 1e-4f) << "on the ground, raised twice by the pad";
  }
  ASSERT_EQ(xs.size(), 5u);
  for (size_t i = 0; i < xs.size(); ++i) EXPECT_NEAR(xs[i], -1 + 0.5f * float(i), 1e-5f);
  const Vector3 dir = line.GetCurrentSearchPointDirection();
  // The direction is the line's flat normal, and its sign follows the order of the ends: a line
  // running toward +x faces -z. Swapping the ends would turn it round.
  EXPECT_NEAR(dir.z, -1, 1e-5f);
  // The ground ends at x 10: a line starting beyond it gives nothing, even where it comes back.
  Locomotion::NavSearchLine out(Vector3(12, 1, 0), Vector3(4, 1, 0), 2, 4, 0);
  EXPECT_FALSE(out.GetNextSearchPoint().has_value());
  // Of no steps: its start probe once (not 0 / 0).
  Locomotion::NavSearchLine single(Vector3(1, 1, 1), Vector3(3, 1, 1), 2, 0, 0);
  const std::optional<Vector3> only = single.GetNextSearchPoint();
  ASSERT_TRUE(only.has_value());
  EXPECT_NEAR(only->x, 1, 1e-5f);
  EXPECT_FALSE(single.GetNextSearchPoint().has_value());
  // Straight up: no flat normal.
  Locomotion::NavSearchLine upright(Vector3(0, 0, 0), Vector3(0, 1, 0), 1, 1, 0);
  EXPECT_EQ(upright.GetCurrentSearchPointDirection(), Vector3());
}

TEST_F(NavSearchTest, APointIsGivenOnce) {
  Locomotion::NavSearchPoint point(Vector3(1, 0, 2), Vector3(0, 0, 1));
  EXPECT_EQ(point.GetNextSearchPoint(), std::optional<Vector3>(Vector3(1, 0, 2)));
  EXPECT_FALSE(point.GetNextSearchPoint().has_value());
  // The direction can still be read after the point has been used up.
  EXPECT_EQ(point.GetCurrentSearchPointDirection(), Vector3(0, 0, 1));
}

TEST_F(NavSearchTest, ACircleWalksItsDirectionsAndAnInwardTestStepsToTheFinalRadius) {
  const Vector3 centre(3, 0.5f, 3);
  struct Probe {
    float radius, angle;
  };
  // Uses the circle up, so each one can be measured only once. Radius and angle are taken flat, in
  // x and z, which leaves the height of the probe out of the comparison.
  auto probes = [&](Locomotion::NavSearchCircle& circle) {
    std::vector<Probe> out;
    while (std::optional<Vector3> p = circle.GetNextSearchPoint()) {
      const Vector3 d = *p - centre;
      float angle = std::atan2(d.z, d.x) * 57.29578f;
      if (angle < 0) angle += 360;
      out.push_back({std::hypot(d.x, d.z), angle});
    }
    return out;
  };
  Locomotion::NavSearchCircle plain(centre, 1, 2, 4, Instance::wallsMask);
  const std::vector<Probe> p4 = probes(plain);
  ASSERT_EQ(p4.size(), 4u);
  // The count begins at step 1, so angle 0 comes last, as 4 x 90 = 360.
  const float plainAngles[] = {90, 180, 270, 0};  // steps 1 to 4
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(p4[i].radius, 1, 1e-4f);
    EXPECT_NEAR(std::fmod(p4[i].angle, 360.0f), plainAngles[i], 1e-2f) << i;
  }
  const float R = 1.2f;
  Locomotion::NavSearchCircle inward(centre, R, 2, 4, Instance::wallsMask, Locomotion::NavSearchCircle::TestTowardsInnerCircle(0.2f, 3));
  const std::vector<Probe> p = probes(inward);
  ASSERT_EQ(p.size(), 12u);
  // The radii run evenly from the outer to the final one, both included: 1.2, 0.7, 0.2.
  const float radii[] = {R, (R + 0.2f) / 2, 0.2f};
  for (size_t i = 0; i < p.size(); ++i) {
    EXPECT_NEAR(p[i].radius, radii[i % 3], 1e-4f) << i;
    // Direction k's first two probes at angle k x 90; its last already at the next one's.
    const float want = std::fmod(float(i / 3 + (i % 3 == 2 ? 1 : 0)) * 90.0f, 360.0f);
    EXPECT_NEAR(std::fmod(p[i].angle, 360.0f), want, 1e-2f) << i;
  }
  // Fewer than two inward steps are raised to two; no directions give nothing.
  Locomotion::NavSearchCircle two(centre, 1, 2, 1, Instance::wallsMask, Locomotion::NavSearchCircle::TestTowardsInnerCircle(0.5f, 1));
  // Two is the least that holds both the outer and the final radius.
  EXPECT_EQ(two.subTest->stepsInwards, 2);
  Locomotion::NavSearchCircle none(centre, 1, 2, 0, Instance::wallsMask);
  EXPECT_FALSE(none.GetNextSearchPoint().has_value());
}

TEST_F(NavSearchTest, ACircleBlockedAllRoundGivesNoPointAndTheSearchAnswersNone) {
  const Vector3 centre(-4, 0.5f, -4);
  // The walls stand 0.6 m out, inside the 1 m circle, and reach 0.7 m to each side, so they
  // overlap at the corners and leave no gap for the diagonal directions.
  for (const Vector3& side : {Vector3(0.6f, 0, 0), Vector3(-0.6f, 0, 0), Vector3(0, 0, 0.6f), Vector3(0, 0, -0.6f)})
    Wall(centre + side, side.x != 0 ? Vector3(0.1f, 1, 1.4f) : Vector3(1.4f, 1, 0.1f));
  Step();
  // The mesh is not baked again and so knows nothing of these walls; the circle's own check
  // against the walls mask has to refuse the points.
  Locomotion::NavSearchCircle boxedIn(centre, 1, 2, 8, Instance::wallsMask);
  EXPECT_FALSE(boxedIn.GetNextSearchPoint().has_value());
  ASSERT_TRUE(Search({std::make_shared<Locomotion::NavSearchCircle>(centre, 1, 2, 8, Instance::wallsMask)}));
  RunUntilAnswered();
  ASSERT_TRUE(answer.called);
  EXPECT_FALSE(answer.path.has_value());
}

TEST_F(NavSearchTest, ASquareGivesOneLinePerChosenSideSearchingIntoTheBox) {
  engine::GameObject* table = engine::GameObject::Create("Table");
  // With the collider's centre and size below, the box covers x 1 to 3 and z 1.5 to 2.5.
  table->transform()->SetPosition(Vector3(2, 0, 2));
  auto* bounds = table->AddComponent<engine::BoxCollider>();
  bounds->SetCenter(Vector3(0, 0.5f, 0));
  bounds->SetSize(Vector3(2, 1, 1));
  auto* square = table->AddComponent<NavSearchSquare>();
  square->targetBounds  = bounds;
  square->sideMask      = NavSearchSquare::POS_X | NavSearchSquare::NEG_Z;
  square->shrinkPercent = 0;
  const auto lines = square->CreateSquareNavSearchLines(true);
  ASSERT_EQ(lines.size(), 2u);
  // The line stands 0.2 m off its face, 3 + 0.2 = 3.2 here and 1.5 - 0.2 = 1.3 for the z side, and
  // with no shrink it runs the face's full length.
  EXPECT_EQ(lines[0]->lineStart, Vector3(3.2f, 0.05f, 2.5f));  // POS_X first
  EXPECT_EQ(lines[0]->lineDiff, Vector3(0, 0, -1));
  EXPECT_EQ(lines[1]->lineStart, Vector3(3, 0.05f, 1.3f));
  EXPECT_EQ(lines[1]->lineDiff, Vector3(-2, 0, 0));
  EXPECT_FLOAT_EQ(lines[0]->height, 1.2f);
  EXPECT_EQ(lines[0]->steps, 4);
  // Each line searches toward the box.
  EXPECT_NEAR(lines[0]->GetCurrentSearchPointDirection().x, -1, 1e-5f);
  EXPECT_NEAR(lines[1]->GetCurrentSearchPointDirection().z, 1, 1e-5f);

  // Distances are to each edge's whole line: beyond the box's corner the z side's line is near.
  EXPECT_NEAR(square->GetNearestXZEdge(Vector3(5, 1, 2)).distance, 0.5f, 1e-4f);
  // 0.3 m from the x face against 0.5 from the z one. The edge lies on the face itself, at x 3,
  // without the 0.2 m the search lines keep.
  const NavSearchSquare::NearestEdge edge = square->GetNearestXZEdge(Vector3(3.3f, 1, 2));
  EXPECT_NEAR(edge.distance, 0.3f, 1e-4f);
  EXPECT_EQ(edge.edgeA, Vector3(3, 1, 2.5f));
  EXPECT_EQ(edge.edgeB, Vector3(3, 1, 1.5f));
  EXPECT_NEAR(edge.edgeNormal.x, -1, 1e-5f);  // into the box for an x side
  // With no side chosen there is no edge, and the infinite distance loses any comparison for the
  // nearest.
  square->sideMask = 0;
  EXPECT_TRUE(std::isinf(square->GetNearestXZEdge(Vector3()).distance));
}

}  // namespace
}  // namespace quom::test
