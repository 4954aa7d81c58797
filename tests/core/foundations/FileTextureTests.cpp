// LoadFileTexture: the routine over frames, its size checks and its failure lines.
#include "FoundationsTestKit.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/foundations/Tools.h"
#include "engine/render/image/Image.h"

namespace quom::test {
namespace {

using Request = Tools::FileTextureRequest;

// Each case writes an image file into its own folder, puts the path in a shared Request and lets
// Run drive Tools::LoadFileTexture as a routine on host. The routine answers through that same
// Request (result, error, targetSizeIndex), so the cases read it once Run is back. Failures
// outside the size check show up only as log lines, which is why those cases hold a LogCapture
// while running.
class FileTextureTest : public FoundationsTest {
protected:
  void SetUp() override {
    // The base set-up makes the world that Run steps, so it comes before the host object is
    // created.
    FoundationsTest::SetUp();
    // One folder per test process: CTest runs the cases in parallel.
    folder = std::filesystem::path(::testing::TempDir()) /
             ("quom_file_texture_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder);
    host = engine::GameObject::Create("Host")->AddComponent<HostComponent>();
  }
  void TearDown() override {
    // The error_code overload reports a failed delete instead of throwing, so the base tear-down
    // still runs.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    FoundationsTest::TearDown();
  }

  // Empty on purpose: StartRoutine needs a component to own the routine, nothing more.
  struct HostComponent : engine::Component {};

  std::string WritePng(const std::string& name, int w, int h) {
    engine::Texture2D tex(w, h, engine::TextureFormat::RGBA32, false);
    tex.SetPixel(0, 0, engine::Color::red());
    std::vector<uint8_t> png;
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(engine::EncodePNG(tex, png));
    return WriteBytes(name, png);
  }
  std::string WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = (folder / name).string();
    // Binary mode keeps the bytes as given; the stream closes on return, so the file is complete
    // before a caller opens the path.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
  }

  // Starts the routine and steps frames until it ends; returns the frames it took.
  int Run(const std::shared_ptr<Request>& request) {
    engine::RoutineHandle h = host->StartRoutine(Tools::LoadFileTexture(request));
    int frames = 0;
    // The cap of 10 frames turns a routine that hangs into a failed check below instead of an
    // endless loop.
    while (h.Running() && frames < 10) {
      world->StepFrame(1.0f / 60);
      ++frames;
    }
    EXPECT_FALSE(h.Running());
    return frames;
  }

