// The companion animation table: its size, its keys, the mirrored twins, the transitions and
// body-state changes its records make, the side tables and the validation against an animator.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "companion/animation/CompanionAnimationRows.h"
#include "companion/animation/CompanionAnimations.h"
#include "core/director/ProcessState.h"
#include "companion/Companion.h"
#include "engine/core/Log.h"

namespace quom::test {
namespace {

using A  = Companion::Animation;
using Ev = Companion::AnimationEventName;
using B  = BodyState;

class AnimationTableTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The reset has to come first: a build over filled tables changes nothing, so records
    // registered by an earlier test would stay.
    ResetProcessState();
    Companion::GenerateAnimations();
  }
  void TearDown() override { ResetProcessState(); }

  // The reference points into the record itself, so don't keep it across ResetProcessState, which
  // empties the table.
  static const Companion::AnimationInfo& Info(A key) {
    // Static, because a reference to it is returned and must outlive the call.
    static const Companion::AnimationInfo none(nullptr, "", "", std::nullopt, Companion::Priority::NONE, B::NONE,
                                               B::NONE, 0, nullptr, nullptr, 0);
    const auto info = Companion::FindAnimationInfo(key);
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function with a
    // result can't do.
    EXPECT_TRUE(info) << engine::EnumName(key);
    return info ? *info : none;
  }
  // The cast gives null both for a record without a handle and for a handle of another kind, and
  // either one fails here. NONE is also a real key with a record, so the failed expectation, not
  // the returned value, tells that there was no default transition.
  static A Next(A key) {
    const auto* handle = dynamic_cast<const Companion::DefaultTransition*>(Info(key).transitionHandle.get());
    EXPECT_TRUE(handle) << engine::EnumName(key) << " has no default transition";
    return handle ? handle->nextAnim : A::NONE;
  }
};

// [SECTION] Size and keys

TEST_F(AnimationTableTest, TheBuildMakesTwoHundredAndFifteenRegistrationsInto276Records) {
  // A mirrored row registers its left twin as well, so the records outnumber the rows: 276 - 215 =
  // 61 twins. A new row moves the first count by one and the second by one or two.
  EXPECT_EQ(animation_rows::Rows().size(), 215u);
  EXPECT_EQ(Companion::animationInfos.size(), 276u);
  EXPECT_EQ(Companion::legSpeedInfos.size(), 15u);
  EXPECT_EQ(Companion::holdAnimationStates.size(), 23u);
  // 279 members against 276 records leaves three members without one; the next test names them.
  EXPECT_EQ(engine::EnumCount<A>(), 279u);

  // Six records keep their torso in step with the legs, on five parameters.
  size_t synced = 0;
  // Adds one for each record whose parameter id isn't zero; zero stands for no sync.
  for (const auto& [key, info] : Companion::animationInfos) synced += info->GetTorsoSyncFloatID() != 0;
  const std::vector<std::pair<A, const char*>> expected = {
      {A::STAND_HAPPY_IDLE1, "sync_locomotion_happy"},       {A::STAND_ANGRY_IDLE1, "sync_locomotion_angry"},
      {A::STAND_CHASE_LOCOMOTION, "sync_locomotion_jealous"}, {A::STAND_LOCOMOTION_JEALOUS, "sync_locomotion_jealous"},
      {A::STAND_GIDDY_LOCOMOTION, "sync_giddy_locomotion"},   {A::STAND_CHASE_LOW_LOCOMOTION, "sync_chase_low_locomotion"},
  };
  // The count and the loop below belong together: the loop shows that the listed six are synced,
  // the count that no other record is.
  EXPECT_EQ(synced, expected.size());
  for (const auto& [key, parameter] : expected)
    EXPECT_EQ(Info(key).GetTorsoSyncFloatID(), Companion::StateHash(parameter)) << engine::EnumName(key);
}

TEST_F(AnimationTableTest, KeysHaveTheirFixedValuesAndOnlyThreeMembersLackARecord) {
  // The numbers have gaps: 279 members, yet PHOTOSHOOT_3 is 335. A key's value is therefore no
  // index into a dense array. The pair 52 and 53 are neighbours whose names differ in more than
  // the side, which is why twins go by position.
  const std::vector<std::pair<A, int32_t>> values = {
      {A::NONE, 0},
      {A::STAND_HAPPY_IDLE1, 1},
      {A::STAND_TO_SIT_FLOOR, 7},
      {A::STAND_HAPPY_SMELL_ITEM_RIGHT, 52},
      {A::STAND_HAPPY_DONUT_SMELL_LEFT, 53},
      {A::STAND_POINT_OUT_IN_RIGHT, 124},
      {A::STAND_HAPPY_TAKE_PHOTO_LOOP, 184},
      {A::FLOOR_SIT_BEG_LOOP_LEFT, 280},
      {A::STAND_FOLLOW_ME_LEFT, 302},
      {A::SQUAT_HEADPAT_HAPPY_SATISFACTION, 322},
      {A::SQUAT_HEADPAT_ANGRY_END, 324},
      {A::PHOTOSHOOT_3, 335},
  };
  for (const auto& [key, value] : values) EXPECT_EQ(int32_t(key), value) << engine::EnumName(key);

  // Walks the enum's own members and not a range of numbers, so the gaps don't count as missing
  // records.
  std::set<A> withoutRecord;
  for (A key : engine::EnumTraits<A>::values)
    if (!Companion::FindAnimationInfo(key)) withoutRecord.insert(key);
  EXPECT_EQ(withoutRecord,
            (std::set<A>{A::STAND_FOLLOW_ME_LEFT, A::SQUAT_HEADPAT_HAPPY_SATISFACTION, A::SQUAT_HEADPAT_ANGRY_END}));
  // A _LEFT member always directly follows a _RIGHT one: the twin rule depends on it.
  for (A key : engine::EnumTraits<A>::values)
    if (engine::EnumName(key).ends_with("_LEFT")) {
      // FLOOR_SIT_BEG_LOOP_LEFT is 280, so 279 has to be a _RIGHT member. A member put between the
      // two, or a gap, fails here. The reverse isn't asked for: a _RIGHT member may stand without
      // a _LEFT one.
      EXPECT_TRUE(engine::EnumName(A(int32_t(key) - 1)).ends_with("_RIGHT")) << engine::EnumName(key);
    }
}

