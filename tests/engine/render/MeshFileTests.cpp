// Mesh files: the reader and its limits, and the content's generated meshes.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/Core.h"
#include "engine/render/Mesh.h"

namespace engine {
namespace {

// A square of two triangles, with a shape that lifts one corner.
const char* kSquare = R"({
  "vertices": [0,0,0, 1,0,0, 1,0,1, 0,0,1],
  "uv": [0,0, 1,0, 1,1, 0,1],
  "submeshes": [[0,2,1, 0,3,2]],
  "blendShapes": [{"name": "lift", "vertices": [0,0,0, 0,0,0, 0,0.5,0, 0,0,0]}]
})";

// The text holds no normals, so the ones checked here are worked out during the parse.
TEST(MeshFile, ASquareWithABlendShapeReadsWithItsSmoothNormalsAndBounds) {
  Mesh mesh;
  std::string error;
  ASSERT_TRUE(Mesh::ParseFile(kSquare, mesh, error)) << error;
  EXPECT_EQ(mesh.vertexCount(), 4);
  EXPECT_EQ(mesh.GetTriangles(0).size(), 6u);
  ASSERT_EQ(mesh.normals().size(), 4u);
  // Triangle 0,2,1 has edges (1,0,1) and (1,0,0) from vertex 0; their cross product is (0,1,0),
  // hence y = 1.
  EXPECT_NEAR(mesh.normals()[0].y, 1, 1e-5f) << "made from the engine's winding: this square faces up";
  EXPECT_EQ(mesh.GetBlendShapeIndex("lift"), 0);
  // Shape vertices are offsets from the base mesh: the third triple, (0,0.5,0), belongs to vertex
  // 2.
  EXPECT_NEAR(mesh.GetBlendShape(0)->deltaVertices[2].y, 0.5f, 1e-6f);
  EXPECT_NEAR(mesh.bounds().size().x, 1, 1e-6f);
}

TEST(MeshFile, BrokenFilesAreRefusedWithTheirFaultAndLeaveTheMeshAsItWas) {
  struct Case {
    const char* text;
    const char* fault;
  };
  // Each text breaks one rule, and its fault is a fragment of the expected message. With three
  // vertices the valid indices are 0 to 2, so both 3 and -1 fail. 1e39 fits a double but is beyond
  // a float's range of about 3.4e38.
  const Case cases[] = {
      {"[]", "one object"},
      {R"({"submeshes": [[0,1,2]]})", "no \"vertices\""},
      {R"({"vertices": [0,0], "submeshes": [[0,0,0]]})", "not a multiple of 3"},
      {R"({"vertices": [0,0,0, 1,0,0, 0,1e39,0], "submeshes": [[0,1,2]]})", "not a finite number"},
      {R"({"vertices": [0,0,0, 1,0,0, 0,1,0], "submeshes": [[0,1,3]]})", "not a vertex"},
      {R"({"vertices": [0,0,0, 1,0,0, 0,1,0], "submeshes": [[0,1,-1]]})", "not a vertex"},
      {R"({"vertices": [0,0,0, 1,0,0, 0,1,0], "submeshes": [[0,1]]})", "whole triangles"},
      {R"({"vertices": [0,0,0, 1,0,0, 0,1,0], "submeshes": []})", "index lists"},
      {R"({"vertices": [0,0,0, 1,0,0, 0,1,0], "normals": [0,1,0], "submeshes": [[0,1,2]]})", "normals"},
      {R"({"vertices": [0,0,0, 1,0,0, 0,1,0], "submeshes": [[0,1,2]],
           "blendShapes": [{"name": "a", "vertices": [0,0,0]}]})", "vertex count"},
      {R"({"vertices": [0,0,0, 1,0,0, 0,1,0], "submeshes": [[0,1,2]],
           "blendShapes": [{"vertices": [0,0,0, 0,0,0, 0,0,0]}]})", "no name"},
      {R"({"vertices": [0,0,0, 1,0,0, 0,1,0], "submeshes": [[0,1,2]],
           "blendShapes": [{"name": "a", "vertices": [0,0,0, 0,0,0, 0,0,0]},
                           {"name": "a", "vertices": [0,0,0, 0,0,0, 0,0,0]}]})", "used twice"},
      {R"({"vertices": [0,0,0, 1,0,0, 0,1,0], "submeshes": [[0,1,2]], "blendShapes": [{"name": "a"}]})", "no \"vertices\""},
      {R"({"vertices": [0,0,0, 1,0,0, 0,1,0], "submeshes": [[0,1,2]], "blendShapes": "a"})", "not a list"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Mesh mesh;
    // One known vertex goes in first, so a parse that stored its vertices before finding the fault
    // would show as a changed count.
    mesh.SetVertices({Vector3(7, 7, 7)});
    std::string error;
    EXPECT_FALSE(Mesh::ParseFile(c.text, mesh, error));
    EXPECT_NE(error.find(c.fault), std::string::npos) << error;
    ASSERT_EQ(mesh.vertexCount(), 1) << "untouched";
  }
}