  std::filesystem::path folder;
  HostComponent*        host = nullptr;
};

TEST_F(FileTextureTest, LoadsAnImageNamedAfterItsFileWithClampedWrap) {
  // Shared between test and routine, so the answers can still be read after the routine has ended.
  auto r      = std::make_shared<Request>();
  r->filename = WritePng("photo.png", 16, 8);
  engine::LogCapture log;
  EXPECT_GE(Run(r), 1);  // completes in a later frame
  EXPECT_TRUE(log.HasLine("[FILE TEXTURE] " + r->filename));
  ASSERT_TRUE(r->result);
  EXPECT_EQ(r->result->width(), 16);
  EXPECT_EQ(r->result->height(), 8);
  EXPECT_EQ(r->result->name, "photo.png");
  EXPECT_EQ(r->result->wrapMode, engine::TextureWrapMode::Clamp);
  EXPECT_FALSE(r->error);
  // No targetSizes were given, so there is no index to report and it stays at -1.
  EXPECT_EQ(r->targetSizeIndex, -1);
}

TEST_F(FileTextureTest, AllowedSizesPickTheMatchingIndex) {
  auto r         = std::make_shared<Request>();
  r->filename    = WritePng("card.png", 16, 8);
  // Width and height must both match in order: 16 x 8 is entry 1, and the swapped 8 x 16 at entry
  // 2 must not be taken.
  r->targetSizes = std::vector<engine::Vector2Int>{{4, 4}, {16, 8}, {8, 16}};
  Run(r);
  ASSERT_TRUE(r->result);
  EXPECT_EQ(r->targetSizeIndex, 1);
}

TEST_F(FileTextureTest, ImageOutsideTheAllowedSizesIsRefusedWithTheRequestsError) {
  const std::string path = WritePng("small.png", 512, 512);
  struct Case {
    std::optional<std::string> customError;
    std::string                expected;
  };
  // Without a text of its own the request gets the default message; with one, that text is passed
  // on unchanged.
  for (const Case& c : {Case{std::nullopt, "Invalid image size!"}, Case{"Cards must be 1024 x 1536", "Cards must be 1024 x 1536"}}) {
    auto r             = std::make_shared<Request>();
    r->filename        = path;
    r->targetSizes     = std::vector<engine::Vector2Int>{{1024, 1536}};
    r->targetSizeError = c.customError;
    Run(r);
    EXPECT_FALSE(r->result);
    ASSERT_TRUE(r->error);
    EXPECT_EQ(*r->error, c.expected);
    EXPECT_EQ(r->targetSizeIndex, -1);
  }
}

// A file cut after its header: a wrong size is refused from the header alone, without the
// decode that would fail on the missing pixels.
TEST_F(FileTextureTest, SizeIsCheckedFromTheHeaderBeforeDecoding) {
  engine::Texture2D tex(16, 8, engine::TextureFormat::RGBA32, false);
  std::vector<uint8_t> png;
  ASSERT_TRUE(engine::EncodePNG(tex, png));
  // The signature takes 8 bytes and the IHDR chunk 25, so byte 33 ends the header; a cut at 40
  // keeps width and height but no pixel data.
  png.resize(40);  // signature and IHDR only
  const std::string path = WriteBytes("cut.png", png);

  engine::LogCapture log;
  auto wrong         = std::make_shared<Request>();
  wrong->filename    = path;
  wrong->targetSizes = std::vector<engine::Vector2Int>{{4, 4}};
  Run(wrong);
  EXPECT_EQ(wrong->error, std::optional<std::string>("Invalid image size!"));
  // Checked before the second run, because the same capture goes on to collect that run's decode
  // failure.
  EXPECT_EQ(log.Count("Could not load"), 0u);

  auto right         = std::make_shared<Request>();
  right->filename    = path;
  // The size now matches the header, so the loader goes on to decode and fails there.
  right->targetSizes = std::vector<engine::Vector2Int>{{16, 8}};
  Run(right);
  EXPECT_FALSE(right->result);
  EXPECT_FALSE(right->error);  // only the size check sets error
  EXPECT_TRUE(log.HasLine("[FILE TEXTURE] Could not load [" + path + "] undecodable image data"));
}

TEST_F(FileTextureTest, MissingEmptyAndGarbageFilesEndWithoutResult) {
  struct Case {
    std::string path;
    std::string line;
  };
  const std::string missing = (folder / "nope.png").string();
  const std::string empty   = WriteBytes("empty.png", {});
  const std::string garbage = WriteBytes("garbage.png", std::vector<uint8_t>(300, 0x42));
  // Each way to fail has its own wording, so the log tells a missing file from an empty or
  // unreadable one while result and error stay unset in all three.
  const Case cases[] = {
      {missing, "[FILE TEXTURE] Could not load [" + missing + "] file not found"},
      {empty, "[FILE TEXTURE] Could not read from handle [" + empty + "] empty file"},
      {garbage, "[FILE TEXTURE] Could not load [" + garbage + "] not a readable image"},
  };
  for (const Case& c : cases) {
    // A new capture per case, so a line from an earlier file cannot satisfy this one.
    engine::LogCapture log;
    auto r      = std::make_shared<Request>();
    r->filename = c.path;
    Run(r);
    EXPECT_FALSE(r->result) << c.path;
    EXPECT_FALSE(r->error) << c.path;
    EXPECT_TRUE(log.HasLine(c.line)) << c.line;
  }
}

TEST_F(FileTextureTest, AnEightByEightImageIsAnImageLikeAnyOther) {
  auto r      = std::make_shared<Request>();
  r->filename = WritePng("icon.png", 8, 8);
  Run(r);
  ASSERT_TRUE(r->result);
  EXPECT_EQ(r->result->width(), 8);
}

TEST_F(FileTextureTest, NameDropsFoldersOfBothSlashKinds) {
  auto r      = std::make_shared<Request>();
  const std::string path = WritePng("a\\b.png", 4, 4);  // a backslash inside a Linux file name
  r->filename = path;
  Run(r);
  ASSERT_TRUE(r->result);
  // The name starts after the last slash of either kind; cutting at the forward slash alone would
  // leave "a\b.png".
  EXPECT_EQ(r->result->name, "b.png");
}

}  // namespace
}  // namespace quom::test
