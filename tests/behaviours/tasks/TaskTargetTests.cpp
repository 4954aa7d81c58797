// Task targets: what a read writes for a position, an item on the floor, an item of hers and
// none, and the reading every task does.
#include "behaviours/BehavioursTestKit.h"

#include "behaviours/tasks/TaskTarget.h"
#include "core/items/Item.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"

namespace quom::test {
namespace {

using Type = TaskTarget::TargetType;
using engine::Vector3;

// Drives a TaskTarget through its setters and through Read, then checks the type and the optional
// lastReadPos. The items come from a real template, so position, owner list and destruction decide
// the outcome. Type and position are kept apart: a read that finds nothing clears the position but
// leaves the type of the read before.
class TaskTargetTest : public BehavioursTest {
protected:
  Item* Donut(const Vector3& at) {
    engine::GameObject* go = engine::Instantiate(engine::Template::Load("Donut"), at, engine::Quaternion::identity());
    return go ? go->GetComponent<Item>() : nullptr;
  }
};

TEST_F(TaskTargetTest, ReadsWritePositionsItemsAboveTheirOriginAndHerOwnItemsAsInHierarchy) {
  Item* floor = Donut(Vector3(1, 0.2f, 2));
  Item* hers  = Donut(Vector3(0, 1, 0));
  ASSERT_TRUE(floor && hers);
  // The entry in m_owners is enough to make the item hers; it is not put in her hand.
  hers->m_owners.emplace_back(her);
  Item* gone = Donut(Vector3(3, 0, 0));
  engine::Destroy(gone->gameObject());

  TaskTarget t(*her);
  EXPECT_EQ(t.type(), Type::WORLD_POSITION);
  EXPECT_FALSE(t.lastReadPos);
  struct Case {
    const char*                    what;
    std::function<void()>          read;
    Type                           type;
    std::optional<Vector3>         pos;
  };
  // The order of the rows matters, since they share one target: the null item keeps WORLD_POSITION
  // from the first row, the destroyed one IN_HIERARCHY from the row for her own item. The floor
  // item lies at height 0.2 and reads as 0.225.
  const Case cases[] = {
      {"a position", [&] { t.SetTargetPosition(Vector3(4, 5, 6)); }, Type::WORLD_POSITION, Vector3(4, 5, 6)},
      {"none after a position: unread, the type stays", [&] { t.SetTargetItem(nullptr); }, Type::WORLD_POSITION,
       std::nullopt},
      {"an item on the floor", [&] { t.SetTargetItem(floor); }, Type::ITEM_POSITION, Vector3(1, 0.225f, 2)},
      {"her own item", [&] { t.SetTargetItem(hers); }, Type::IN_HIERARCHY, std::nullopt},
      {"a destroyed item reads as none", [&] { t.SetTargetItem(gone); }, Type::IN_HIERARCHY, std::nullopt},
  };
  for (const Case& c : cases) {
    c.read();
    EXPECT_EQ(t.type(), c.type) << c.what;
    // Stops the test on a mismatch, since the next line would otherwise dereference an empty
    // optional.
    ASSERT_EQ(t.lastReadPos.has_value(), c.pos.has_value()) << c.what;
    if (c.pos) ExpectNear(*t.lastReadPos, *c.pos);
  }
}

TEST_F(TaskTargetTest, EveryReadStartsUnreadAndACallbackThatWritesNothingLeavesItSo) {
  TaskTarget t(*her);
  t.SetTargetPosition(Vector3(1, 1, 1));
  t.Read(nullptr);
  EXPECT_FALSE(t.lastReadPos) << "no callback";
  // Gives lastReadPos a value again, so that the empty result below can come only from Read.
  t.SetTargetPosition(Vector3(1, 1, 1));
  t.Read([](TaskTarget&) {});
  EXPECT_FALSE(t.lastReadPos) << "a callback that wrote nothing";
  Vector3 moving(0, 0, 0);
  // Captures moving by reference, so the second read finds (2, 0, 0).
  const TaskTarget::ReadTargetCallback follow = [&](TaskTarget& target) { target.SetTargetPosition(moving); };
  t.Read(follow);
  moving = Vector3(2, 0, 0);
  t.Read(follow);
  ASSERT_TRUE(t.lastReadPos);
  ExpectNear(*t.lastReadPos, moving);
}

}  // namespace
}  // namespace quom::test