TEST_F(AnimationTableTest, ALookupWithoutRecordAnswersNoneWithOneErrorLineNamingTheKey) {
  // The three members without a record have a name to print; 39 belongs to no member, so the
  // message falls back to its number.
  const std::vector<std::pair<A, std::string>> cases = {
      {A::STAND_FOLLOW_ME_LEFT, "STAND_FOLLOW_ME_LEFT"},
      {A::SQUAT_HEADPAT_HAPPY_SATISFACTION, "SQUAT_HEADPAT_HAPPY_SATISFACTION"},
      {A::SQUAT_HEADPAT_ANGRY_END, "SQUAT_HEADPAT_ANGRY_END"},
      {A(39), "value 39"},
  };
  for (const auto& [key, named] : cases) {
    // A new capture for each key, so the count of one below covers this lookup alone.
    engine::LogCapture log;
    EXPECT_EQ(Companion::GetAnimationInfo(key), nullptr);
    // Fatal, because the next lines read the first entry.
    ASSERT_EQ(log.lines().size(), 1u) << named;
    EXPECT_EQ(log.lines()[0].level, engine::LogLevel::ERROR);
    EXPECT_EQ(log.lines()[0].text, "[Companion] No animation record for " + named);
    EXPECT_FALSE(Companion::GetLegSpeedInfo(key));
  }
}

TEST_F(AnimationTableTest, ASecondBuildChangesNothingAndTheResetEmptiesTheTables) {
  // The pointer is kept, not the values: a second build that replaced the record with an equal one
  // would pass a comparison of values but not this one.
  const auto before = Companion::FindAnimationInfo(A::STAND_HAPPY_IDLE1);
  engine::LogCapture log;
  Companion::GenerateAnimations();
  // Silence also means that the second build doesn't try each row again, since a taken key logs a
  // refusal.
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(Companion::animationInfos.size(), 276u);
  EXPECT_EQ(Companion::legSpeedInfos.size(), 15u);
  EXPECT_EQ(Companion::holdAnimationStates.size(), 23u);
  EXPECT_EQ(Companion::FindAnimationInfo(A::STAND_HAPPY_IDLE1), before);

  ResetProcessState();
  EXPECT_TRUE(Companion::animationInfos.empty());
  EXPECT_TRUE(Companion::legSpeedInfos.empty());
  EXPECT_TRUE(Companion::holdAnimationStates.empty());
  Companion::GenerateAnimations();
  // The capture has been open since before the second build, so a count of one shows that only the
  // build after the reset filled the tables and reported it.
  EXPECT_EQ(log.Count("[Companion] Animation table: 276 records, 15 leg speeds, 23 hold forms"), 1u);
}

TEST_F(AnimationTableTest, ATakenKeyOrATwinWithoutAllStatesIsRefusedAndAddsNothing) {
  // Makes a new record at each call, with sided torso and legs names. Only the face varies, as it
  // is the state that a record may lack.
  auto make = [](std::optional<std::string> face) {
    return std::make_shared<Companion::AnimationInfo>(nullptr, "t_right", "l_right", std::move(face),
                                                      Companion::Priority::LOW, B::STAND, B::STAND, 0.3f, nullptr,
                                                      nullptr, 0);
  };
  engine::LogCapture log;
  const auto kept = Companion::FindAnimationInfo(A::STAND_PICKUP_RIGHT);
  EXPECT_FALSE(Companion::RegisterAnimation(A::STAND_PICKUP_RIGHT, make("f"), false));
  EXPECT_FALSE(Companion::RegisterAnimation(A::STAND_SEARCH_RIGHT, make("f"), true));  // its twin is itself
  // The same pointer as before: a refused registration doesn't replace the record that holds the
  // key.
  EXPECT_EQ(Companion::FindAnimationInfo(A::STAND_PICKUP_RIGHT), kept);
  EXPECT_EQ(log.Count("not registered"), 2u);

  // With the tables empty no key is taken, so the next refusal can only come from the missing face
  // state.
  ResetProcessState();
  EXPECT_FALSE(Companion::RegisterAnimation(A::STAND_PICKUP_RIGHT, make(std::nullopt), true));
  // The right record is held back too: a mirrored registration adds both records or neither.
  EXPECT_TRUE(Companion::animationInfos.empty());
  // The same key now succeeds, so the refused try left nothing behind that blocks it. The twin's
  // face name then comes from the right one, f_right to f_left.
  EXPECT_TRUE(Companion::RegisterAnimation(A::STAND_PICKUP_RIGHT, make("f_right"), true));
  EXPECT_EQ(Info(A::STAND_PICKUP_LEFT).faceStateName, "f_left");
}

// [SECTION] Records

