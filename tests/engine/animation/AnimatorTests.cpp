// The animator on a four-bone fixture: fades, normalised time, parameters, masks, full-pose
// writes, binding, update modes, events and content that does not load.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "engine/animation/AnimationSystem.h"
#include "engine/animation/Animator.h"
#include "engine/core/Core.h"
#include "engine/render/Render.h"

using namespace engine;

namespace {

// A clip turning one bone about +x from 0 at time 0 to `degrees` at `seconds`.
Json TurnClip(const std::string& name, const std::string& path, float degrees, float seconds) {
  // A rotation curve is one flat list of five numbers per key: time, then x, y, z, w. The two keys
  // sit at 0 and `seconds`, so half-way through a 90-degree clip the bone stands at 45.
  Quaternion a = Quaternion::identity(), b = Quaternion::AngleAxis(degrees, Vector3::right());
  return Json{{"name", name},
              {"bones", Json::array({Json{{"path", path},
                                          {"rotation", {0, a.x, a.y, a.z, a.w, seconds, b.x, b.y, b.z, b.w}}}})}};
}

// Parses a clip and registers it, so a controller made later can name it in "clip" without a file
// on disk. Register before building the controller that uses the name. A refused clip fails the
// test with the reader's own reason.
std::shared_ptr<const AnimationClip> MakeClip(const Json& j) {
  std::string err;
  auto        clip = AnimationClip::FromJson(j, err);
  EXPECT_TRUE(clip) << err;
  AnimationClip::Register(clip);
  return clip;
}

// Reads the bone's local turn about x in degrees. Forward turned by d becomes (0, -sin d, cos d),
// so atan2(-y, z) gives d back, between -180 and 180. It measures only the bone's own rotation, so
// a turned hip does not show up in the knee's angle.
float AngleX(const Transform* t) {
  Vector3 f = t->localRotation() * Vector3::forward();
  return std::atan2(-f.y, f.z) * 57.29578f;  // +x turns forward toward down
}

// Each test gets its own world, rig and three registered clips. The world is a member, so it
// exists before SetUp creates the objects and outlives TearDown.
struct AnimatorTest : ::testing::Test {
  // root > hip > knee; root > tail (never covered); the animator sits on root.
  void SetUp() override {
    // Many tests provoke log lines on purpose. Echo stays off while they run and TearDown turns it
    // back on.
    SetLogEcho(false);
    root = GameObject::Create("Rig");
    hip  = GameObject::Create("hip", root->transform())->transform();
    knee = GameObject::Create("knee", hip)->transform();
    tail = GameObject::Create("tail", root->transform())->transform();
    // A rest offset that no fixture clip has a curve for. The mask test uses it to show that
    // covered bones get their rest position back.
    knee->SetLocalPosition({0, -0.5f, 0});
    MakeClip(TurnClip("hip_turn", "hip", 90, 2));        // 2 s
    MakeClip(TurnClip("knee_turn", "hip/knee", 60, 1));  // 1 s
    // One key at time 0 with the identity rotation: the hip is held at 0 degrees, which makes this
    // the neutral end of fades and blends.
    MakeClip(Json{{"name", "still"}, {"bones", Json::array({Json{{"path", "hip"}, {"rotation", {0, 0, 0, 0, 1}}}})}});
  }
  void TearDown() override {
    // Both caches are static and keyed by name, so clips such as "tiny" or "stepping" would
    // otherwise still be registered when the next test runs.
    AnimationClip::ClearCache();
    AnimatorController::ClearCache();
    SetLogEcho(true);
  }

  // Builds a controller from JSON and puts an animator for it on root. By default the animator is
  // manual, so time moves only by the exact amounts a test hands to Update. Pass false to let the
  // world's frame pass drive it.
  Animator* Make(const Json& layers, const Json& parameters = Json::array(), bool manual = true) {
    auto c = AnimatorController::FromJson(Json{{"name", "test"}, {"parameters", parameters}, {"layers", layers}}, "test");
    EXPECT_TRUE(c);
    auto* a     = root->AddComponent<Animator>();
    // Set before the controller goes in, so the animator is already in its final mode when it
    // first has something to play.
    a->m_manual = manual;
    a->SetController(c);
    return a;
  }
  // One layer with two states. "rest" is listed first and no default is named, so it is the state
  // an animator starts in; "turn" plays the clip given as `second`.
  Animator* MakeTwoStates(const char* second = "hip_turn", bool loop = true) {
    return Make(Json::array({Json{{"name", "base"},
                                  {"states", Json::array({Json{{"name", "rest"}, {"clip", "still"}},
                                                          Json{{"name", "turn"}, {"clip", second}, {"loop", loop}}})}}}));
  }

