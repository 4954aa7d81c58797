// Visibility callbacks and the global constants (layers, masks, ids, layer settings).
#include "FoundationsTestKit.h"

#include <filesystem>
#include <fstream>
#include <set>

#include "core/foundations/GamePhysics.h"
#include "core/foundations/Instance.h"
#include "core/foundations/VisibilityCallbacks.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"

namespace quom::test {
namespace {

using engine::GameObject;

// [SECTION] VisibilityCallbacks

using VisibilityTest = FoundationsTest;

// Pins down the visibility events and the global constants that other code relies on by name or
// number. The visibility tests build engine objects and watch how a change of state turns into
// event calls or switched targets. The constant tests compare static masks, layers and ids with
// what a lookup by name gives, then read layer pairs from JSON while a log capture records
// complaints. The contact tests feed hand-made collisions to the averaging code, so no physics
// step is run.
TEST_F(VisibilityTest, RepeatedNoticesInOneDirectionRaiseOnce) {
  GameObject*          go = GameObject::Create("Lantern");
  VisibilityCallbacks* vc = go->AddComponent<VisibilityCallbacks>();
  int shown = 0, hidden = 0;
  vc->onVisible.Add([&] { ++shown; });
  vc->onInvisible.Add([&] { ++hidden; });

  vc->OnBecameInvisible();  // not visible yet: nothing
  EXPECT_EQ(hidden, 0);
  // The second call repeats the state already held, so the counter must stop at 1. The events
  // follow changes of state, not the number of notices.
  vc->OnBecameVisible();
  vc->OnBecameVisible();
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(vc->visible);
  vc->OnBecameInvisible();
  vc->OnBecameInvisible();
  EXPECT_EQ(hidden, 1);
  EXPECT_FALSE(vc->visible);
}

// Nothing here calls the callbacks directly: the renderer's SetVisible has to reach the component
// on the same object, which then applies its lists of target and active state.
TEST_F(VisibilityTest, RendererVisibilityDrivesTheContentSwitches) {
  GameObject* sparkles = GameObject::Create("Sparkles");
  // Starts inactive, so finding it active later proves that the onVisible entry was applied.
  sparkles->SetActive(false);
  GameObject* go = GameObject::Create("Lantern");
  go->AddComponent<engine::MeshFilter>();
  auto* renderer = go->AddComponent<engine::MeshRenderer>();
  auto* vc       = go->AddComponent<VisibilityCallbacks>();
  vc->m_onVisible.push_back({sparkles, true});
  vc->m_onInvisible.push_back({sparkles, false});
  vc->m_onInvisible.push_back({nullptr, true});  // an unset target is skipped

  renderer->SetVisible(true);
  EXPECT_TRUE(sparkles->activeSelf());
  renderer->SetVisible(false);
  EXPECT_FALSE(sparkles->activeSelf());
}

// [SECTION] Instance

TEST(InstanceTest, MasksAreTheBitsOfTheirNamedLayers) {
  // Builds the expected mask from names: each is looked up as a layer number and that bit is set.
  // Layers 4 and 5, for example, would give 16 | 32 = 48.
  auto bits = [](std::initializer_list<const char*> names) {
    int mask = 0;
    for (const char* n : names) {
      const int layer = Instance::LayerNumber(n);
      // An unknown name comes back as -1, so the name is printed to show which entry of the list
      // failed.
      EXPECT_GE(layer, 0) << n;
      mask |= 1 << layer;
    }
    return mask;
  };
  EXPECT_EQ(Instance::visionMask, bits({"bodyPartItems", "items"}));
  EXPECT_EQ(Instance::regionMask, bits({"region"}));
  EXPECT_EQ(Instance::itemsMask, bits({"items", "items2", "bodyPartItems"}));
  EXPECT_EQ(Instance::itemsOnlyMask, bits({"items", "items2"}));
  EXPECT_EQ(Instance::characterMovementMask, bits({"characterMovement"}));
  // The walls mask takes in the companion-only walls but leaves out wallsStaticForCharacters,
  // which is reached only through its own mask below.
  EXPECT_EQ(Instance::wallsMask, bits({"wallsStatic", "wallsStaticForCompanionOnly"}));
  EXPECT_EQ(Instance::wallsStaticForCharactersMask, bits({"wallsStaticForCharacters"}));
  EXPECT_EQ(Instance::wallsStaticForCompanionOnlyMask, bits({"wallsStaticForCompanionOnly"}));
  EXPECT_EQ(Instance::uiMask, bits({"UI"}));
  EXPECT_EQ(Instance::itemDetectorMask, bits({"itemDetector"}));
  // The checks above use name lookups, so a renumbering carried through table and masks would
  // still pass them. This one fixes the actual bits: 4096 + 16384 + 256 = 20736.
  EXPECT_EQ(Instance::itemsMask, (1 << 12) | (1 << 14) | (1 << 8));
  EXPECT_EQ(Instance::LayerNumber("nonsense"), -1);
}

// Inserting into a set reports false in `second` for a value already there, which exposes a
// repeated number or name at the entry that repeats it.
TEST(InstanceTest, LayerTableHasUniqueNumbersAndNamesIncludingTheChosenOnes) {
  std::set<int>              numbers;
  std::set<std::string_view> names;
  for (const auto& l : Instance::kLayers) {
    EXPECT_TRUE(numbers.insert(l.number).second) << l.number;
    EXPECT_TRUE(names.insert(l.name).second) << l.name;
    EXPECT_GE(l.number, 0);
    // A layer number is used as a shift count into an int mask, so it has to stay within 0 to 31.
    EXPECT_LT(l.number, 32);
  }
  EXPECT_EQ(Instance::LayerNumber("water"), 4);
  EXPECT_EQ(Instance::LayerNumber("UI"), 5);
  EXPECT_EQ(Instance::LayerNumber("wallsStatic"), 11);
  EXPECT_EQ(Instance::LayerNumber("itemDetector"), 21);
  EXPECT_EQ(Instance::LayerNumber("characterMovement"), Instance::characterMovementLayer);
  EXPECT_EQ(Instance::LayerNumber("wallsStaticForCompanionOnly"), Instance::wallsStaticForCompanionOnlyLayer);
}

TEST(InstanceTest, ShaderAndAnimatorIdsBelongToTheirNames) {
  EXPECT_EQ(Instance::alphaID, engine::Shader::PropertyToID("_Alpha"));
  EXPECT_EQ(Instance::pupilShrinkID, engine::Shader::PropertyToID("_PupilShrink"));
  EXPECT_EQ(Instance::toonProximityAmbienceID, engine::Shader::PropertyToID("_ToonProximityAmbience"));
  EXPECT_EQ(Instance::splashDirID, Instance::AnimatorParameterID("splashDirection"));
  EXPECT_EQ(Instance::begDirection, Instance::AnimatorParameterID("begDirection"));
  const int animatorIds[] = {Instance::forwardSpeedID,  Instance::speedID,          Instance::sidewaysSpeedID,
                             Instance::headpatRoughnessID, Instance::headpatProperID, Instance::chopsticksReachID,
                             Instance::pickupHeightID,  Instance::pickupReachID,    Instance::pickupReverseID,
                             Instance::pokeTummyXID,    Instance::begDirection,     Instance::cameraPitchDir,
                             Instance::cameraPrepared,  Instance::splashDirID,      Instance::hugSideID,
                             Instance::vrSoapRubID};
  // A set drops duplicates, so its size matches the array's only if the ids all differ. Two equal
  // ids among the 16 would leave 15.
  EXPECT_EQ(std::set<int>(std::begin(animatorIds), std::end(animatorIds)).size(), std::size(animatorIds));
  EXPECT_FLOAT_EQ(Instance::speedToAnim, 1.4f);
}

TEST(InstanceTest, ShippedLayerSettingsReadCleanly) {
  engine::LogCapture log;
  std::vector<std::pair<int, int>> pairs;
  ASSERT_TRUE(Instance::LoadIgnoredLayerPairs(std::string(QUOM_SOURCE_DIR) + "/content/settings/physics_layers.json", pairs));
  // The message after << is evaluated only when the check fails, and then there is at least one
  // line, so index 0 exists.
  EXPECT_TRUE(log.lines().empty()) << log.lines()[0].text;
  // Looks for a pair in either order, because the file may name the two layers either way round.
  auto has = [&](int a, int b) {
    for (auto [x, y] : pairs)
      if ((x == a && y == b) || (x == b && y == a)) return true;
    return false;
  };
  EXPECT_TRUE(has(Instance::heldItemsLayer, Instance::playerMovementLayer));
  EXPECT_TRUE(has(Instance::noneLayer, Instance::itemsLayer));
  EXPECT_TRUE(has(Instance::noneLayer, Instance::noneLayer));
  EXPECT_FALSE(has(Instance::itemsLayer, Instance::wallsStatic));  // items rest on the floor
}

TEST(InstanceTest, BadLayerSettingsAreLoggedAndSkipped) {
  const auto dir = std::filesystem::path(::testing::TempDir());
  const std::string good = (dir / "layers_mixed.json").string();
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before it is read below. Of the four entries only the last is usable: the others have an
  // unknown name, a single name and a number in place of a name.
  std::ofstream(good) << R"({"ignoreCollisions": [["items", "nowhere"], ["items"], [3, "UI"], ["UI", "water"]]})";
  const std::string broken = (dir / "layers_broken.json").string();
  std::ofstream(broken) << "{ not json";

  engine::LogCapture log;
  std::vector<std::pair<int, int>> pairs;
  // Bad entries do not fail the load: it still returns true, and the one good pair keeps the order
  // of its names.
  EXPECT_TRUE(Instance::LoadIgnoredLayerPairs(good, pairs));
  EXPECT_EQ(pairs, (std::vector<std::pair<int, int>>{{Instance::uiLayer, Instance::waterLayer}}));
  EXPECT_TRUE(log.Contains("unknown layer \"nowhere\""));
  EXPECT_TRUE(log.Contains("pair of layer names"));
  EXPECT_TRUE(log.Contains("by name"));

  // Emptied so that the last check shows that neither failed load added a pair.
  pairs.clear();
  EXPECT_FALSE(Instance::LoadIgnoredLayerPairs(broken, pairs));
  EXPECT_FALSE(Instance::LoadIgnoredLayerPairs((dir / "missing.json").string(), pairs));
  EXPECT_TRUE(pairs.empty());
}

// [SECTION] GamePhysics contact average (no simulation needed)

TEST(GamePhysicsContacts, AverageOfAtMostFourContacts) {
  engine::Collision c;
  for (int i = 0; i < 6; ++i) {
    engine::ContactPoint p;
    p.point = {float(i), 0, float(2 * i)};
    c.contacts.push_back(p);
  }
  // Contact i lies at (i, 0, 2i). A limit of 2 averages contacts 0 and 1 to (0.5, 0, 1). A limit
  // of 10 is cut to four, giving x = (0+1+2+3)/4 = 1.5 and z = 3, where all six would give 2.5 and
  // 5. Zero and negative limits give no mean.
  struct Case { int maxContacts; std::optional<engine::Vector3> mean; };
  const Case cases[] = {
      {2, engine::Vector3(0.5f, 0, 1)}, {10, engine::Vector3(1.5f, 0, 3)}, {4, engine::Vector3(1.5f, 0, 3)},
      {0, std::nullopt}, {-3, std::nullopt},
  };
  for (const Case& k : cases) {
    const auto mean = GamePhysics::AverageContactPosition(c, k.maxContacts);
    // Must stop the test on a mismatch, since both optionals are dereferenced below once `mean` is
    // known to hold a value.
    ASSERT_EQ(mean.has_value(), k.mean.has_value()) << k.maxContacts;
    if (mean) {
      EXPECT_TRUE(engine::Approximately(*mean, *k.mean)) << k.maxContacts;
    }
  }
  // The static array still holds the contacts of the earlier calls, and its fourth slot is contact
  // 3.
  EXPECT_EQ(GamePhysics::dummyContactPoint[3].point, engine::Vector3(3, 0, 6));
  EXPECT_FALSE(GamePhysics::AverageContactPosition(engine::Collision{}, 4));
}

}  // namespace
}  // namespace quom::test
