// PNG encode and decode of a card-sized picture (1024 x 1536 RGBA) through our image layer,
// next to the same work done by calling libpng's row API by hand, so one run shows what the
// layer costs on top of the codec. A DXT5 compression of the same picture is listed too.
#include <benchmark/benchmark.h>
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/render/image/Image.h"

using namespace engine;

namespace {

constexpr int kWidth  = 1024;
constexpr int kHeight = 1536;

// Photo-like content: smooth ramps with a little noise, so the deflate work is realistic.
const Texture2D& Picture() {
  // Built on the first call and then shared. The benchmarks call this before their loops, so
  // generation is not timed.
  static const Texture2D picture = [] {
    Texture2D t(kWidth, kHeight, TextureFormat::RGBA32, false);
    std::vector<Color32> px(size_t(kWidth) * kHeight);
    // A fixed seed gives the same pixels in every run, which keeps encoded sizes comparable.
    uint32_t seed = 12345;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        // Unsigned arithmetic wraps at 32 bits by design; the top three bits become noise from 0
        // to 7.
        seed = seed * 1664525u + 1013904223u;
        const uint8_t n = uint8_t(seed >> 29);
        // The ramps end at 255 (1023 / 4 and 1535 / 6), so noise can wrap a byte: 255 + 7 is
        // stored as 6. Blue has no noise and peaks at 2558 / 10 = 255.
        px[size_t(y) * kWidth + x] = Color32(uint8_t(x / 4 + n), uint8_t(y / 6 + n), uint8_t((x + y) / 10), 255);
      }
    t.SetPixels32(px);
    return t;
  }();
  return picture;
}

// Both decode benchmarks read this one encoding, so they inflate the same bytes.
const std::vector<uint8_t>& PictureFile() {
  static const std::vector<uint8_t> file = [] {
    std::vector<uint8_t> png;
    EncodePNG(Picture(), png);
    return png;
  }();
  return file;
}

// ---- libpng by hand: bottom-first rows through row pointers, memory in and out.

void WriteToVector(png_structp png, png_bytep data, png_size_t length) {
  // The vector passed to png_set_write_fn; libpng calls this once per chunk of output.
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Expects tightly packed rows of w * 4 bytes, bottom row first. On false, out may hold the part
// written before the error.
bool DirectEncode(const uint8_t* rgba, int w, int h, std::vector<uint8_t>& out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop   info = png_create_info_struct(png);
  // Filled before setjmp, so a jump back on error still finds the vector intact and it is
  // destroyed on return.
  std::vector<png_bytep> rows(static_cast<size_t>(h));
  // PNG stores the top row first, so the order is reversed: for a height of 1536, rows[0] points
  // at memory row 1535. The const_cast is needed only for the signature; writing does not change
  // the pixels.
  for (int y = 0; y < h; ++y) rows[size_t(y)] = const_cast<png_bytep>(rgba + size_t(h - 1 - y) * size_t(w) * 4);
  // Clearing keeps the capacity, so repeated encodes into one vector stop reallocating after the
  // first.
  out.clear();
  // With no error handler given, libpng reports a failure by jumping back here, where the structs
  // are freed.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, WriteToVector, nullptr);
  png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// A read position over bytes it does not own; at never exceeds size.
struct Reader {
  const uint8_t* data;
  size_t         size, at;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* r = static_cast<Reader*>(png_get_io_ptr(png));
  // png_error does not return, so nothing is copied past the end. With size 100 and at 96, a
  // request for 8 bytes ends the decode.
  if (r->at + length > r->size) png_error(png, "truncated");
  std::memcpy(out, r->data + r->at, length);
  r->at += length;
}

bool DirectDecode(const std::vector<uint8_t>& file, std::vector<uint8_t>& rgba) {
  png_structp png  = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop   info = png_create_info_struct(png);
  Reader      reader{file.data(), file.size(), 0};
  // Declared ahead of setjmp but sized later, because the height is known only from the header.
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &reader, ReadFromMemory);
  png_read_info(png, info);
  // Together these four bring other PNG layouts to 8-bit RGBA: palettes and low-depth grey are
  // expanded, 16-bit samples cut to 8, grey spread over three channels, and opaque alpha added
  // where there is none. The buffer's four bytes per pixel depend on it.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  // Must follow the transformations, as it makes libpng compute the row layout they produce.
  png_read_update_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  rgba.resize(size_t(w) * h * 4);
  rows.resize(h);
  // Flips the rows again, so the result is bottom first like the texture's raw data.
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = rgba.data() + size_t(h - 1 - y) * w * 4;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// ---- the benchmarks

void BM_EncodePng_Layer(benchmark::State& state) {
  const Texture2D& picture = Picture();
  std::vector<uint8_t> png;
  for (auto _ : state) {
    EncodePNG(picture, png);
    benchmark::DoNotOptimize(png.data());
  }
  state.counters["bytes"] = double(png.size());
  // Throughput counts raw pixel bytes, not compressed ones, so both encoders are measured on one
  // scale.
  state.SetBytesProcessed(state.iterations() * int64_t(picture.GetRawTextureData().size()));
}
BENCHMARK(BM_EncodePng_Layer)->Unit(benchmark::kMillisecond);

void BM_EncodePng_DirectLibpng(benchmark::State& state) {
  const Texture2D& picture = Picture();
  std::vector<uint8_t> png;
  for (auto _ : state) {
    DirectEncode(picture.GetRawTextureData().data(), kWidth, kHeight, png);
    benchmark::DoNotOptimize(png.data());
  }
  state.counters["bytes"] = double(png.size());
  state.SetBytesProcessed(state.iterations() * int64_t(picture.GetRawTextureData().size()));
}
BENCHMARK(BM_EncodePng_DirectLibpng)->Unit(benchmark::kMillisecond);

void BM_DecodePng_Layer(benchmark::State& state) {
  const std::vector<uint8_t>& file = PictureFile();
  // Starts at 1 x 1 so that the width check after the loop can tell that a decode took place.
  Texture2D t(1, 1);
  for (auto _ : state) {
    DecodePNG(file.data(), file.size(), t);
    benchmark::DoNotOptimize(t.GetRawTextureData().data());
  }
  if (t.width() != kWidth) state.SkipWithError("decode failed");
  state.SetBytesProcessed(state.iterations() * int64_t(size_t(kWidth) * kHeight * 4));
}
BENCHMARK(BM_DecodePng_Layer)->Unit(benchmark::kMillisecond);

void BM_DecodePng_DirectLibpng(benchmark::State& state) {
  const std::vector<uint8_t>& file = PictureFile();
  std::vector<uint8_t> rgba;
  for (auto _ : state) {
    DirectDecode(file, rgba);
    benchmark::DoNotOptimize(rgba.data());
  }
  // PNG is lossless, so the pixels must match the source exactly; this also catches a wrong row
  // order.
  if (rgba != Picture().GetRawTextureData()) state.SkipWithError("direct decode differs");
  state.SetBytesProcessed(state.iterations() * int64_t(size_t(kWidth) * kHeight * 4));
}
BENCHMARK(BM_DecodePng_DirectLibpng)->Unit(benchmark::kMillisecond);

void BM_CompressDxt5(benchmark::State& state) {
  // Copied out once, so the loop times only the compression and the allocation of its result.
  const std::vector<Color32> px = Picture().GetPixels32();
  for (auto _ : state) {
    std::vector<uint8_t> blocks = CompressDXT5(px.data(), kWidth, kHeight);
    benchmark::DoNotOptimize(blocks.data());
  }
}
BENCHMARK(BM_CompressDxt5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