  World       world;
  GameObject* root = nullptr;
  Transform*  hip  = nullptr;
  Transform*  knee = nullptr;
  Transform*  tail = nullptr;
};

TEST(AnimatorHash, StateAndParameterNamesHashWithFnv1a32) {
  EXPECT_EQ(Animator::StringToHash(""), int(2166136261u));
  // The value is above the largest int, so the cast makes it negative. Hashes are to be compared
  // for equality only; their sign says nothing.
  EXPECT_EQ(Animator::StringToHash("a"), int(0xe40c292cu));
  // A literal and a string put together at run time must give the same number, since states and
  // parameters are found by hash.
  EXPECT_EQ(Animator::StringToHash("forwardSpeed"), Animator::StringToHash(std::string("forward") + "Speed"));
}

// The duration is a fraction of the current clip's length; a negative or non-finite one is 0
// and completes at Update(0); a one-key clip counts as 1 s long.
TEST_F(AnimatorTest, FadesLastTheirFractionOfTheCurrentClipAndBadDurationsCountAsZero) {
  // The fade leaves "rest", whose clip counts as 1 s, so the fraction equals the seconds here: 0.5
  // is a 0.5 s fade, half over after 0.25 s.
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float duration;
    float halfTime;  // seconds after which half the fade has passed; 0: immediate
  } cases[] = {{0.5f, 0.25f}, {0.2f, 0.1f}, {0, 0}, {-1, 0}, {std::nanf(""), 0}, {inf, 0}, {-inf, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.duration);
    // The turn does not loop, so moving on from its middle can only bring it nearer to 90 degrees,
    // never wrap it to 0.
    Animator* a = MakeTwoStates("hip_turn", false);
    a->Update(0);
    EXPECT_FLOAT_EQ(a->GetCurrentAnimatorStateInfo(0).length, 1.0f);  // "still" has one key
    a->CrossFade("turn", c.duration, 0, 0.5f);  // the turn starts at 45 degrees
    // Even a fade of no length is pending until the next Update. CrossFade itself does not switch
    // the state.
    EXPECT_TRUE(a->IsInTransition(0));
    a->Update(c.halfTime);
    if (c.halfTime == 0) {
      EXPECT_FALSE(a->IsInTransition(0));
      EXPECT_EQ(a->GetCurrentAnimatorStateInfo(0).hash, Animator::StringToHash("turn"));
      EXPECT_NEAR(AngleX(hip), 45, 0.1);
    } else {
      EXPECT_TRUE(a->IsInTransition(0));
      // Halfway between rest (0) and the turn, which has moved on by halfTime of its 2 s.
      float turn = 45 + 90 * c.halfTime / 2;
      // For a duration of 0.5 the turn has reached 45 + 90 * 0.25 / 2 = 56.25 degrees, and half of
      // that is 28.125.
      EXPECT_NEAR(AngleX(hip), turn / 2, 0.3);
      // The small extra step carries the clock past the end of the fade, so float rounding cannot
      // leave it just short.
      a->Update(c.halfTime + 1e-4f);
      EXPECT_FALSE(a->IsInTransition(0));
    }
    // Every case adds its own animator to the same root; without this the earlier ones would pile
    // up there.
    Destroy(a);
  }
}

TEST_F(AnimatorTest, NormalizedTimeKeepsGrowingPastOneWhetherTheStateLoopsOrNot) {
  for (bool loop : {true, false}) {
    SCOPED_TRACE(loop);
    Animator* a = MakeTwoStates("hip_turn", loop);
    a->Play(Animator::StringToHash("turn"), 0);
    // An Update of no time settles the state at its start, so the 3 s that follow are counted from
    // 0.
    a->Update(0);
    a->Update(3);  // 1.5 passes of the 2 s clip
    AnimatorStateInfo info = a->GetCurrentAnimatorStateInfo(0);
    EXPECT_FLOAT_EQ(info.normalizedTime, 1.5f);
    EXPECT_FLOAT_EQ(info.length, 2.0f);
    // At 1.5 passes the loop samples the middle of the clip, 45 degrees, while the one-shot is
    // clamped to its last key at 90. The reported time is 1.5 for both.
    EXPECT_NEAR(AngleX(hip), loop ? 45 : 90, 0.1);  // a loop wraps, a one-shot holds its end
    // Mid-fade both states report their own times.
    a->CrossFade("rest", 0.5f, 0);
    // The fade lasts 0.5 of the turn's 2 s, so 1 s, and 0.4 s is well inside it.
    a->Update(0.4f);
    // The outgoing state keeps running: 1.5 + 0.4 / 2 = 1.7. The incoming one advances by its own
    // 1 s length, 0.4 / 1 = 0.4.
    EXPECT_FLOAT_EQ(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 1.7f);
    EXPECT_FLOAT_EQ(a->GetNextAnimatorStateInfo(0).normalizedTime, 0.4f);
    EXPECT_EQ(a->GetNextAnimatorStateInfo(0).hash, Animator::StringToHash("rest"));
    Destroy(a);
  }
}

