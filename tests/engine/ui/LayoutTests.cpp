/*
 * Checks how UI rectangles are placed, how layout groups size and position children, and when a
 * canvas rebuilds its mesh. Placement is tested as plain arithmetic through PlaceRect, then on
 * live objects, where a parent's new size has to reach its children and a move of the Transform
 * has to come back as an anchored position. The two parameterised suites step two frames to
 * settle, apply a change and step again; one compares vertices, the other requires that
 * rebuildCount stays put. The layout tests write their settings first and then force a rebuild,
 * because they read the results without stepping a frame.
 */
#include <gtest/gtest.h>

#include "UITestUtil.h"

using namespace engine;
using namespace uitest;

namespace {

void ExpectNear(const Vector3& a, const Vector3& b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

TEST(RectPlacement, AnchorsPivotAndSizeDelta) {
  const Rect parent(-100, -50, 200, 100);  // 200 x 100 around its pivot
  // rect is the child's rectangle around its own pivot, local the position of that pivot relative
  // to the parent's pivot. sizeDelta is added to the span between the anchors, so it is the whole
  // size only when the anchors coincide.
  struct Case {
    const char* what;
    Vector2 anchorMin, anchorMax, anchored, sizeDelta, pivot;
    Rect rect;
    Vector2 local;
  } cases[] = {
      {"centred point anchor", {0.5f, 0.5f}, {0.5f, 0.5f}, {10, 5}, {40, 20}, {0.5f, 0.5f}, {-20, -10, 40, 20}, {10, 5}},
      {"top-left corner, pivot top-left", {0, 1}, {0, 1}, {4, -6}, {40, 20}, {0, 1}, {0, -20, 40, 20}, {-96, 44}},
      {"stretched with margins", {0, 0}, {1, 1}, {0, 0}, {-20, -10}, {0.5f, 0.5f}, {-90, -45, 180, 90}, {0, 0}},
      {"stretched width, pivot right", {0, 0.5f}, {1, 0.5f}, {-5, 0}, {0, 30}, {1, 0.5f}, {-200, -15, 200, 30}, {95, 0}},
  };
  // Last case: the anchors span the parent's 200 width, so the size is 200 + 0 by 30. The
  // reference point lies at the pivot's fraction of that span, x = -100 + 1 * 200 = 100, and the
  // anchored -5 brings it to 95. With the pivot on the right edge the rect starts at -200.
  for (const Case& c : cases) {
    RectPlacement p = PlaceRect(parent, c.anchorMin, c.anchorMax, c.anchored, c.sizeDelta, c.pivot);
    EXPECT_EQ(p.rect, c.rect) << c.what;
    EXPECT_EQ(p.localPosition, c.local) << c.what;
  }
}

TEST(RectTransform, WorldCornersFollowParentSizeScaleAndRotation) {
  World world;
  GameObject* canvas = MakeCanvas("Canvas", RenderMode::WORLD_SPACE, {200, 100}, {1, 2, 3}, 0.01f);
  canvas->transform()->SetRotation(Quaternion::Euler(0, 90, 0));
  GameObject* panel = GameObject::Create("Panel", canvas->transform());
  auto* rt = panel->AddComponent<RectTransform>();
  rt->SetAnchors({1, 1}, {1, 1});  // top-right corner of the canvas
  rt->SetPivot({1, 1});
  rt->SetSizeDelta({50, 20});

  Vector3 corners[4];
  // Index 0 is the bottom-left corner and index 2 the top-right. No frame or forced update comes
  // first, so the setters above must already show here.
  rt->GetWorldCorners(corners);
  // Canvas local (100, 50) is its top-right; turned 90 degrees about y, local +x points to world -z.
  ExpectNear(corners[2], Vector3(1, 2.5f, 2));
  ExpectNear(corners[0], Vector3(1, 2.3f, 2.5f));

  // Growing the canvas moves the anchored child with its corner.
  canvas->GetComponent<RectTransform>()->SetSizeDelta({400, 100});
  Canvas::ForceUpdateCanvases();
  rt->GetWorldCorners(corners);
  // Half of the new width is 200 units, 2 m after scaling, so the corner moves from z = 2 to z = 3
  // - 2 = 1 while its height stays.
  ExpectNear(corners[2], Vector3(1, 2.5f, 1));
}

TEST(RectTransform, MovesThroughTheTransformAreKeptByLaterLayout) {
  World world;
  GameObject* canvas = MakeCanvas("Canvas", RenderMode::WORLD_SPACE, {200, 100});
  GameObject* handle = MakeImage(canvas, "Handle", {0, 0}, {10, 10});
  auto* rt = handle->GetComponent<RectTransform>();
  handle->transform()->SetLocalPosition(Vector3(30, 5, 0));  // as a slider script would
  // The rebuild would put the handle back on its anchor at (0, 0) if the anchored position still
  // held the old value, so it has to take in the Transform's move.
  LayoutRebuilder::ForceRebuildLayoutImmediate(rt);
  EXPECT_EQ(rt->anchoredPosition(), Vector2(30, 5));
  EXPECT_EQ(handle->transform()->localPosition(), Vector3(30, 5, 0));

  // A wider parent keeps the offset from the (centre) anchor.
  canvas->GetComponent<RectTransform>()->SetSizeDelta({300, 100});
  LayoutRebuilder::ForceRebuildLayoutImmediate(rt);
  // The anchor is the middle of the parent, which stays at local (0, 0) when the width goes from
  // 200 to 300, so nothing shifts; an anchor on the right edge would have moved by 50.
  EXPECT_EQ(handle->transform()->localPosition(), Vector3(30, 5, 0));
  // An explicit anchored position wins over the Transform.
  rt->SetAnchoredPosition({-7, 0});
  EXPECT_EQ(handle->transform()->localPosition(), Vector3(-7, 0, 0));
}

// A canvas keeps its layout and mesh while nothing changes; each kind of change, reported
// through a setter or not, shows in the very next frame's mesh.
struct MeshChange {
  const char* name;
  void (*change)(GameObject* panel, GameObject* side);
  void (*check)(const std::vector<UIVertex>& before, const std::vector<UIVertex>& after);
};

class CanvasMeshChangeTest : public ::testing::TestWithParam<MeshChange> {};

TEST_P(CanvasMeshChangeTest, ShowsInTheNextFrame) {
  World world;
  GameObject* canvas = MakeCanvas("Canvas", RenderMode::WORLD_SPACE, {200, 100});
  GameObject* panel  = MakeImage(canvas, "Panel", {0, 0}, {40, 20});
  GameObject* holder = GameObject::Create("Holder", canvas->transform());  // a plain object between
  GameObject* side   = MakeImage(holder, "Side", {50, 0}, {10, 10});
  const UIMeshData& mesh = canvas->GetComponent<Canvas>()->meshData();
  world.StepFrame(1.0f / 60);
  world.StepFrame(1.0f / 60);
  std::vector<UIVertex> before = mesh.vertices;
  // Each image has four vertices, in hierarchy order: Panel owns 0 to 3 and Side 4 to 7. The
  // checks index on that, and an added image brings the count to 12.
  ASSERT_EQ(before.size(), 8u);
  GetParam().change(panel, side);
  world.StepFrame(1.0f / 60);
  GetParam().check(before, mesh.vertices);
}

// Vertices 0 and 2 of a quad lie on opposite sides in x, so quad 1, for instance, takes vertex 6
// minus vertex 4. The vector must hold at least quad * 4 + 3 vertices.
float Width(const std::vector<UIVertex>& v, size_t quad) { return v[quad * 4 + 2].position.x - v[quad * 4].position.x; }

INSTANTIATE_TEST_SUITE_P(
    Kinds, CanvasMeshChangeTest,
    ::testing::Values(
        MeshChange{"nothing", [](GameObject*, GameObject*) {},
                   [](const auto& b, const auto& a) {
                     ASSERT_EQ(a.size(), b.size());
                     for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].position, b[i].position);
                   }},
        MeshChange{"movedThroughTheTransform",
                   [](GameObject* panel, GameObject*) { panel->transform()->SetLocalPosition(Vector3(10, 0, 0)); },
                   [](const auto& b, const auto& a) { EXPECT_NEAR(a[0].position.x - b[0].position.x, 10, 1e-4f); }},
        MeshChange{"plainParentMoved",
                   [](GameObject*, GameObject* side) { side->transform()->parent()->SetLocalPosition(Vector3(0, 7, 0)); },
                   [](const auto& b, const auto& a) { EXPECT_NEAR(a[4].position.y - b[4].position.y, 7, 1e-4f); }},
        MeshChange{"colourBySetter",
                   [](GameObject* panel, GameObject*) { panel->GetComponent<Image>()->SetColor(Color::red()); },
                   [](const auto&, const auto& a) { EXPECT_EQ(a[0].color, Color::red()); }},
        MeshChange{"colourWrittenDirectly",
                   [](GameObject* panel, GameObject*) { panel->GetComponent<Image>()->m_color = Color::green(); },
                   [](const auto&, const auto& a) { EXPECT_EQ(a[0].color, Color::green()); }},
        MeshChange{"tint",
                   [](GameObject* panel, GameObject*) { panel->GetComponent<Image>()->SetTint(Color(0.5f, 0.5f, 0.5f, 1)); },
                   [](const auto&, const auto& a) { EXPECT_NEAR(a[0].color.r, 0.5f, 1e-6f); }},
        MeshChange{"fill",
                   [](GameObject* panel, GameObject*) {
                     auto* image = panel->GetComponent<Image>();
                     // The type is written straight to the field and the amount through its
                     // setter. With 0.5 the 40-unit panel quad has to come out 20 wide.
                     image->m_type = ImageType::FILLED;
                     image->SetFillAmount(0.5f);
                   },
                   [](const auto& b, const auto& a) { EXPECT_NEAR(Width(a, 0), Width(b, 0) * 0.5f, 1e-4f); }},
        MeshChange{"sizeWrittenDirectly",
                   [](GameObject* panel, GameObject*) { panel->GetComponent<RectTransform>()->m_sizeDelta = Vector2(80, 20); },
                   [](const auto&, const auto& a) { EXPECT_NEAR(Width(a, 0), 80, 1e-4f); }},
        MeshChange{"switchedOff", [](GameObject* panel, GameObject*) { panel->SetActive(false); },
                   [](const auto& b, const auto& a) {
                     ASSERT_EQ(a.size(), 4u);  // only Side's quad, now first (and one depth step nearer)
                     EXPECT_EQ(a[0].position.x, b[4].position.x);
                     EXPECT_EQ(a[0].position.y, b[4].position.y);
                   }},
        MeshChange{"elementAdded", [](GameObject* panel, GameObject*) { MakeImage(panel, "Badge", {0, 0}, {4, 4}); },
                   [](const auto&, const auto& a) { EXPECT_EQ(a.size(), 12u); }}),
    [](const auto& info) { return std::string(info.param.name); });

