// Meshes, materials, skinning, particles and camera maths: everything that needs no GL.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <set>

#include "engine/core/Core.h"
#include "engine/render/Render.h"

using namespace engine;

namespace {

// Gives each test its own World, which the objects made through GameObject::Create live in and
// which StepFrame advances. Log echo and RenderSettings are static and outlast a test, so SetUp
// silences the one and resets the other, and TearDown turns the echo on again. The World is a
// member, so it is built before SetUp and destroyed after TearDown.
struct RenderCpuTest : ::testing::Test {
  void SetUp() override {
    SetLogEcho(false);
    RenderSettings::Reset();
  }
  void TearDown() override { SetLogEcho(true); }
  World world;
};

// Every primitive faces outwards: each triangle winds clockwise seen from outside, and its
// normals point away from the centre.
TEST_F(RenderCpuTest, PrimitivesFaceOutwards) {
  for (PrimitiveType type : {PrimitiveType::CUBE, PrimitiveType::SPHERE, PrimitiveType::CAPSULE,
                             PrimitiveType::CYLINDER, PrimitiveType::PLANE, PrimitiveType::QUAD}) {
    SCOPED_TRACE(std::string(EnumName(type)));
    auto mesh = Mesh::CreatePrimitive(type);
    ASSERT_GT(mesh->vertexCount(), 0);
    ASSERT_EQ(mesh->normals().size(), mesh->vertices().size());
    ASSERT_EQ(mesh->uv().size(), mesh->vertices().size());
    auto tris = mesh->GetTriangles(0);
    ASSERT_FALSE(tris.empty());
    const auto& v = mesh->vertices();
    const auto& n = mesh->normals();
    // Faults are counted and checked once per shape, so a wrongly wound sphere gives one failure
    // rather than hundreds.
    int wrong = 0;
    for (size_t t = 0; t < tris.size(); t += 3) {
      Vector3 a = v[size_t(tris[t])], b = v[size_t(tris[t + 1])], c = v[size_t(tris[t + 2])];
      // With clockwise winding this cross product points out of the front. For (0,0,0), (0,1,0),
      // (1,1,0) it is (0,1,0) x (1,1,0) = (0,0,-1), towards a viewer at -z.
      Vector3 face = Vector3::Cross(b - a, c - a);
      // A triangle with no area has no direction; its dot product would be about 0 and count as
      // wrong below.
      if (face.sqrMagnitude() < 1e-12f) continue;  // pole slivers
      Vector3 centroid = (a + b + c) / 3.0f;
      // The sum is not normalised because only the sign of the dot products matters.
      Vector3 normal   = n[size_t(tris[t])] + n[size_t(tris[t + 1])] + n[size_t(tris[t + 2])];
      if (Vector3::Dot(face, normal) <= 0) ++wrong;
      // Closed shapes: normals point away from the centre.
      if (type != PrimitiveType::PLANE && type != PrimitiveType::QUAD && Vector3::Dot(normal, centroid) <= 0) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
  }
  EXPECT_TRUE(Approximately(Mesh::CreatePrimitive(PrimitiveType::CUBE)->bounds().size(), Vector3::one()));
  EXPECT_TRUE(Approximately(Mesh::CreatePrimitive(PrimitiveType::CAPSULE)->bounds().size(), Vector3(1, 2, 1), 1e-4f));
  EXPECT_TRUE(Approximately(Mesh::CreatePrimitive(PrimitiveType::PLANE)->bounds().size(), Vector3(10, 0, 10)));
  EXPECT_TRUE(Approximately(Mesh::CreatePrimitive(PrimitiveType::QUAD)->normals()[0], Vector3::back()));
}

TEST_F(RenderCpuTest, RuntimeMeshSubmeshesBoundsAndNormals) {
  Mesh m;
  m.name = "ribbon";
  // Vertex 4 belongs to no triangle. It is there to stretch the bounds to z = 2 and to show what
  // normal an unused vertex gets.
  m.SetVertices({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 2}});
  m.SetSubMeshCount(2);
  // Read after the vertices and submesh count are set, so a rise can come only from SetTriangles.
  uint64_t before = m.version();
  ASSERT_TRUE(m.SetTriangles({0, 1, 2}, 0));
  ASSERT_TRUE(m.SetTriangles({0, 2, 3}, 1));
  EXPECT_GT(m.version(), before);
  // The submeshes' lists are joined in submesh order, with indices still counting from the start
  // of the shared vertices.
  EXPECT_EQ(m.triangles(), (std::vector<int>{0, 1, 2, 0, 2, 3}));
  EXPECT_TRUE(Approximately(m.bounds().min(), Vector3(0, 0, 0)));
  EXPECT_TRUE(Approximately(m.bounds().max(), Vector3(1, 1, 2)));
  // Triangle 0,1,2 has edges (0,1,0) and (1,1,0), giving (0,0,-1); triangle 0,2,3 gives the same,
  // so vertex 0, used by both, keeps that direction.
  m.RecalculateNormals();
  // Clockwise seen from -z: the front faces -z.
  EXPECT_TRUE(Approximately(m.normals()[0], Vector3::back()));
  EXPECT_TRUE(Approximately(m.normals()[4], Vector3::zero()));  // used by no triangle

  LogCapture log;
  // Three refusals, one log line each: index 9 with only five vertices, two indices that make no
  // whole triangle, and submesh 5 where only 0 and 1 exist.
  EXPECT_FALSE(m.SetTriangles({0, 1, 9}, 0));
  EXPECT_FALSE(m.SetTriangles({0, 1}, 1));
  EXPECT_FALSE(m.SetTriangles({0, 1, 2}, 5));
  EXPECT_EQ(log.Count("[Render] Mesh ribbon"), 3u);
  EXPECT_EQ(m.GetTriangles(0), (std::vector<int>{0, 1, 2}));  // unchanged
}

TEST_F(RenderCpuTest, PropertyIdsAndInstanceMaterials) {
  // The same name gives the same id, whether it comes from a constant or a lookup, so ids can
  // stand in for names.
  EXPECT_EQ(Shader::PropertyToID("_Color"), Material::kColor());
  EXPECT_EQ(Shader::PropertyToID("_PupilShrink"), Shader::PropertyToID("_PupilShrink"));
  EXPECT_NE(Shader::PropertyToID("_PupilShrink"), Shader::PropertyToID("_PupilRight"));
  EXPECT_EQ(Shader::PropertyName(Shader::PropertyToID("_SkinColor")), "_SkinColor");

  auto shared = Material::Create("Lit");
  shared->SetFloat("_Scale", 2);
  GameObject* a = GameObject::Create("A");
  GameObject* b = GameObject::Create("B");
  a->AddComponent<MeshFilter>()->SetSharedMesh(Mesh::Find("Cube"));
  b->AddComponent<MeshFilter>()->SetSharedMesh(Mesh::Find("Cube"));
  auto* ra = a->AddComponent<MeshRenderer>();
  auto* rb = b->AddComponent<MeshRenderer>();
  ra->SetSharedMaterial(shared);
  rb->SetSharedMaterial(shared);

  // Asking for material() gives this renderer a private copy and puts it in place of the shared
  // one. Edits to it therefore leave the other renderer alone, and sharedMaterial() on this
  // renderer returns the copy from now on.
  auto own = ra->material();
  EXPECT_EQ(ra->material(), own);  // made once
  EXPECT_NE(own, shared);
  own->SetColor(Color::green());
  own->SetMainTextureOffset({0.5f, 0.25f});
  EXPECT_EQ(own->GetFloat("_Scale"), 2);  // copied from the shared one
  EXPECT_EQ(shared->color(), Color::white());
  EXPECT_EQ(rb->sharedMaterial(), shared);
  EXPECT_EQ(ra->sharedMaterial(), own);
  EXPECT_EQ(own->mainTextureOffset(), Vector2(0.5f, 0.25f));
  EXPECT_EQ(own->mainTextureScale(), Vector2(1, 1));

  // Globals fill in what a material lacks, and never override what it has.
  int fill = Shader::PropertyToID("_Fill");
  // The shared material has no value for this property yet, so reading it falls through to the
  // global.
  Shader::SetGlobalFloat(fill, 0.75f);
  EXPECT_EQ(shared->GetFloat(fill), 0.75f);
  shared->SetFloat(fill, 0.1f);
  // The global is still 0.75 here; the material's own value wins.
  EXPECT_EQ(shared->GetFloat(fill), 0.1f);
  // Globals are static and would otherwise be seen by later tests.
  Shader::ClearGlobals();

  LogCapture log;
  EXPECT_EQ(Shader::Find("NoSuchShader"), nullptr);
  EXPECT_TRUE(log.Contains("no shader named NoSuchShader"));
}

TEST_F(RenderCpuTest, SceneContentBuildsRenderers) {
  // The mask 8 is 1 << 3, the bit of the box's layer 3. Enum fields are given by name, and "#sun"
  // refers to an object by its id, not by its name "Sun".
  Json scene = Json::parse(R"({"objects": [
    {"name": "Box", "layer": 3, "components": [
      {"type": "MeshFilter", "m_mesh": "Cube"},
      {"type": "MeshRenderer", "m_materials": [{"m_shader": "Unlit", "m_color": [1, 0, 0]}, {"m_shader": "Transparent"}]}]},
    {"name": "Eye", "components": [{"type": "Camera", "m_fieldOfView": 40, "m_cullingMask": 8, "m_clearFlags": "SOLID_COLOR"}]},
    {"name": "Sun", "id": "sun", "components": [{"type": "Light", "m_type": "DIRECTIONAL", "m_intensity": 0.5},
      {"type": "RenderEnvironment", "m_skyColor": [0.1, 0.2, 0.3], "m_sun": "#sun"}]}]})");
  ASSERT_TRUE(LoadSceneFromJson(scene, "test"));
  auto* r = GameObject::Find("Box")->GetComponent<MeshRenderer>();
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->sharedMaterials().size(), 2u);
  EXPECT_EQ(r->sharedMaterial()->shader()->name(), "Unlit");
  EXPECT_EQ(r->sharedMaterial()->color(), Color::red());
  EXPECT_TRUE(r->sharedMaterials()[1]->shader()->transparent());
  // The renderer has no mesh of its own in the content; it draws the one held by the MeshFilter
  // beside it.
  EXPECT_NE(r->drawMesh(), nullptr);
  auto* cam = GameObject::Find("Eye")->GetComponent<Camera>();
  EXPECT_EQ(cam->m_fieldOfView, 40);
  EXPECT_EQ(cam->m_cullingMask, 8u);
  EXPECT_EQ(cam->m_clearFlags, CameraClearFlags::SOLID_COLOR);
  EXPECT_EQ(Camera::main(), nullptr);  // neither tagged nor named "Main Camera"
  // The content gives three numbers, and the alpha is filled in as 1.
  EXPECT_EQ(RenderSettings::skyColor, Color(0.1f, 0.2f, 0.3f, 1));
  EXPECT_EQ(RenderSettings::ActiveSun(), GameObject::Find("Sun")->GetComponent<Light>());
}

