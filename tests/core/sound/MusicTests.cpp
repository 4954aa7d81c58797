// The director's music: track choice, the A/B cross-fade, queueing, mute and lock.
#include "SoundTestKit.h"

#include "core/director/GameSettings.h"
#include "core/standins/SkyDirector.h"

namespace quom::test {
namespace {

using Music   = GameDirector::Music;
using Segment = SkyDirector::DaySegment;

// A frame is about 0.017 s. Checks close to a fade's end, such as 0.9 s and 1.05 s around a 1 s
// fade, therefore have about three frames or more to spare.
constexpr float kDt = 1.0f / 60.0f;

// A director whose load has run: the sky reported the day, and the 3 s fade to the outdoor
// track is over, so every test starts with one track playing on source B.
class MusicTest : public SoundTest {
protected:
  void SetUp() override {
    SoundTest::SetUp();
    settings = Spawn<GameSettings>("GameSettings", [](GameSettings& s) {
      s.m_musicVolume = 0.5f;
      s.m_worldTime   = 1.2f;  // day
    });
    // No save file: the first start takes its world time from the sky's offset (day).
    sky = Spawn<SkyDirector>("SkyDirector", [](SkyDirector& s) { s.m_firstLoadDayOffset = 1.2f; });
    a   = MakeSource("MusicA");
    b   = MakeSource("MusicB");
    global = MakeSource("Global");
    // Spawned last, because the setup function hands it the settings, sky and sources made above.
    director = Spawn<GameDirector>("GameDirector", [&](GameDirector& d) {
      d.m_settings        = settings;
      d.m_skyDirector     = sky;
      d.musicSourceA      = a;
      d.musicSourceB      = b;
      d.globalSoundSource = global;
    });
    // Clips are named after their slot number, which lets TrackOf be compared with Name. They must
    // be in place before the frames below run, since the load picks its first track there.
    for (int i = 1; i < GameDirector::kMusicSlots; ++i)
      director->music[size_t(i)] = ToneClip("track" + std::to_string(i), 4.0f);
    // Replaces the numbered clip, so tests look for "short town" and not Name(Music::TOWN). At 0.5
    // s it is shorter than the offsets the 4 s tracks reach.
    director->music[size_t(Music::TOWN)] = ToneClip("short town", 0.5f);
    // Leaves half a second for the load on top of the 3 s fade.
    world->RunFor(3.5f, kDt);
  }

  // A source without a clip gives "none", so a failed comparison prints a readable name instead of
  // reading through a null clip.
  std::string TrackOf(engine::AudioSource* s) const { return s->clip() ? s->clip()->name() : "none"; }
  static std::string Name(Music m) { return "track" + std::to_string(int(m)); }

