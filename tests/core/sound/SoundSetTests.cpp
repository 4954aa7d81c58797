// Sound sets from content and the randomiser that plays every clip once per cycle.
#include <set>

#include "SoundTestKit.h"

namespace quom::test {
namespace {

// Checks SoundSet, which hands out clips by index or at random, and its StableSoundRandomizer,
// which deals in indices and can be built from a set or a bare count. The randomizer flags used
// indices and counts the picks of the current cycle; a full cycle stays marked until the next pick
// starts another.
class SoundSetTest : public SoundTest {};

TEST_F(SoundSetTest, LoadsContentSetsOnceAndRefusesMissingOnes) {
  auto set = SoundSet::Load("impact_soft");
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->count(), 2);
  EXPECT_EQ(set->GetAudioClip(0)->name(), "impact_soft");
  // Equal pointers mean both callers hold one shared set, so a change made through one is seen by
  // the other.
  EXPECT_EQ(SoundSet::Load("impact_soft"), set);

  engine::LogCapture log;
  EXPECT_EQ(SoundSet::Load("no_such_set"), nullptr);
  EXPECT_TRUE(log.Contains("[SoundSet] Could not read"));
}

TEST_F(SoundSetTest, PicksComeFromTheSetAndAnEmptySetGivesNone) {
  SoundSet set;
  EXPECT_EQ(set.GetRandomAudioClip(), nullptr);
  EXPECT_EQ(set.GetAudioClip(0), nullptr);
  set.sounds = {ToneClip("a", 0.1f), ToneClip("b", 0.1f), ToneClip("c", 0.1f)};
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) seen.insert(set.GetRandomAudioClip()->name());
  EXPECT_EQ(seen, (std::set<std::string>{"a", "b", "c"}));
  EXPECT_EQ(set.GetAudioClip(2)->name(), "c");
  EXPECT_EQ(set.GetAudioClip(3), nullptr);
  EXPECT_EQ(set.GetAudioClip(-1), nullptr);
}

// Every cycle of count picks is a permutation of the set; the last index never opens a
// cycle; with two clips no clip ever comes twice in a row.
TEST_F(SoundSetTest, StableRandomizerUsesEveryClipOncePerCycle) {
  for (int count : {1, 2, 3, 4, 7}) {
    SCOPED_TRACE("clips " + std::to_string(count));
    SoundSet::StableSoundRandomizer r(count);
    // Lives outside the cycle loop so that the last pick of one cycle is compared with the first
    // of the next.
    int previous = -1;
    std::set<int> openers;
    for (int cycle = 0; cycle < 60; ++cycle) {
      std::set<int> picked;
      for (int i = 0; i < count; ++i) {
        const int index = r.GetNextStableRandomIndex();
        ASSERT_GE(index, 0);
        ASSERT_LT(index, count);
        EXPECT_TRUE(picked.insert(index).second) << "index " << index << " repeated inside a cycle";
        if (i == 0) openers.insert(index);
        // With two clips index 1 may not open a cycle, so the order is 0, 1, 0, 1 and no repeat
        // can occur across the boundary.
        if (count == 2) {
          EXPECT_NE(index, previous);
        }
        previous = index;
      }
      EXPECT_EQ(r.soundsPlayed, count);
    }
    // A single clip is left out: its index 0 is also the last index and has to open every cycle.
    // With three clips the openers are 0 and 1.
    if (count >= 2) {
      EXPECT_EQ(openers.count(count - 1), 0u) << "the last clip opened a cycle";
      EXPECT_EQ(int(openers.size()), count - 1);  // every other start is drawn
    }
  }
}

TEST_F(SoundSetTest, TheFourthPickOfThreeClearsTheFlagsFirst) {
  SoundSet set;
  set.sounds = {ToneClip("a", 0.1f), ToneClip("b", 0.1f), ToneClip("c", 0.1f)};
  SoundSet::StableSoundRandomizer r(set);
  for (int i = 0; i < 3; ++i) r.GetNextStableRandomIndex();
  EXPECT_EQ(r.usedIndices, (std::vector<bool>{true, true, true}));
  const int fourth = r.GetNextStableRandomIndex();
  // The counter went from 3 back to 0 and then to 1 within this one call.
  EXPECT_EQ(r.soundsPlayed, 1);
  EXPECT_EQ(std::count(r.usedIndices.begin(), r.usedIndices.end(), true), 1);
  EXPECT_TRUE(r.usedIndices[size_t(fourth)]);
}

TEST_F(SoundSetTest, AnEmptySetHasNoIndexToGive) {
  SoundSet::StableSoundRandomizer r(SoundSet{});
  EXPECT_EQ(r.GetNextStableRandomIndex(), -1);
  EXPECT_EQ(r.GetNextStableRandomIndex(), -1);
  SoundSet::StableSoundRandomizer unmade;
  EXPECT_EQ(unmade.GetNextStableRandomIndex(), -1);
}

}  // namespace
}  // namespace quom::test
