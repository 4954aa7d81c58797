/*
 * Checks Matrix4x4 against the same work done by other means: points moved by scale, rotation and
 * translation in turn, matrices multiplied by their inverses, and known corners of the view
 * volume. The poses in kTrs feed the composition, inverse and decomposition tests, while the
 * others build their own matrices. Together they fix the conventions that callers rely on: column
 * vectors, column-major storage, +z as forward, and clip depth from -1 to 1.
 */
#include "engine/math/Math.h"

#include "MathTestUtil.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

struct TrsCase {
  const char* name;
  Vector3 position;
  Quaternion rotation;
  Vector3 scale;
};
// Each row runs through three tests, one of which inverts the matrix, so no scale component may be
// zero.
const TrsCase kTrs[] = {
    {"identity", {0, 0, 0}, Quaternion::identity(), {1, 1, 1}},
    {"turned and moved", {1, 2, 3}, Quaternion::Euler(30, 45, 60), {1, 1, 1}},
    {"non-uniform scale", {-5, 0.5f, 10}, Quaternion::Euler(-20, 170, 5), {2, 0.5f, 3}},
    {"mirrored", {0, 1, 0}, Quaternion::Euler(10, 20, 30), {1, -2, 1}},
    {"far from origin", {1000, -250, 3000}, Quaternion::Euler(0, 90, 0), {0.1f, 0.1f, 0.1f}},
};

TEST(Matrix4x4, TrsMapsPointsLikeScaleRotateTranslate) {
  const Vector3 points[] = {{0, 0, 0}, {1, 0, 0}, {0.5f, -2, 3}};
  for (const TrsCase& c : kTrs) {
    SCOPED_TRACE(c.name);
    Matrix4x4 m = Matrix4x4::TRS(c.position, c.rotation, c.scale);
    for (const Vector3& p : points) {
      Vector3 expected = c.position + c.rotation * Vector3::Scale(c.scale, p);
      // Rounding error grows with the coordinates: the far row is about 3172 from the origin,
      // which widens the tolerance to about 0.03.
      float eps = 1e-5f * (1 + c.position.magnitude());
      EXPECT_TRUE(Near(m.MultiplyPoint(p), expected, eps));
      EXPECT_TRUE(Near(m.MultiplyPoint3x4(p), expected, eps));
      // Directions ignore the translation, so the tight tolerance holds even for the far row.
      EXPECT_TRUE(Near(m.MultiplyVector(p), c.rotation * Vector3::Scale(c.scale, p), 1e-5f));
      EXPECT_TRUE(Near(Vector3(m * Vector4(p, 1)), expected, eps));
    }
    EXPECT_TRUE(Near(m, Matrix4x4::Translate(c.position) * Matrix4x4::Rotate(c.rotation) * Matrix4x4::Scale(c.scale),
                     1e-4f));
    // A rotation contributes a factor of 1, leaving the product of the scales: 2 * 0.5 * 3 = 3, or
    // -2 for the mirrored row.
    EXPECT_NEAR(m.determinant(), c.scale.x * c.scale.y * c.scale.z, 1e-4f);
  }
}

TEST(Matrix4x4, InverseRoundTrips) {
  for (const TrsCase& c : kTrs) {
    SCOPED_TRACE(c.name);
    Matrix4x4 m = Matrix4x4::TRS(c.position, c.rotation, c.scale);
    Matrix4x4 inv = m.inverse();
    EXPECT_TRUE(Near(inv * m, Matrix4x4::identity(), 1e-4f));
    EXPECT_TRUE(Near(m * inv, Matrix4x4::identity(), 1e-4f));
    Vector3 p{0.25f, 7, -3};
    // Looser than the checks above, because undoing a scale of 0.1 magnifies the rounding error of
    // the far position tenfold.
    EXPECT_TRUE(Near(inv.MultiplyPoint(m.MultiplyPoint(p)), p, 1e-3f));
  }
  // General matrices too: projective, and one with every element in play.
  Matrix4x4 proj = Matrix4x4::Perspective(60, 1.5f, 0.3f, 100);
  // The bottom row of a projection is not (0, 0, 0, 1), so an inverse that assumes an affine
  // matrix would fail here.
  EXPECT_TRUE(Near(proj.inverse() * proj, Matrix4x4::identity(), 1e-4f));
  Matrix4x4 dense{{2, 1, 0.5f, 0.1f}, {-1, 3, 0.2f, 0.3f}, {0.4f, -0.6f, 1.5f, -0.2f}, {1, 2, 3, 4}};
  EXPECT_TRUE(Near(dense.inverse() * dense, Matrix4x4::identity(), 1e-5f));
  EXPECT_TRUE(Near(dense * dense.inverse(), Matrix4x4::identity(), 1e-5f));
  EXPECT_NEAR(dense.inverse().determinant() * dense.determinant(), 1.0f, 1e-5f);
  // Flattening y makes the determinant 0. The inverse is then exactly the zero matrix, not one
  // full of infinities.
  Matrix4x4 singular = Matrix4x4::Scale(Vector3(1, 0, 1));
  EXPECT_EQ(singular.inverse(), Matrix4x4::zero());
}