TEST_F(RenderCpuTest, MainCameraIsTheFirstTaggedOrNamed) {
  GameObject* other = GameObject::Create("Other");
  // This camera is made first and is enabled, yet it is never picked because it has neither the
  // name nor the flag.
  other->AddComponent<Camera>();
  GameObject* named = GameObject::Create("Main Camera");
  auto* byName = named->AddComponent<Camera>();
  EXPECT_EQ(Camera::main(), byName);
  GameObject* tagged = GameObject::Create("Player Eye");
  auto* byTag = tagged->AddComponent<Camera>();
  byTag->m_mainCamera = true;
  EXPECT_EQ(Camera::main(), byName);  // first enabled wins
  byName->SetEnabled(false);
  EXPECT_EQ(Camera::main(), byTag);
  // No frame is stepped before the check: a camera on an object marked for destruction stops
  // counting at once. The named one is still disabled, so none is left.
  Destroy(tagged);
  EXPECT_EQ(Camera::main(), nullptr);
}

// The list of renderers keeps the order they were switched on in, whatever leaves it and how.
TEST_F(RenderCpuTest, RenderersLeaveTheListInAnyOrderAndTheRestKeepTheirs) {
  std::vector<MeshRenderer*> r;
  for (const char* name : {"A", "B", "C", "D", "E"}) r.push_back(GameObject::Create(name)->AddComponent<MeshRenderer>());
  auto names = [] {
    std::string out;
    for (const Renderer* x : Renderer::all()) out += x->gameObject()->name();
    return out;
  };
  EXPECT_EQ(names(), "ABCDE");
  // Three ways out of the list: B is disabled, C destroyed and E loses its active object, which
  // leaves A and D.
  r[1]->SetEnabled(false);
  Destroy(r[2]->gameObject());
  world.StepFrame(0);  // the destroy takes effect
  r[4]->gameObject()->SetActive(false);
  EXPECT_EQ(names(), "AD");
  // A renderer that returns joins at the end. B and E give "ADBE", then A leaves and rejoins for
  // "DBEA".
  r[1]->SetEnabled(true);
  r[4]->gameObject()->SetActive(true);
  r[0]->SetEnabled(false);
  r[0]->SetEnabled(true);  // leaves and comes back last
  EXPECT_EQ(names(), "DBEA");
  // C's renderer is left out because it was destroyed above and its pointer must not be used
  // again.
  for (MeshRenderer* x : {r[0], r[1], r[3], r[4]}) Destroy(x->gameObject());
  world.StepFrame(0);
  EXPECT_EQ(names(), "");
}