// A clip far too short for its speed, or a time parameter far out, must neither make the time
// infinite nor let a sample read past the keys: a loop keeps one pass, anything else holds.
TEST_F(AnimatorTest, NormalizedTimeStaysFiniteWhateverTheClipLengthSpeedOrTimeParameter) {
  // With a length of 1e-30 s and a speed of 1e30, one step of 0.02 s is 2e58 passes, far beyond
  // what a float can hold.
  Json tiny = TurnClip("tiny", "hip", 90, 1e-30f);
  tiny["length"] = 1e-30;
  // An event at time 0 falls in every pass, so these steps also cross a vast number of events.
  tiny["events"] = Json::array({Json{{"time", 0}, {"name", "tick"}}});
  MakeClip(tiny);
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    Json        state;
    float       parameter;  // for the timed state
  } cases[] = {
      {"looping, fast", Json{{"name", "s"}, {"clip", "tiny"}, {"speed", 1e30}}, 0},
      {"one-shot, fast", Json{{"name", "s"}, {"clip", "tiny"}, {"speed", 1e30}, {"loop", false}}, 0},
      {"looping, fast backwards", Json{{"name", "s"}, {"clip", "tiny"}, {"speed", -1e30}}, 0},
      {"timed far out", Json{{"name", "s"}, {"clip", "hip_turn"}, {"time", "phase"}}, 1e30f},
      {"timed far back", Json{{"name", "s"}, {"clip", "hip_turn"}, {"time", "phase"}}, -1e30f},
      {"timed one-shot", Json{{"name", "s"}, {"clip", "hip_turn"}, {"time", "phase"}, {"loop", false}}, 3e38f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Animator* a = Make(Json::array({Json{{"name", "base"}, {"states", Json::array({c.state})}}}),
                       Json::array({Json{{"name", "phase"}}}));
    // Only the timed states read this parameter. The others are given 0, which the check on
    // played-through time below uses to tell them apart.
    a->SetFloat("phase", c.parameter);
    int events = 0;
    a->onEvent = [&](const AnimatorEvent&) { ++events; };
    for (int i = 0; i < 5; ++i) a->Update(0.02f);
    const float t = a->GetCurrentAnimatorStateInfo(0).normalizedTime;
    EXPECT_TRUE(std::isfinite(t)) << t;
    // Holds for the two cases running forwards. A backwards state or one timed by its parameter
    // need not reach 1.
    if (c.parameter == 0 && c.state.value("speed", 1.0) > 0) {
      EXPECT_GE(t, 1.0f) << "it has played through";
    }
    EXPECT_TRUE(std::isfinite(AngleX(hip)));
    // The steps span vastly more passes than this, so the number of events reported for an update
    // has to be capped; the limit allows 65 for each of the five.
    EXPECT_LE(events, 5 * 65);
    // The second call comes while the first fade is still pending, so odd offsets are also tried
    // on a fade that interrupts another.
    a->CrossFade("s", 0.5f, 0, inf);  // a non-finite offset starts at 0
    a->CrossFade("s", 0.5f, 0, 1e30f);
    a->Update(0.02f);
    // An infinity or NaN in either term survives the addition, so one check covers both states.
    EXPECT_TRUE(std::isfinite(a->GetNextAnimatorStateInfo(0).normalizedTime + a->GetCurrentAnimatorStateInfo(0).normalizedTime));
    Destroy(a);
  }
}

// Sampling reads only inside the key arrays, whatever the time, even on a hand-made curve
// whose value list is shorter than its times.
TEST(AnimationCurves, SamplingIsSafeForAnyTime) {
  BoneCurve bone;
  // Three times but only two rotations: a sampler that trusts the times alone would read past the
  // end of the values between 1 and 2.
  bone.rotationTimes = {0, 1, 2};
  bone.rotations     = {Quaternion::identity(), Quaternion::AngleAxis(90, Vector3::right())};
  bone.positionTimes = {0, 1};
  bone.positions     = {{0, 0, 0}, {1, 0, 0}};
  ShapeCurve shape;
  shape.times   = {0, 1};
  shape.weights = {0, 100};
  const float inf = std::numeric_limits<float>::infinity();
  // NaN and times before the first key give the first value; times after the last key give the
  // last. At 1.5 both curves have run out, so they hold 1 and 100, while 0.5 is a plain halfway
  // blend.
  struct Case {
    float time;
    float x;       // position x
    float weight;
  } cases[] = {{std::nanf(""), 0, 0}, {-inf, 0, 0}, {inf, 1, 100}, {-1e30f, 0, 0}, {1e30f, 1, 100}, {0.5f, 0.5f, 50}, {1.5f, 1, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    const Quaternion q = bone.SampleRotation(c.time);
    EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.w));
    EXPECT_FLOAT_EQ(bone.SamplePosition(c.time).x, c.x);
    EXPECT_FLOAT_EQ(shape.Sample(c.time), c.weight);
  }
  // The last time key has no rotation of its own, so a late sample holds the last rotation that
  // exists, 90 degrees.
  EXPECT_TRUE(Approximately(bone.SampleRotation(5), Quaternion::AngleAxis(90, Vector3::right())));
  // A curve without keys gives the neutral value, identity or zero, so a caller need not check for
  // one before sampling.
  BoneCurve empty;
  EXPECT_TRUE(Approximately(empty.SampleRotation(0.5f), Quaternion::identity()));
  EXPECT_TRUE(Approximately(empty.SamplePosition(0.5f), Vector3::zero()));
}

TEST_F(AnimatorTest, AFadeDuringAFadeStartsFromTheBlendedPose) {
  Animator* a = Make(Json::array({Json{{"name", "base"},
                                       {"states", Json::array({Json{{"name", "rest"}, {"clip", "still"}},
                                                               Json{{"name", "turn"}, {"clip", "hip_turn"}},
                                                               Json{{"name", "back"}, {"clip", "still"}}})}}}));
  a->Update(0);
  a->CrossFade("turn", 1, 0, 0.5f);  // a 1 s fade toward 45 degrees
  // Half the fade has passed. The turn has moved on from 45 to 67.5 degrees, so the blend stands
  // near 33.75.
  a->Update(0.5f);
  float blended = AngleX(hip);
  // Makes sure the pose is clearly away from rest; otherwise a jump back to rest would go
  // unnoticed in the checks below.
  ASSERT_GT(blended, 10);
  a->CrossFade("back", 2, 0);  // 2 s: twice the length of "rest", still the current state
  // No time passes, so the new fade has no weight yet and the bone must show exactly the pose it
  // was interrupted in.
  a->Update(0);
  EXPECT_NEAR(AngleX(hip), blended, 0.1);  // no jump back to rest or on to the turn
  a->Update(1);
  // One second is half of the 2 s fade toward 0 degrees. The result is half the captured angle, so
  // the starting pose stays still while the fade runs.
  EXPECT_NEAR(AngleX(hip), blended / 2, 0.2);
  // The target of the interrupted fade has become the current state, although that fade never
  // finished.
  EXPECT_EQ(a->GetCurrentAnimatorStateInfo(0).hash, Animator::StringToHash("turn"));
}