TEST_F(AnimationTableTest, RecordsCarryTheirRowsValues) {
  // One row for each record looked at; a null face means that the record has no face state at all.
  struct Case {
    A           key;
    B           condition, result;
    Companion::Priority priority;
    float       fade;
    const char *torso, *legs, *face;
    int32_t     flags;
  };
  using P = Companion::Priority;
  // The rows cover an unsided record, changes of body state, a missing face, both flag values and
  // a left twin, whose values come through mirroring. SQUAT_LOCOMOTION_ANGRY plays the happy body
  // states under an angry face, so a key's name doesn't tell its state names.
  const std::vector<Case> cases = {
      {A::NONE, B::STAND, B::STAND, P::NONE, 0.01f, "APOSE", "APOSE", "APOSE", 0},
      {A::STAND_AGREE, B::STAND, B::STAND, P::LOW, 0.3f, "stand_agree", "stand_locomotion_spine_stable", "floor_sit_agree", 0},
      {A::STAND_HAPPY_IDLE1, B::STAND, B::STAND, P::LOW, 0.3f, "stand_happy_loop", "stand_happy_loop", "stand_happy_idle", 1},
      {A::STAND_TO_SIT_FLOOR, B::STAND, B::FLOOR_SIT, P::MEDIUM, 0.3f, "stand_to_sit_floor", "stand_to_sit_floor", nullptr, 0},
      {A::FLOOR_SIT_TO_STAND, B::FLOOR_SIT, B::STAND, P::MEDIUM, 0.3f, "sit_floor_to_stand", "sit_floor_to_stand", nullptr, 0},
      {A::CRAWL_TIRED_TO_STAND, B::CRAWL_TIRED, B::STAND, P::MEDIUM, 0.3f, "crawl_tired_to_stand", "crawl_tired_to_stand", "stand_happy_idle", 2},
      {A::PHOTOSHOOT_3, B::STAND, B::STAND, P::VERY_HIGH, 0.2f, "photoshoot_3", "photoshoot_3", "photoshoot_3", 0},
      {A::FLOOR_FACE_SIDE_TO_STAND_LEFT, B::OFFBALANCE, B::STAND, P::LOW, 0.0f, "floor_face_side_to_stand_left", "floor_face_side_to_stand_left", "floor_face_side_to_stand_left", 0},
      {A::SQUAT_LOCOMOTION_ANGRY, B::SQUAT, B::SQUAT, P::LOW, 0.3f, "squat_locomotion_happy", "squat_locomotion_happy", "stand_angry_idle", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(engine::EnumName(c.key)));
    const auto& info = Info(c.key);
    EXPECT_EQ(info.conditionBodyState, c.condition);
    EXPECT_EQ(info.newBodyState, c.result);
    EXPECT_EQ(info.priority, c.priority);
    EXPECT_FLOAT_EQ(info.transitionTime, c.fade);
    EXPECT_EQ(info.torsoStateName, c.torso);
    EXPECT_EQ(info.legsStateName, c.legs);
    // The id must be the hash of the name beside it, since the animator is asked by id while the
    // messages print the name.
    EXPECT_EQ(info.torsoStateID, Companion::StateHash(c.torso));
    EXPECT_EQ(info.legsStateID, Companion::StateHash(c.legs));
    EXPECT_EQ(info.flags, c.flags);
    if (c.face) {
      EXPECT_EQ(info.faceStateName, c.face);
      EXPECT_EQ(info.faceStateID, Companion::StateHash(c.face));
    } else {
      EXPECT_FALSE(info.faceStateName);
      // A record without a face has no name and the id -1, so test the name before using the id.
      EXPECT_EQ(info.faceStateID, -1);
    }
  }
  // Logic: the defaults, five given values, or none (head, spine and eyes stay as they were).
  const auto& none = *Info(A::NONE).animLogicInfo;
  EXPECT_EQ(std::tie(none.bodyFlags, none.bodyFlagPercent, none.bodyFlagDuration, none.eyeFlags, none.eyeFlagDuration),
            std::make_tuple(3, 1.0f, 1.0f, 7, 1.0f));
  const auto& begEnd = *Info(A::STAND_HAPPY_BEG_END).animLogicInfo;
  // Floats are compared exactly here, which works because both sides are the same literals and
  // nothing is calculated in between.
  EXPECT_EQ(std::tie(begEnd.bodyFlags, begEnd.bodyFlagPercent, begEnd.bodyFlagDuration, begEnd.eyeFlags,
                     begEnd.eyeFlagDuration),
            std::make_tuple(3, 0.6f, 0.5f, 7, 0.27997f));
  // A null logic pointer isn't the same as the default logic that NONE carries, so test the
  // pointer before reading it.
  for (A key : {A::STAND_HEADPAT_CLIMAX_TO_HAPPY, A::FLOOR_SIT_CHOPSTICKS_RECEIVE_RIGHT,
                A::FLOOR_SIT_CHOPSTICKS_REDISTRIBUTE, A::FLOOR_SIT_HEADPAT_ANGRY_CLIMAX_TO_HAPPY,
                A::SQUAT_HEADPAT_CLIMAX_TO_HAPPY})
    EXPECT_FALSE(Info(key).animLogicInfo) << engine::EnumName(key);
  // Flags are tested by bit: the value 1 of STAND_HAPPY_IDLE1 is IDLE_STATE, the value 2 of
  // CRAWL_TIRED_TO_STAND is DISABLE_RAGDOLL_CHECK.
  EXPECT_TRUE(Info(A::STAND_HAPPY_IDLE1).HasFlag(Companion::AnimationInfo::Flag::IDLE_STATE));
  EXPECT_FALSE(Info(A::CRAWL_TIRED_TO_STAND).HasFlag(Companion::AnimationInfo::Flag::IDLE_STATE));
  EXPECT_TRUE(Info(A::CRAWL_TIRED_TO_STAND).HasFlag(Companion::AnimationInfo::Flag::DISABLE_RAGDOLL_CHECK));
}

