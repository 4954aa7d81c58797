// Set, CountedSet, Tuple and WriteIfNull: ordering, counts and the write-once rule.
#include "FoundationsTestKit.h"

#include <string>
#include <vector>

#include "core/foundations/Containers.h"

namespace quom::test {
namespace {

using engine::GameObject;
using engine::Ref;

using ContainersTest = FoundationsTest;

// Pins down the rules of the small containers that other code relies on: member order, counting,
// lookup of destroyed objects and writing once. Each test builds its own containers, so no
// container state passes from one test to another. Sets of object references are turned into lists
// of names here, which lets a test compare order and membership in one step and still print
// readably on failure.
std::vector<std::string> Names(const Set<Ref<GameObject>>& set) {
  std::vector<std::string> out;
  for (const auto& r : set.objects) out.push_back(r ? r->name() : "<none>");
  return out;
}

TEST_F(ContainersTest, SetKeepsFirstAdditionOrderAndNoDuplicates) {
  GameObject* a = GameObject::Create("A");
  GameObject* b = GameObject::Create("B");
  Set<Ref<GameObject>> set;
  set.Add(a);
  set.Add(b);
  set.Add(a);  // repeated add: no change, not even the position
  EXPECT_EQ(Names(set), (std::vector<std::string>{"A", "B"}));
  // Removing a member gives up its place, so adding it again puts it at the end.
  set.Remove(a);
  set.Add(a);
  EXPECT_EQ(Names(set), (std::vector<std::string>{"B", "A"}));
  set.Remove(GameObject::Create("stranger"));  // non-member: nothing
  EXPECT_EQ(set.Count(), 2);
  EXPECT_TRUE(set.Contains(b));
}

TEST_F(ContainersTest, SetMembershipOfADestroyedObjectIsByIdentity) {
  GameObject* a = GameObject::Create("A");
  Set<Ref<GameObject>> set;
  set.Add(a);
  engine::Destroy(a);
  // Built after the destruction, yet it must equal the stored reference. If equality relied on the
  // object being alive, dead members could never be removed.
  Ref<GameObject> stale(a);  // same slot and generation, reads as none
  EXPECT_FALSE(stale);
  EXPECT_TRUE(set.Contains(stale));
  set.Remove(stale);  // the destruction hook's removal still finds it
  EXPECT_EQ(set.Count(), 0);
}

TEST_F(ContainersTest, SetOfEnumValuesUsesValueEquality) {
  enum class Kind { A, B };
  Set<Kind> set;
  set.Add(Kind::B);
  set.Add(Kind::B);
  set.Add(Kind::A);
  EXPECT_EQ(set.objects, (std::vector<Kind>{Kind::B, Kind::A}));
}

// The director's tick loops read Count() before every element.
TEST_F(ContainersTest, SetIndexLoopSeesMembersAddedAndSkipsAfterRemovalDuringTheLoop) {
  Set<int> set;
  for (int v : {1, 2, 3}) set.Add(v);
  std::vector<int> visited;
  // Traced: 1 appends 4, giving 1, 2, 3, 4. At index 1 the 2 removes itself, which leaves 1, 3, 4,
  // so index 2 reads 4 and 3 is never visited.
  for (int i = 0; i < set.Count(); ++i) {
    const int v = set[i];
    visited.push_back(v);
    if (v == 1) set.Add(4);     // appended: reached in this loop
    if (v == 2) set.Remove(2);  // the next member moves into index 1 and is skipped
  }
  EXPECT_EQ(visited, (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(set.objects, (std::vector<int>{1, 3, 4}));
}

TEST_F(ContainersTest, SetAddArrayComparesTheIndexWithAFloatLength) {
  const std::vector<int> five{10, 11, 12, 13, 14};
  struct Case {
    std::vector<int> array;
    float            length;
    int              expectedCount;
  };
  const Case cases[] = {
      {five, 2.5f, 3},  // a fractional length admits one more element
      {five, 3.0f, 3},
      {five, 0.1f, 1},
      {five, 0.0f, 0},
      {five, -2.0f, 0},
      {{10, 11}, 10.0f, 2},  // never past the array
  };
  for (const Case& c : cases) {
    Set<int> set;
    // An element is taken while its index is below the length: for 2.5 the indices 0, 1 and 2
    // pass, giving three. The end of the array stops it as well.
    set.Add(c.array, c.length);
    EXPECT_EQ(set.Count(), c.expectedCount) << "length " << c.length;
    for (int i = 0; i < set.Count(); ++i) EXPECT_EQ(set[i], c.array[size_t(i)]);
  }
  Set<int> dup;
  // The length limits the positions read, not the members gained: three are read and the repeated
  // 7 adds nothing.
  dup.Add(std::vector<int>{7, 7, 8}, 3.0f);
  EXPECT_EQ(dup.objects, (std::vector<int>{7, 8}));
}

TEST_F(ContainersTest, CountedSetCountsAddsAndLeavesAtZero) {
  CountedSet<std::string> set;
  set.Add("A");
  set.Add("A");
  set.Add("B");
  // Count gives distinct members, so three adds of two values make 2.
  EXPECT_EQ(set.Count(), 2);
  EXPECT_EQ(set.objectCounts, (std::vector<int32_t>{2, 1}));
  set.Remove("A");
  EXPECT_TRUE(set.Contains("A"));
  EXPECT_EQ(set.CountOf("A"), 1);
  // The second removal matches the second add, and only then does the member leave.
  set.Remove("A");
  EXPECT_FALSE(set.Contains("A"));
  EXPECT_EQ(set[0], "B");  // the later member moved up, with its count
  EXPECT_EQ(set.objectCounts, (std::vector<int32_t>{1}));
  set.Remove("never added");
  // Members and counts are parallel arrays, so they must stay equally long even when a removal
  // finds nothing.
  EXPECT_EQ(set.objects.size(), set.objectCounts.size());
  EXPECT_EQ(set.Count(), 1);
}

TEST_F(ContainersTest, TupleHoldsItsArgumentsInOrder) {
  GameObject* a = GameObject::Create("A");
  Tuple<Ref<GameObject>, int32_t> t(a, 7);
  EXPECT_EQ(t._1, a);
  EXPECT_EQ(t._2, 7);
  Tuple<int32_t, std::string> u(3, "x");
  EXPECT_EQ(u._1, 3);
  EXPECT_EQ(u._2, "x");
}

TEST_F(ContainersTest, WriteIfNullRefusesASecondWriteAndKeepsTheFirst) {
  GameObject* x = GameObject::Create("X");
  GameObject* y = GameObject::Create("Y");
  WriteIfNull<Ref<GameObject>> holder;
  EXPECT_EQ(holder.ToString(), "");
  holder.SetValue(x);
  // Caught by hand instead of with EXPECT_THROW so that the message can be checked too.
  try {
    holder.SetValue(y);
    FAIL() << "second write accepted";
  } catch (const InvalidOperationError& e) {
    EXPECT_STREQ(e.what(), "Cannot write value again");
  }
  // The refused write must leave the first value untouched.
  EXPECT_EQ(holder.Value(), x);
  EXPECT_EQ(holder.ToString(), "X");
  const Ref<GameObject>& read = holder;  // implicit conversion reads the value
  EXPECT_EQ(read, x);
}

TEST_F(ContainersTest, WriteIfNullStaysWritableAfterANullWrite) {
  GameObject* x = GameObject::Create("X");
  WriteIfNull<GameObject*> holder;
  // Writing null does not use up the single write, because the holder counts as written only while
  // it has a value.
  holder.SetValue(nullptr);
  EXPECT_FALSE(holder.HasValue());
  EXPECT_NO_THROW(holder.SetValue(x));
  EXPECT_EQ(holder.ValueOrDefault(), x);
  // Assignment obeys the same rule as SetValue, even when the value is the one already held.
  EXPECT_THROW(holder = x, InvalidOperationError);
}

TEST_F(ContainersTest, WriteIfNullHoldingADestroyedObjectReadsAsEmpty) {
  GameObject* x = GameObject::Create("X");
  WriteIfNull<Ref<GameObject>> holder;
  holder.SetValue(x);
  engine::Destroy(x);
  // The destroyed object reads as none, so the holder counts as empty again and accepts a new
  // value below.
  EXPECT_FALSE(holder.HasValue());
  EXPECT_EQ(holder.ToString(), "");
  GameObject* y = GameObject::Create("Y");
  EXPECT_NO_THROW(holder.SetValue(y));
  EXPECT_EQ(holder.Value(), y);
}

}  // namespace
}  // namespace quom::test