TEST_F(AnimatorTest, ATimedStateFollowsItsParameterAndABlendFollowsItsOwn) {
  Json layers = Json::array(
      {Json{{"name", "base"},
            {"states", Json::array({Json{{"name", "timed"}, {"clip", "hip_turn"}, {"time", "phase"}},
                                    Json{{"name", "walk"},
                                         {"blend", "speed"},
                                         {"motions", Json::array({Json{{"clip", "still"}, {"threshold", 0}},
                                                                  Json{{"clip", "hip_turn"}, {"threshold", 2}}})}}})}}});
  // Parameters without a "default" are enough here, since the test sets each one before it
  // matters.
  Animator* a = Make(layers, Json::array({Json{{"name", "phase"}}, Json{{"name", "speed"}}}));
  a->SetFloat("phase", 0.25f);
  a->Update(0);
  a->Update(5);  // the clock does not move it
  // The parameter is the normalised time itself: 0.25 of a 90-degree turn is 22.5 degrees, and 5 s
  // of clock add nothing.
  EXPECT_FLOAT_EQ(a->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.25f);
  EXPECT_NEAR(AngleX(hip), 22.5, 0.1);

  a->Play(Animator::StringToHash("walk"), 0, 0.5f);
  // The thresholds are 0 and 2, so a speed of 1 weighs both motions equally: the angle is half of
  // 45 and the length is (1 + 2) / 2 = 1.5 s. Speeds of -1 and 9 hold the nearest motion.
  struct Case {
    float speed, angle, length;
  } cases[] = {{-1, 0, 1}, {0, 0, 1}, {1, 22.5f, 1.5f}, {2, 45, 2}, {9, 45, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    a->SetFloat("speed", c.speed);
    // Starting again from half-way keeps the sample time the same in every case, so only the speed
    // can change the angle.
    a->Play(Animator::StringToHash("walk"), 0, 0.5f);
    a->Update(0);
    EXPECT_NEAR(AngleX(hip), c.angle, 0.2);
    EXPECT_FLOAT_EQ(a->GetCurrentAnimatorStateInfo(0).length, c.length);
  }
}

// A blend by two parameters: the second picks between rows (a row of one motion holds it alone),
// the first blends within each row; values past either end hold the end.
TEST_F(AnimatorTest, ABlendByTwoParametersBlendsWithinRowsAndBetweenThem) {
  // Its middle is at 90 degrees, twice that of "hip_turn", so the angle shows which row a result
  // came from.
  MakeClip(TurnClip("hip_far", "hip", 180, 2));
  Json layers = Json::array(
      {Json{{"name", "base"},
            {"states", Json::array({Json{{"name", "pat"},
                                         {"blend", "x"},
                                         {"blendY", "y"},
                                         {"motions", Json::array({Json{{"clip", "hip_far"}, {"threshold", 0}, {"thresholdY", 1}},
                                                                  Json{{"clip", "hip_turn"}, {"threshold", 1}, {"thresholdY", 0}},
                                                                  Json{{"clip", "still"}, {"threshold", 0}, {"thresholdY", 0}}})}}})}}});
  // The motions are listed with the upper row first and thresholds descending within the lower
  // row, so the result cannot depend on the order in the file.
  Animator* a = Make(layers, Json::array({Json{{"name", "x"}}, Json{{"name", "y"}}}));
  const float nan = std::nanf("");
  // At (0.5, 0.5) the lower row blends 0 and 45 to 22.5, the upper row holds 90 alone, and halfway
  // between them is 56.25. At (1, 0.5) it is (45 + 90) / 2 = 67.5. A NaN counts as the low end of
  // its axis, and the other parameter still works.
  struct Case {
    float x, y, angle;  // half-way through: hip_turn at 45, hip_far at 90
  } cases[] = {{0, 0, 0},       {1, 0, 45},       {0.5f, 0, 22.5f}, {0, 1, 90},   {1, 1, 90},  {0, 0.5f, 45},
               {1, 0.5f, 67.5f}, {0.5f, 0.5f, 56.25f}, {1, -3, 45},   {9, 5, 90},   {nan, nan, 0}, {1, nan, 45}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    a->SetFloat("x", c.x);
    a->SetFloat("y", c.y);
    a->Play(Animator::StringToHash("pat"), 0, 0.5f);
    a->Update(0);
    EXPECT_NEAR(AngleX(hip), c.angle, 0.5);
  }
}

// A masked layer writes only its bones, blended by its weight; bones no layer covers keep
// whatever was set on them, and covered bones are rewritten from rest every evaluation.
TEST_F(AnimatorTest, MasksAndWeightsChooseWhatEachLayerWritesAndEveryEvaluationWritesTheWholePose) {
  Json layers = Json::array(
      {Json{{"name", "body"}, {"mask", Json::array({"hip/*"})}, {"states", Json::array({Json{{"name", "turn"}, {"clip", "hip_turn"}}})}},
       Json{{"name", "knee"},
            {"weight", 0.5},
            {"mask", Json::array({"hip/*", "-hip"})},
            {"states", Json::array({Json{{"name", "bend"}, {"clip", "knee_turn"}}})}}});
  Animator* a = Make(layers);
  a->Play(Animator::StringToHash("turn"), 0, 0.5f);
  a->Play(Animator::StringToHash("bend"), 1, 0.5f);
  a->Update(0);
  EXPECT_NEAR(AngleX(hip), 45, 0.1);
  EXPECT_NEAR(AngleX(knee), 15, 0.1);  // half of layer 1's 30 over the body layer's rest

  // Edits by IK or a ragdoll between evaluations do not pile up.
  hip->SetLocalRotation(Quaternion::AngleAxis(-80, Vector3::right()));
  // No clip here moves the knee's position, so only the rewrite from rest can undo this edit.
  knee->SetLocalPosition({1, 1, 1});
  tail->SetLocalRotation(Quaternion::AngleAxis(33, Vector3::right()));
  a->Update(0);
  EXPECT_NEAR(AngleX(hip), 45, 0.1);
  EXPECT_TRUE(Approximately(knee->localPosition(), Vector3(0, -0.5f, 0)));
  // The tail is outside both masks, so the edit made to it from outside must survive the
  // evaluation.
  EXPECT_NEAR(AngleX(tail), 33, 0.01);

  a->SetLayerWeight(1, 0);
  a->Update(0);
  // At weight 0 the layer adds nothing and the knee shows what the layer beneath writes, its rest.
  // It does not keep the last 15 degrees.
  EXPECT_NEAR(AngleX(knee), 0, 0.1);
}

TEST_F(AnimatorTest, AFadeToAMissingStateLogsOnceAndChangesNothing) {
  Animator* a = MakeTwoStates();
  // The turn at 45 degrees gives a pose and a current state that a wrongly accepted fade would
  // visibly disturb.
  a->Play(Animator::StringToHash("turn"), 0, 0.5f);
  a->Update(0);
  LogCapture log;
  // Code that asks every frame would flood the log, so the same missing state is named only the
  // first time.
  for (int i = 0; i < 3; ++i) a->CrossFade("nowhere", 0.1f, 0);
  a->CrossFade("turn", 0.1f, 7);
  EXPECT_EQ(log.Count("no state with hash"), 1u);
  EXPECT_TRUE(log.Contains("no layer 7"));
  EXPECT_FALSE(a->IsInTransition(0));
  EXPECT_FALSE(a->HasState(0, Animator::StringToHash("nowhere")));
  EXPECT_TRUE(a->HasState(0, Animator::StringToHash("turn")));
  // Asking about a layer that does not exist is answered with false.
  EXPECT_FALSE(a->HasState(3, Animator::StringToHash("turn")));
  a->Update(0);
  EXPECT_NEAR(AngleX(hip), 45, 0.1);
}

// A new head model replaces bones: Rebind finds them by path, else by name wherever they
// now are, and takes the new bones' pose as their rest.
TEST_F(AnimatorTest, RebindFindsReplacedBonesByPathElseByName) {
  Json layers = Json::array({Json{{"name", "base"}, {"states", Json::array({Json{{"name", "bend"}, {"clip", "knee_turn"}}})}}});
  Animator* a = Make(layers);
  a->Play(Animator::StringToHash("bend"), 0, 0.5f);
  a->Update(0);
  // The only clip has a single curve, for "hip/knee", so one bone is bound however large the rig
  // is.
  EXPECT_EQ(a->boundBoneCount(), 1);
  Destroy(knee->gameObject());
  // The binding still refers to the destroyed knee. Update has to notice that and drop it from the
  // count, without a Rebind in between.
  a->Update(0);  // a dead bone is skipped
  EXPECT_EQ(a->boundBoneCount(), 0);

  Transform* moved = GameObject::Create("knee", tail)->transform();  // not on the clip's path
  // A rest offset unlike the old knee's -0.5, so the last check can tell which of the two the
  // animator took as rest.
  moved->SetLocalPosition({0, -2, 0});
  // A new bone is not picked up by itself; Rebind has to be called after it is in place and posed,
  // since its pose at that moment becomes the rest.
  a->Rebind();
  EXPECT_EQ(a->boundBoneCount(), 1);
  a->Update(0);
  // The knee clip's middle, 30 degrees, now lands on a bone whose path is "tail/knee", found by
  // its name alone.
  EXPECT_NEAR(AngleX(moved), 30, 0.1);
  EXPECT_TRUE(Approximately(moved->localPosition(), Vector3(0, -2, 0)));
}

TEST_F(AnimatorTest, TheFramePassAdvancesAutomaticAnimatorsAndSkipsManualOnes) {
  Json layers = Json::array({Json{{"name", "base"}, {"states", Json::array({Json{{"name", "turn"}, {"clip", "hip_turn"}}})}}});
  Animator* automatic = Make(layers, Json::array(), false);
  // This object has none of the clip's bones. The state's time still advances, so the clock does
  // not depend on anything being bound.
  GameObject* other   = GameObject::Create("Other");
  auto*       manual  = other->AddComponent<Animator>();
  manual->m_manual    = true;
  manual->SetController(AnimatorController::FromJson(Json{{"layers", layers}}, "manual"));
  // A frame of 0.1 s is 0.05 of the 2 s clip for the automatic animator, and nothing at all for
  // the manual one.
  world.StepFrame(0.1f);
  EXPECT_NEAR(automatic->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.05f, 1e-5);
  EXPECT_FLOAT_EQ(manual->GetCurrentAnimatorStateInfo(0).normalizedTime, 0);
  manual->Update(0.1f);
  EXPECT_NEAR(manual->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.05f, 1e-5);
  // Disabling an automatic animator stops its clock: a second frame leaves it at 0.05 and not at
  // 0.1.
  automatic->SetEnabled(false);
  world.StepFrame(0.1f);
  EXPECT_NEAR(automatic->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.05f, 1e-5);
}

// Events listed out of order fire by time; every loop pass fires them again, and a state
// starting at an event's time fires it.
TEST_F(AnimatorTest, ClipEventsAreReportedInTimeOrderOncePerPass) {
  Json clip = TurnClip("stepping", "hip", 10, 1);
  clip["events"] = Json::array({Json{{"time", 0.75}, {"name", "late"}},
                                Json{{"time", 0.25}, {"name", "early"}, {"value", 2.5}},
                                Json{{"time", 0}, {"name", "start"}}});
  MakeClip(clip);
  Animator* a = MakeTwoStates("stepping");
  std::vector<std::string> heard;
  // The event holds a pointer to the clip's own entry, so the name is copied out here.
  a->onEvent = [&](const AnimatorEvent& e) { heard.push_back(e.event->name); };
  a->Play(Animator::StringToHash("turn"), 0);
  a->Update(0);
  a->Update(0.5f);
  // "start" comes from the Update of no time, as the state begins on it; "early" at 0.25 comes
  // from the step to 0.5.
  EXPECT_EQ(heard, (std::vector<std::string>{"start", "early"}));
  // This list holds only what the latest Update fired, one event, while the callback has heard two
  // by now.
  ASSERT_EQ(a->firedEvents().size(), 1u);
  EXPECT_FLOAT_EQ(a->firedEvents()[0].event->value, 2.5f);
  heard.clear();
  a->Update(1.0f);  // 0.5 .. 1.5: the rest of this pass and the start of the next
  // On the running clock these fall at 0.75, 1.0 and 1.25, so the order holds across the wrap.
  EXPECT_EQ(heard, (std::vector<std::string>{"late", "start", "early"}));
}

TEST_F(AnimatorTest, BlendShapeCurvesDriveTheShapesOfSkinnedMeshesBelowTheRoot) {
  auto mesh = std::make_shared<Mesh>();
  mesh->SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  mesh->SetTriangles({0, 1, 2});
  mesh->AddBlendShape("blink", {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}});
  // The renderer sits on a child of the hip, two levels below the animator, so shapes have to be
  // looked for through the whole subtree.
  auto* smr = GameObject::Create("Face", hip)->AddComponent<SkinnedMeshRenderer>();
  smr->SetSharedMesh(mesh);
  // Shape keys are flat pairs of time and weight: 0 at 0 s and 100 at 1 s. A quarter of the way in
  // gives 25.
  MakeClip(Json{{"name", "blinking"}, {"shapes", Json::array({Json{{"shape", "blink"}, {"keys", {0, 0, 1, 100}}}})}});
  // The layer's "shapes" list says which shapes it covers, as a mask does for bones, and covering
  // is what makes "open" reset the blink.
  Json layers = Json::array({Json{{"name", "face"},
                                  {"shapes", Json::array({"blink"})},
                                  {"states", Json::array({Json{{"name", "open"}, {"clip", "still"}},
                                                          Json{{"name", "blink"}, {"clip", "blinking"}}})}}});
  Animator* a = Make(layers);
  a->Play(Animator::StringToHash("blink"), 0, 0.25f);
  a->Update(0);
  EXPECT_FLOAT_EQ(smr->GetBlendShapeWeight(0), 25);
  a->Play(Animator::StringToHash("open"), 0);
  a->Update(0);
  EXPECT_FLOAT_EQ(smr->GetBlendShapeWeight(0), 0);  // a covered shape without a curve reads 0
}

