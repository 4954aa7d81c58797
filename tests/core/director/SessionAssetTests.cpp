// Session names of persistable objects and the director-first creation order of scenes.
#include "CoreTestKit.h"

#include <nlohmann/json.hpp>

#include "core/director/QuomSessionAsset.h"

namespace quom::test {

// Checks how QuomSessionAsset names an object when it is created, whether it then sets it up, and
// what Save records about it. NamedAsset adds no saved properties; it counts its OnAwake calls and
// notes whether the director was known by then. A session name is a base name, an underscore and
// the shared counter QuomSessionAsset::sessionReferenceCounter, which moves on by one for each
// name given. The base is the object's own name for scene objects and the asset name for
// template-made ones. The expected numbers depend on the counter, which tests either set
// themselves or expect to begin at 1.
class NamedAsset : public QuomSessionAsset {
public:
  int  awakeCount          = 0;
  bool directorKnownAtAwake = false;
  void OnAwake() override {
    ++awakeCount;
    directorKnownAtAwake = bool(GameDirector::instance);
  }
};
// The JSON below asks for this component by its type name, which can only be resolved once the
// type is registered.
REGISTER_COMPONENT(NamedAsset);

namespace {

using engine::GameObject;

engine::Json Parse(const std::string& text) {
  engine::Json j;
  std::string error;
  // An ASSERT cannot be used in a function that returns a value. Bad text therefore marks the test
  // as failed with the parser's message, and the caller still gets j back.
  EXPECT_TRUE(engine::ParseJson(text, j, error)) << error;
  return j;
}

class SessionNameTest : public CoreTest {};

TEST_F(SessionNameTest, TheTwelfthSceneObjectNamedNBecomesN_12) {
  // Eleven scene objects before it, then the director listed last: it is still created first.
  std::string objects;
  // Each entry ends with a comma, so the array is valid JSON only because the director's entry,
  // which has none, closes it.
  for (int i = 1; i <= 11; ++i)
    objects += R"({"name": "Prop", "components": [{"type": "NamedAsset", "targetsSceneAsset": true}]},)";
  objects += R"({"name": "N", "components": [{"type": "NamedAsset", "targetsSceneAsset": true}]},)";
  objects += R"({"name": "Director", "components": [{"type": "GameDirector"}]})";
  ASSERT_TRUE(engine::LoadSceneFromJson(Parse(R"({"objects": [)" + objects + "]}"), "session test"));

  GameObject* n = GameObject::Find("N_12");
  ASSERT_NE(n, nullptr);
  auto* asset = n->GetComponent<NamedAsset>();
  EXPECT_EQ(asset->sessionReferenceName(), "N_12");
  EXPECT_EQ(asset->assetName, "N_12");
  EXPECT_EQ(asset->awakeCount, 1);
  EXPECT_TRUE(asset->directorKnownAtAwake);
  // Same base names still get distinct session names.
  EXPECT_NE(GameObject::Find("Prop_1"), nullptr);
  EXPECT_NE(GameObject::Find("Prop_11"), nullptr);
  // The eleven props took 1 to 11 and N took 12. The director was created first but used up no
  // number, or N would have become N_13.
  EXPECT_EQ(QuomSessionAsset::sessionReferenceCounter, 13);
}

TEST_F(SessionNameTest, TemplateMadeObjectsTakeTheTemplateNameAndKeepTheirObjectName) {
  // A start other than 1 shows that the number comes from the shared counter: this object takes 40
  // and leaves 41.
  QuomSessionAsset::sessionReferenceCounter = 40;
  auto tmpl = engine::Template::FromJson(
      "T", Parse(R"({"name": "Loose donut", "components": [{"type": "NamedAsset", "assetName": "T"}]})"));
  GameObject* go = engine::Instantiate(tmpl);
  ASSERT_NE(go, nullptr);
  auto* asset = go->GetComponent<NamedAsset>();
  EXPECT_EQ(asset->sessionReferenceName(), "T_40");
  EXPECT_EQ(asset->assetName, "T");
  EXPECT_EQ(go->name(), "Loose donut");
  EXPECT_EQ(QuomSessionAsset::sessionReferenceCounter, 41);
}

TEST_F(SessionNameTest, ATemplateObjectThatIgnoresPersistenceIsNamedLikeASceneObject) {
  QuomSessionAsset::sessionReferenceCounter = 7;
  auto tmpl = engine::Template::FromJson(
      "Hair", Parse(R"({"name": "Strand", "components": [{"type": "NamedAsset", "assetName": "Hair",
                                                         "disablePersistance": true}]})"));
  GameObject* go = engine::Instantiate(tmpl);
  auto* asset = go->GetComponent<NamedAsset>();
  // Ignoring persistence changes the base from the asset name "Hair" to the object name "Strand",
  // and the new name replaces both the asset name and the object's name.
  EXPECT_EQ(asset->sessionReferenceName(), "Strand_7");
  EXPECT_EQ(asset->assetName, "Strand_7");
  EXPECT_EQ(go->name(), "Strand_7");
  EXPECT_TRUE(asset->IgnorePersistance());
}