// Screen points for a camera with no context use the default 1280 x 720 screen or its target's size.
TEST_F(RenderCpuTest, WorldToScreenAndBack) {
  GameObject* go = GameObject::Create("Eye");
  auto* cam = go->AddComponent<Camera>();
  // The 200 x 100 target sets both the aspect of 2 and the pixel range, so the centre of the view
  // is (100, 50).
  cam->targetTexture = std::make_shared<RenderTexture>(200, 100, 16);
  cam->m_fieldOfView = 60;

  struct Case {
    Vector3 world;
    Vector3 screen;
  };
  const float t = std::tan(30 * Mathf::Deg2Rad);  // half the view height at distance 1
  // Screen z is the distance ahead. In the last case, at distance 5, half the height is 5t and
  // half the width 10t. So x = 100 + 100 * 5t / 10t = 150 and y = 50 - 50 * 2.5t / 5t = 25.
  const Case cases[] = {
      {{0, 0, 10}, {100, 50, 10}},                 // straight ahead: the centre
      {{0, 10 * t, 10}, {100, 100, 10}},           // top edge
      {{-10 * t * 2, 0, 10}, {0, 50, 10}},         // left edge (aspect 2)
      {{5 * t, -2.5f * t, 5}, {150, 25, 5}},       // right of centre, below
  };
  for (const Case& c : cases) {
    Vector3 s = cam->WorldToScreenPoint(c.world);
    EXPECT_TRUE(Approximately(s, c.screen, 1e-3f)) << s.x << ", " << s.y << ", " << s.z;
    EXPECT_TRUE(Approximately(cam->ScreenToWorldPoint(c.screen), c.world, 1e-3f));
  }

  // Moved and turned to look along +x: a point ahead lands in the centre, one to the left
  // (toward +z) on the left half.
  go->transform()->SetPosition({1, 2, 3});
  // A yaw of 90 degrees turns forward from +z to +x, so (11, 2, 3) lies 10 straight ahead of (1,
  // 2, 3).
  go->transform()->SetRotation(Quaternion::Euler(0, 90, 0));
  EXPECT_TRUE(Approximately(cam->WorldToScreenPoint({11, 2, 3}), Vector3(100, 50, 10), 1e-3f));
  EXPECT_LT(cam->WorldToScreenPoint({11, 2, 5}).x, 100);
  Vector3 p(8, 3, 1);
  Ray ray = cam->ScreenPointToRay(cam->WorldToScreenPoint(p));
  // Measured from the ray's own origin, which need not be the camera's position.
  Vector3 toP = p - ray.origin;
  EXPECT_TRUE(Approximately(ray.direction, toP.normalized(), 1e-4f));
  // cos(0) is 1, so this accepts an origin up to 0.6 from the camera.
  EXPECT_NEAR(Vector3::Distance(ray.origin, go->transform()->position()), 0.3f / std::cos(0), 0.3f);
}