// Content on disk: a broken clip or controller is refused with a log line, the rest loads.
TEST_F(AnimatorTest, ContentThatDoesNotParseIsRefusedAndTheRestLoads) {
  namespace fs = std::filesystem;
  std::string previous = Content::Root();
  // The process id keeps test runs at the same time from writing into each other's folder.
  fs::path    dir      = fs::temp_directory_path() / ("animator_content_" + std::to_string(::getpid()));
  fs::create_directories(dir / "animation" / "clips");
  auto write = [&](const fs::path& p, const std::string& text) { std::ofstream(p) << text; };
  write(dir / "animation/clips/good.json", TurnClip("good", "hip", 20, 1).dump());
  // Cut off in the middle of the list, so this one fails as JSON before any clip rule is looked
  // at.
  write(dir / "animation/clips/torn.json", "{\"name\": \"torn\", \"bones\": [");
  // Four numbers, where a rotation key takes five.
  write(dir / "animation/clips/odd.json", R"({"name": "odd", "bones": [{"path": "hip", "rotation": [0, 0, 0, 1]}]})");
  // Both keys are complete, but their times run from 1 back to 0.
  write(dir / "animation/clips/backwards.json",
        R"({"name": "backwards", "bones": [{"path": "hip", "rotation": [1, 0,0,0,1, 0, 0,0,0,1]}]})");
  // The name inside must match the file's name, or the clip would be known under a name other than
  // the one asked for.
  write(dir / "animation/clips/impostor.json", TurnClip("someone_else", "hip", 20, 1).dump());
  Json states = Json::array();
  // "absent" has no file at all. Of these six only "good" can give a state.
  for (const char* c : {"good", "torn", "odd", "backwards", "impostor", "absent"})
    states.push_back(Json{{"name", std::string("play_") + c}, {"clip", c}});
  states.push_back(Json{{"name", "play_nothing"}});
  states.push_back(Json{{"clip", "good"}});
  write(dir / "animation/test.controller.json", Json{{"layers", Json::array({Json{{"name", "base"}, {"states", states}}})}}.dump());
  write(dir / "animation/broken.controller.json", "[1, 2");
  // The root is shared by the whole process, so the old one is kept above and put back at the end.
  Content::SetRoot(dir.string());
  AnimationClip::ClearCache();
  LogCapture log;
  auto c = AnimatorController::Load("test");
  ASSERT_TRUE(c);
  ASSERT_EQ(c->layers.size(), 1u);
  // Eight states were listed. Each bad one is dropped alone, without taking the layer or the
  // controller with it.
  ASSERT_EQ(c->layers[0].states.size(), 1u);
  EXPECT_EQ(c->layers[0].states[0].name, "play_good");
  for (const char* why : {"torn is not valid JSON", "odd refused", "backwards refused", "names itself someone_else",
                          "clip absent does not load", "play_nothing names no clip", "a state has no \"name\""})
    EXPECT_TRUE(log.Contains(why)) << why;
  // A controller that is not JSON gives null. The second request gives null again but adds no
  // second log line.
  EXPECT_EQ(AnimatorController::Load("broken"), nullptr);
  EXPECT_EQ(AnimatorController::Load("broken"), nullptr);
  EXPECT_EQ(log.Count("controller broken is not valid JSON"), 1u);
  Content::SetRoot(previous);
  fs::remove_all(dir);
}

