// Head models from the built-in cards: the default card, names that are no card, and values
// a model file cannot be trusted with.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "companion/standins/ModelCustomizer.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"

#include "companion/CompanionTestKit.h"

namespace quom::test {
namespace {

using HeadModelCardTest = CompanionTest;

// Exercises the two ways of building a head model: LoadBuiltInCard takes a card's file name,
// QuomModel::Decode takes parsed JSON. Both return the model and fill a ModelBuildSettings beside
// it, so results are read from two objects. A name that is no card yields a null model and an
// error text, while a bad value inside a JSON object costs that value alone and leaves a log line.
// The card test first points the content root at the source tree.
TEST_F(HeadModelCardTest, TheDefaultCardIsWendrelWithTwoHairChainsOfWhichOneRelaxes) {
  engine::Content::SetRoot(std::string(QUOM_SOURCE_DIR) + "/content");
  ModelBuildSettings mbs;
  std::string        error;
  auto model = ModelCustomizer::LoadBuiltInCard("Wendrel.png", mbs, error);
  ASSERT_TRUE(model) << error;
  EXPECT_EQ(model->name, "Wendrel");
  EXPECT_EQ(model->sourceCardFilename, "Wendrel.png");
  EXPECT_EQ(model->voiceIndex, 0);
  ASSERT_EQ(model->flexaInfos.size(), 2u);
  // Unequal flags mean that one chain relaxes and the other does not, in whichever order the card
  // lists them.
  EXPECT_NE(model->flexaInfos[0].canRelax, model->flexaInfos[1].canRelax);
  EXPECT_GT(mbs.headpatWorldSphere.w, 0);
  EXPECT_GT(model->pupilSpanRadius, 0);
}

TEST_F(HeadModelCardTest, NamesThatAreNoBuiltInCardFailWithACardError) {
  // The two path forms end in a card name that loads on its own, so they check that a folder part
  // is refused even before a good name.
  for (const char* name : {"Nobody.png", "../Wendrel.png", "models/Wendrel.png", "Wendrel.json", ".png", ""}) {
    ModelBuildSettings mbs;
    std::string        error;
    EXPECT_FALSE(ModelCustomizer::LoadBuiltInCard(name, mbs, error)) << name;
    EXPECT_NE(error.find("Could not load card"), std::string::npos) << name;
  }
}

TEST_F(HeadModelCardTest, UntrustworthyRadiiCirclesAndChainValuesAreNoneAndLogged) {
  struct Case {
    const char* json;
    const char* logged;
  } cases[] = {
      {R"({"headpatWorldSphere": [0, 1, 0, -0.1]})", "\"headpatWorldSphere\" has a negative radius; none"},
      {R"({"headCollisionWorldSphere": [0, 1, 0, "x"]})", "\"headCollisionWorldSphere\" is not four numbers; none"},
      {R"({"pupilSpanRadius": -1})", "\"pupilSpanRadius\" is not a number of at least 0; none"},
      {R"({"pupilOffset": [0]})", "\"pupilOffset\" is not two numbers; none"},
      {R"({"flexaInfos": [{"rootBone": "hair", "stiffness": -2}, {"rootBone": "tail"}]})",
       "chain 0 (hair): \"stiffness\" is not a number from 0 to 1; left out"},
      {R"({"flexaInfos": [{"damping": 0.1}, {"rootBone": "tail"}]})", "chain 0 names no root bone; left out"},
      {R"({"voiceIndex": 300})", "\"voiceIndex\" is not a byte; 0"},
  };
  for (const Case& c : cases) {
    // A fresh capture for each case, so that a line logged by an earlier one cannot satisfy this
    // one.
    engine::LogCapture log;
    ModelBuildSettings mbs;
    auto model = QuomModel::Decode(engine::Json::parse(c.json), "card", mbs);
    ASSERT_TRUE(model) << c.json;
    EXPECT_TRUE(log.HasLine(std::string("[QuomModel] card: ") + c.logged)) << c.json;
    // These checks hold for every case because a refused value and an absent one both read as
    // zero: "pupilSpanRadius": -1 gives 0, just as JSON without that key does.
    EXPECT_EQ(mbs.headpatWorldSphere.w, 0) << c.json;
    EXPECT_EQ(mbs.headCollisionWorldSphere.w, 0) << c.json;
    EXPECT_EQ(model->pupilSpanRadius, 0) << c.json;
    EXPECT_EQ(model->pupilOffset, engine::Vector2(0, 0)) << c.json;
    EXPECT_EQ(model->voiceIndex, 0) << c.json;
    // A bad chain goes; the good one stays.
    if (!model->flexaInfos.empty()) {
      // Both chain cases put the broken chain first, so once it is dropped "tail" moves from index
      // 1 to index 0.
      ASSERT_EQ(model->flexaInfos.size(), 1u);
      EXPECT_EQ(model->flexaInfos[0].rootBone, "tail");
    }
  }
  // An array at the root has no named fields to read, so there is no model at all. The temporary
  // settings object lives until the full expression ends, which covers the call.
  EXPECT_FALSE(QuomModel::Decode(engine::Json::parse("[1]"), "card", *std::make_unique<ModelBuildSettings>()));
}

}  // namespace
}  // namespace quom::test