TEST_F(RenderCpuTest, SkinnedMeshFollowsBonesAndBlendShapes) {
  auto mesh = std::make_shared<Mesh>();
  mesh->name = "finger";
  mesh->SetVertices({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}});
  mesh->SetTriangles({0, 1, 2});
  BoneWeight root, tip;
  // Only the index is changed: a BoneWeight as constructed already ties its vertex to bone 0.
  // Vertex 1 follows the tip, vertices 0 and 2 the root.
  tip.boneIndex[0] = 1;
  mesh->SetBoneWeights({root, tip, root});
  // Each bind pose takes a vertex from mesh space into its bone's space at rest. The tip rests at
  // (0,1,0), so its matrix moves by (0,-1,0) and vertex 1 lands on the bone's origin.
  mesh->SetBindposes({Matrix4x4::identity(), Matrix4x4::Translate({0, -1, 0})});
  ASSERT_TRUE(mesh->AddBlendShape("Curl", {{0, 0, 0}, {0, 0, 2}, {0, 0, 0}}));

  GameObject* go = GameObject::Create("Hand");
  GameObject* b0 = GameObject::Create("Root", go->transform());
  GameObject* b1 = GameObject::Create("Tip", b0->transform());
  b1->transform()->SetLocalPosition({0, 1, 0});
  go->transform()->SetPosition({5, 0, 0});
  auto* smr = go->AddComponent<SkinnedMeshRenderer>();
  smr->SetSharedMesh(mesh);
  // The order must match the bone indices and the bind poses: 0 is the root, 1 the tip.
  smr->bones = {b0->transform(), b1->transform()};
  smr->rootBone = b0->transform();

  // Bind pose: the vertices sit where the bones put them, in world space.
  const Mesh* skinned = smr->skinnedMesh();
  ASSERT_NE(skinned, nullptr);
  EXPECT_TRUE(Approximately(skinned->vertices()[1], Vector3(5, 1, 0), 1e-5f));
  // The skinned vertices are already in world space, so applying the object's matrix as well would
  // move them by (5,0,0) twice.
  EXPECT_TRUE(Approximately(smr->drawMatrix(), Matrix4x4::identity()));

  // Weights are percentages: 50 of an offset of 2 along z moves the vertex by 1.
  EXPECT_TRUE(smr->SetBlendShapeWeight("Curl", 50));
  b1->transform()->SetLocalRotation(Quaternion::Euler(0, 0, 90));  // tip turns about z
  world.StepFrame(0.01f);
  skinned = smr->skinnedMesh();
  // Half the curl (z + 1) in the tip's space, turned with it, then moved to the tip.
  Vector3 expected = b1->transform()->TransformPoint(Vector3(0, 0, 1));
  EXPECT_TRUE(Approximately(skinned->vertices()[1], expected, 1e-4f));
  EXPECT_TRUE(Approximately(skinned->vertices()[2], Vector3(6, 0, 0), 1e-5f));

  LogCapture log;
  EXPECT_FALSE(smr->SetBlendShapeWeight("Smile", 100));
  EXPECT_TRUE(log.Contains("no blend shape named Smile"));
  // Weights are held to at most 100, so 250 is stored as 100.
  smr->SetBlendShapeWeight(0, 250);
  EXPECT_EQ(smr->GetBlendShapeWeight(0), 100);
}

