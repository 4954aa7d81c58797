// The chain's colliders: spheres, capsules and planes, keeping particles outside or inside.
#include "companion/CompanionTestKit.h"

namespace quom::test {
namespace {

using engine::GameObject;
using engine::Vector3;
using Bound     = FlexaColliderBase::Bound;
using Direction = FlexaColliderBase::Direction;

class FlexaColliderTest : public CompanionTest {};

TEST_F(FlexaColliderTest, ShapesPushParticlesOutOrKeepThemIn) {
  enum class Shape { SPHERE, PLANE };
  struct Case {
    const char* label;
    Shape       shape;
    Bound       bound;
    float       radius, height;  // sphere or capsule (along y)
    Vector3     scale;           // of the collider's object
    Vector3     centre;          // m_Center
    Vector3     particle;
    float       particleRadius;
    Vector3     expected;
  };
  const Vector3 one{1, 1, 1};
  // A particle's radius adds to an outside sphere and is taken from an inside one: 0.5 + 0.1 = 0.6
  // against 0.5 - 0.1 = 0.4. A capsule's height includes its round ends, so radius 0.2 and height
  // 1 put the end centres at y = 0.3 and -0.3, and the tips at 0.5 and -0.5. Planes ignore the
  // particle's radius.
  const Case cases[] = {
      {"outside sphere pushes out", Shape::SPHERE, Bound::Outside, 0.5f, 0, one, {}, {0.2f, 0, 0}, 0.1f, {0.6f, 0, 0}},
      {"outside sphere leaves a far particle", Shape::SPHERE, Bound::Outside, 0.5f, 0, one, {}, {1, 0, 0}, 0.1f, {1, 0, 0}},
      {"outside sphere leaves its exact centre", Shape::SPHERE, Bound::Outside, 0.5f, 0, one, {}, {}, 0.1f, {}},
      {"scale x grows the radius", Shape::SPHERE, Bound::Outside, 0.5f, 0, {2, 1, 1}, {}, {0.5f, 0, 0}, 0, {1, 0, 0}},
      {"centre in the collider's frame", Shape::SPHERE, Bound::Outside, 0.5f, 0, one, {0, 1, 0}, {0, 1.2f, 0}, 0, {0, 1.5f, 0}},
      {"height up to twice the radius is a sphere", Shape::SPHERE, Bound::Outside, 0.5f, 1, one, {}, {0, 0.3f, 0}, 0, {0, 0.5f, 0}},
      {"inside sphere pulls back", Shape::SPHERE, Bound::Inside, 0.5f, 0, one, {}, {1, 0, 0}, 0.1f, {0.4f, 0, 0}},
      {"inside sphere leaves an inner particle", Shape::SPHERE, Bound::Inside, 0.5f, 0, one, {}, {0.2f, 0, 0}, 0.1f, {0.2f, 0, 0}},
      {"inside sphere no wider than the particle holds it at the centre", Shape::SPHERE, Bound::Inside, 0.1f, 0, one,
       {}, {1, 0, 0}, 0.1f, {}},
      {"outside capsule, side", Shape::SPHERE, Bound::Outside, 0.2f, 1, one, {}, {0.1f, 0.1f, 0}, 0, {0.2f, 0.1f, 0}},
      {"outside capsule, past an end", Shape::SPHERE, Bound::Outside, 0.2f, 1, one, {}, {0, 0.4f, 0}, 0, {0, 0.5f, 0}},
      {"outside capsule, far past an end", Shape::SPHERE, Bound::Outside, 0.2f, 1, one, {}, {0, 0.55f, 0}, 0, {0, 0.55f, 0}},
      {"inside capsule, side", Shape::SPHERE, Bound::Inside, 0.2f, 1, one, {}, {1, 0.1f, 0}, 0.05f, {0.15f, 0.1f, 0}},
      {"inside capsule, below an end", Shape::SPHERE, Bound::Inside, 0.2f, 1, one, {}, {0, -1, 0}, 0, {0, -0.5f, 0}},
      {"inside capsule too thin keeps the axis", Shape::SPHERE, Bound::Inside, 0.05f, 1, one, {}, {1, 0.1f, 0}, 0.1f,
       {0, 0.1f, 0}},
      {"outside plane lifts onto the plane", Shape::PLANE, Bound::Outside, 0, 0, one, {}, {0.3f, -0.3f, 0}, 0.5f, {0.3f, 0, 0}},
      {"outside plane leaves the upper side", Shape::PLANE, Bound::Outside, 0, 0, one, {}, {0, 0.3f, 0}, 0.5f, {0, 0.3f, 0}},
      {"inside plane lowers onto the plane", Shape::PLANE, Bound::Inside, 0, 0, one, {0, 1, 0}, {0, 1.3f, 0}, 0.5f, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new object for each case keeps the scale of one from reaching the next.
    GameObject* go = GameObject::Create("Collider");
    go->transform()->SetLocalScale(c.scale);
    FlexaColliderBase* collider = nullptr;
    // The sphere component also makes the capsules: a height above twice the radius leaves a
    // straight part between the ends.
    if (c.shape == Shape::SPHERE) {
      auto* s = go->AddComponent<FlexaCollider>();
      s->m_Radius = c.radius;
      s->m_Height = c.height;
      collider = s;
    } else {
      collider = go->AddComponent<FlexaPlaneCollider>();
    }
    collider->m_Bound  = c.bound;
    collider->m_Center = c.centre;
    Vector3 p = c.particle;
    // Collide moves the point in place, so it works on a copy of the case's start.
    collider->Collide(0, p, c.particleRadius);
    ExpectNear(p, c.expected);
    engine::Destroy(go);
  }
}

// The plane passes through the object's origin, and a particle behind it moves along the normal
// onto it. With Y the normal is -x, so x = 0.5 is behind and becomes 0; with X it is +y, so y =
// -0.2 becomes 0. The turn about z leaves the Z normal as it was.
TEST_F(FlexaColliderTest, APlaneTakesItsNormalFromTheChosenAxisOfItsObject) {
  GameObject* go = GameObject::Create("Plane");
  go->transform()->SetRotation(engine::Quaternion::Euler(0, 0, 90));  // up turns to -x, right to +y
  auto* plane = go->AddComponent<FlexaPlaneCollider>();
  struct Case {
    Direction direction;
    Vector3   particle, expected;
  };
  const Case cases[] = {
      {Direction::Y, {0.5f, 0.2f, 0}, {0, 0.2f, 0}},
      {Direction::X, {0.3f, -0.2f, 0}, {0.3f, 0, 0}},
      {Direction::Z, {0.1f, 0.1f, -0.4f}, {0.1f, 0.1f, 0}},
  };
  for (const Case& c : cases) {
    // The axis is changed on the same component between calls, so it has to be read at each
    // collision and not kept from the first.
    plane->m_Direction = c.direction;
    Vector3 p = c.particle;
    // The index 3 and the radius 1 must make no difference: the particle ends on the plane itself,
    // not 1 above it.
    plane->Collide(3, p, 1);
    ExpectNear(p, c.expected);
  }
}

TEST_F(FlexaColliderTest, ChainParticlesRestOutsideAHeadSphere) {
  // A strand starting on the top of a head sphere, pulled down through it by a force.
  GameObject* head = GameObject::Create("Head");
  auto* sphere = head->AddComponent<FlexaCollider>();
  sphere->m_Radius = 0.128f;
  sphere->m_Center = {0, 0.08f, 0};
  // The strand's root is 0.02 beside the sphere's middle, so the particles have a side to slide
  // to. Five bones 0.06 apart hang 0.24 down, from y = 0.22 to -0.02, straight through the sphere.
  Flexa* chain = MakeChain(5, 0.06f, {0.02f, 0.22f, 0});
  chain->m_Radius    = 0.015f;
  chain->m_Force     = {0, -0.005f, 0};
  chain->m_Colliders = {sphere};
  // The radius is held by each particle, so the value set above takes effect only after this call.
  chain->UpdateParameters();
  for (int i = 0; i < 120; ++i) chain->StepPhysics();
  // The root is left out because it stays on its bone and is not pushed. The others should keep
  // 0.128 + 0.015 = 0.143 from the centre; the check allows 0.02 less, since the segment lengths
  // and the rest shape also pull on them.
  for (int i = 1; i < chain->GetParticleCount(); ++i)
    EXPECT_GE(Vector3::Distance(chain->GetParticlePosition(i), {0, 0.08f, 0}), 0.128f + 0.015f - 0.02f) << i;
}

}  // namespace
}  // namespace quom::test
