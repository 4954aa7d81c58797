// Lids: snapping onto a matching open jar, the closing animation, taking off, and saving.

#include <string>

#include "core/save/SavedProperty.h"
#include "props/PropsTestKit.h"

namespace quom::test {
namespace {

using engine::Vector3;

// A holder with nothing behind it: enough for an item to count as held.
class TestHolder : public OccupyState {
public:
  // The anchor is a fixed origin without rotation, since there is no hand whose pose it could
  // follow.
  void GetRigidBodyBlendConnectedAnchor(Vector3& p, engine::Quaternion& r) override {
    p = Vector3::zero();
    r = engine::Quaternion::identity();
  }
};

// Takes a lid through its whole cycle on one jar: contact, snapping, the closing animation,
// lifting off and loading. A contact sets currentContainer at once, but the jar counts as closed
// only when the animation has run its 0.3 seconds, so tests step frames between the two. Picking
// the lid up through the holder undoes both. Contacts are reported by hand except in the first
// test, where the lid really falls.
struct LidTest : PropsTest {
  void SetUp() override {
    PropsTest::SetUp();
    jar = Placed<Container>("FlourJar", Vector3(0, 0.09f, 0));
    // The jar is kinematic, so neither a landing lid nor a turn moves it away from its place.
    jar->rigidBody()->SetIsKinematic(true);
    lid = Placed<ContainerLid>("JarLid", Vector3(0.5f, 0.0125f, 0));
    holder = engine::GameObject::Create("Holder")->AddComponent<TestHolder>();
  }
  // A template made as a scene object: found at a load by its session name.
  template <class T>
  T* Placed(const std::string& templateName, const Vector3& at) {
    T* made = Make<T>(templateName, at);
    if (made) made->gameObject()->SetName(made->sessionReferenceName());
    return made;
  }
  // One contact of the lid with the jar at a world point.
  engine::Collision Contact(Container* with, const Vector3& point) {
    engine::Collision c;
    c.collider   = with->GetComponent<engine::BoxCollider>();
    c.gameObject = with->gameObject();
    c.transform  = with->transform();
    // The contact point is what decides whether the lid is on the ring, so the caller chooses it
    // freely; the rest describes the jar.
    c.contacts.push_back(engine::ContactPoint{point, Vector3::up(), nullptr, c.collider, 0});
    return c;
  }
  // A point 0.03 off the axis at lid height, given in the jar's own space, so it stays on the
  // mouth if the jar is moved or turned.
  Vector3 Mouth() const { return jar->transform()->TransformPoint(Vector3(0.03f, jar->lidHeight(), 0)); }