TEST_F(AnimationTableTest, EventsKeepTheirListedOrderAndEveryEventHasTheValuesItsIdNeeds) {
  // Fire times as listed, not sorted.
  const auto& withdrawn = *Info(A::STAND_BAG_PUT_IN_RIGHT).animationEvents;
  std::vector<std::pair<float, int32_t>> got;
  for (const auto& e : withdrawn) got.emplace_back(e.fireTimeNormalized, e.nameID);
  // The event at 0.55 stands after the two at 0.7, so code that walks the array can't stop at the
  // first event that lies in the future.
  EXPECT_EQ(got, (std::vector<std::pair<float, int32_t>>{{0.0f, int32_t(Ev::SPEAK)},
                                                          {0.3f, int32_t(Ev::OPEN_BAG_RIGHT)},
                                                          {0.7f, int32_t(Ev::SET_BODY_FLAGS)},
                                                          {0.7f, int32_t(Ev::SET_EYE_FLAGS)},
                                                          {0.55f, int32_t(Ev::PUT_ITEM_IN_BAG_RIGHT)}}));
  EXPECT_FALSE(Info(A::STAND_WAIT_ANNOYED_LOOP).animationEvents);  // an empty cell: no array

  std::set<int32_t> usedIds;
  for (const auto& [key, info] : Companion::animationInfos) {
    if (!info->animationEvents) continue;
    // A record without events has a null pointer and not an empty array, so there is one form of
    // "none" to test for.
    EXPECT_FALSE(info->animationEvents->empty()) << engine::EnumName(key);
    for (const auto& e : *info->animationEvents) {
      usedIds.insert(e.nameID);
      EXPECT_TRUE(engine::EnumIsValid<Ev>(e.nameID)) << engine::EnumName(key);
      // The count is the number of values the event's reader takes. For the hold blends it is a
      // minimum: the same id appears with one value in FLOOR_SIT_PICK_CARD_LEFT and with four in
      // the wheat records.
      const int32_t need = Companion::EventParameterCount(Ev(e.nameID));
      // Ids without values carry none; the others exactly what they read, except hold-blend maps.
      if (Ev(e.nameID) == Ev::BLEND_CONTROLLER_RIGHT || Ev(e.nameID) == Ev::BLEND_CONTROLLER_LEFT)
        EXPECT_GE(int32_t(e.parameter.size()), need) << engine::EnumName(key);
      else
        EXPECT_EQ(int32_t(e.parameter.size()), need) << engine::EnumName(key) << " event " << e.nameID;
      // Fire times are fractions of the animation's length, with both ends allowed.
      EXPECT_GE(e.fireTimeNormalized, 0.0f);
      EXPECT_LE(e.fireTimeNormalized, 1.0f);
    }
  }
  EXPECT_FALSE(usedIds.contains(int32_t(Ev::SPEAK_INTERVALS)));  // no row uses it
}

TEST_F(AnimationTableTest, OnlyASecondSpeakValueOfExactlyOneBindsTheVoice) {
  struct Case {
    A                         key;
    Companion::VoiceLine      line;
    bool                      bound;
  };
  const std::vector<Case> cases = {
      {A::CRAWL_TIRED_TO_STAND, Companion::VoiceLine::MISC_IDLE, false},  // 0.1
      {A::STAND_POINT_OUT_SOUND_2_3_RIGHT, Companion::VoiceLine::GET_OUT_2_3, true},
      {A::STAND_CONFUSED, Companion::VoiceLine::CONFUSED, false},
  };
  for (const Case& c : cases) {
    // Takes the first event, so in these records the SPEAK event has to stay at the front.
    const auto& e   = Info(c.key).animationEvents->front();
    const auto  say = Companion::ReadSpeakEvent(e);
    ASSERT_TRUE(say) << engine::EnumName(c.key);
    EXPECT_EQ(say->voiceLine, int32_t(c.line));
    EXPECT_EQ(say->bindToAnimation, c.bound) << engine::EnumName(c.key);
  }
  // Pins the value behind the first case: 0.1 isn't zero and still doesn't bind, so a test for
  // "not zero" in the reader would be wrong.
  EXPECT_FLOAT_EQ(Info(A::CRAWL_TIRED_TO_STAND).animationEvents->front().parameter[1], 0.1f);
  // Whole numbers are truncated toward zero; a short or foreign event is not a request.
  EXPECT_EQ(Companion::ReadSpeakEvent(FloatAnimationEvent(0, int32_t(Ev::SPEAK), {32.9f, 1}))->voiceLine, 32);
  // SPEAK takes two values, the line and the binding; with one missing the result is empty and no
  // default is filled in.
  EXPECT_FALSE(Companion::ReadSpeakEvent(FloatAnimationEvent(0, int32_t(Ev::SPEAK), {32})));
  EXPECT_FALSE(Companion::ReadSpeakEvent(FloatAnimationEvent(0, int32_t(Ev::SET_EYE_FLAGS), {32, 1})));
}

TEST_F(AnimationTableTest, TwoCompanionsOnOneRecordFireItsSharedEventsIndependently) {
  // The array is shared and read only; how far each companion has got is kept in its own context.
  const auto* events = Info(A::STAND_HAPPY_IDLE1).animationEvents.get();  // footsteps at 0 and 0.5
  std::vector<float> first, second;
  FloatAnimationEvent::Context a([&](const FloatAnimationEvent& e) { first.push_back(e.fireTimeNormalized); });
  FloatAnimationEvent::Context b([&](const FloatAnimationEvent& e) { second.push_back(e.fireTimeNormalized); });
  a.ResetCounters();
  b.ResetCounters();
  // The calls are interleaved on purpose. The first context passes 0 and 0.5 at once, the second
  // only 0; at 0.7 the second still fires 0.5, though the first already did, and the first fires
  // nothing more at 0.8. A counter kept in the events would break this.
  a.UpdateAnimationEvents(events, true, 0.6f);
  b.UpdateAnimationEvents(events, true, 0.3f);
  b.UpdateAnimationEvents(events, true, 0.7f);
  a.UpdateAnimationEvents(events, true, 0.8f);
  EXPECT_EQ(first, (std::vector<float>{0.0f, 0.5f}));
  EXPECT_EQ(second, (std::vector<float>{0.0f, 0.5f}));
}

// [SECTION] Mirroring

