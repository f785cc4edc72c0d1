// Decoding a 2048 x 2048 PNG and JPEG through the texture loader against the
// least any reader must do: read the file with stdio and decode it from
// memory with the same library. The loader should cost at most 10 % more for
// the PNG and 3 % more for the JPEG, a photo-like picture. It prints only
// figures measured side by side: medians of rounds in which the two sides run
// in turns, each call from the same memory state (bench::Settle, with the
// allocator started as the framework starts it), the pages each call faults
// in beside its time.
//
// The files are written by the loader's own writers into a temporary folder.
#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/base/log.h"
#include "framework/base/mem.h"
#include "framework/tl/TL.h"
#include "bench/benchutil.h"

namespace {

using bench::ReadWhole;

constexpr int kSide = 2048;
constexpr int kRounds = 21;  // at least 9
constexpr double kPngGoal = 1.10;
constexpr double kJpegGoal = 1.03;
// More than either side takes at once (the file and 12 MiB of pixels), and
// below the 64 MiB up to which the framework's heap keeps released blocks.
constexpr size_t kSettleBytes = size_t{48} << 20;

const bench::TempFolder folder("image-bench");
std::string pngPath, jpegPath;

// A picture with gradients and fine detail, so neither format has it easy.
txBitmap* Picture() {
  txBitmap* b = txCreateDummy(0, kSide, kSide);
  b->type = TX_TYPE_RGB;
  uint8_t* p = b->data[0];
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x, p += 3) {
      p[0] = static_cast<uint8_t>(x / 8);
      p[1] = static_cast<uint8_t>(y / 8);
      p[2] = static_cast<uint8_t>((x ^ y) & 0x3F);
    }
  return b;
}

// Smooth noise: values of a grid of `cell` pixels, from a fixed sequence,
// blended between the grid points.
class ValueNoise {
 public:
  explicit ValueNoise(int cell, uint32_t seed) : cell_(cell), points_(kSide / cell + 2) {
    values_.resize(size_t(points_) * points_);
    for (float& v : values_) v = float((seed = seed * 1664525u + 1013904223u) >> 8) / float(1 << 24);
  }
  float At(int x, int y) const {
    const int gx = x / cell_, gy = y / cell_;
    const float fx = float(x % cell_) / float(cell_), fy = float(y % cell_) / float(cell_);
    const float top = Value(gx, gy) + (Value(gx + 1, gy) - Value(gx, gy)) * fx;
    const float bottom = Value(gx, gy + 1) + (Value(gx + 1, gy + 1) - Value(gx, gy + 1)) * fx;
    return top + (bottom - top) * fy;
  }

 private:
  float Value(int gx, int gy) const { return values_[size_t(gy) * points_ + gx]; }
  int cell_, points_;
  std::vector<float> values_;
};

// A picture with the make of a photograph: a clouded sky brightening
// towards the horizon, large soft shapes, textures at several scales and
// grain, so that the JPEG spends its bits as it does on the disk's pictures.
txBitmap* PhotoLike() {
  txBitmap* b = txCreateDummy(0, kSide, kSide);
  b->type = TX_TYPE_RGB;
  const ValueNoise shapes(256, 1), texture(32, 2), fine(4, 3), finest(2, 4);
  uint32_t grain = 7;
  uint8_t* p = b->data[0];
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x, p += 3) {
      const float sky = float(y) / kSide;
      const float land =
          shapes.At(x, y) * 0.45f + texture.At(x, y) * 0.3f + fine.At(x, y) * 0.15f + finest.At(x, y) * 0.1f;
      const float clouds = texture.At(x, y) * 0.15f + fine.At(x, y) * 0.05f;
      const float light = y < kSide / 3 ? 0.4f + 0.4f * sky + clouds : land;
      for (int c = 0; c < 3; ++c) {
        grain = grain * 1664525u + 1013904223u;
        const float tint = c == 0 ? 0.9f : c == 1 ? 1.0f : (y < kSide / 3 ? 1.2f : 0.7f);
        const float v = 255.0f * light * tint + float(grain >> 28) - 8.0f;
        p[c] = uint8_t(std::clamp(v, 0.0f, 255.0f));
      }
    }
  return b;
}