  GameSettings*        settings = nullptr;
  SkyDirector*         sky      = nullptr;
  GameDirector*        director = nullptr;
  engine::AudioSource* a        = nullptr;
  engine::AudioSource* b        = nullptr;
  engine::AudioSource* global   = nullptr;
};

TEST_F(MusicTest, TheLoadStartsTheTrackOfTheDayAndLoopsBothSources) {
  EXPECT_EQ(sky->currentDaySegment(), Segment::DAY);
  EXPECT_EQ(director->currentMusic, Music::DAY_OUTDOOR);
  EXPECT_FALSE(director->musicFading());
  EXPECT_EQ(TrackOf(b), Name(Music::DAY_OUTDOOR));
  EXPECT_TRUE(b->isPlayingClip());
  EXPECT_FLOAT_EQ(b->volume(), 0.5f);
  EXPECT_FALSE(a->isPlaying());
  EXPECT_TRUE(a->loop());
  EXPECT_TRUE(b->loop());
}

struct PlaceCase {
  Segment segment;
  bool    exploring, onsen, town, indoors;
  Music   expected;
};

// The rows set several flags at once to show which wins. By day exploring beats onsen, onsen beats
// town and town beats indoors; at night town and indoors change nothing. Indoors alone by day is
// left out because its track is random, and the next test covers it.
TEST_F(MusicTest, DefaultMusicFollowsTheSegmentAndThePlace) {
  const PlaceCase cases[] = {
      {Segment::DAY, false, false, false, false, Music::DAY_OUTDOOR},
      {Segment::MORNING, false, false, false, false, Music::DAY_OUTDOOR},
      {Segment::DAY, true, true, true, true, Music::EXPLORING},
      {Segment::DAY, false, true, true, true, Music::ONSEN},
      {Segment::DAY, false, false, true, true, Music::TOWN},
      {Segment::NIGHT, false, false, false, false, Music::NIGHT},
      {Segment::NIGHT, true, true, false, false, Music::EXPLORING_NIGHT},
      {Segment::NIGHT, false, true, false, false, Music::ONSEN},
      {Segment::NIGHT, false, false, true, false, Music::NIGHT},  // no night track in town
      {Segment::NIGHT, false, false, false, true, Music::NIGHT},  // nor indoors
      {Segment::NONE, true, true, true, true, Music::NONE},
  };
  director->LockMusic(true);  // the setters below would otherwise ask for tracks
  for (const PlaceCase& c : cases) {
    // Written straight to the field, because SetDaySegment would also log the change and ask the
    // director for a track.
    sky->m_currentDaySegment = c.segment;
    director->SetUserIsExploring(c.exploring);
    director->SetUserInOnsen(c.onsen);
    director->SetUserInTown(c.town);
    director->SetUserIsIndoors(c.indoors);
    EXPECT_EQ(director->GetDefaultMusic(), c.expected)
        << engine::EnumName(c.segment) << " exploring " << c.exploring << " onsen " << c.onsen << " town "
        << c.town << " indoors " << c.indoors;
  }
  GameDirector::skyDirector = nullptr;
  EXPECT_EQ(director->GetDefaultMusic(), Music::NONE);
}

// At one in five, 1000 draws give about 200 variations with a standard deviation near 13. The
// limits of 120 and 280 lie some six deviations away, so chance will hardly ever fail the test.
// The sum check rules out a third track.
TEST_F(MusicTest, IndoorsByDayTheVariationComesAboutOneTimeInFive) {
  director->LockMusic(true);
  director->SetUserIsIndoors(true);
  int variation = 0, plain = 0;
  for (int i = 0; i < 1000; ++i) {
    Music m = director->GetDefaultMusic();
    if (m == Music::DAY_INDOOR_VARIATION) ++variation;
    else if (m == Music::DAY_INDOOR) ++plain;
  }
  EXPECT_EQ(variation + plain, 1000);
  EXPECT_GT(variation, 120);
  EXPECT_LT(variation, 280);
}

// The request ends before anything is logged, even though its fade time differs from the one that
// brought the track in.
TEST_F(MusicTest, AskingForTheCurrentTrackDoesNothing) {
  engine::LogCapture log;
  director->SetMusic(Music::DAY_OUTDOOR, 0.1f);
  EXPECT_FALSE(director->musicFading());
  EXPECT_EQ(log.Count("[MUSIC]"), 0u);
  EXPECT_TRUE(b->isPlayingClip());
}

// No frame runs between the call and the checks, so the whole switch, including the update of
// currentMusic, has to happen inside SetMusic.
TEST_F(MusicTest, AZeroFadeSwitchesInTheSameFrame) {
  engine::LogCapture log;
  director->SetMusic(Music::NIGHT, 0);
  EXPECT_TRUE(log.HasLine("[MUSIC] NIGHT"));
  EXPECT_EQ(director->currentMusic, Music::NIGHT);
  EXPECT_FALSE(director->musicFading());
  EXPECT_FALSE(a->isPlaying());
  EXPECT_FLOAT_EQ(a->volume(), 0);
  EXPECT_EQ(TrackOf(b), Name(Music::NIGHT));
  EXPECT_TRUE(b->isPlayingClip());
  EXPECT_FLOAT_EQ(b->volume(), 0.5f);
}

// A fade moves the playing track to source A and puts the new one on B, both at the old offset. B
// therefore holds the incoming track, and is the source that keeps playing once A has faded out
// and stopped.
TEST_F(MusicTest, ACrossFadeStartsTheNewTrackAtTheOldOffsetAndFollowsTheVolume) {
  // With an offset near zero the time checks below would also pass for tracks restarted from the
  // top.
  const float offset = b->time();
  ASSERT_GT(offset, 0.1f);
  director->SetMusic(Music::NIGHT, 1.0f);
  EXPECT_TRUE(director->musicFading());
  EXPECT_EQ(TrackOf(a), Name(Music::DAY_OUTDOOR));
  EXPECT_EQ(TrackOf(b), Name(Music::NIGHT));
  EXPECT_NEAR(a->time(), offset, 1e-4);
  EXPECT_NEAR(b->time(), offset, 1e-4);
  EXPECT_TRUE(a->isPlayingClip());
  EXPECT_TRUE(b->isPlayingClip());

  // Halfway through a 1 s fade at volume 0.5, both sources stand at 0.5 * 0.5 = 0.25. One frame
  // moves them by about 0.008, so the tolerance covers two frames.
  world->RunFor(0.5f, kDt);
  EXPECT_NEAR(a->volume(), 0.25f, 0.02f);
  EXPECT_NEAR(b->volume(), 0.25f, 0.02f);

  settings->SetMusicVolume(1.0f);  // heard at the next step of the fade
  Frame(kDt);
  // The two shares of the fade add up to one, so the volumes add up to the music volume at
  // whatever point the fade has reached. The sum is now 1.0 and no longer 0.5.
  EXPECT_NEAR(a->volume() + b->volume(), 1.0f, 1e-4);

  world->RunFor(0.6f, kDt);
  EXPECT_FALSE(director->musicFading());
  EXPECT_EQ(director->currentMusic, Music::NIGHT);
  EXPECT_FALSE(a->isPlaying());
  EXPECT_FLOAT_EQ(b->volume(), 1.0f);
}

TEST_F(MusicTest, AnOffsetPastTheEndOfAShorterTrackStartsItFromTheTop) {
  world->RunFor(1.5f, kDt);  // the 4 s outdoor track is now well past the 0.5 s town track
  ASSERT_GT(b->time(), 0.5f);
  director->SetMusic(Music::TOWN, 1.0f);
  EXPECT_EQ(TrackOf(b), "short town");
  // The old offset is above 0.5 s and cannot lie inside this 0.5 s clip, so a time below 0.5 shows
  // that it was not carried over.
  EXPECT_GE(b->time(), 0.0f);
  EXPECT_LT(b->time(), 0.5f);
  EXPECT_TRUE(b->isPlayingClip());
}

// There is one waiting place: SUSPENSE overwrites ONSEN. The 0.1 s asked for is not kept either,
// as the follow-up fade takes 3 s.
TEST_F(MusicTest, RequestsDuringAFadeWaitAndOnlyTheLastOneIsPlayed) {
  engine::LogCapture log;
  director->SetMusic(Music::NIGHT, 1.0f);
  world->RunFor(0.2f, kDt);
  director->SetMusic(Music::ONSEN, 0.1f);
  director->SetMusic(Music::SUSPENSE, 0.1f);
  EXPECT_EQ(director->queuedMusic, Music::SUSPENSE);
  EXPECT_EQ(TrackOf(b), Name(Music::NIGHT));  // the running fade goes on as started

  // 0.2 + 0.85 = 1.05 s after the first request. currentMusic changes when a fade ends, so it
  // still names NIGHT, which has moved to source A, while SUSPENSE comes in on B.
  world->RunFor(0.85f, kDt);  // the first fade has ended; the 3 s follow-up has begun
  EXPECT_TRUE(log.HasLine("[MUSIC] SUSPENSE"));
  EXPECT_FALSE(log.Contains("[MUSIC] ONSEN"));
  EXPECT_EQ(director->currentMusic, Music::NIGHT);
  EXPECT_EQ(TrackOf(b), Name(Music::SUSPENSE));
  EXPECT_EQ(TrackOf(a), Name(Music::NIGHT));

  // The follow-up began at about 1 s, so this stands some 2.55 s into its 3 s, and the 0.6 s after
  // it passes the end.
  world->RunFor(2.5f, kDt);
  EXPECT_TRUE(director->musicFading()) << "the queued track fades in over 3 s";
  world->RunFor(0.6f, kDt);
  EXPECT_FALSE(director->musicFading());
  EXPECT_EQ(director->currentMusic, Music::SUSPENSE);
}

// A mute during a fade waits as a request for NONE. The first fade ends at 1 s and the fade-out
// runs from there to about 4 s; the checks fall at 1.05 s, 2.55 s and 4.15 s.
TEST_F(MusicTest, MutingDuringAFadeFadesOutOverThreeSecondsAfterIt) {
  director->SetMusic(Music::NIGHT, 1.0f);
  world->RunFor(0.3f, kDt);
  director->SetMuteMusic(true);
  EXPECT_TRUE(director->IsMusicMuted());
  world->RunFor(0.75f, kDt);
  EXPECT_EQ(director->currentMusic, Music::NIGHT);
  world->RunFor(1.5f, kDt);
  EXPECT_TRUE(director->musicFading()) << "a direct mute would have ended after 1 s";
  world->RunFor(1.6f, kDt);
  EXPECT_EQ(director->currentMusic, Music::NONE);
  EXPECT_FALSE(b->isPlaying());

  // Unmuting asks for the place's track with a half-second fade.
  director->SetMuteMusic(false);
  world->RunFor(0.55f, kDt);
  EXPECT_EQ(director->currentMusic, Music::DAY_OUTDOOR);
  EXPECT_TRUE(b->isPlayingClip());
}

// With no fade running the mute starts at once and takes 1 s, not the 3 s of a queued one.
TEST_F(MusicTest, ADirectMuteTakesOneSecond) {
  director->SetMuteMusic(true);
  world->RunFor(0.9f, kDt);
  EXPECT_TRUE(director->musicFading());
  world->RunFor(0.15f, kDt);
  EXPECT_EQ(director->currentMusic, Music::NONE);
  // While muted every request becomes silence.
  director->SetUserInTown(true);
  // The request for the town track turns into NONE, which is already current, so there is nothing
  // to fade and nothing to queue.
  EXPECT_FALSE(director->musicFading());
  EXPECT_EQ(director->queuedMusic, Music::NONE);
}

// The lock holds back both the place setters and a direct SetMusic with a zero fade. Mute is
// switched off again under the lock, so it does not silence the request made after unlocking.
TEST_F(MusicTest, WhileLockedFlagsAreStoredButTheTrackStays) {
  director->SetMusic(Music::SUSPENSE, 0);
  director->LockMusic(true);
  director->SetMuteMusic(true);
  director->SetUserIsIndoors(true);
  director->SetUserInTown(true);
  director->SetUserInOnsen(true);
  director->SetMuteMusic(false);
  director->SetMusic(Music::NIGHT, 0);
  EXPECT_FALSE(director->musicFading());
  EXPECT_EQ(director->currentMusic, Music::SUSPENSE);
  EXPECT_TRUE(director->userIsIndoors());
  EXPECT_TRUE(director->userInTown);
  EXPECT_TRUE(director->userInOnsen);

  director->LockMusic(false);
  // The test asks for the default itself. By day, with indoors, town and onsen all stored, onsen
  // wins.
  director->SetMusic(director->GetDefaultMusic(), 3.0f);
  world->RunFor(3.1f, kDt);
  EXPECT_EQ(director->currentMusic, Music::ONSEN);
}

TEST_F(MusicTest, APlaceChangeCrossFadesOverThreeSeconds) {
  director->SetUserInTown(true);
  EXPECT_TRUE(director->musicFading());
  EXPECT_EQ(TrackOf(b), "short town");
  world->RunFor(2.9f, kDt);
  EXPECT_TRUE(director->musicFading());
  world->RunFor(0.2f, kDt);
  EXPECT_EQ(director->currentMusic, Music::TOWN);
}

// Outside a fade A is silent and B carries the track, so UpdateMusicVolume writes to B alone;
// touching A would raise a source that should stay at zero.
TEST_F(MusicTest, VolumeUpdatesReachOnlySourceBAndGlobalSoundsPlayOnce) {
  settings->SetMusicVolume(0.8f);
  EXPECT_FLOAT_EQ(b->volume(), 0.5f);  // setting the value alone leaves the music
  director->UpdateMusicVolume();
  EXPECT_FLOAT_EQ(b->volume(), 0.8f);
  EXPECT_FLOAT_EQ(a->volume(), 0.0f);

  director->PlayGlobalSound(ToneClip("ping", 0.1f));
  EXPECT_EQ(global->oneShotCount(), 1);
  // A null clip is ignored, so the count stays at one.
  director->PlayGlobalSound(nullptr);
  EXPECT_EQ(global->oneShotCount(), 1);
}

TEST_F(MusicTest, ASegmentChangeOfTheSkyAsksForItsTrack) {
  engine::LogCapture log;
  sky->SetDaySegment(Segment::NIGHT);
  EXPECT_TRUE(log.HasLine("[Day Cycle] NIGHT"));
  world->RunFor(3.1f, kDt);
  EXPECT_EQ(director->currentMusic, Music::NIGHT);
  // The world time is an angle: 0.5 is morning, pi is still day and 3.5 is night. A time past a
  // full turn wraps, so 2 pi + 1.2 gives the same segment as 1.2.
  EXPECT_EQ(SkyDirector::CalculateCurrentDayNightSegment(0.5f), Segment::MORNING);
  EXPECT_EQ(SkyDirector::CalculateCurrentDayNightSegment(3.14159265f), Segment::DAY);
  EXPECT_EQ(SkyDirector::CalculateCurrentDayNightSegment(3.5f), Segment::NIGHT);
  EXPECT_EQ(SkyDirector::CalculateCurrentDayNightSegment(6.2831855f + 1.2f), Segment::DAY);
}

}  // namespace
}  // namespace quom::test