// A clip that does not load is named once, with the layers and states that wanted it; the
// states are known as refused, so nobody needs to report them again.
TEST_F(AnimatorTest, ABrokenClipIsReportedOnceWithTheLayersThatWantedIt) {
  namespace fs = std::filesystem;
  std::string previous = Content::Root();
  fs::path    dir      = fs::temp_directory_path() / ("animator_broken_" + std::to_string(::getpid()));
  fs::create_directories(dir / "animation" / "clips");
  std::ofstream(dir / "animation/clips/torn.json") << "{\"name\": \"torn\", \"bones\": [";
  std::ofstream(dir / "animation/clips/good.json") << TurnClip("good", "hip", 20, 1).dump();
  Json layers = Json::array();
  // Three layers want the same torn clip. The state is called "yummy" so that its name adds
  // nothing to the count of "torn" below.
  for (const char* layer : {"legs", "torso", "face"})
    layers.push_back(Json{{"name", layer},
                          {"states", Json::array({Json{{"name", "yummy"}, {"clip", "torn"}},
                                                  Json{{"name", "fine"}, {"clip", "good"}}})}});
  std::ofstream(dir / "animation/body.controller.json") << Json{{"layers", layers}}.dump();
  Content::SetRoot(dir.string());
  AnimationClip::ClearCache();
  LogCapture log;
  auto c = AnimatorController::Load("body");
  ASSERT_TRUE(c);
  // All the layers and states that lose the clip are gathered into one report, not one for each
  // request.
  EXPECT_EQ(log.Count("torn"), 1u);
  EXPECT_TRUE(log.Contains("clip torn is not valid JSON"));
  EXPECT_TRUE(log.Contains("controller body leaves out the states that play it (legs yummy, torso yummy, face yummy)"));
  auto* a = root->AddComponent<Animator>();
  a->SetController(c);
  for (int layer = 0; layer < 3; ++layer) {
    EXPECT_FALSE(a->HasState(layer, Animator::StringToHash("yummy")));
    // WasRefused tells a state that was left out for its clip from one the controller never
    // listed; HasState is false for both.
    EXPECT_TRUE(a->WasRefused(layer, Animator::StringToHash("yummy")));
    EXPECT_FALSE(a->WasRefused(layer, Animator::StringToHash("fine")));
  }
  std::string why;
  // The failure is remembered with its reason, so a later caller still learns why through the out
  // parameter.
  EXPECT_EQ(AnimationClip::Load("torn", &why), nullptr);
  EXPECT_NE(why.find("torn is not valid JSON"), std::string::npos);
  EXPECT_EQ(log.Count("torn"), 1u) << "asking again logs nothing";
  Content::SetRoot(previous);
  fs::remove_all(dir);
}