TEST_F(AnimationTableTest, TwinsAreFoundByPositionAndTakeTheirRightRecordsValues) {
  struct Case {
    A           right, left;
    const char* leftTorso;
    const char* leftLegs;
  };
  // The side can stand in the middle of a state name, as in stand_mixing_bowl_mix_left_nm_loop,
  // and a left twin can also use a legs state without any side. The second and third pairs have
  // keys that differ in more than their side.
  const std::vector<Case> cases = {
      {A::STAND_PICKUP_RIGHT, A::STAND_PICKUP_LEFT, "stand_pickup_left", "stand_pickup_left"},
      {A::STAND_HAPPY_SMELL_ITEM_RIGHT, A::STAND_HAPPY_DONUT_SMELL_LEFT, "stand_happy_donut_smell_left", "stand_happy_donut_smell_left"},
      {A::STAND_HAPPY_EAT_ITEM_RIGHT, A::STAND_HAPPY_DONUT_EAT_LEFT, "stand_happy_donut_eat_left", "stand_locomotion_spine_stable"},
      {A::STAND_MIXING_BOWL_MIX_LOOP_RIGHT, A::STAND_MIXING_BOWL_MIX_LOOP_LEFT, "stand_mixing_bowl_mix_left_nm_loop", "stand_locomotion_spine_stable"},
      {A::SLEEP_PILLOW_SIDE_TO_AWAKE_HAPPY_PILLOW_UP_RIGHT, A::SLEEP_PILLOW_SIDE_TO_AWAKE_HAPPY_PILLOW_UP_LEFT, "sleep_side_pillow_to_awake_happy_pillow_up_left_nm", "sleep_side_pillow_to_awake_happy_pillow_up_left_nm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(engine::EnumName(c.right)));
    EXPECT_EQ(Companion::GetMirroredLeftEnum(c.right), c.left);
    const auto& r = Info(c.right);
    const auto& l = Info(c.left);
    EXPECT_EQ(l.torsoStateName, c.leftTorso);
    EXPECT_EQ(l.legsStateName, c.leftLegs);
    EXPECT_EQ(l.priority, r.priority);
    EXPECT_EQ(l.transitionTime, r.transitionTime);
    EXPECT_EQ(l.flags, r.flags);
    EXPECT_EQ(l.animLogicInfo, r.animLogicInfo);  // shared, not copied
    // Torso sync isn't part of what these twins get from mirroring; they have no parameter.
    EXPECT_EQ(l.GetTorsoSyncFloatID(), 0);
  }
  // The last member and one whose successor is no _LEFT answer themselves.
  EXPECT_EQ(Companion::GetMirroredLeftEnum(A::PHOTOSHOOT_3), A::PHOTOSHOOT_3);
  // Getting the same key back is the sign for "no twin", so a caller compares the answer with what
  // it passed in.
  EXPECT_EQ(Companion::GetMirroredLeftEnum(A::STAND_SEARCH_RIGHT), A::STAND_SEARCH_RIGHT);
  EXPECT_EQ(Companion::GetMirroredLeftEnum(A::STAND_HAPPY_IDLE1), A::STAND_HAPPY_IDLE1);
}

TEST_F(AnimationTableTest, TwinsMirrorTheirTransitionsBodyStatesAndEventIds) {
  // Default transitions: to the target's twin, to itself, or unchanged without a twin.
  EXPECT_EQ(Next(A::STAND_POINT_OUT_IN_LEFT), A::STAND_POINT_OUT_LOOP_LEFT);
  // A loop that returns to itself needs its target mirrored too; otherwise the left loop would
  // change hands after one round.
  EXPECT_EQ(Next(A::FLOOR_SIT_BEG_LOOP_RIGHT), A::FLOOR_SIT_BEG_LOOP_RIGHT);
  EXPECT_EQ(Next(A::FLOOR_SIT_BEG_LOOP_LEFT), A::FLOOR_SIT_BEG_LOOP_LEFT);
  // The target has no side, so its mirrored key is itself and both sides end in the same loop.
  EXPECT_EQ(Next(A::STAND_POINT_OUT_TO_WAIT_LEFT), A::STAND_WAIT_ANNOYED_LOOP);
  EXPECT_EQ(Next(A::STAND_SPLASHED_START_LEFT), A::STAND_SPLASHED_END_LEFT);
  // The twin needs a default transition of its own, because the target is stored inside the
  // handle; changing a shared one would redirect the right record.
  EXPECT_NE(Info(A::STAND_POINT_OUT_IN_LEFT).transitionHandle, Info(A::STAND_POINT_OUT_IN_RIGHT).transitionHandle);
  // Other handles are shared objects.
  EXPECT_EQ(Info(A::STAND_TIRED_POKE_LEFT).transitionHandle, Info(A::STAND_TIRED_POKE_RIGHT).transitionHandle);
  // The sharing reaches across different animations too, so such a handle must not keep anything
  // that belongs to one record.
  EXPECT_EQ(Info(A::STAND_TIRED_POKE_RIGHT).transitionHandle, Info(A::STAND_POKE_FACE_1_RIGHT).transitionHandle);
  EXPECT_EQ(Info(A::STAND_PICKUP_LEFT).transitionHandle, Companion::transitionToIdle());
  EXPECT_FALSE(Info(A::STAND_POINT_OUT_LOOP_LEFT).transitionHandle);

  // Body states: a sided state swaps, a plain one stays.
  EXPECT_EQ(Info(A::AWAKE_PILLOW_SIDE_TO_AWAKE_PILLOW_UP_LEFT).conditionBodyState, B::AWAKE_PILLOW_SIDE_LEFT);
  // The two states are mirrored one by one: here the starting state has a side and the resulting
  // one has none.
  EXPECT_EQ(Info(A::AWAKE_PILLOW_SIDE_TO_AWAKE_PILLOW_UP_LEFT).newBodyState, B::AWAKE_PILLOW_UP);
  EXPECT_EQ(Info(A::SLEEP_PILLOW_UP_TO_SLEEP_PILLOW_SIDE_LEFT).newBodyState, B::SLEEP_PILLOW_SIDE_LEFT);
  // The swap works in both directions, so a right record that starts or ends on a left side gets a
  // correct twin.
  EXPECT_EQ(Companion::GetMirroredBodyState(B::SLEEP_PILLOW_SIDE_LEFT), B::SLEEP_PILLOW_SIDE_RIGHT);
  EXPECT_EQ(Companion::GetMirroredBodyState(B::STAND), B::STAND);

  // Event ids: _RIGHT to _LEFT and back, others unchanged; times and values as the source's.
  auto ids = [](A key) {
    // Leaves the fire times out; they are compared on their own further down.
    std::vector<std::pair<int32_t, std::vector<float>>> out;
    for (const auto& e : *Info(key).animationEvents) out.emplace_back(e.nameID, e.parameter);
    return out;
  };
  using Ids = std::vector<std::pair<int32_t, std::vector<float>>>;
  const std::vector<float> fadeOff{1.0f, 0.0f, 0.0f, 0.0f};  // the spike's hand leaves its hold
  // The right record fires LEFT events here and its twin RIGHT ones. Mirroring must swap the ids;
  // turning only RIGHT into LEFT would leave both records acting on the same hand.
  EXPECT_EQ(ids(A::STAND_WHEAT_INTO_MORTAR_RIGHT),
            (Ids{{int32_t(Ev::BLEND_CONTROLLER_LEFT), fadeOff}, {int32_t(Ev::DROP_LEFT_HAND_ITEM), {}}}));
  EXPECT_EQ(ids(A::STAND_WHEAT_INTO_MORTAR_LEFT),
            (Ids{{int32_t(Ev::BLEND_CONTROLLER_RIGHT), fadeOff}, {int32_t(Ev::DROP_RIGHT_HAND_ITEM), {}}}));
  // SPEAK has no side and keeps its id between two sided events. The voice line is stored as a
  // float, like all event values.
  EXPECT_EQ(ids(A::FLOOR_SIT_PICK_CARD_LEFT),
            (Ids{{int32_t(Ev::BLEND_CONTROLLER_LEFT), {0.0f}},
                 {int32_t(Ev::SPEAK), {float(int32_t(Companion::VoiceLine::MISC_IDLE)), 0.0f}},
                 {int32_t(Ev::EXECUTE_PICK_CARD_LEFT), {}}}));
  const auto& right = *Info(A::STAND_BAG_PUT_IN_RIGHT).animationEvents;
  const auto& left  = *Info(A::STAND_BAG_PUT_IN_LEFT).animationEvents;
  // Fatal, because the loop below indexes both arrays by the size of the left one.
  ASSERT_EQ(left.size(), right.size());
  for (size_t i = 0; i < left.size(); ++i) EXPECT_EQ(left[i].fireTimeNormalized, right[i].fireTimeNormalized);
  EXPECT_EQ(left[1].nameID, int32_t(Ev::OPEN_BAG_LEFT));
  // The twin has its own array because its ids differ, unlike the logic, which both sides share.
  EXPECT_NE(&left, &right);
  // Null stays null, so the twin of a record without events has no array either.
  EXPECT_EQ(Companion::GetMirroredAnimationEvents(nullptr), nullptr);
}

// [SECTION] Transitions and body states

TEST_F(AnimationTableTest, EveryDefaultTransitionLeadsToARecordPlayableInTheNewBodyState) {
  int checked = 0;
  for (const auto& [key, info] : Companion::animationInfos) {
    // Passes over loops without a handle as well as over the other kinds of handle.
    const auto* next = dynamic_cast<const Companion::DefaultTransition*>(info->transitionHandle.get());
    if (!next) continue;
    ++checked;
    const auto target = Companion::FindAnimationInfo(next->nextAnim);
    ASSERT_TRUE(target) << engine::EnumName(key) << " > " << engine::EnumName(next->nextAnim);
    // The next animation must start in the state this one ends in. A record that ends in
    // FLOOR_SIT, such as STAND_TO_SIT_FLOOR, may only lead by default to one whose condition is
    // FLOOR_SIT.
    EXPECT_EQ(target->conditionBodyState, info->newBodyState)
        << engine::EnumName(key) << " > " << engine::EnumName(next->nextAnim);
  }
  // Without this the test would also pass if the cast matched nothing and the loop checked no
  // record.
  EXPECT_GT(checked, 0);
  // Loops have no handle; idle records share the one return to idle.
  EXPECT_FALSE(Info(A::STAND_HAPPY_IDLE1).transitionHandle);
  EXPECT_EQ(Next(A::STAND_HAPPY_IDLE2), A::STAND_HAPPY_IDLE1);
  EXPECT_EQ(Info(A::NONE).transitionHandle, Companion::transitionToIdle());
}

TEST_F(AnimationTableTest, TheRecordsChangeBodyStateExactlyAsListed) {
  using Change = std::tuple<A, B, B>;
  // The full list of records whose two states differ, with twins listed for each side. A new
  // animation that changes the body state needs its line here.
  const std::set<Change> listed = {
      {A::STAND_TO_SIT_FLOOR, B::STAND, B::FLOOR_SIT},
      {A::FLOOR_SIT_TO_STAND, B::FLOOR_SIT, B::STAND},
      {A::FLOOR_SIT_TO_CRAWL, B::FLOOR_SIT, B::CRAWL_TIRED},
      {A::STAND_TO_SQUAT, B::STAND, B::SQUAT},
      {A::SQUAT_TO_STAND, B::SQUAT, B::STAND},
      {A::SQUAT_TO_RELAX, B::SQUAT, B::RELAX},
      {A::RELAX_TO_SQUAT, B::RELAX, B::SQUAT},
      {A::RELAX_TO_SQUAT_STARTLE, B::RELAX, B::SQUAT},
      {A::STAND_TIRED_TO_BED_CRAWL_TIRED, B::STAND, B::CRAWL_TIRED},
      {A::CRAWL_TIRED_TO_STAND, B::CRAWL_TIRED, B::STAND},
      {A::CRAWL_BED_TO_STAND, B::CRAWL_TIRED, B::STAND},
      {A::CRAWL_TIRED_TO_LAY_PILLOW_SIDE_HAPPY_RIGHT, B::CRAWL_TIRED, B::AWAKE_PILLOW_SIDE_RIGHT},
      {A::CRAWL_TIRED_TO_LAY_PILLOW_SIDE_HAPPY_LEFT, B::CRAWL_TIRED, B::AWAKE_PILLOW_SIDE_LEFT},
      {A::AWAKE_PILLOW_UP_TO_CRAWL_TIRED, B::AWAKE_PILLOW_UP, B::CRAWL_TIRED},
      {A::AWAKE_PILLOW_SIDE_TO_AWAKE_PILLOW_UP_RIGHT, B::AWAKE_PILLOW_SIDE_RIGHT, B::AWAKE_PILLOW_UP},
      {A::AWAKE_PILLOW_SIDE_TO_AWAKE_PILLOW_UP_LEFT, B::AWAKE_PILLOW_SIDE_LEFT, B::AWAKE_PILLOW_UP},
      {A::AWAKE_PILLOW_SIDE_TO_SLEEP_PILLOW_SIDE_RIGHT, B::AWAKE_PILLOW_SIDE_RIGHT, B::SLEEP_PILLOW_SIDE_RIGHT},
      {A::AWAKE_PILLOW_SIDE_TO_SLEEP_PILLOW_SIDE_LEFT, B::AWAKE_PILLOW_SIDE_LEFT, B::SLEEP_PILLOW_SIDE_LEFT},
      {A::SLEEP_PILLOW_SIDE_TO_SLEEP_PILLOW_UP_RIGHT, B::SLEEP_PILLOW_SIDE_RIGHT, B::SLEEP_PILLOW_UP},
      {A::SLEEP_PILLOW_SIDE_TO_SLEEP_PILLOW_UP_LEFT, B::SLEEP_PILLOW_SIDE_LEFT, B::SLEEP_PILLOW_UP},
      {A::SLEEP_PILLOW_UP_TO_SLEEP_PILLOW_SIDE_RIGHT, B::SLEEP_PILLOW_UP, B::SLEEP_PILLOW_SIDE_RIGHT},
      {A::SLEEP_PILLOW_UP_TO_SLEEP_PILLOW_SIDE_LEFT, B::SLEEP_PILLOW_UP, B::SLEEP_PILLOW_SIDE_LEFT},
      {A::SLEEP_PILLOW_SIDE_TO_AWAKE_HAPPY_PILLOW_UP_RIGHT, B::SLEEP_PILLOW_SIDE_RIGHT, B::AWAKE_PILLOW_UP},
      {A::SLEEP_PILLOW_SIDE_TO_AWAKE_HAPPY_PILLOW_UP_LEFT, B::SLEEP_PILLOW_SIDE_LEFT, B::AWAKE_PILLOW_UP},
      {A::SLEEP_PILLOW_SIDE_TO_AWAKE_ANGRY_PILLOW_UP_RIGHT, B::SLEEP_PILLOW_SIDE_RIGHT, B::AWAKE_PILLOW_UP},
      {A::SLEEP_PILLOW_SIDE_TO_AWAKE_ANGRY_PILLOW_UP_LEFT, B::SLEEP_PILLOW_SIDE_LEFT, B::AWAKE_PILLOW_UP},
      {A::SLEEP_PILLOW_UP_TO_AWAKE_HAPPY_PILLOW_UP, B::SLEEP_PILLOW_UP, B::AWAKE_PILLOW_UP},
      {A::SLEEP_PILLOW_UP_TO_AWAKE_ANGRY_PILLOW_UP, B::SLEEP_PILLOW_UP, B::AWAKE_PILLOW_UP},
      {A::STAND_TO_HORSEBACK_IDLE_RIGHT, B::STAND, B::HORSEBACK},
      {A::STAND_TO_HORSEBACK_IDLE_LEFT, B::STAND, B::HORSEBACK},
      {A::HORSEBACK_TO_STAND, B::HORSEBACK, B::STAND},
      {A::STAND_TO_STAND_HUG_FAR_HAPPY, B::STAND, B::STANDING_HUG},
      {A::STAND_TO_STAND_HUG_FAR_ANGRY, B::STAND, B::STANDING_HUG},
      {A::STAND_HUG_FAR_TO_STAND, B::STANDING_HUG, B::STAND},
      {A::FLOOR_FACE_DOWN_TO_STAND, B::OFFBALANCE, B::STAND},
      {A::FLOOR_FACE_UP_TO_STAND, B::OFFBALANCE, B::STAND},
      {A::FLOOR_FACE_SIDE_TO_STAND_RIGHT, B::OFFBALANCE, B::STAND},
      {A::FLOOR_FACE_SIDE_TO_STAND_LEFT, B::OFFBALANCE, B::STAND},
  };
  std::set<Change> made;
  for (const auto& [key, info] : Companion::animationInfos)
    if (info->conditionBodyState != info->newBodyState) made.emplace(key, info->conditionBodyState, info->newBodyState);
  // Comparing whole sets catches both directions, a listed change that is gone and a new one that
  // isn't listed, and the order of the table doesn't matter.
  EXPECT_EQ(made, listed);
}

// [SECTION] Side tables

TEST_F(AnimationTableTest, HoldFormHashesFollowTheMemberOrder) {
  const std::vector<std::pair<int32_t, const char*>> cases = {
      {0, "COMPANION_HOLD_FORM_STRAWBERRY"}, {2, "COMPANION_HOLD_FORM_BAG"},
      {17, "COMPANION_HOLD_FORM_DUCK"},      {22, "COMPANION_HOLD_FORM_TOWEL"},
  };
  for (const auto& [index, state] : cases) {
    // The member's position is the index, so a member inserted before the end moves all later
    // hashes; the cases include the first and the last of the 23.
    EXPECT_EQ(Companion::holdAnimationStates[size_t(index)], Companion::StateHash(state)) << state;
    EXPECT_EQ(Companion::GetHoldAnimationState(index), Companion::StateHash(state));
  }
  for (size_t i = 0; i < Companion::holdAnimationStates.size(); ++i)
    EXPECT_EQ(Companion::holdAnimationStates[i],
              Companion::StateHash(Companion::HoldFormStateName(engine::EnumAt<Companion::HoldFormAnimation>(i))));
  // Valid indices are 0 to 22. The values just outside give an empty result and don't read past
  // the array.
  EXPECT_FALSE(Companion::GetHoldAnimationState(-1));
  EXPECT_FALSE(Companion::GetHoldAnimationState(23));
}

TEST_F(AnimationTableTest, LegSpeedsAreFoundThroughTheLegsStateAndScaledOnTheWayIn) {
  struct Case {
    A     key;
    float maxSpeed, acceleration, yawVel, yawAcc;
  };
  // The top speeds are the values after scaling, so they change along with the scale as well as
  // with the rows.
  const std::vector<Case> cases = {
      {A::STAND_HAPPY_IDLE1, 1.4f, 2, 255, 30},
      {A::STAND_CHASE_LOCOMOTION, 3.36f, 2, 255, 30},  // shares "stand_jealous_loop"
      {A::STAND_HANDHOLD_HAPPY_PULL_LEFT, 3.36f, 1, 255, 30},
      {A::CRAWL_TIRED_IDLE, 0.91f, 1, 100, 7},
      {A::SQUAT_LOCOMOTION_ANGRY, 1.05f, 0.3f, 100, 20},
  };
  for (const Case& c : cases) {
    const auto speed = Companion::GetLegSpeedInfo(c.key);
    ASSERT_TRUE(speed) << engine::EnumName(c.key);
    EXPECT_NEAR(speed->maxSpeed, c.maxSpeed, 1e-5f);
    EXPECT_FLOAT_EQ(speed->acceleration, c.acceleration);
    EXPECT_FLOAT_EQ(speed->faceYawMaxVel, c.yawVel);
    EXPECT_FLOAT_EQ(speed->faceYawAcc, c.yawAcc);
  }
  // A record whose legs state has no speed entry gives an empty result, not zeros; with 15
  // entries, callers must expect it.
  EXPECT_FALSE(Companion::GetLegSpeedInfo(A::STAND_TO_SIT_FLOOR));
  EXPECT_FALSE(Companion::GetLegSpeedInfo(A::PHOTOSHOOT_1));
}

TEST_F(AnimationTableTest, StateNamesHashAs32BitFnv1a) {
  EXPECT_EQ(Companion::StateHash(""), int32_t(2166136261u));
  // One round by hand: the start value 2166136261 is xored with the byte 0x61, then multiplied by
  // 16777619, and the low 32 bits stay, 0xe40c292c. The top bit is set, so the id is negative as
  // an int32_t; a negative id is therefore not an error in itself.
  EXPECT_EQ(Companion::StateHash("a"), int32_t(0xe40c292cu));
  EXPECT_EQ(Companion::StateHash("foobar"), int32_t(0xbf9cf968u));
}

// [SECTION] Validation

// An animator that has every state the table names, but for the ones taken out.
Companion::StateQuery AnimatorWithout(std::set<std::pair<int32_t, std::string>> missing, bool withFaceLayer = true) {
  // Pairs of layer and hash: 0 is legs, 1 torso, 2 face. They are read from the table as it is
  // now, so it has to be built before this is called.
  std::set<std::pair<int32_t, int32_t>> states;
  for (const auto& [key, info] : Companion::animationInfos) {
    states.emplace(0, info->legsStateID);
    states.emplace(1, info->torsoStateID);
    if (info->faceStateName && withFaceLayer) states.emplace(2, info->faceStateID);
  }
  // Takes the state from the named layer only; the same name on another layer stays.
  for (const auto& [layer, name] : missing) states.erase({layer, Companion::StateHash(name)});
  // The set is captured by value, because the query lives on after this function returns.
  return [states](int32_t layer, int32_t hash) { return states.contains({layer, hash}); };
}

TEST_F(AnimationTableTest, ValidationNamesEachStateTheAnimatorLacksOnItsLayer) {
  // These are the three states of STAND_AGREE, each taken from the layer it plays on, so the
  // record fails three times.
  const auto animator = AnimatorWithout({{0, "stand_locomotion_spine_stable"}, {1, "stand_agree"}, {2, "floor_sit_agree"}});
  engine::LogCapture log;
  // The result is the number of missing states. A missing one doesn't end the check, and the lines
  // come in the order legs, torso, face.
  EXPECT_EQ(Info(A::STAND_AGREE).Validate(animator), 3);
  ASSERT_EQ(log.lines().size(), 3u);
  EXPECT_EQ(log.lines()[0].text, "Legs state stand_locomotion_spine_stable doesn't exist");
  EXPECT_EQ(log.lines()[1].text, "Torso state stand_agree doesn't exist");
  EXPECT_EQ(log.lines()[2].text, "Face state floor_sit_agree doesn't exist");
  for (const auto& line : log.lines()) EXPECT_EQ(line.level, engine::LogLevel::ERROR);

  // A state on the wrong layer does not count.
  log.Clear();
  // Knows the face state's name on the legs and torso layers only, so a check that ignored the
  // layer would find it and return 0.
  const auto swapped = [](int32_t layer, int32_t hash) {
    return layer != 2 && hash == Companion::StateHash("floor_sit_agree");
  };
  EXPECT_EQ(Info(A::FLOOR_SIT_AGREE).Validate(swapped), 1);
  // The first half logged this same text, so the log must be cleared before this part for the
  // check to mean anything.
  EXPECT_TRUE(log.HasLine("Face state floor_sit_agree doesn't exist"));
}

TEST_F(AnimationTableTest, RecordsWithoutAFaceStatePassWithoutAFaceLayer) {
  // An animator without any state on layer 2, where each record that names a face would fail.
  const auto noFaces = AnimatorWithout({}, /*withFaceLayer=*/false);
  engine::LogCapture log;
  EXPECT_EQ(Info(A::STAND_TO_SIT_FLOOR).Validate(noFaces), 0);
  EXPECT_EQ(Info(A::FLOOR_SIT_TO_STAND).Validate(noFaces), 0);
  EXPECT_TRUE(log.lines().empty());
  // The whole table against an animator with all its states: the sum over all records is zero and
  // nothing is logged.
  EXPECT_EQ(Companion::ValidateAllAnimationInfos(AnimatorWithout({})), 0);
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace quom::test