// A mesh given more vertices after its blend shapes were made: the shapes no longer fit and
// are left out, rather than read past their ends.
TEST_F(RenderCpuTest, BlendShapesThatNoLongerFitTheVerticesAreSkipped) {
  auto mesh = std::make_shared<Mesh>();
  mesh->SetVertices({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}});
  mesh->SetTriangles({0, 1, 2});
  ASSERT_TRUE(mesh->AddBlendShape("Puff", {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}));
  auto* smr = GameObject::Create("Cheek")->AddComponent<SkinnedMeshRenderer>();
  smr->SetSharedMesh(mesh);
  smr->SetBlendShapeWeight(0, 100);
  // Three offsets fit three vertices here, which proves the shape works before the vertex count
  // changes.
  ASSERT_TRUE(Approximately(smr->skinnedMesh()->vertices()[0], Vector3(0, 0, 1), 1e-5f));

  std::vector<Vector3> more(64, Vector3(2, 0, 0));
  // Now 64 vertices face three offsets. The weight is still 100, so a shape applied even in part
  // would move some vertices to z = 1.
  mesh->SetVertices(more);
  world.StepFrame(0.01f);
  const Mesh* skinned = smr->skinnedMesh();
  ASSERT_EQ(skinned->vertexCount(), 64);
  // The last vertex is the one furthest past the end of the three offsets.
  EXPECT_TRUE(Approximately(skinned->vertices()[63], Vector3(2, 0, 0), 1e-5f));
}

