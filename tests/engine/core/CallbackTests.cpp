/*
 * Builds small callback lists, invokes them and compares what ran, in which order. An entry is
 * identified by object plus method, or by a CallbackKey for a lambda, and removal has to present
 * the same identity. The tests also fix what happens when the list changes while Invoke is
 * running: additions and removals made by a listener count from the next call.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/Callback.h"
#include "engine/core/Core.h"

using namespace engine;

namespace {

struct Listener {
  std::vector<int>* calls;
  int id;
  Callback<void(int)>* source = nullptr;
  // Packs listener and argument into one number: id 2 called with 5 records 205, so a single
  // vector shows who ran and in what order.
  void OnEvent(int v) { calls->push_back(id * 100 + v); }
  void RemoveSelfAndOther(int v) {
    calls->push_back(id * 100 + v);
    source->Remove(this, &Listener::RemoveSelfAndOther);
    if (other) source->Remove(other, &Listener::OnEvent);
  }
  Listener* other = nullptr;
};

TEST(Callback, RemovalByIdentityDuringInvocationTakesEffectNextCall) {
  std::vector<int> calls;
  Callback<void(int)> cb;
  Listener a{&calls, 1, &cb}, b{&calls, 2, &cb};
  a.other = &b;
  cb.Add(&a, &Listener::RemoveSelfAndOther);
  cb.Add(&b, &Listener::OnEvent);
  cb.Invoke(5);
  EXPECT_EQ(calls, (std::vector<int>{105, 205}));  // b was removed mid-call but still ran this time
  calls.clear();
  cb.Invoke(6);
  EXPECT_TRUE(calls.empty());
  EXPECT_FALSE(cb.HasListeners());
}

TEST(Callback, RemoveThenAddMovesToTheEndAndDuplicatesNeedTwoRemovals) {
  std::vector<int> calls;
  Callback<void(int)> cb;
  Listener a{&calls, 1}, b{&calls, 2};
  cb.Add(&a, &Listener::OnEvent);
  cb.Add(&b, &Listener::OnEvent);
  cb.Remove(&a, &Listener::OnEvent);
  cb.Add(&a, &Listener::OnEvent);
  cb.Invoke(0);
  EXPECT_EQ(calls, (std::vector<int>{200, 100}));
  cb.Add(&a, &Listener::OnEvent);
  cb.Remove(&a, &Listener::OnEvent);
  EXPECT_TRUE(cb.Contains(&a, &Listener::OnEvent));
  cb.Remove(&a, &Listener::OnEvent);
  EXPECT_FALSE(cb.Contains(&a, &Listener::OnEvent));
  // Same method, other object: a different identity.
  EXPECT_TRUE(cb.Contains(&b, &Listener::OnEvent));
}

class Counter : public Component {
public:
  int* hits = nullptr;
  void Hit() { ++*hits; }
};

TEST(Callback, ADestroyedComponentIsSkippedNotCalled) {
  World world;
  int hits = 0;
  Callback<void()> cb;
  GameObject* go = GameObject::Create("listener");
  auto* c = go->AddComponent<Counter>();
  c->hits = &hits;
  cb.Add(c, &Counter::Hit);
  cb.Invoke();
  EXPECT_EQ(hits, 1);
  Destroy(go);
  cb.Invoke();  // destroyed: reads as none at once
  world.StepFrame(0.0f);  // memory freed
  cb.Invoke();
  EXPECT_EQ(hits, 1);
  EXPECT_TRUE(cb.Contains(c, &Counter::Hit));  // the entry stays until removed
  cb.Remove(c, &Counter::Hit);
  EXPECT_FALSE(cb.HasListeners());
}

TEST(Callback, AnonymousAndTaggedEntriesAndAddDuringInvocation) {
  Callback<void()> cb;
  int n = 0;
  CallbackKey k = cb.Add([&] { ++n; });
  // Only the address of owner is used. Together with 7 it forms a tag that can be built again
  // later to remove the entry.
  int owner;
  cb.Add(CallbackKey::Tag(&owner, 7), [&] {
    ++n;
    cb.Add([&] { n += 10; });  // runs from the next call on
  });
  cb.Invoke();
  EXPECT_EQ(n, 2);
  cb.Remove(k);
  cb.Remove(CallbackKey::Tag(&owner, 7));
  cb.Invoke();
  // The first call left n at 2 and added one lambda. With both earlier entries removed only that
  // lambda runs: 2 + 10 = 12.
  EXPECT_EQ(n, 12);
}

}  // namespace