TEST(MeshFile, TheLimitsRefuseLargerMeshes) {
  // The square has 4 vertices, 6 indices and 1 blend shape. The limits are raised one at a time,
  // so each refusal comes from the next limit still too low.
  MeshFileLimits small;
  small.maxVertices    = 3;
  small.maxIndices     = 3;
  small.maxBlendShapes = 0;
  small.maxBytes       = 100;
  Mesh mesh;
  std::string error;
  EXPECT_FALSE(Mesh::ParseFile(kSquare, mesh, error, small)) << "too long";
  // The text now fits, and its 4 vertices meet the limit of 3.
  small.maxBytes = 4096;
  EXPECT_FALSE(Mesh::ParseFile(kSquare, mesh, error, small));
  EXPECT_NE(error.find("more than 3"), std::string::npos) << error;
  small.maxVertices = 4;
  EXPECT_FALSE(Mesh::ParseFile(kSquare, mesh, error, small));
  // Exactly 6 indices are allowed by a limit of 6, which leaves the single shape against a limit
  // of 0.
  small.maxIndices = 6;
  EXPECT_FALSE(Mesh::ParseFile(kSquare, mesh, error, small));
  EXPECT_NE(error.find("blend shapes"), std::string::npos) << error;
  small.maxBlendShapes = 1;
  EXPECT_TRUE(Mesh::ParseFile(kSquare, mesh, error, small)) << error;
}

TEST(MeshFile, ContentMeshesAreFoundByPlainNamesOnly) {
  // Names are looked up under this root, so it must be set before the first Find.
  Content::SetRoot(QUOM_SOURCE_DIR "/content");
  LogCapture log;
  std::shared_ptr<Mesh> cup = Mesh::Find("WaterCupContents");
  ASSERT_NE(cup, nullptr);
  for (const char* shape : {"waterGrow", "pitch+", "pitch-"}) EXPECT_GE(cup->GetBlendShapeIndex(shape), 0) << shape;
  // Comparing pointers shows that a second Find hands out the same shared mesh, so a change made
  // through one holder is seen by the others.
  EXPECT_EQ(Mesh::Find("WaterCupContents"), cup) << "read once";
  EXPECT_GE(Mesh::Find("FlourJarContents")->GetBlendShapeIndex("flourGrow"), 0);
  EXPECT_EQ(Mesh::Find("NoSuchMesh"), nullptr);
  EXPECT_EQ(Mesh::Find("../meshes/WaterCupContents"), nullptr);
  // This check must stay ahead of the LoadFile call below, which does write to the log.
  EXPECT_TRUE(log.lines().empty()) << "asking for what is not there says nothing";
  EXPECT_EQ(Mesh::LoadFile("../scenes/canyon"), nullptr);
  EXPECT_TRUE(log.Contains("is not a plain mesh name"));
  // Refused are the empty name, a leading dot, either kind of slash, and two dots in a row even
  // inside a name.
  for (const char* name : {"", ".hidden", "a/b", "a\\b", "x..y"}) EXPECT_FALSE(Mesh::IsPlainFileName(name)) << name;
  EXPECT_TRUE(Mesh::IsPlainFileName("FlourJarContents"));
}

}  // namespace
}  // namespace engine
