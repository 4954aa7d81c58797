// Tools: ratios, easing, bearings, geometry, text and bytes, hierarchy searches and the blends.
#include "FoundationsTestKit.h"

#include <cmath>
#include <string>
#include <vector>

#include "core/foundations/Tools.h"

namespace quom::test {

// A registered component with content fields, for the copy and ensure helpers.
class ToolsProbe : public engine::Component {
public:
  float       m_mass  = 1.0f;
  std::string m_label = "default";
  int         runtimeOnly = 0;  // not a content field: never copied
  // Stands in for a character's position in the NearestCharacter test, which reads it through
  // floorPos().
  engine::Vector3 floor;
  engine::Vector3 floorPos() const { return floor; }
  // DuplicateComponent carries over what is visited here. A field left out, such as runtimeOnly,
  // keeps its default in the copy, so a new content field needs its own Visit.
  void Fields(engine::FieldVisitor& v) override {
    v.Visit("m_mass", m_mass);
    v.Visit("m_label", m_label);
  }
};
REGISTER_COMPONENT(ToolsProbe);

namespace {

using engine::GameObject;
using engine::Quaternion;
using engine::Transform;
using engine::Vector3;

using ToolsTest = FoundationsTest;

// Default tolerance for float results that go through roots, rotations or several sums.
constexpr float kEps = 1e-4f;

// Compares axis by axis, so a failure names the component that is off.
void ExpectNear(const Vector3& a, const Vector3& b, float eps = kEps) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// [SECTION] Ratios and easing

TEST(ToolsMath, ClampedRatioIsMeasuredFromTheSmallerBound) {
  struct Case { float lo, hi, test, expected; };
  // Swapped bounds give the same ratio: 2 between 10 and 0 is still 0.2, not 0.8. Equal bounds
  // leave no range to divide by, so the result becomes a step: 0 below the bound, 1 at it.
  const Case cases[] = {
      {0, 10, 2, 0.2f}, {10, 0, 2, 0.2f}, {0, 10, -5, 0}, {0, 10, 15, 1},
      {10, 0, 12, 1},   {10, 0, -3, 0},   {5, 5, 4, 0},   {5, 5, 5, 1},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(Tools::GetClampedRatio(c.lo, c.hi, c.test), c.expected, 1e-6f)
        << c.lo << ".." << c.hi << " at " << c.test;
}

TEST(ToolsMath, RemapClampedAndSafeFloor) {
  EXPECT_FLOAT_EQ(Tools::RemapClamped(0, 10, 100, 200, 5), 150);
  EXPECT_FLOAT_EQ(Tools::RemapClamped(0, 10, 100, 200, 20), 200);
  EXPECT_FLOAT_EQ(Tools::RemapClamped(0, 10, 100, 200, -1), 100);
  // The output range may run downwards: a quarter of the way from 1 to 0 is 0.75.
  EXPECT_FLOAT_EQ(Tools::RemapClamped(0, 10, 1, 0, 2.5f), 0.75f);
  struct Case { float in; int expected; };
  // A small tolerance is applied before flooring: 2.995 counts as 3 while 2.98 is too far off and
  // gives 2. Negative values go down, not towards zero, so -1.5 gives -2.
  for (const Case& c : {Case{2.995f, 3}, Case{2.98f, 2}, Case{3.0f, 3}, Case{-0.005f, 0}, Case{-1.5f, -2}})
    EXPECT_EQ(Tools::SafeFloorToInt(c.in), c.expected) << c.in;
}

TEST(ToolsMath, EasingCurves) {
  struct Case { float t, inQuad, outQuad, inOutQuad, inOutCubic; };
  // At t = 0.25 the columns are t² = 0.0625, 1 - 0.75² = 0.4375, 2t² = 0.125 and 4t³ = 0.0625.
  // Past the middle the in-out curves mirror: at 0.75 they are 1 - 2 · 0.25² = 0.875 and 1 - 4 ·
  // 0.25³ = 0.9375.
  const Case cases[] = {
      {0, 0, 0, 0, 0},
      {0.25f, 0.0625f, 0.4375f, 0.125f, 0.0625f},
      {0.5f, 0.25f, 0.75f, 0.5f, 0.5f},
      {0.75f, 0.5625f, 0.9375f, 0.875f, 0.9375f},
      {1, 1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(Tools::EaseInQuad(c.t), c.inQuad, 1e-6f) << c.t;
    EXPECT_NEAR(Tools::EaseOutQuad(c.t), c.outQuad, 1e-6f) << c.t;
    EXPECT_NEAR(Tools::EaseInOutQuad(c.t), c.inOutQuad, 1e-6f) << c.t;
    EXPECT_NEAR(Tools::EaseInOutCubic(c.t), c.inOutCubic, 1e-6f) << c.t;
  }
}

// [SECTION] EaseBlend

TEST(EaseBlendTest, EasesInOutOverTheDurationAndStopsAtTheTarget) {
  Tools::EaseBlend b;
  // The duration is 1 even before the first StartBlend.
  EXPECT_FLOAT_EQ(b.getDuration(), 1.0f);
  b.StartBlend(1, 1);
  EXPECT_FLOAT_EQ(b.value(), 0.0f);  // moves from the next Update on
  EXPECT_FALSE(b.finished());
  // A quarter of the duration eases to 2 · 0.25² = 0.125, and the next quarter reaches the
  // midpoint, 0.5.
  b.Update(0.25f);
  EXPECT_FLOAT_EQ(b.value(), 0.125f);
  b.Update(0.25f);
  EXPECT_FLOAT_EQ(b.value(), 0.5f);
  // A step far past the end is clamped, so the value lands on the target and further updates leave
  // it there.
  b.Update(10);
  EXPECT_EQ(b.value(), 1.0f);
  EXPECT_TRUE(b.finished());
  b.Update(1);
  EXPECT_EQ(b.value(), 1.0f);
}

TEST(EaseBlendTest, ZeroDurationUsesTheMinimumAndOneUpdateFinishes) {
  Tools::EaseBlend b;
  b.StartBlend(1, 0);
  // The floor of 0.0001 keeps the progress from being divided by zero; the 0.001 update below
  // already exceeds it.
  EXPECT_FLOAT_EQ(b.getDuration(), 0.0001f);
  b.Update(0.001f);
  EXPECT_TRUE(b.finished());
  EXPECT_EQ(b.value(), 1.0f);
}

TEST(EaseBlendTest, RestartingMidwayStartsFromTheCurrentValue) {
  Tools::EaseBlend b;
  b.StartBlend(1, 1);
  b.Update(0.5f);
  // A restart takes the current value, 0.5, as its new start and counts time from zero again, so
  // the value does not jump.
  b.StartBlend(0, 1);
  EXPECT_FLOAT_EQ(b.old, 0.5f);
  b.Update(0.25f);
  // A quarter of the new duration eases to 0.125 of the way from 0.5 to 0, which gives 0.4375.
  EXPECT_FLOAT_EQ(b.value(), 0.5f - 0.5f * 0.125f);
  EXPECT_FLOAT_EQ(b.getTarget(), 0.0f);
}

// 0.7 + (0.1 - 0.7) * 1 is 0.100000024 in floats: an exact comparison would never finish.
TEST(EaseBlendTest, FinishesForPairsWhoseLastSumMissesTheTarget) {
  Tools::EaseBlend b;
  // Sets the value directly, with no blend left to run.
  b.reset(0.7f);
  EXPECT_TRUE(b.finished());
  b.StartBlend(0.1f, 0.5f);
  // About five updates fill the half second; the limit of 10 leaves room for rounding yet ends the
  // loop if the blend never finishes.
  for (int i = 0; i < 10 && !b.finished(); ++i) b.Update(0.1f);
  EXPECT_TRUE(b.finished());
  // Exact comparison on purpose: at the end the value must be the target itself, not the rounded
  // sum.
  EXPECT_EQ(b.value(), 0.1f);
}

// [SECTION] Bearings and angles

class BearingTest : public ToolsTest {
protected:
  void SetUp() override {
    ToolsTest::SetUp();
    source = GameObject::Create("Source")->transform();
  }
  // Owned by the world, which the base tear-down destroys; SetUp fetches a new one for each test.
  Transform* source = nullptr;
};

TEST_F(BearingTest, BearingIsSignedToTheRightAndBehindIsPlus180) {
  struct Case { float yaw; Vector3 point; float expected; };
  // The bearing is relative to where the source faces: at yaw 90 it looks along +x, so a point on
  // +z lies to its left and gives -90. Directly behind is +180 from every yaw tried, not -180. The
  // last case sits 3 higher and still gives 0, so height does not count.
  const Case cases[] = {
      {0, {0, 0, 5}, 0},   {0, {1, 0, 0}, 90},   {0, {-1, 0, 0}, -90}, {0, {0, 0, -1}, 180},
      {90, {0, 0, 1}, -90}, {90, {-1, 0, 0}, 180}, {-90, {1, 0, 0}, 180}, {45, {1, 3, 1}, 0},
  };
  for (const Case& c : cases) {
    source->SetRotation(Quaternion::Euler(0, c.yaw, 0));
    EXPECT_NEAR(Tools::Bearing(source, c.point), c.expected, 1e-3f) << "yaw " << c.yaw;
  }
}

TEST_F(BearingTest, PitchSideAndFlatHeadings) {
  Transform* other = GameObject::Create("Other")->transform();
  other->SetPosition({0, 1, 1});
  // One up and one ahead makes 45 degrees, positive for a target above.
  EXPECT_NEAR(Tools::Pitch(source, other), 45.0f, 1e-3f);
  other->SetPosition({0, 5, 0});
  EXPECT_EQ(Tools::Pitch(source, other), 0.0f);  // straight above
  EXPECT_EQ(Tools::GetSide({0, 0, 2}, source), 1);
  EXPECT_EQ(Tools::GetSide({0, 0, -2}, source), -1);
  // After the half turn the front is -z, so the point that was behind now counts as in front.
  source->SetRotation(Quaternion::Euler(0, 180, 0));
  EXPECT_EQ(Tools::GetSide({0, 0, -2}, source), 1);

  EXPECT_NEAR(Tools::FlatXZVectorToDegrees({1, 7, 1}), 45.0f, 1e-4f);
  EXPECT_NEAR(Tools::FlatXZVectorToDegrees({0, 0, -1}), 180.0f, 1e-4f);
  // A vector with no horizontal part has no heading, so the answer falls back to 0.
  EXPECT_EQ(Tools::FlatXZVectorToDegrees({0, 3, 0}), 0.0f);
  // x and z are divided by their own length, 5; the height of 9 has no part in it.
  ExpectNear(Tools::FlatForward({3, 9, 4}), {0.6f, 0.00002f, 0.8f});
}

// [SECTION] Geometry

TEST(ToolsGeometry, SphereSegmentAndLineDistances) {
  // A point outside is pulled back along its direction: length 5 is scaled to 1. The next one lies
  // inside and stays as it is.
  ExpectNear(Tools::ClampWithinSphere({3, 4, 0}, {0, 0, 0}, 1), {0.6f, 0.8f, 0});
  ExpectNear(Tools::ClampWithinSphere({0.2f, 0, 0}, {0, 0, 0}, 1), {0.2f, 0, 0});

  const Vector3 a(0, 0, 0), b(10, 0, 0);
  EXPECT_NEAR(Tools::PointToSegmentDistance(a, b, {5, 3, 0}), 3.0f, kEps);
  EXPECT_NEAR(Tools::PointToSegmentDistance(a, b, {-4, 3, 0}), 5.0f, kEps);  // clamped to a
  EXPECT_NEAR(Tools::PointToSegmentDistance(a, b, {13, 4, 0}), 5.0f, kEps);  // clamped to b
  // A segment of zero length answers 0, not the distance to its point (about 5.8 here), so callers
  // must not read 0 as a touch.
  EXPECT_EQ(Tools::PointToSegmentDistance(a, a, {5, 3, 0}), 0.0f);

  // The line runs along x, so only the y and z offsets count: 9 + 16 = 25, left squared.
  EXPECT_NEAR(Tools::SqDistanceToLine({1, 0, 0}, {1, 0, 0}, {2, 3, 4}), 25.0f, kEps);
  // The ratio is not clamped: 15 along a length of 10 is 1.5, and points before the start go
  // negative. With no length to divide by, it is 0.
  EXPECT_NEAR(Tools::PointOnRayRatio(a, b, {15, 1, 0}), 1.5f, kEps);
  EXPECT_NEAR(Tools::PointOnRayRatio(a, b, {-5, 1, 0}), -0.5f, kEps);
  EXPECT_EQ(Tools::PointOnRayRatio(a, a, {1, 1, 1}), 0.0f);
}

TEST(ToolsGeometry, ColorDistanceUsesIntegerRedMeanWeights) {
  using engine::Color32;
  // Alpha plays no part: the colors differ in it and the distance is still 0.
  EXPECT_EQ(Tools::ColorDistance(Color32(9, 9, 9, 255), Color32(9, 9, 9, 0)), 0.0f);
  EXPECT_NEAR(Tools::ColorDistance(Color32(0, 0, 0, 255), Color32(255, 255, 255, 255)), 764.83331f, 1e-3f);
  EXPECT_NEAR(Tools::ColorDistance(Color32(255, 0, 0, 255), Color32(0, 0, 0, 255)), 402.87467f, 1e-3f);
  // The red mean is (10 + 13) / 2 = 11 in integers. Red gives (523 · 9) >> 8 = 18, green 4 · 16 =
  // 64 and blue (756 · 25) >> 8 = 73; the root of 155 is 12.4499. Float weights would give about
  // 12.498 and fail the tolerance.
  EXPECT_NEAR(Tools::ColorDistance(Color32(10, 20, 30, 255), Color32(13, 24, 35, 255)), 12.4499f, 1e-3f);
}

TEST(ToolsGeometry, ArrowHasAShrunkShaftAndTwoHeadStrokes) {
  // Points come in pairs, one pair per line: shaft, then two head strokes. The 0.2 is split over
  // both ends, so the shaft runs from 0.1 to 0.9.
  const std::vector<Vector3> lines = Tools::ArrowLines({0, 0, 0}, {0, 0, 1}, 0.2f);
  ASSERT_EQ(lines.size(), 6u);
  ExpectNear(lines[0], {0, 0, 0.1f});
  ExpectNear(lines[1], {0, 0, 0.9f});
  // Entries 3 and 5 are the far ends of the head strokes, measured from the tip: 0.04 long and 30
  // degrees off straight back.
  for (int i : {3, 5}) {
    EXPECT_NEAR((lines[size_t(i)] - lines[1]).magnitude(), 0.04f, 1e-5f);
    EXPECT_NEAR(Vector3::Angle(lines[size_t(i)] - lines[1], Vector3::back()), 30.0f, 1e-2f);
  }
  EXPECT_GT(lines[3].x * lines[5].x, -1.0f);
  EXPECT_LT(lines[3].x * lines[5].x, 0.0f);  // one stroke to either side
}

TEST_F(ToolsTest, DebugCrossAndArrowAreShownForFourSeconds) {
  // The line list is static, so it is cleared before each draw for the counts to cover one call,
  // and once more at the end to leave nothing behind.
  engine::Debug::ClearLines();
  Tools::DrawCross({1, 2, 3}, engine::Color::red(), 0.5f);
  ASSERT_EQ(engine::Debug::lines().size(), 3u);
  for (const auto& line : engine::Debug::lines()) {
    // The size 0.5 is measured from the centre, so each of the three strokes is 1 long with its
    // middle on the given point.
    EXPECT_NEAR((line.to - line.from).magnitude(), 1.0f, 1e-5f);
    ExpectNear((line.to + line.from) * 0.5f, {1, 2, 3});
    EXPECT_NEAR(line.expires - engine::Time::time(), 4.0f, 1e-4f);
  }
  engine::Debug::ClearLines();
  Tools::DrawArrow({0, 0, 0}, {1, 0, 0}, 0);
  ASSERT_EQ(engine::Debug::lines().size(), 3u);
  EXPECT_EQ(engine::Debug::lines()[0].color, engine::Color::green());
  engine::Debug::ClearLines();
}

// [SECTION] Text and bytes

TEST_F(ToolsTest, Utf8RoundTripAndRanges) {
  const std::string text = "h\xC3\xA9llo \xE4\xB8\x96\xE7\x95\x8C \xF0\x9F\x8E\x89";  // héllo 世界 🎉
  const std::vector<uint8_t> bytes = Tools::UTF8ToByteArray(text);
  EXPECT_EQ(bytes.size(), text.size());
  EXPECT_EQ(Tools::UTF8ByteArrayToString(bytes, 0, int32_t(bytes.size())), text);
  // Offsets and lengths are in bytes: 7 bytes come before the two characters, which take 3 bytes
  // each.
  EXPECT_EQ(Tools::ByteArrayToUTF8(bytes, 7, 6), "\xE4\xB8\x96\xE7\x95\x8C");

  engine::LogCapture log;
  // The text has 18 bytes, so 10 + 100 runs past the end. A range that does not fit gives an empty
  // string and one log line; it is not cut to size.
  EXPECT_EQ(Tools::UTF8ByteArrayToString(bytes, 10, 100), "");
  EXPECT_EQ(Tools::UTF8ByteArrayToString(bytes, -1, 2), "");
  EXPECT_EQ(log.Count("outside"), 2u);
}

TEST(ToolsText, BrokenUtf8BecomesReplacementCharacters) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case { std::vector<uint8_t> in; std::string out; };
  // A sequence that starts well but is cut short becomes one replacement character as a whole.
  // Where the lead byte is invalid or its second byte is not allowed, each byte gets its own.
  // Decoding then resumes, so the letters after the damage survive.
  const Case cases[] = {
      {{'a', 0xFF, 'b'}, "a" + fffd + "b"},
      {{0xE4, 0xB8}, fffd},              // cut short
      {{0xC0, 0x80}, fffd + fffd},                // overlong NUL: C0 starts nothing
      {{0xED, 0xA0, 0x80}, fffd + fffd + fffd},   // surrogate
      {{0xF4, 0x90, 0x80, 0x80}, fffd + fffd + fffd + fffd},  // past U+10FFFF
      {{0xE4, 0xB8, 'x'}, fffd + "x"},            // cut short before a letter
      {{0x80, 'z'}, fffd + "z"},         // stray continuation
  };
  for (const Case& c : cases) EXPECT_EQ(Tools::UTF8ByteArrayToString(c.in, 0, int32_t(c.in.size())), c.out);
}

TEST_F(ToolsTest, Base64KnownVectorsRoundTripAndRejects) {
  struct Case { std::string plain, encoded; };
  // The lengths cover each padding case: one byte left over takes two signs, two bytes take one, a
  // full group of three takes none.
  const Case cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = Tools::UTF8ToByteArray(c.plain);
    EXPECT_EQ(Tools::Base64ByteArrayToString(bytes, 0, int32_t(bytes.size())), c.encoded);
    EXPECT_EQ(Tools::StringToBase64ByteArray(c.encoded), bytes);
  }
  // Covers each byte value, zero included; 256 is 3 · 85 + 1, so the text also ends in padding.
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[size_t(i)] = uint8_t(i);
  const std::string encoded = Tools::Base64ByteArrayToString(all, 0, 256);
  EXPECT_EQ(Tools::StringToBase64ByteArray(encoded), all);
  EXPECT_EQ(Tools::Base64ByteArrayToString(all, 1, 2), Tools::Base64ByteArrayToString({1, 2}, 0, 2));
  // Line breaks inside the text are skipped rather than refused.
  EXPECT_EQ(Tools::StringToBase64ByteArray("Zm9v\r\nYmFy"), Tools::UTF8ToByteArray("foobar"));

  engine::LogCapture log;
  // In turn: length not a multiple of four, a sign outside the alphabet, too much padding, data
  // after padding, and padding before data. An empty result is also what valid empty text gives,
  // so only the log line marks the refusal.
  for (const char* bad : {"Zm9", "Zm9v!A==", "Z===", "Zg==Zg==", "Zm=v"})
    EXPECT_TRUE(Tools::StringToBase64ByteArray(bad).empty()) << bad;
  EXPECT_EQ(log.Count("StringToBase64ByteArray"), 5u);
}

TEST(ToolsText, CombineArraysKeepsOrder) {
  EXPECT_EQ(Tools::CombineArrays<int>({1, 2}, {3}), (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(Tools::CombineArrays<int>({}, {}).empty());
}

// [SECTION] Hierarchy and components

TEST_F(ToolsTest, SearchTransformFamilyIsDepthFirstParentBeforeChildren) {
  Transform* root = GameObject::Create("Root")->transform();
  Transform* a    = GameObject::Create("A", root)->transform();
  Transform* b    = GameObject::Create("B", root)->transform();
  Transform* xa   = GameObject::Create("X", a)->transform();
  // The second X is there to be passed over: the whole branch under A is searched before B.
  GameObject::Create("X", b);
  EXPECT_EQ(Tools::SearchTransformFamily(root, "Root"), root);  // the branch itself
  EXPECT_EQ(Tools::SearchTransformFamily(root, "X"), xa);       // under the earlier child
  Transform* y = GameObject::Create("Y", root)->transform();    // a later child named like...
  GameObject::Create("Y", xa);                                  // ...a deeper one under an earlier child
  EXPECT_NE(Tools::SearchTransformFamily(root, "Y"), y);
  EXPECT_EQ(Tools::SearchTransformFamily(root, "nobody"), nullptr);
  EXPECT_EQ(Tools::SearchTransformFamily(nullptr, "X"), nullptr);
}

TEST_F(ToolsTest, SearchTransformAncestorsFindsTheNearestFirst) {
  GameObject* top  = GameObject::Create("Top");
  GameObject* mid  = GameObject::Create("Mid", top->transform());
  GameObject* leaf = GameObject::Create("Leaf", mid->transform());
  ToolsProbe* far  = top->AddComponent<ToolsProbe>();
  EXPECT_EQ(Tools::SearchTransformAncestors<ToolsProbe>(leaf->transform()), far);
  // A hit on Mid ends the climb before Top is reached, and of the two components on Mid the one
  // added first is returned.
  ToolsProbe* nearFirst = mid->AddComponent<ToolsProbe>();
  mid->AddComponent<ToolsProbe>();
  EXPECT_EQ(Tools::SearchTransformAncestors<ToolsProbe>(leaf->transform()), nearFirst);
  EXPECT_EQ(Tools::SearchTransformAncestors<ToolsProbe>(GameObject::Create("Alone")->transform()), nullptr);
}

TEST_F(ToolsTest, NearestCharacterSkipsNoneAndKeepsTheFirstOfEquals) {
  auto make = [](const char* name, Vector3 floor) {
    ToolsProbe* p = GameObject::Create(name)->AddComponent<ToolsProbe>();
    p->floor      = floor;
    return p;
  };
  ToolsProbe* gone  = make("gone", {0, 0, 0});
  ToolsProbe* east  = make("east", {2, 0, 0});
  ToolsProbe* west  = make("west", {-2, 0, 0});
  ToolsProbe* far   = make("far", {9, 0, 0});
  // It lies right at the search point and would win if still counted. No frame is stepped
  // afterwards, so the entry must be skipped as soon as the object is destroyed.
  engine::Destroy(gone->gameObject());
  std::vector<engine::Ref<ToolsProbe>> list{gone, far, east, nullptr, west};
  // East and west are both 2 away; the earlier entry wins, and the raw list below reverses the
  // order to show it.
  EXPECT_EQ(Tools::NearestCharacter<ToolsProbe>(&list, Vector3::zero()), east);
  std::vector<ToolsProbe*> raw{west, east};
  EXPECT_EQ(Tools::NearestCharacter<ToolsProbe>(&raw, Vector3::zero()), west);
  EXPECT_EQ(Tools::NearestCharacter<ToolsProbe>(&raw, Vector3(3, 0, 0)), east);
  std::vector<ToolsProbe*> empty;
  EXPECT_EQ(Tools::NearestCharacter<ToolsProbe>(&empty, Vector3::zero()), nullptr);
  // The cast gives the null pointer a list type; a missing list is treated like an empty one.
  EXPECT_EQ(Tools::NearestCharacter<ToolsProbe>(static_cast<std::vector<ToolsProbe*>*>(nullptr), Vector3::zero()),
            nullptr);
}

TEST_F(ToolsTest, EnsureAndDuplicateComponent) {
  GameObject* go = GameObject::Create("Crate");
  ToolsProbe* first = Tools::EnsureComponent<ToolsProbe>(go);
  ASSERT_NE(first, nullptr);
  // A second call hands back the existing component instead of adding another.
  EXPECT_EQ(Tools::EnsureComponent<ToolsProbe>(go), first);
  EXPECT_EQ(go->GetComponents<ToolsProbe>().size(), 1u);

  first->m_mass      = 3.5f;
  first->m_label     = "heavy";
  // Set away from its default so that a copied value would show up in the check below.
  first->runtimeOnly = 42;
  GameObject* other = GameObject::Create("Other");
  ToolsProbe* copy  = Tools::DuplicateComponent<ToolsProbe>(first, other);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->gameObject(), other);
  EXPECT_FLOAT_EQ(copy->m_mass, 3.5f);
  EXPECT_EQ(copy->m_label, "heavy");
  EXPECT_EQ(copy->runtimeOnly, 0);
  // The source is a ToolsProbe, so asking for a Transform copy gives null.
  EXPECT_EQ(Tools::DuplicateComponent<engine::Transform>(first, other), nullptr);  // not a Transform
}

// [SECTION] TransformBlend

// Steps a blend from its frame hook, as the card fans and lids do.
class BlendDriver : public engine::Component {
public:
  TransformBlend  blend;
  Vector3         pos;
  Quaternion      rot = Quaternion::identity();
  // One entry per blend step, so its size counts the frames in which the blend really moved.
  std::vector<float> values;
  void Update() override {
    // Once finished, the pose is no longer written and other code may move the object freely.
    if (blend.blend.finished()) return;
    blend.Blend(pos, rot);
    values.push_back(blend.blend.value());
  }
};

TEST_F(ToolsTest, TransformBlendEasesFromTheCachedStartToTheTarget) {
  GameObject* parent = GameObject::Create("Parent");
  parent->transform()->SetPosition({10, 0, 0});
  GameObject* lid = GameObject::Create("Lid", parent->transform());
  lid->transform()->SetLocalPosition({0, 1, 0});
  BlendDriver* driver = GameObject::Create("Driver")->AddComponent<BlendDriver>();
  driver->pos = {2, 1, 0};
  driver->rot = Quaternion::Euler(0, 90, 0);
  // Only prepares the blend from 0 to 1 over 0.4 s; the pose first changes when the driver's
  // Update calls Blend.
  driver->blend.SetTarget(true, lid->transform(), true, true, 0, 1, 0.4f);
  EXPECT_EQ(driver->blend.blend.value(), 0.0f);

  world->StepFrame(0.1f);  // t 0.25: eased 0.125
  // An eased 0.125 of the way from x = 0 to 2 is 0.25.
  ExpectNear(lid->transform()->localPosition(), {0.25f, 1, 0});
  for (int i = 0; i < 5; ++i) world->StepFrame(0.1f);
  EXPECT_TRUE(driver->blend.blend.finished());
  ExpectNear(lid->transform()->localPosition(), {2, 1, 0});
  ExpectNear(lid->transform()->position(), {12, 1, 0});
  EXPECT_TRUE(engine::Approximately(lid->transform()->localRotation(), Quaternion::Euler(0, 90, 0), 1e-4f));
  // Six frames were stepped but 0.4 s takes four of 0.1, so the last two were skipped by the
  // driver.
  EXPECT_EQ(driver->values.size(), 4u);
}

TEST_F(ToolsTest, TransformBlendInWorldSpaceAndWithoutCache) {
  GameObject* parent = GameObject::Create("Parent");
  parent->transform()->SetPosition({0, 5, 0});
  GameObject* egg = GameObject::Create("Egg", parent->transform());
  BlendDriver* driver = GameObject::Create("Driver")->AddComponent<BlendDriver>();
  driver->pos = {4, 0, 0};
  driver->blend.SetTarget(true, egg->transform(), false, false, 0, 0.6f, 0.25f);  // stops partway
  for (int i = 0; i < 4; ++i) world->StepFrame(0.1f);
  EXPECT_TRUE(driver->blend.blend.finished());
  // Finished refers to the blend value, which stops at 0.6, not to the pose: the egg rests at
  // (2.4, 2, 0) in world space.
  ExpectNear(egg->transform()->position(), Vector3::LerpUnclamped({0, 5, 0}, {4, 0, 0}, 0.6f));

  // Without a cached start the pose is taken afresh each step: it keeps closing in.
  GameObject* card = GameObject::Create("Card");
  BlendDriver* d2  = GameObject::Create("Driver2")->AddComponent<BlendDriver>();
  d2->pos          = {1, 0, 0};
  d2->blend.SetTarget(false, card->transform(), true, true, 0, 1, 0.2f);
  world->StepFrame(0.1f);  // value 0.5 of the way from 0
  EXPECT_NEAR(card->transform()->localPosition().x, 0.5f, kEps);
  // Three quarters of the time gives 1 - 2 · 0.25² = 0.875, applied to the 0.5 still left: x
  // becomes 0.9375. From a cached start it would be 0.875.
  world->StepFrame(0.05f);  // value 0.875 of the remaining 0.5
  EXPECT_NEAR(card->transform()->localPosition().x, 0.5f + 0.5f * 0.875f, kEps);
}

TEST_F(ToolsTest, TransformBlendWithoutTargetLogsAndDoesNothing) {
  engine::LogCapture log;
  TransformBlend b;
  b.SetTarget(true, nullptr, true, true, 0, 1, 1);
  b.Blend({1, 1, 1}, Quaternion::identity());
  EXPECT_TRUE(log.HasLine("TRANSFORM BLEND TARGET IS NULL!"));
  // With no target the blend value does not advance either.
  EXPECT_EQ(b.blend.value(), 0.0f);
}

TEST_F(ToolsTest, OneStepLocalAndWorldBlends) {
  GameObject* parent = GameObject::Create("Parent");
  parent->transform()->SetPosition({0, 2, 0});
  Transform* t = GameObject::Create("T", parent->transform())->transform();
  // The factor is used as given, without easing: a quarter of 4 is 1, where an eased quarter would
  // give 0.5.
  TransformBlend::LocalBlend(t, {4, 0, 0}, Quaternion::identity(), 0.25f);
  ExpectNear(t->localPosition(), {1, 0, 0});
  // In world space the start is (1, 2, 0), parent offset included, so halfway to the target is (1,
  // 1, 0).
  TransformBlend::WorldBlend(t, {1, 0, 0}, Quaternion::identity(), 0.5f);
  ExpectNear(t->position(), {1, 1, 0});
  TransformBlend::LocalBlend(nullptr, {}, Quaternion::identity(), 1);  // ignored
}

}  // namespace
}  // namespace quom::test