  Container*    jar    = nullptr;
  ContainerLid* lid    = nullptr;
  TestHolder*   holder = nullptr;
};

TEST_F(LidTest, ALidDroppedOntoTheJarsMouthSnapsOnAndClosesItAfterItsAnimation) {
  engine::LogCapture log;
  engine::GameObject* floor = engine::GameObject::Create("Floor");
  floor->SetLayer(Instance::wallsStatic);
  floor->transform()->SetPosition(Vector3(0, -0.05f, 0));
  floor->AddComponent<engine::BoxCollider>()->SetSize(Vector3(4, 0.1f, 4));
  // The lid starts slightly off centre above the jar and falls under real physics. Half a second
  // is enough for it to land and snap, and the next half second covers the closing.
  lid->rigidBody()->SetPosition(Vector3(0.01f, 0.23f, 0));
  Frames(30);
  ASSERT_EQ(lid->currentContainer.Get(), jar) << "it fell onto the mouth";
  Frames(30);
  EXPECT_TRUE(jar->isLidClosed());
  EXPECT_EQ(lid->closedContainer(), jar);
  EXPECT_EQ(lid->transform()->parent(), jar->transform()) << "it stays on a carried jar";
  EXPECT_TRUE(lid->rigidBody()->isKinematic());
  // The lid's resting height is measured in the jar's space, since the jar is now its parent.
  EXPECT_NEAR(lid->transform()->localPosition().y, jar->lidHeight() + jar->lidPlacementHeightOffset(), 1e-4f);
  EXPECT_TRUE(log.HasLine("[Lid] " + lid->gameObject()->name() + " closes " + jar->gameObject()->name()));
  EXPECT_FALSE(lid->CanBePlacedInRestParent());
}

TEST_F(LidTest, OnlyALooseLidTouchingAMatchingOpenJarsRingSnaps) {
  struct Case {
    // Each row after the first changes one thing about the contact that snaps: the grip, the point
    // or the kind of lid. A refusal can therefore be traced to that one condition.
    const char* what;
    Vector3     point;
    Item::Type  kind;
    bool        held;
    bool        snaps;
  };
  const Vector3 mouth = Mouth();
  const Case cases[] = {
      {"loose on the ring", mouth, Item::Type::FLOUR_JAR, false, true},
      {"held in a hand", mouth, Item::Type::FLOUR_JAR, true, false},
      {"on the jar's side", jar->transform()->TransformPoint(Vector3(0.065f, 0, 0)), Item::Type::FLOUR_JAR, false, false},
      {"outside the ring", jar->transform()->TransformPoint(Vector3(0.12f, jar->lidHeight(), 0)), Item::Type::FLOUR_JAR, false, false},
      {"a lid of another kind", mouth, Item::Type::MORTAR, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new lid per case keeps the state of an earlier one, such as its container or its layer,
    // out of the next.
    ContainerLid* l = Make<ContainerLid>("JarLid", Vector3(1, 0, 0));
    l->targetContainerType = c.kind;
    if (c.held) {
      ASSERT_TRUE(holder->Pickup(l));
    }
    l->OnCollisionEnter(Contact(jar, c.point));
    EXPECT_EQ(l->currentContainer.Get() == jar, c.snaps);
    if (c.held) holder->AttemptDrop();
    if (c.snaps) {
      Frames(30);
      EXPECT_TRUE(jar->isLidClosed());
      // Picking the lid up opens the jar again for the next case. If it stayed closed, the later
      // lids would be refused for that reason and their own conditions would go untested.
      holder->Pickup(l);
      holder->AttemptDrop();
    }
    EXPECT_FALSE(jar->isLidClosed());
  }
  // A jar that allows no lid never gets one, and a closed jar takes no second one.
  jar->m_allowLid = false;
  // The same contact snapped in the first case and the jar is open again, so only the disallowed
  // lid can explain the refusal.
  lid->OnCollisionEnter(Contact(jar, Mouth()));
  EXPECT_EQ(lid->currentContainer.Get(), nullptr);
}

TEST_F(LidTest, TakingTheLidOffDuringTheClosingLeavesTheJarOpen) {
  lid->OnCollisionEnter(Contact(jar, Mouth()));
  ASSERT_TRUE(lid->isClosing());
  Frames(6);  // 0.1 s of its 0.3
  ASSERT_TRUE(holder->Pickup(lid));
  // Half a second passes, well beyond the 0.2 left of the animation. A closing that was not
  // cancelled by the pickup would shut the jar here, with its lid in a hand.
  Frames(30);
  EXPECT_FALSE(jar->isLidClosed());
  EXPECT_EQ(lid->currentContainer.Get(), nullptr);
  EXPECT_FALSE(lid->isClosing());
  EXPECT_NE(lid->transform()->parent(), jar->transform());
  EXPECT_FALSE(lid->rigidBody()->isKinematic());
}

TEST_F(LidTest, ALiftedLidPassesThroughEverythingFor0point4Seconds) {
  // The lid's layer is noted before anything touches it, so the test can tell that exactly this
  // one is restored.
  const int layer = lid->gameObject()->layer();
  lid->OnCollisionEnter(Contact(jar, Mouth()));
  Frames(30);
  ASSERT_TRUE(jar->isLidClosed());
  ASSERT_TRUE(holder->Pickup(lid));
  EXPECT_FALSE(jar->isLidClosed());
  EXPECT_EQ(lid->gameObject()->layer(), Instance::noneLayer);
  Frames(18);  // 0.3 s
  EXPECT_EQ(lid->gameObject()->layer(), Instance::noneLayer);
  // 18 + 9 frames make 0.45 seconds, just past the pause of 0.4, while the check before was at
  // 0.3.
  Frames(9);
  EXPECT_EQ(lid->gameObject()->layer(), layer);

  // Let go of within the pause, it gets its layer back (and does not fall through the floor).
  holder->AttemptDrop();
  lid->OnCollisionEnter(Contact(jar, Mouth()));
  Frames(30);
  ASSERT_TRUE(holder->Pickup(lid));
  // Only 0.1 of the 0.4 seconds have passed at the drop. The layer is checked without another
  // frame, so the drop itself must restore it and not the pause running out.
  Frames(6);
  holder->AttemptDrop();
  EXPECT_EQ(lid->gameObject()->layer(), layer);
}

TEST_F(LidTest, AClosedLidIsSavedWithItsJarAndClosesItAgainWhenLoaded) {
  const std::string none = property_text::FromAssetReference(nullptr);
  // The fallback text keeps a property that was not written at all apart from one that was written
  // as no reference.
  auto saved = [&](const ContainerLid* l) {
    for (const SerializedQuomProperty& p : l->SerializeProperties())
      if (p.name == "currentContainer") return p.value;
    return std::string("(missing)");
  };
  EXPECT_EQ(saved(lid), none);
  lid->OnCollisionEnter(Contact(jar, Mouth()));
  // The lid already has a currentContainer at this point, but it is saved only once the jar is
  // closed, so a save during the animation holds no half-closed lid.
  EXPECT_EQ(saved(lid), none) << "still closing";
  Frames(30);
  ASSERT_TRUE(jar->isLidClosed());
  EXPECT_EQ(saved(lid), jar->sessionReferenceName());

  // A second lid and jar as a load finds them: the lid's record names the jar.
  Container*    other    = Placed<Container>("FlourJar", Vector3(2, 0.09f, 0));
  ContainerLid* otherLid = Placed<ContainerLid>("JarLid", Vector3(3, 0.0125f, 0));
  otherLid->ApplyProperties({SerializedQuomProperty{"currentContainer", 6, other->sessionReferenceName()}});
  otherLid->OnAwake();
  // No frame is stepped after waking: a loaded lid closes its jar at once, without playing the
  // animation.
  EXPECT_TRUE(other->isLidClosed());
  EXPECT_EQ(otherLid->transform()->parent(), other->transform());

  // One that the save found lying off its jar comes off at the load.
  lid->ApplyProperties({SerializedQuomProperty{"currentContainer", 6, ""}});
  lid->OnAwake();
  // This lid was still closed on its jar from the first part of the test, so waking has to undo it
  // fully: the jar opens, the lid leaves its parent and its body moves freely again.
  EXPECT_FALSE(jar->isLidClosed());
  EXPECT_NE(lid->transform()->parent(), jar->transform());
  EXPECT_FALSE(lid->rigidBody()->isKinematic());
}

TEST_F(LidTest, ATippedClosedJarSpillsNothing) {
  lid->OnCollisionEnter(Contact(jar, Mouth()));
  Frames(30);
  ASSERT_TRUE(jar->isLidClosed());
  const float held = jar->substanceAmount();
  // Upside down is as far as a jar can tip, so an open one would certainly pour at the late update
  // below.
  jar->rigidBody()->SetRotation(engine::Quaternion::Euler(180, 0, 0));
  Frames(1);
  jar->OnItemLateUpdatePostIK();
  EXPECT_EQ(jar->substanceSpill->activeSpillAmount(), 0);
  EXPECT_EQ(jar->substanceAmount(), held);
  // The lid is a child of the jar and turns with it, so the jar remains closed while it hangs
  // upside down.
  EXPECT_EQ(lid->transform()->parent(), jar->transform()) << "the lid turned over with it";
}

}  // namespace
}  // namespace quom::test
