// The pool of positional sources: round-robin slots, shared handles, re-made sources.
#include "SoundTestKit.h"

namespace quom::test {
namespace {

using engine::AudioSource;
using engine::Vector3;

// Drives small SoundManager pools through RequestHandle and checks how slots, handles and sources
// relate. A request advances handleIndex, places that slot's source and returns the handle the
// slot keeps, so two requesters can end up holding one object. Destroying sources between requests
// separates the life of a handle from that of its slot. The fixture adds nothing to SoundTest,
// which resets the SoundManager statics around each test.
class SoundPoolTest : public SoundTest {};

TEST_F(SoundPoolTest, CreationSetsMainAndMovesEverySourceToTheRootAtTheOrigin) {
  engine::GameObject* holder = engine::GameObject::Create("holder");
  holder->transform()->SetPosition({5, 0, 0});
  SoundManager* pool = Spawn<SoundManager>("SoundManager", [&](SoundManager& m) {
    // In the world this source starts at (5,0,0) + (1,2,3) = (6,2,3), so clearing just the parent
    // or just the local position would not bring it to the origin.
    AudioSource* s = MakeSource("nested", holder->transform());
    s->transform()->SetLocalPosition({1, 2, 3});
    m.audioSources.push_back(s);
  });
  EXPECT_EQ(SoundManager::main.Get(), pool);
  ASSERT_EQ(pool->poolSize(), 1);
  engine::Transform* t = pool->audioSources[0]->transform();
  EXPECT_EQ(t->parent(), nullptr);
  EXPECT_EQ(t->position(), Vector3::zero());
}

TEST_F(SoundPoolTest, RequestsWalkTheSlotsRoundRobinAndReturnTheSlotsOwnHandle) {
  SoundManager* pool = MakePool(3);
  std::vector<SoundManager::HandlePtr> got;
  std::vector<int> slots;
  for (int i = 0; i < 5; ++i) {
    got.push_back(pool->RequestHandle(Vector3::zero()));
    slots.push_back(pool->handleIndex);
  }
  // The index moves before it is used: a new pool of three hands out slot 1 first and reaches slot
  // 0 on the third request.
  EXPECT_EQ(slots, (std::vector<int>{1, 2, 0, 1, 2}));
  EXPECT_EQ(got[3], got[0]);  // the same handle object, shared with the new requester
  EXPECT_EQ(got[4], got[1]);
  EXPECT_NE(got[0], got[1]);
  EXPECT_EQ(got[0]->source.Get(), pool->audioSources[1].Get());
  EXPECT_TRUE(got[0]->valid());
}

TEST_F(SoundPoolTest, SetupPlacesTheSourceAndResetsItsSettingsButKeepsItPlaying) {
  SoundManager* pool = MakePool(1);
  engine::GameObject* mover = engine::GameObject::Create("mover");
  mover->transform()->SetPosition({10, 0, 0});
  auto h = pool->RequestHandle({0, 1, 0}, mover->transform());
  // These values all differ from what a request sets, so a setting that the next request failed to
  // reset would show.
  h->SetVolume(0.3f);
  h->SetPitch(2);
  h->SetLoop(true);
  h->SetMaxDistance(3);
  h->Play(ToneClip("tone", 1));
  ASSERT_TRUE(h->source->isPlayingClip());

  auto again = pool->RequestHandle({0, 0, 2}, nullptr);
  ASSERT_EQ(again, h);
  AudioSource* s = h->source.Get();
  EXPECT_EQ(s->transform()->parent(), nullptr);
  EXPECT_EQ(s->transform()->position(), Vector3(0, 0, 2));  // local pose kept, not world pose
  EXPECT_FLOAT_EQ(s->volume(), 1);
  EXPECT_FLOAT_EQ(s->pitch(), 1);
  EXPECT_FALSE(s->loop());
  EXPECT_FLOAT_EQ(s->maxDistance(), SoundManager::kDefaultMaxDistance);
  // Taking over a slot does not stop its sound; the new holder has a busy source until it plays or
  // stops something itself.
  EXPECT_TRUE(s->isPlayingClip());

  // Parented: follows the object.
  pool->RequestHandle({0, 1, 0}, mover->transform());
  EXPECT_EQ(s->transform()->parent(), mover->transform());
  EXPECT_EQ(s->transform()->position(), Vector3(10, 1, 0));
}

TEST_F(SoundPoolTest, AHandleWhoseSourceWasDestroyedIsInertAndItsSlotIsMadeAgain) {
  SoundManager* pool = MakePool(2);
  engine::GameObject* prop = engine::GameObject::Create("prop");
  auto first = pool->RequestHandle(Vector3::zero(), prop->transform());  // slot 1
  const engine::Ref<AudioSource> oldSource = first->source;
  engine::Destroy(prop);  // takes the parented source with it
  Frame();

  EXPECT_FALSE(first->valid());
  // Calls on a handle without a source do nothing, and volume() answers 0 rather than the 0.5 just
  // asked for.
  first->SetVolume(0.5f);
  first->Play(ToneClip("tone", 1));
  first->PlayOneShot(ToneClip("tone", 1));
  first->Stop();
  EXPECT_FLOAT_EQ(first->volume(), 0);

  pool->RequestHandle(Vector3::zero());           // slot 0
  auto fresh = pool->RequestHandle({1, 0, 0});    // slot 1 again
  EXPECT_NE(fresh, first);
  EXPECT_TRUE(fresh->valid());
  EXPECT_FALSE(first->valid());  // the old handle never comes back to life
  // By reference, not address: the new source may well reuse the freed one's memory.
  EXPECT_FALSE(fresh->source.SameAs(oldSource));
  EXPECT_EQ(pool->audioSources[1].Get(), fresh->source.Get());
  EXPECT_EQ(fresh->source->gameObject()->name(), "PooledAudioSource");  // made from the prefab
  EXPECT_FALSE(fresh->source->playOnAwake());
  // The walk goes on to slot 0 and then slot 1, which now keeps the replacement handle.
  EXPECT_EQ(pool->RequestHandle(Vector3::zero()), pool->handles[0]);
  EXPECT_EQ(pool->RequestHandle(Vector3::zero()), fresh);
}

TEST_F(SoundPoolTest, WithoutAUsablePrefabAPlainSourceTakesTheSlot) {
  SoundManager* pool = MakePool(1, "NoSuchTemplate");
  // No frame runs between Destroy and the request, so the slot must already count as empty by
  // then.
  engine::Destroy(pool->audioSources[0]->gameObject());
  engine::LogCapture log;
  auto h = pool->RequestHandle(Vector3::zero());
  EXPECT_TRUE(h->valid());
  EXPECT_TRUE(log.Contains("[SoundManager] No audio source prefab"));
}

TEST_F(SoundPoolTest, AnEmptyPoolGivesAnInertHandle) {
  engine::LogCapture log;
  SoundManager* pool = MakePool(0);
  auto h = pool->RequestHandle(Vector3::zero());
  // The result is an object even with no slots, so callers can use it without a null test.
  ASSERT_NE(h, nullptr);
  EXPECT_FALSE(h->valid());
  h->Play(ToneClip("tone", 1));
  EXPECT_TRUE(log.Contains("has no pooled audio sources"));
}

TEST_F(SoundPoolTest, PlayCallsReachTheSource) {
  SoundManager* pool = MakePool(1);
  auto h = pool->RequestHandle(Vector3::zero());
  auto clip = ToneClip("tone", 1);
  h->PlayOneShot(clip);
  EXPECT_EQ(h->source->oneShotCount(), 1);
  h->Play(clip);
  EXPECT_EQ(h->source->clip(), clip);
  EXPECT_TRUE(h->source->isPlayingClip());
  h->Stop();
  EXPECT_FALSE(h->source->isPlaying());
  // No frame passes after this call, so a source still waiting out its 0.5 s delay already reports
  // its clip as playing.
  h->PlayDelayed(clip, 0.5f);
  EXPECT_TRUE(h->source->isPlayingClip());
  h->PlayOneShot(nullptr);  // a missing clip is silent
  h->Play(nullptr);
  EXPECT_EQ(h->source->clip(), clip);
}

}  // namespace
}  // namespace quom::test