TEST_F(RenderCpuTest, ParticlesDrawStartValuesFromRanges) {
  // A fixed seed makes the draws the same on every run.
  Random::InitState(7);
  GameObject* go = GameObject::Create("Splash");
  go->transform()->SetPosition({0, 1, 0});
  auto* ps = go->AddComponent<ParticleSystem>();
  ps->m_startSize     = {0.5f, 1.0f};
  ps->m_startSpeed    = {1.0f, 2.0f};
  // Equal ends leave nothing to chance: every particle lives exactly one second, which the last
  // check relies on.
  ps->m_startLifetime = {1.0f, 1.0f};
  ps->m_startColor    = Color::cyan();
  ps->m_gravityModifier = 1;
  ps->m_maxParticles  = 150;
  ps->Emit(100);
  ASSERT_EQ(ps->particleCount(), 100);
  std::set<float> sizes;
  for (const auto& p : ps->particles()) {
    EXPECT_GE(p.size, 0.5f);
    EXPECT_LE(p.size, 1.0f);
    float speed = p.velocity.magnitude();
    EXPECT_GE(speed, 1.0f - 1e-4f);
    EXPECT_LE(speed, 2.0f + 1e-4f);
    EXPECT_GT(p.velocity.y, 0);  // the cone opens upwards
    EXPECT_EQ(p.color, Color::cyan());
    sizes.insert(p.size);
  }
  // A set keeps distinct sizes only. One draw shared by the whole burst would leave 1 entry;
  // asking for more than 50 of 100 still allows some repeats.
  EXPECT_GT(sizes.size(), 50u);  // each particle draws its own
  ps->Emit(100);
  // Only 50 of the second 100 fit under the limit of 150.
  EXPECT_EQ(ps->particleCount(), 150);  // capped

  float vy = ps->particles()[0].velocity.y;
  ps->Simulate(0.5f);
  // Half a second of gravity takes 9.81 * 0.5 = 4.905 off the upward speed.
  EXPECT_NEAR(ps->particles()[0].velocity.y, vy - 9.81f * 0.5f, 1e-3f);
  // The total is now 1.1 seconds, past the lifetime of 1. Both bursts go together, since no time
  // passed between them.
  ps->Simulate(0.6f);
  EXPECT_EQ(ps->particleCount(), 0);  // lifetime over
}

TEST_F(RenderCpuTest, SettingsAreClampedAndLogged) {
  LogCapture log;
  QualitySettings::SetQualityLevel(7);
  EXPECT_EQ(QualitySettings::qualityLevel(), 4);
  QualitySettings::SetQualityLevel(1);
  EXPECT_EQ(QualitySettings::qualityLevel(), 1);
  // 6 is not a usable sample count and drops to 4, while 8 below is taken as given.
  QualitySettings::SetAntiAliasing(6);
  EXPECT_EQ(QualitySettings::antiAliasing(), 4);
  QualitySettings::SetAntiAliasing(8);
  EXPECT_EQ(QualitySettings::antiAliasing(), 8);
  QualitySettings::SetAntiAliasing(0);
  // One line for level 7 and one for 6 samples; values that are accepted unchanged log nothing.
  EXPECT_EQ(log.Count("[Render]"), 2u);
  RenderTexture odd(8, 8, 32);
  EXPECT_EQ(odd.depth(), 24);
  EXPECT_TRUE(log.Contains("depth 32 bits read as 24"));
}

TEST_F(RenderCpuTest, DebugLinesExpire) {
  // The list of lines is static, so whatever was drawn before would spoil the counts.
  Debug::ClearLines();
  // A cross is three lines, one along each axis, here kept for 0.05 seconds. The plain line after
  // it has no duration and lasts one frame, making four.
  Debug::DrawCross({0, 0, 0}, 1, Color::red(), 0.05f);
  Debug::DrawLine({0, 0, 0}, {1, 0, 0});
  EXPECT_EQ(Debug::lines().size(), 4u);
  world.GetOrCreateSystem<RenderSystem>();
  world.StepFrame(0.02f);
  EXPECT_EQ(Debug::lines().size(), 3u);  // the one-frame line is gone
  // The cross has now been up for 0.02 + 0.05 = 0.07 seconds, longer than its 0.05.
  world.StepFrame(0.05f);
  EXPECT_TRUE(Debug::lines().empty());
}

}  // namespace