bool Prepare() {
  if (!folder.made()) return false;
  pngPath = folder / "picture.png";
  jpegPath = folder / "picture.jpg";
  txInit(nullptr);
  txOptions(TX_OPT_ORDER, TX_TYPE_RGB);  // the libraries' own order: no swap on either side
  txBitmap* picture = Picture();
  txBitmap* photo = PhotoLike();
  bool ok = txSave(txFilterPNG.id, pngPath.c_str(), picture) == 0 && txSave(txFilterJPEG.id, jpegPath.c_str(), photo) == 0;
  txFree(&picture);
  txFree(&photo);
  return ok;
}


void ThroughLoader(const std::string& path) {
  txBitmap* b = txLoad(path.c_str());
  if (!b) std::abort();
  benchmark::DoNotOptimize(b->data[0]);
  txFree(&b);
}

struct MemoryFile {
  const uint8_t* data;
  size_t size, at;
};

void FromMemory(png_structp png, png_bytep out, png_size_t count) {
  auto* file = static_cast<MemoryFile*>(png_get_io_ptr(png));
  if (count > file->size - file->at) png_error(png, "short file");
  std::copy_n(file->data + file->at, count, out);
  file->at += count;
}

// libpng alone: the same untransformed decode into a new block, as a
// reader that hands out its image must make one.
uint8_t* PngBare(const std::vector<uint8_t>& bytes) {
  MemoryFile file{bytes.data(), bytes.size(), 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) std::abort();
  png_set_read_fn(png, &file, FromMemory);
  png_read_info(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info), height = png_get_image_height(png, info);
  auto* pixels = static_cast<uint8_t*>(std::malloc(rowBytes * height));
  auto* rows = static_cast<png_bytep*>(std::malloc(height * sizeof(png_bytep)));
  for (size_t y = 0; y < height; ++y) rows[y] = pixels + y * rowBytes;
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::free(rows);
  return pixels;
}

// libjpeg alone: the library's memory source, rows straight into a new block.
uint8_t* JpegBare(const std::vector<uint8_t>& bytes) {
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  jpeg_start_decompress(&info);
  const size_t rowBytes = size_t(info.output_width) * info.output_components;
  auto* pixels = static_cast<uint8_t*>(std::malloc(rowBytes * info.output_height));
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = pixels + info.output_scanline * rowBytes;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return pixels;
}

void PngBareFromFile() {
  uint8_t* pixels = PngBare(ReadWhole(pngPath));
  benchmark::DoNotOptimize(pixels);
  std::free(pixels);
}

void JpegBareFromFile() {
  uint8_t* pixels = JpegBare(ReadWhole(jpegPath));
  benchmark::DoNotOptimize(pixels);
  std::free(pixels);
}

void PngLoaderOnce() { ThroughLoader(pngPath); }
void JpegLoaderOnce() { ThroughLoader(jpegPath); }

// The two sides in turns, each call from the same memory state; prints the
// medians and returns their ratio.
double Ratio(const char* what, void (*loader)(), void (*bare)()) {
  auto [ours, theirs] = bench::Interleaved(loader, bare, kRounds, [] { bench::Settle(kSettleBytes); });
  std::printf("%s: loader %.2f ms %.0f faults, library alone %.2f ms %.0f faults\n", what, ours.ms, ours.faults,
              theirs.ms, theirs.faults);
  return ours.ms / theirs.ms;
}

}  // namespace

int main() {
  SYS_MemInit();  // the heap as the framework's start tunes it
  if (!Prepare()) {
    std::fprintf(stderr, "image_bench: cannot write the pictures to %s (error %d)\n", folder.path().c_str(),
                 errGetLastError());
    return 1;
  }
  std::printf("%dx%d, the median of %d rounds each, loader and library in turns from one memory state\n", kSide,
              kSide, kRounds);
  const double png = Ratio("PNG", PngLoaderOnce, PngBareFromFile);
  const double jpeg = Ratio("JPEG, photo-like", JpegLoaderOnce, JpegBareFromFile);
  std::printf("PNG loader / libpng = %.3f (goal: at most %.2f), JPEG loader / libjpeg = %.3f (goal: at most %.2f)\n",
              png, kPngGoal, jpeg, kJpegGoal);
  return 0;
}