TEST(Matrix4x4, DecomposesBackIntoTrs) {
  for (const TrsCase& c : kTrs) {
    SCOPED_TRACE(c.name);
    Matrix4x4 m = Matrix4x4::TRS(c.position, c.rotation, c.scale);
    EXPECT_EQ(m.GetPosition(), c.position);
    // Compares the rebuilt matrix, not its factors: a mirror can be expressed as a negative scale
    // on different axes with different rotations. For the same reason the y scale is checked by
    // size alone.
    Matrix4x4 rebuilt = Matrix4x4::TRS(m.GetPosition(), m.rotation(), m.lossyScale());
    EXPECT_TRUE(Near(rebuilt, m, 1e-4f));
    EXPECT_NEAR(Mathf::Abs(m.lossyScale().y), Mathf::Abs(c.scale.y), 1e-5f);
  }
  EXPECT_TRUE(SameRotation(Matrix4x4::TRS({}, Quaternion::Euler(30, 45, 60), {2, 3, 4}).rotation(),
                           Quaternion::Euler(30, 45, 60)));
}

TEST(Matrix4x4, ColumnMajorLayout) {
  // data() goes to GL unchanged: translation sits in elements 12..14.
  Matrix4x4 m = Matrix4x4::Translate(Vector3(7, 8, 9));
  // The index is column * 4 + row, so row 0 of column 3 is 12. The call operator takes the row
  // first: m(0, 3) is the same element.
  EXPECT_EQ(m.data()[12], 7.0f);
  EXPECT_EQ(m.data()[13], 8.0f);
  EXPECT_EQ(m.data()[14], 9.0f);
  EXPECT_EQ(m(0, 3), 7.0f);
  EXPECT_EQ(m.GetColumn(3), Vector4(7, 8, 9, 1));
  EXPECT_EQ(m.GetRow(0), Vector4(1, 0, 0, 7));
  EXPECT_EQ(m.transpose().GetRow(3), Vector4(7, 8, 9, 1));
  m.SetRow(1, Vector4(1, 2, 3, 4));
  EXPECT_EQ(m.GetColumn(2).y, 3.0f);
  m.SetColumn(0, Vector4(5, 6, 7, 8));
  EXPECT_EQ(m(3, 0), 8.0f);
}

TEST(Matrix4x4, PerspectiveFlipsIntoGlClipSpace) {
  const float nearZ = 0.3f, farZ = 1000.0f;
  Matrix4x4 p = Matrix4x4::Perspective(60, 16.0f / 9.0f, nearZ, farZ);
  struct Case {
    Vector3 view;
    float ndcZ;
  };
  // The off-axis points show that depth after the divide depends on view z alone, not on x or y.
  const Case cases[] = {{{0, 0, nearZ}, -1}, {{0, 0, farZ}, 1}, {{2, 1, nearZ}, -1}, {{-50, 30, farZ}, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.view));
    Vector4 clip = p * Vector4(c.view, 1);
    EXPECT_NEAR(clip.w, c.view.z, 1e-4f);  // in front of the camera means w > 0
    EXPECT_NEAR(clip.z / clip.w, c.ndcZ, 1e-4f);
    // MultiplyPoint divides by w itself, so it agrees with the manual divide above.
    EXPECT_NEAR(p.MultiplyPoint(c.view).z, c.ndcZ, 1e-4f);
  }
  // Right stays right and up stays up; the frustum's top edge is at ndc y = 1.
  Vector3 topRight = p.MultiplyPoint(Vector3(1, std::tan(30 * Mathf::Deg2Rad) * 10, 10));
  // 60 is the full vertical angle: at depth 10 the top edge is tan(30) * 10, about 5.77, above the
  // axis.
  EXPECT_GT(topRight.x, 0.0f);
  EXPECT_NEAR(topRight.y, 1.0f, 1e-5f);
  // Depth grows monotonically with view z.
  EXPECT_LT(p.MultiplyPoint(Vector3(0, 0, 5)).z, p.MultiplyPoint(Vector3(0, 0, 6)).z);

  Matrix4x4 o = Matrix4x4::Ortho(-4, 4, -3, 3, 0.5f, 50);
  EXPECT_TRUE(Near(o.MultiplyPoint(Vector3(4, -3, 0.5f)), Vector3(1, -1, -1)));
  EXPECT_TRUE(Near(o.MultiplyPoint(Vector3(-4, 3, 50)), Vector3(-1, 1, 1)));

  // A zero aspect or equal planes would divide by zero, and the identity comes back instead.
  EXPECT_EQ(Matrix4x4::Perspective(60, 0, 0.3f, 100), Matrix4x4::identity());
  EXPECT_EQ(Matrix4x4::Perspective(60, 1, 5, 5), Matrix4x4::identity());
}

TEST(Matrix4x4, LookAtPlacesAndAimsAnObject) {
  Matrix4x4 m = Matrix4x4::LookAt(Vector3(0, 0, -10), Vector3(0, 0, 0), Vector3::up());
  // This is a local-to-world matrix, not a view matrix: 10 units along the object's own forward,
  // starting at z = -10, reach the target.
  EXPECT_TRUE(Near(m.MultiplyPoint(Vector3(0, 0, 10)), Vector3::zero(), 1e-5f));
  EXPECT_TRUE(Near(m.MultiplyVector(Vector3::up()), Vector3::up()));
  Matrix4x4 side = Matrix4x4::LookAt(Vector3::zero(), Vector3(5, 0, 0), Vector3::up());
  EXPECT_TRUE(Near(side.MultiplyVector(Vector3::forward()), Vector3::right()));
}

}  // namespace
}  // namespace engine
