// The knife on the content's fruit: cuts, halves and their records.

#include <algorithm>
#include <cmath>
#include <string>

#include "core/save/SavedProperty.h"
#include "engine/core/Time.h"
#include "engine/physics/Physics.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "props/PropsTestKit.h"
#include "props/items/cutting/Knife.h"
#include "props/items/cutting/MeshSlicer.h"
#include "props/items/cutting/SliceHalf.h"
#include "props/items/cutting/SliceTarget.h"
#include "props/kitchen/Pot.h"

namespace quom::test {
namespace {

using engine::Quaternion;
using engine::Vector3;

// Cuts fruit with the knife and checks the two halves that take its place: their mass, hull, cut
// budget, resting pose and saved record. Tests either call Cut directly, which needs neither speed
// nor a pause since the last cut, or go through the knife's collision handler, which asks for
// both. A cut returns the negative side first and the positive side second, or nulls when it is
// refused, and each half can be cut again within its budget. A half's properties hold what is
// needed to make its mesh anew, and a half can go into a pot as the whole fruit does.
struct KnifeTest : PropsTest {
  // A knife whose blade plane (its local y-z plane) goes through `at`, blade pointing along z.
  Knife* KnifeAt(const Vector3& at, const Quaternion& rotation = Quaternion::identity()) {
    Knife* k = Make<Knife>("Knife", at);
    k->transform()->SetPositionAndRotation(at, rotation);
    // A kinematic knife stays exactly where it is put, so the plane of the cut is known to the
    // millimetre and no contact can nudge it.
    k->rigidBody()->SetIsKinematic(true);
    return k;
  }
  static std::string Session(Item* item) { return item->sessionReferenceName(); }
  static size_t Triangles(SliceHalf* half) {
    const auto& mesh = half->GetComponent<SliceTarget>()->meshFilter->sharedMesh();
    // The mesh keeps its triangles in two submeshes, and both count. GetTriangles gives three
    // indices for each triangle, hence the division.
    return mesh->GetTriangles(0).size() / 3 + mesh->GetTriangles(1).size() / 3;
  }
  // The knife's blade meeting an item, as the physics reports it.
  static void Contact(Knife* knife, Item* item, const Vector3& point) {
    // The collision is filled in by hand and passed straight to the knife, so the contact point is
    // exactly the one the test chose and no physics step is needed.
    engine::Collision c;
    c.collider   = item->GetComponent<engine::Collider>();
    c.gameObject = item->gameObject();
    c.transform  = item->transform();
    c.contacts.push_back({point, Vector3::up(), nullptr, c.collider});
    knife->OnCollisionEnter(c);
  }
};

TEST_F(KnifeTest, ACutReplacesTheFruitByTwoHalvesThatShareItsMassByVolume) {
  engine::LogCapture log;
  Item* fruit = Make<Item>("Cantaloupe", Vector3(2, 1, 0));
  fruit->rigidBody()->SetIsKinematic(true);
  // The name is read before the cut, because the fruit is on its way out once Cut returns and the
  // log line still has to be matched against it.
  const std::string name = Session(fruit);
  // Off centre, so the shares differ.
  Knife* knife = KnifeAt(Vector3(2.02f, 1, 0));
  std::array<SliceHalf*, 2> halves = knife->Cut(fruit->gameObject());
  ASSERT_TRUE(halves[0] && halves[1]);
  // Destruction may be only marked or already carried out at this point, so either counts as the
  // fruit being gone.
  EXPECT_TRUE(fruit->isBeingDestroyed() || !engine::IsAlive(fruit->gameObject()));
  EXPECT_EQ(log.Count("[Knife] cut " + name + " into " + Session(halves[0]) + " and " + Session(halves[1])), 1u);
  float total = 0;
  for (SliceHalf* half : halves) {
    ASSERT_TRUE(half->settings());
    EXPECT_EQ(half->settings()->itemType, Item::Type::CANTALOUPE);
    // A whole cantaloupe allows five generations of cuts, and the first has been used.
    EXPECT_EQ(half->GetComponent<SliceTarget>()->slicesAllowed, 4);
    EXPECT_EQ(half->generation(), 1);
    EXPECT_EQ(half->SummaryState(), "gen 1 tris " + std::to_string(Triangles(half)));
    const engine::MeshCollider* hull = half->GetComponent<engine::MeshCollider>();
    ASSERT_NE(hull, nullptr);
    EXPECT_TRUE(hull->convex());
    // Four points are the fewest that enclose a volume, and 64 is the most the hull may have,
    // however fine the fruit's mesh is.
    EXPECT_GE(hull->vertices().size(), 4u);
    EXPECT_LE(hull->vertices().size(), 64u);
    // Both halves keep the whole fruit's origin instead of moving to their own middle, so they
    // appear exactly where the fruit was.
    EXPECT_EQ(half->transform()->position(), Vector3(2, 1, 0));
    total += half->rigidBody()->mass();
  }
  EXPECT_NEAR(total, 1.0f, 1e-4f);
  // The blade stands at x = 2.02 and the fruit's centre at 2, so the negative side, halves[0],
  // holds more than half of the volume and of the mass.
  EXPECT_LT(halves[1]->rigidBody()->mass(), halves[0]->rigidBody()->mass()) << "the blade was right of centre";
  EXPECT_GT(knife->lastSliceTime, -1);
}

// A knife held as a hand holds it, blade raised ahead, walked through a cantaloupe lying on a
// table. The halves fall apart where the whole lay: the blade's push in the step of the cut is
// not theirs, the knife passes on through the cut instead of dragging them along, and each
// half's mass sits in its own volume, so it tips onto its rind, cut face up, instead of
// standing on its rim or rolling off like the whole fruit.
TEST_F(KnifeTest, AFruitCutOnATableFallsApartWhereItLayCutFacesUp) {
  engine::LogCapture log;
  engine::GameObject* table = engine::GameObject::Create("Table");
  table->AddComponent<engine::BoxCollider>()->SetSize(Vector3(1.2f, 0.1f, 1.2f));
  Item* fruit = Make<Item>("Cantaloupe", Vector3(0, 0.117f, 0));
  // The fruit starts just above the table, whose top is at y = 0.05. These frames let it come to
  // rest, so the position taken next is its true resting place.
  Frames(30);
  const Vector3 lay = fruit->transform()->position();
  // Heavy, steady and without gravity, as in a hand; its plane (local y-z) through the middle.
  Knife* knife = Make<Knife>("Knife", Vector3(lay.x, lay.y - 0.03f, lay.z - 0.5f));
  knife->transform()->SetRotation(Quaternion::Euler(-62, 0, 0));
  knife->rigidBody()->SetUseGravity(false);
  knife->rigidBody()->SetMass(50);
  knife->rigidBody()->SetInertiaTensor(Vector3(50, 50, 50));
  // Both velocities are set anew before each frame, so contact with the fruit can neither slow nor
  // turn the knife for long. At 60 frames a second 0.75 m/s is 0.0125 m a frame, so the 60 tries
  // below cover 0.75 m, more than the 0.5 m to the fruit's centre.
  auto walk = [&] {
    knife->rigidBody()->SetVelocity(Vector3(0, 0, 0.75f));
    knife->rigidBody()->SetAngularVelocity(Vector3());
    Frames(1);
  };
  std::array<SliceHalf*, 2> halves{nullptr, nullptr};
  for (int i = 0; i < 60 && !halves[0]; ++i) {
    walk();
    // The contact makes the cut here, so the halves have to be looked up in the world. They land
    // in the array in the order they are found, which says nothing about their side; the last
    // check therefore reads the side from the half's own cut.
    world->ForEachObject([&](engine::GameObject* go) {
      if (auto* half = go->GetComponent<SliceHalf>()) halves[halves[0] ? 1 : 0] = half;
    });
  }
  ASSERT_TRUE(halves[0] && halves[1]) << "the blade cut the fruit";
  EXPECT_EQ(log.Count("[Knife] cut "), 1u);
  for (SliceHalf* half : halves) {
    const auto& mesh = half->GetComponent<engine::MeshFilter>()->sharedMesh();
    // SolidOf works in the mesh's own space, so its centroid is brought into the world before it
    // is compared with the body's centre of mass. If the centre stayed at the shared origin, the
    // halves would roll like the whole fruit.
    const Vector3 centroid = half->transform()->TransformPoint(MeshSlicer::SolidOf(*mesh).centroid);
    EXPECT_LT((half->rigidBody()->worldCenterOfMass() - centroid).magnitude(), 1e-3f);
  }
  // The knife walks on through the cut and beyond; the halves only tip aside.
  float ahead = 0;
  for (int i = 0; i < 30; ++i) {
    walk();
    // Only the first 6 frames, 0.1 s, are measured. That is when a push left over from the blade
    // would show, before tipping adds movement of its own.
    if (i < 6)
      for (SliceHalf* half : halves) ahead = std::max(ahead, std::fabs(half->rigidBody()->velocity().z));
  }
  EXPECT_LT(ahead, 0.1f) << "m/s along the blade's walk, the first tenth of a second";
  knife->rigidBody()->SetVelocity(Vector3());
  // After 2.5 s the halves must have come to rest, which the speed check below relies on.
  Frames(150);
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    SliceHalf* half = halves[size_t(k)];
    const Vector3 at = half->rigidBody()->worldCenterOfMass();
    EXPECT_LT(Vector3(at.x - lay.x, 0, at.z - lay.z).magnitude(), 0.15f);
    EXPECT_GT(at.y, 0.05f) << "on the table";
    EXPECT_LT(half->rigidBody()->velocity().magnitude(), 0.02f);
    // The negative side's cut face looks along the plane's normal (+x), the other's against it.
    const Vector3 face = half->transform()->TransformDirection(Vector3(half->cuts().back().side == 0 ? 1.0f : -1.0f, 0, 0));
    // An upward part of 0.9 allows the cut face to lean about 26 degrees from level, enough for a
    // rounded rind, but not to stand on its rim.
    EXPECT_GT(face.y, 0.9f) << "cut face up";
  }
}

TEST_F(KnifeTest, OnlyAFastEnoughBladeFrontCutsAndNotWithinTheCooldown) {
  struct Case {
    const char* name;
    Vector3     velocity;
    float       contactZ;   // along the knife's forward axis
    double      sinceLast;  // seconds since the last cut
    bool        cuts;
  };
  const Case cases[] = {
      {"a blade moving into the fruit", Vector3(0, -0.5f, 0), 0.03f, 10, true},
      {"too slow", Vector3(0, -0.009f, 0), 0.03f, 10, false},
      {"the handle end", Vector3(0, -0.5f, 0), -0.03f, 10, false},
      {"at the origin", Vector3(0, -0.5f, 0), 0, 10, false},
      {"0.3 s after a cut", Vector3(0, -0.5f, 0), 0.03f, 0.3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Item*  fruit = Make<Item>("Strawberry", Vector3(0, 1, 0));
    // With the knife's origin at z = -0.02, a contact 0.03 along its forward axis lies at z =
    // 0.01, just past the berry's centre. The handle case has the same distance with the opposite
    // sign.
    Knife* knife = Make<Knife>("Knife", Vector3(0, 1, -0.02f));
    // The body must not be kinematic here, since the knife's own velocity decides whether it cuts.
    knife->rigidBody()->SetIsKinematic(false);
    knife->rigidBody()->SetUseGravity(false);
    knife->rigidBody()->SetVelocity(c.velocity);
    // The time of the last cut is moved back instead of waiting, so 10 s is well past the cooldown
    // and 0.3 s is still within it.
    knife->lastSliceTime = engine::Time::time() - c.sinceLast;
    Contact(knife, fruit, knife->transform()->TransformPoint(Vector3(0, 0, c.contactZ)));
    EXPECT_EQ(!engine::IsAlive(fruit->gameObject()) || fruit->isBeingDestroyed(), c.cuts);
    engine::Destroy(knife->gameObject());
    // In the case that cuts, the fruit may already be gone, so it is destroyed only if it still
    // lives.
    if (engine::IsAlive(fruit->gameObject())) engine::Destroy(fruit->gameObject());
    Frames(1);
  }
}

TEST_F(KnifeTest, HalvesAreCutAgainUntilTheyAreTooSmallOrOfTheFifthGeneration) {
  engine::LogCapture log;
  // A strawberry: its halves are still long enough, its quarters are not.
  Item* berry = Make<Item>("Strawberry", Vector3(0, 1, 0));
  berry->rigidBody()->SetIsKinematic(true);
  Knife* knife = KnifeAt(Vector3(0, 1, 0));
  std::array<SliceHalf*, 2> halves = knife->Cut(berry->gameObject());
  ASSERT_TRUE(halves[0]);
  EXPECT_EQ(halves[0]->GetComponent<SliceTarget>()->slicesAllowed, 4);
  // Across the first cut.
  knife->transform()->SetPositionAndRotation(Vector3(0, 1, 0), Quaternion::Euler(0, 0, 90));
  std::array<SliceHalf*, 2> quarters = knife->Cut(halves[0]->gameObject());
  ASSERT_TRUE(quarters[0] && quarters[1]);
  EXPECT_EQ(quarters[0]->generation(), 2);
  // By generation alone a second cut would leave 3 more. The size limit overrides that and sets
  // the budget to 0, so the next Cut returns nulls and leaves the quarter alive.
  EXPECT_EQ(quarters[0]->GetComponent<SliceTarget>()->slicesAllowed, 0) << "shorter than 2.5 cm";
  EXPECT_FALSE(knife->Cut(quarters[0]->gameObject())[0]);
  EXPECT_TRUE(engine::IsAlive(quarters[0]->gameObject()));

  // A cantaloupe is cut five times over and no more, even when what is left is still large:
  // each cut takes a slice off the side, and the larger piece goes on.
  Item* melon = Make<Item>("Cantaloupe", Vector3(3, 1, 0));
  melon->rigidBody()->SetIsKinematic(true);
  engine::GameObject* piece = melon->gameObject();
  struct Blade {
    Vector3 at, turn;
  };
  // The blades stand 0.04 m from the melon's centre on five different sides, so the middle stays
  // in the larger piece each time. A turn of 90 degrees about z lays the plane level, and one
  // about y makes it face along z. The positions hold for all five cuts because no frame runs in
  // between and the pieces stay put.
  const Blade blades[] = {{{3.04f, 1, 0}, {0, 0, 0}}, {{3, 1.04f, 0}, {0, 0, 90}}, {{3, 1, 0.04f}, {0, 90, 0}},
                          {{2.96f, 1, 0}, {0, 0, 0}}, {{3, 0.96f, 0}, {0, 0, 90}}};
  for (int generation = 1; generation <= 5; ++generation) {
    SCOPED_TRACE(generation);
    const Blade& b = blades[generation - 1];
    knife->transform()->SetPositionAndRotation(b.at, Quaternion::Euler(b.turn));
    std::array<SliceHalf*, 2> cut = knife->Cut(piece);
    ASSERT_TRUE(cut[0] && cut[1]);
    EXPECT_EQ(cut[0]->generation(), generation);
    SliceHalf* larger = cut[0]->rigidBody()->mass() > cut[1]->rigidBody()->mass() ? cut[0] : cut[1];
    // The budget shrinks by one with each generation: 4 after the first cut, 0 after the fifth.
    EXPECT_EQ(larger->GetComponent<SliceTarget>()->slicesAllowed, 5 - generation);
    piece = larger->gameObject();
  }
  // The last piece is still above the size limit, so the refusal that follows can come only from
  // the number of cuts.
  EXPECT_GT(piece->GetComponent<SliceTarget>()->meshFilter->sharedMesh()->bounds().extents.magnitude(), 0.025f);
  EXPECT_FALSE(knife->Cut(piece)[0]);
  EXPECT_TRUE(engine::IsAlive(piece));
}

TEST_F(KnifeTest, ARefusedCutLeavesTheFruitWholeAndSaysWhy) {
  engine::LogCapture log;
  Item* fruit = Make<Item>("Cantaloupe", Vector3(0, 1, 0));
  fruit->rigidBody()->SetIsKinematic(true);
  // The blade's plane only grazes the top.
  Knife* knife = KnifeAt(Vector3(0, 1.0646f, 0), Quaternion::Euler(0, 0, 90));
  // The level plane lies 0.0646 m above the fruit's centre, where it meets too little of the mesh
  // to make two solids. The refusal must come before anything is destroyed or the cooldown is
  // started.
  EXPECT_FALSE(knife->Cut(fruit->gameObject())[0]);
  EXPECT_TRUE(engine::IsAlive(fruit->gameObject()));
  EXPECT_FALSE(fruit->isBeingDestroyed());
  EXPECT_EQ(log.Count("[Knife] " + Session(fruit) + " stays whole: the blade crossed too few"), 1u);
  EXPECT_LT(knife->lastSliceTime, 0) << "no cooldown without a cut";
}

TEST_F(KnifeTest, AHalfRecordRemakesItsMeshOrIsDroppedWhenItsCutsGiveNone) {
  engine::LogCapture log;
  Item* fruit = Make<Item>("Cantaloupe", Vector3(0, 1, 0));
  fruit->rigidBody()->SetIsKinematic(true);
  // A slanted, off-centre plane gives a half whose shape can't be matched by a simple middle cut,
  // so the comparison with the remade one means something.
  Knife* knife = KnifeAt(Vector3(0.01f, 1.0f, 0), Quaternion::Euler(0, 30, 20));
  SliceHalf* half = knife->Cut(fruit->gameObject())[1];
  ASSERT_TRUE(half);
  const std::vector<SerializedQuomProperty> record = half->SerializeProperties();

  auto restore = [&](const std::vector<SerializedQuomProperty>& properties) {
    // Waking is held back while the template is instantiated, because OnAwake builds the mesh from
    // the properties and must find them already applied. The flag is shared by all session assets,
    // so it is set back at once, before anything else is made.
    QuomSessionAsset::autoAwake = false;
    engine::GameObject* go = engine::Instantiate(engine::Template::Load("CantaloupeHalf"), Vector3(0, 1, 0), Quaternion::identity());
    QuomSessionAsset::autoAwake = true;
    SliceHalf* made = go->GetComponent<SliceHalf>();
    made->ApplyProperties(properties);
    made->OnAwake();
    return made;
  };
  SliceHalf* again = restore(record);
  ASSERT_TRUE(engine::IsAlive(again->gameObject()));
  EXPECT_EQ(again->SummaryState(), half->SummaryState());
  EXPECT_FLOAT_EQ(again->rigidBody()->mass(), half->rigidBody()->mass());
  EXPECT_EQ(again->settings()->itemType, Item::Type::CANTALOUPE);
  // The vertices are compared exactly, not within a tolerance: repeating the recorded cuts on the
  // source mesh must give the same numbers.
  EXPECT_EQ(again->GetComponent<SliceTarget>()->meshFilter->sharedMesh()->vertices(),
            half->GetComponent<SliceTarget>()->meshFilter->sharedMesh()->vertices());

  struct Case {
    const char* name;
    const char* key;
    std::string value;
  };
  // A cut is written as ten numbers with the side last, and the second case stops after five. The
  // first case is well formed but its plane misses the fruit, so it fails only when the cut is
  // made.
  const Case bad[] = {
      {"a plane above the fruit", "cuts", "0 1 0 0 1 0 0 0 1 0"},
      {"text that is no cut", "cuts", "0 0 0 1 0"},
      {"a side of 2", "cuts", "0 0 0 1 0 0 0 1 0 2"},
      {"no such mesh", "sourceMesh", "NoSuchMesh"},
      {"a mesh in a folder", "sourceMesh", "../Cantaloupe"},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(c.name);
    // Each case starts from a copy of the good record and changes one property, so the drop can be
    // put down to that value alone.
    std::vector<SerializedQuomProperty> properties = record;
    for (SerializedQuomProperty& p : properties)
      if (p.name == c.key) p.value = c.value;
    // The log keeps the lines of earlier cases, so only the growth by one is checked.
    const size_t before = log.Count("give no half; it is dropped");
    SliceHalf* made = restore(properties);
    EXPECT_FALSE(engine::IsAlive(made->gameObject()));
    EXPECT_EQ(log.Count("give no half; it is dropped"), before + 1);
  }
}

TEST_F(KnifeTest, AStrawberryHalfDissolvesInAHeatedPotLikeTheWholeBerry) {
  Pot* pot = Make<Pot>("Pot", Vector3(5, 0, 0));
  pot->rigidBody()->SetIsKinematic(true);
  pot->SetSubstanceAmount(10);
  // One call with a null oven and a large step brings the pot to full heat without building a
  // stove. The assertion after it guards the rest, as the test is about a heated pot.
  pot->UpdateOvenState(nullptr, 10);
  ASSERT_TRUE(pot->fullyHeated());
  Item* berry = Make<Item>("Strawberry", Vector3(0, 1, 0));
  berry->rigidBody()->SetIsKinematic(true);
  SliceHalf* half = KnifeAt(Vector3(0, 1, 0))->Cut(berry->gameObject())[0];
  ASSERT_TRUE(half);
  engine::Collision c;
  c.collider   = half->GetComponent<engine::Collider>();
  c.gameObject = half->gameObject();
  c.transform  = half->transform();
  // The collision is described from the pot's side: the half is the other party, and the contact
  // point is the pot's own position.
  c.contacts.push_back({pot->transform()->position(), Vector3::up(), nullptr, c.collider});
  pot->OnContainerCollisionEnter(c);
  // One half counts as one fruit, and it is used up like a whole berry.
  EXPECT_EQ(pot->fruitCount(), 1);
  EXPECT_TRUE(half->isBeingDestroyed() || !engine::IsAlive(half->gameObject()));
}

}  // namespace
}  // namespace quom::test