// Content is outside input: what a reader refuses, leaves out or changes, it says.
TEST_F(AnimatorTest, OddValuesInClipsAreRefusedOrSaid) {
  auto bone = [](Json rotation) { return Json{{"path", "hip"}, {"rotation", std::move(rotation)}}; };
  const Json turn = Json::array({0, 0, 0, 0, 1, 1, 0, 0, 0, 1});
  // Every clip gets the same name, because the log check below expects its lines to start with
  // "clip odd".
  auto clip = [](Json fields) {
    fields["name"] = "odd";
    return fields;
  };
  struct Case {
    Json        clip;
    bool        refused;
    const char* said;  // in the refusal, or in the log of a clip that loads
  };
  // Input that leaves no sound curve or event, such as a rotation of length 0 or a negative time,
  // refuses the whole clip. Input that can be dropped, clamped or kept with a warning still loads.
  const Case cases[] = {
      {clip({{"bones", Json::array({bone({0, 0, 0, 0, 0})})}}), true, "bone hip has a rotation key of length 0"},
      {clip({{"bones", Json::array({bone({-1, 0, 0, 0, 1})})}}), true, "\"rotation\" has a key time below 0"},
      {clip({{"bones", Json::array({bone(turn), bone(turn)})}}), true, "bone hip has two curves"},
      {clip({{"bones", Json::array({Json{{"path", "hip"}}})}}), false, "bone hip has no keys; left out"},
      {clip({{"shapes", Json::array({Json{{"shape", ""}, {"keys", {0, 10}}}})}}), true, "an empty \"shape\""},
      {clip({{"shapes", Json::array({Json{{"shape", "blink"}}})}}), false, "shape blink has no keys; left out"},
      {clip({{"shapes", Json::array({Json{{"shape", "blink"}, {"keys", {0, 150}}}})}}), false,
       "shape blink has a weight of 150.000000, outside 0 to 100; clamped"},
      {clip({{"events", Json::array({Json{{"time", 0.5}, {"name", ""}}})}}), true, "an event needs a name"},
      {clip({{"events", Json::array({Json{{"time", -0.5}, {"name", "step"}}})}}), true, "a time of 0 or more"},
      {clip({{"length", 0}}), true, "\"length\" is not a length in seconds above 0"},
      {clip({{"length", 0.5}, {"bones", Json::array({bone(turn)})}}), false, "\"length\" 0.500000 ends before its last key"},
      {clip({{"length", 1}, {"events", Json::array({Json{{"time", 3}, {"name", "late"}}})}}), false,
       "event late at 3.000000 s comes after the clip's end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    // A new capture for each case, so a line logged for an earlier clip cannot satisfy this one.
    LogCapture  log;
    std::string err;
    auto        read = AnimationClip::FromJson(c.clip, err);
    EXPECT_EQ(!read, c.refused);
    // The reason for a refusal goes to the caller in `err`; a clip that loads reports its oddities
    // in the log, since the caller gets a clip and has no error to read.
    if (c.refused) EXPECT_NE(err.find(c.said), std::string::npos) << err;
    else EXPECT_TRUE(log.Contains("[Animation] clip odd: " + std::string(c.said)));
  }
}

TEST_F(AnimatorTest, OddValuesInControllersAreSaidAndTheRestLoads) {
  const Json good = Json{{"name", "idle"}, {"clip", "still"}};
  // Fills in only what a case leaves out, so each row of the table shows just the one odd field
  // and the rest is valid.
  auto layer = [&](Json fields) {
    if (!fields.contains("name")) fields["name"] = "base";
    if (!fields.contains("states")) fields["states"] = Json::array({good});
    return fields;
  };
  // Does the same for the controller: a case that does not bring its own "layers" gets one good
  // layer.
  auto with = [&](Json root) {
    if (!root.contains("layers")) root["layers"] = Json::array({layer(Json::object())});
    return root;
  };
  // Three kinds of outcome are covered: an odd field is ignored or replaced by a fallback, a
  // number out of range is clamped, and a state or layer that cannot work is skipped. None of them
  // refuses the controller.
  const std::pair<Json, const char*> cases[] = {
      {with({{"name", 5}}), "\"name\" is not a name; odd is used"},
      {with({{"parameters", Json::object()}}), "\"parameters\" is not a list; ignored"},
      {with({{"parameters", Json::array({Json{{"name", "speed"}}, Json{{"name", "speed"}, {"default", 2}}})}}),
       "parameter speed is listed twice; the second is skipped"},
      {with({{"layers", Json::array({5, layer(Json::object())})}}), "a layer is not a JSON object; skipped"},
      {with({{"layers", Json::array({Json{{"states", Json::array({good})}}})}}), "a layer has no \"name\""},
      {with({{"layers", Json::array({layer({{"weight", 3}})})}}), "layer base: \"weight\" 3.000000 is outside 0 to 1; clamped"},
      {with({{"layers", Json::array({layer({{"mask", "hip"}})})}}), "layer base: \"mask\" is not a list; ignored"},
      {with({{"layers", Json::array({layer({{"mask", {"hip", 5}}})})}}), "an entry of \"mask\" is not a name; left out"},
      {with({{"layers", Json::array({layer({{"shapes", Json::object()}})})}}), "\"shapes\" is not a list; ignored"},
      {with({{"layers", Json::array({layer({{"states", Json::object()}})})}}), "\"states\" is not a list; none"},
      {with({{"layers", Json::array({layer({{"default", 5}})})}}), "\"default\" is not a state's name"},
      {with({{"layers", Json::array({layer({{"states", Json::array({good, Json{{"name", "back"}, {"clip", "still"}, {"speed", -1}}})}})})}}),
       "state back: \"speed\" is not a number of at least 0; the state is skipped"},
      {with({{"layers", Json::array({layer({{"states", Json::array({good, Json{{"name", "timed"}, {"clip", "still"}, {"time", 5}}})}})})}}),
       "state timed: \"time\" does not name a parameter; the state is skipped"},
      {with({{"layers", Json::array({layer({{"states", Json::array({good, Json{{"name", "pat"}, {"blend", "x"}, {"blendY", "y"},
                                                                               {"motions", Json::array({Json{{"clip", "still"}, {"threshold", 0}}})}}})}})})}}),
       "state pat: a motion of a blend by \"blendY\" has no \"thresholdY\"; the state is skipped"},
  };
  for (const auto& [odd, said] : cases) {
    SCOPED_TRACE(said);
    // The table is const, so the extra layer goes onto a copy.
    Json json = odd;
    json["layers"].push_back(layer(Json::object()));  // a good layer after the odd one
    LogCapture log;
    // The second argument is the name to fall back on, which is why the first case expects "odd"
    // when "name" is a number.
    auto       c = AnimatorController::FromJson(json, "odd");
    ASSERT_TRUE(c);
    EXPECT_TRUE(log.Contains(said));
    ASSERT_FALSE(c->layers.empty());
    // The last layer is the good one added above, so finding its state shows that reading went on
    // after the odd part.
    EXPECT_TRUE(c->layers.back().Find(Animator::StringToHash("idle"))) << "the good state loads";
  }
}

}  // namespace