TEST_F(SessionNameTest, AnAlreadyNamedObjectLogsItsNameAndKeepsIt) {
  engine::LogCapture log;
  auto* asset = Spawn<NamedAsset>("Basket", [](NamedAsset& a) {
    a.targetsSceneAsset = true;
    // The callback runs before the object is named, so the naming step finds a name in place. It
    // then uses no number and leaves the object's own name as "Basket".
    a.SetSessionReferenceName("Basket_3");
  });
  EXPECT_EQ(asset->sessionReferenceName(), "Basket_3");
  EXPECT_EQ(asset->gameObject()->name(), "Basket");
  EXPECT_EQ(QuomSessionAsset::sessionReferenceCounter, 1);
  ASSERT_EQ(log.lines().size(), 1u);
  // The line has error level although its text is nothing but the name. The set-up still runs
  // once, as the last check shows.
  EXPECT_EQ(log.lines()[0].level, engine::LogLevel::ERROR);
  EXPECT_EQ(log.lines()[0].text, "Basket_3");
  EXPECT_EQ(asset->awakeCount, 1);
}

TEST_F(SessionNameTest, WithAutoAwakeOffTheObjectIsNamedButNotSetUp) {
  QuomSessionAsset::autoAwake = false;
  auto* asset = Spawn<NamedAsset>("Cup", [](NamedAsset& a) { a.assetName = "Cup"; });
  // The switch is static and would hold back the set-up of later objects too, so it goes back on
  // before the checks.
  QuomSessionAsset::autoAwake = true;
  EXPECT_EQ(asset->sessionReferenceName(), "Cup_1");
  EXPECT_EQ(asset->awakeCount, 0);
  EXPECT_TRUE(asset->enabled());  // persistable objects are not switched off at creation
}

TEST_F(SessionNameTest, EachSaveCallWritesOneRecord) {
  auto* asset = Spawn<NamedAsset>("Lamp", [](NamedAsset& a) { a.targetsSceneAsset = true; });
  asset->transform()->SetLocalPosition(engine::Vector3(1, 2, 3));
  GameDirector::QuomFile file;
  asset->Save(file);
  // A second save appends a record instead of replacing the first, so a caller that wants one
  // record per object has to save it once.
  asset->Save(file);
  ASSERT_EQ(file.serializedAssets.size(), 2u);
  const auto& r = file.serializedAssets[1];
  EXPECT_TRUE(r.targetsSceneAsset);
  EXPECT_EQ(r.assetName, "Lamp_1");
  EXPECT_EQ(r.sessionReferenceName, "Lamp_1");
  // The position was changed after creation, so Save reads the transform at the time of the call.
  EXPECT_EQ(r.transform.position, engine::Vector3(1, 2, 3));
  EXPECT_TRUE(r.properties.empty());
}

}  // namespace
}  // namespace quom::test