// What happens elsewhere in the world, or writes a value the canvas already shows, builds
// nothing: an idle frame costs the canvas no mesh.
class Marker : public Component {};

struct QuietChange {
  const char* name;
  // Runs before each of three frames, so its effects pile up: three markers, three stray children,
  // or a total move of 3 along x.
  void (*change)(GameObject* canvas, GameObject* panel, GameObject* elsewhere);
};

class CanvasQuietTest : public ::testing::TestWithParam<QuietChange> {};

TEST_P(CanvasQuietTest, BuildsNoMesh) {
  World world;
  GameObject* canvasObject = MakeCanvas("Canvas", RenderMode::WORLD_SPACE, {200, 100});
  GameObject* panel        = MakeImage(canvasObject, "Panel", {0, 0}, {40, 20});
  MakeImage(canvasObject, "Label", {30, 0}, {10, 10});
  GameObject* elsewhere = GameObject::Create("Elsewhere");
  GameObject::Create("Child", elsewhere->transform());
  const Canvas* canvas = canvasObject->GetComponent<Canvas>();
  // The canvas has to settle before the count is taken, or its first build would be charged to the
  // change.
  world.StepFrame(1.0f / 60);
  world.StepFrame(1.0f / 60);
  const uint64_t before = canvas->rebuildCount();
  // Without this check the equality below would also hold for a canvas that never builds at all.
  ASSERT_GT(before, 0u);
  for (int frame = 0; frame < 3; ++frame) {
    GetParam().change(canvasObject, panel, elsewhere);
    world.StepFrame(1.0f / 60);
  }
  EXPECT_EQ(canvas->rebuildCount(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, CanvasQuietTest,
    ::testing::Values(
        QuietChange{"nothing", [](GameObject*, GameObject*, GameObject*) {}},
        QuietChange{"samePoseWrittenAgain",
                    [](GameObject*, GameObject* panel, GameObject*) {
                      Transform* t = panel->transform();
                      t->SetLocalPositionAndRotation(t->localPosition(), t->localRotation());
                      t->SetLocalScale(t->localScale());
                    }},
        QuietChange{"componentAddedElsewhere",
                    [](GameObject*, GameObject*, GameObject* elsewhere) { elsewhere->AddComponent<Marker>(); }},
        QuietChange{"reparentedElsewhere",
                    [](GameObject*, GameObject*, GameObject* elsewhere) {
                      GameObject* stray = GameObject::Create("Stray");
                      stray->transform()->SetParent(elsewhere->transform());
                    }},
        QuietChange{"objectElsewhereMoved",
                    [](GameObject*, GameObject*, GameObject* elsewhere) {
                      elsewhere->transform()->SetPosition(elsewhere->transform()->position() + Vector3(1, 0, 0));
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Layout, VerticalGroupStacksChildrenWithPaddingSpacingAndAlignment) {
  World world;
  GameObject* canvas = MakeCanvas("Canvas", RenderMode::WORLD_SPACE, {200, 200});
  GameObject* list = GameObject::Create("List", canvas->transform());
  list->AddComponent<RectTransform>()->SetSizeDelta({100, 200});
  auto* group = list->AddComponent<VerticalLayoutGroup>();
  group->m_padding.m_top = 10;
  group->m_padding.m_left = 5;
  group->m_spacing = 4;
  group->m_childAlignment = TextAnchor::UPPER_CENTER;
  GameObject* a = MakeImage(list, "A", {0, 0}, {40, 20});
  GameObject* b = MakeImage(list, "B", {0, 0}, {60, 30});
  GameObject* hidden = MakeImage(list, "Hidden", {0, 0}, {60, 30});
  // An inactive child takes neither a slot nor spacing; counted, it would raise the preferred
  // height from 64 to 98.
  hidden->SetActive(false);
  LayoutRebuilder::ForceRebuildLayoutImmediate(list->GetComponent<RectTransform>());

  // List rect is (-50, -100)..(50, 100); children hang from its top, centred in the padded width.
  Vector3 ca[4];
  // The corners are relative to A's own pivot, so adding its local position gives edges in the
  // list's space. Index 1 is a top corner.
  a->GetComponent<RectTransform>()->GetLocalCorners(ca);
  Vector3 pa = a->transform()->localPosition(), pb = b->transform()->localPosition();
  EXPECT_NEAR(pa.y + ca[1].y, 100 - 10, 1e-4f);                   // top edge under the padding
  // 15 is half of B's height, which turns its centre into its top edge: that edge is at 66, so the
  // centre lies at 51.
  EXPECT_NEAR(pb.y + 15, 100 - 10 - 20 - 4, 1e-4f);                // B's top edge after A and the spacing
  // The left padding leaves 95 of the 100 units. The spare 95 - 40 = 55 is halved to 27.5, and
  // half of A's width then reaches its centre, giving x = 2.5 instead of 0.
  EXPECT_NEAR(pa.x, -50 + 5 + (95 - 40) * 0.5f + 20, 1e-4f);       // centred in the padded width
  EXPECT_NEAR(group->PreferredSize(RectAxis::VERTICAL), 10 + 20 + 4 + 30, 1e-4f);
}

TEST(Layout, HorizontalGroupSharesSpareWidthByFlexibleSize) {
  World world;
  GameObject* canvas = MakeCanvas("Canvas", RenderMode::WORLD_SPACE, {300, 100});
  GameObject* row = GameObject::Create("Row", canvas->transform());
  row->AddComponent<RectTransform>()->SetSizeDelta({300, 50});
  auto* group = row->AddComponent<HorizontalLayoutGroup>();
  // Handing both axes to the group makes it overwrite the children's own 1 x 1 sizes; the forced
  // height expansion then stretches them to the row's 50.
  group->m_childControlWidth = true;
  group->m_childControlHeight = true;
  group->m_childForceExpandHeight = true;
  GameObject* fixed = MakeImage(row, "Fixed", {0, 0}, {1, 1});
  auto* le = fixed->AddComponent<LayoutElement>();
  // No flexible width is set here, so this child stays at 100 and the whole remainder, 300 - 100 =
  // 200, goes to Grow, the one with a weight.
  le->m_preferredWidth = 100;
  GameObject* grow = MakeImage(row, "Grow", {0, 0}, {1, 1});
  grow->AddComponent<LayoutElement>()->m_flexibleWidth = 1;
  LayoutRebuilder::ForceRebuildLayoutImmediate(row->GetComponent<RectTransform>());
  EXPECT_EQ(fixed->GetComponent<RectTransform>()->size(), Vector2(100, 50));
  EXPECT_EQ(grow->GetComponent<RectTransform>()->size(), Vector2(200, 50));
  EXPECT_NEAR(grow->transform()->localPosition().x, 50, 1e-4f);  // 100..300 of the row, centre 200 -> 50 from the middle
}

TEST(Layout, ContentSizeFitterFollowsTextAfterMarkLayoutForRebuild) {
  World world;
  GameObject* canvas = MakeCanvas("Canvas", RenderMode::WORLD_SPACE, {400, 200});
  GameObject* label = GameObject::Create("Label", canvas->transform());
  auto* rt = label->AddComponent<RectTransform>();
  auto* text = label->AddComponent<Text>();
  text->m_fontSize = 20;
  // Overflow keeps the text on one line whatever the current width is, so the preferred width
  // grows with each character.
  text->m_horizontalOverflow = HorizontalWrapMode::OVERFLOW;
  auto* fitter = label->AddComponent<ContentSizeFitter>();
  fitter->m_horizontalFit = FitMode::PREFERRED_SIZE;
  fitter->m_verticalFit = FitMode::PREFERRED_SIZE;
  if (!text->font()->valid()) GTEST_SKIP() << "no CJK font installed";

  text->SetText("加载");
  LayoutRebuilder::ForceRebuildLayoutImmediate(rt);
  float two = rt->size().x;
  EXPECT_GT(two, 30);
  EXPECT_GT(rt->size().y, 15);

  text->SetText("加载中");
  // Marks the rect for a later layout pass, which the forced update then runs, so the two calls
  // belong together in this order.
  LayoutRebuilder::MarkLayoutForRebuild(rt);
  Canvas::ForceUpdateCanvases();
  EXPECT_NEAR(rt->size().x, two * 1.5f, 1.0f);  // CJK glyphs share one advance
}

}  // namespace
