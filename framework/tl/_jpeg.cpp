// The JPEG filter. libjpeg's own error handling ends the process; here a
// fatal error longjmps back to the function that set the jump point, which
// releases what the plain state record on the heap holds. No object with a
// destructor is alive across those frames.
// A frame is weighed against the file before the library or the reader
// takes memory for it: a 200-byte file claiming 46340 x 46340 pixels made
// them take over 2 GB before the data ran out.
#include "framework/tl/_jpeg.h"

// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

#include <csetjmp>
#include <cstring>
#include <string_view>

#include "framework/base/file.h"
#include "framework/base/log.h"
#include "framework/base/mem.h"
#include "framework/tl/filterutil.h"

#define TL_JPEG_LOG(level, ...) SYS_LOG_TAGGED(level, "[TL][jpeg]", __VA_ARGS__)

namespace {

using namespace tlfilter;

constexpr int64_t kJfifAt = 6;
constexpr int kMaxQuality = 100;
constexpr int kMaxSmoothing = 100;
// What the source hands the decoder once the file is used up: an
// end-of-image marker, so that a truncated file ends instead of being read
// again from its start.
const JOCTET kFakeEoi[2] = {0xFF, JPEG_EOI};

struct JpegErrors {
  jpeg_error_mgr mgr;  // first, so the library's pointer is this record's
  jmp_buf jump;
  void (*emit)(j_common_ptr, int);  // the library's own message routine
  bool warned;                      // the library found damaged data
};

// Prints the library's message and returns to the jump point.
void jpegErrorExit(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  (*info->err->output_message)(info);
  std::longjmp(errors->jump, 1);
}

void jpegEmitMessage(j_common_ptr info, int level) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  if (level < 0) errors->warned = true;
  errors->emit(info, level);
}

void InstallErrors(JpegErrors* errors) {
  jpeg_std_error(&errors->mgr);
  errors->mgr.error_exit = jpegErrorExit;
  errors->emit = errors->mgr.emit_message;
  errors->mgr.emit_message = jpegEmitMessage;
}

struct JpegSource {
  jpeg_source_mgr mgr;  // first, so the library's pointer is this record's
  const uint8_t* data;
  size_t size;
  bool fed;     // the file has been handed out
  bool hitEnd;  // the decoder wanted bytes past the end
};

void jpegInitSource(j_decompress_ptr) {}
void jpegTermSource(j_decompress_ptr) {}

// The whole file the first time, an end-of-image marker after that.
boolean jpegFillInputBuffer(j_decompress_ptr info) {
  auto* source = reinterpret_cast<JpegSource*>(info->src);
  if (!source->fed) {
    source->fed = true;
    source->mgr.next_input_byte = source->data;
    source->mgr.bytes_in_buffer = source->size;
  } else {
    source->hitEnd = true;
    source->mgr.next_input_byte = kFakeEoi;
    source->mgr.bytes_in_buffer = sizeof kFakeEoi;
  }
  return TRUE;
}

// A skip past the end stops at the end, where the marker waits.
void jpegSkipInputData(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  auto* source = reinterpret_cast<JpegSource*>(info->src);
  if (!source->fed) jpegFillInputBuffer(info);
  if (static_cast<unsigned long>(count) > source->mgr.bytes_in_buffer) {
    jpegFillInputBuffer(info);
    return;
  }
  source->mgr.next_input_byte += count;
  source->mgr.bytes_in_buffer -= static_cast<size_t>(count);
}

// Next byte NULL and count 0: the first read asks for the file.
void PrepareSource(JpegSource* source, const uint8_t* data, size_t size) {
  *source = {};
  source->mgr.init_source = jpegInitSource;
  source->mgr.fill_input_buffer = jpegFillInputBuffer;
  source->mgr.skip_input_data = jpegSkipInputData;
  source->mgr.resync_to_restart = jpeg_resync_to_restart;
  source->mgr.term_source = jpegTermSource;
  source->data = data;
  source->size = size;
}

struct JpegReadState {
  jpeg_decompress_struct info;
  JpegErrors errors;
  JpegSource source;
  bool created;
  uint8_t* pixels;
};

// The least data a frame's scans take, in bits: every 8 x 8 block of every
// component is coded in some scan, with at least one Huffman code of one
// bit or more (a sequential scan codes its DC difference and its end of
// block, a progressive one its first DC pass). The library has counted each
// component's blocks by the time the header is read; MCUs of interleaved
// scans add blocks past the edges, which only raises what the file holds.
uint64_t LeastScanBits(const jpeg_decompress_struct& info) {
  uint64_t blocks = 0;
  for (int c = 0; c < info.num_components; ++c)
    blocks += uint64_t(info.comp_info[c].width_in_blocks) * info.comp_info[c].height_in_blocks;
  return blocks;
}

// The bytes the file holds after the header: the scans' data all come after
// the first scan's header, where the library stops reading it. The source
// has handed out the whole file at once, so what it still holds is the rest
// of the file, unless the header ran past the end.
uint64_t BytesAfterHeader(const JpegSource& source) {
  return source.fed && !source.hitEnd ? source.mgr.bytes_in_buffer : 0;
}

// Whether the file is too short for the frame it claims, one bit to a block.
bool FrameLargerThanItsFile(const jpeg_decompress_struct& info, const JpegSource& source) {
  constexpr uint64_t kBitsPerByte = 8;
  const uint64_t bits = LeastScanBits(info);
  return (bits + kBitsPerByte - 1) / kBitsPerByte > BytesAfterHeader(source);
}

void ReleaseRead(JpegReadState* s) {
  if (s->created) jpeg_destroy_decompress(&s->info);
  SYS_MemFree(s->pixels);
  SYS_MemFree(s);
}

// The decode proper; a library error leaves it by longjmp to jpegRead.
// Returns the error code or 0.
int Decode(JpegReadState* s, txBitmap* b) {
  jpeg_decompress_struct* info = &s->info;
  jpeg_CreateDecompress(info, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
  s->created = true;
  info->src = &s->source.mgr;

  jpeg_read_header(info, TRUE);
  int64_t bytes = int64_t(info->image_width) * info->image_height * info->num_components;
  if (bytes <= 0 || bytes > INT32_MAX) return ERR_NOMEM;
  // An arithmetic-coded scan may take less than a bit to a block, and the
  // library pads one whose data run out with zeros without a warning, so no
  // file is too short for such a frame (one of 140 bytes took 2.3 GB).
  // libjpeg 6b has no arithmetic decoder: there such a file fails with this
  // library error, which the reader reports as 5, and so it does here,
  // before anything is allocated.
  if (info->arith_code) ERREXIT(info, JERR_ARITH_NOTIMPL);
  if (FrameLargerThanItsFile(*info, s->source)) return TX_ERR_SHORT;
  jpeg_start_decompress(info);
  int64_t rowBytes = int64_t(info->output_width) * info->output_components;
  bytes = rowBytes * info->output_height;
  if (bytes <= 0 || bytes > INT32_MAX) return ERR_NOMEM;
  // Every row is written before the block is handed out, so it is not
  // cleared first: the source never suspends, so each call gives its row (a
  // cut stream is padded by the library behind the end-of-image marker the
  // source hands out, a damaged one gives its rows as decoded), and a
  // library error leaves by longjmp, after which the block is released.
  s->pixels = static_cast<uint8_t*>(SYS_MemGetFilledTagged(static_cast<size_t>(bytes), "jpegRead: bitmap"));
  if (!s->pixels) return ERR_NOMEM;
  while (info->output_scanline < info->output_height) {
    JSAMPROW row = s->pixels + info->output_scanline * rowBytes;
    if (jpeg_read_scanlines(info, &row, 1) != 1) return TX_ERR_SHORT;
  }
  jpeg_finish_decompress(info);
  // The data ran out inside the image: the rest would be made up.
  if (s->source.hitEnd && s->errors.warned) return TX_ERR_SHORT;

  b->width = static_cast<int32_t>(info->image_width);
  b->height = static_cast<int32_t>(info->image_height);
  b->bits = 8 * info->output_components;
  b->type = TX_TYPE_RGB;
  b->subtype = SubtypeOf(b->bits, false);
  b->sizes[0] = static_cast<int32_t>(bytes);
  return 0;
}

}  // namespace

int jpegDetect(const uint8_t* buffer, int64_t length) {
  if (!buffer || length < kJfifAt + 4) return TX_ERR_FORMAT;
  return std::memcmp(buffer + kJfifAt, "JFIF", 4) == 0 ? 0 : TX_ERR_FORMAT;
}

txBitmap* jpegRead(const uint8_t* buffer, int64_t length) {
  errClear();
  if (!buffer || length <= 0) return Fail(nullptr, TX_ERR_SHORT);
  txBitmap* const b = txNewBitmapTagged("jpegRead: struct");
  auto* s = static_cast<JpegReadState*>(SYS_MemGet(sizeof(JpegReadState)));
  if (!b || !s) {
    SYS_MemFree(s);
    return Fail(b, ERR_NOMEM);
  }
  std::memset(s, 0, sizeof *s);
  InstallErrors(&s->errors);
  s->info.err = &s->errors.mgr;
  PrepareSource(&s->source, buffer, static_cast<size_t>(length));
  if (setjmp(s->errors.jump)) {
    ReleaseRead(s);
    return Fail(b, ERR_NOMEM);
  }
  int code = Decode(s, b);
  if (code != 0) {
    ReleaseRead(s);
    return Fail(b, code);
  }
  b->data[0] = s->pixels;
  s->pixels = nullptr;
  ReleaseRead(s);
  if (txVerbose()) {
    TL_JPEG_LOG(SYS_DBG_MSG, " JPEG: %s\n", txCurrentName());
    TL_JPEG_LOG(SYS_DBG_MSG, "  size: %dx%d bits: %d\n", b->width, b->height, b->bits);
    TL_JPEG_LOG(SYS_DBG_MSG, "  imagesize[0]: %lu\n", static_cast<unsigned long>(b->sizes[0]));
  }
  return b;
}

namespace {

struct JpegWriteState {
  jpeg_compress_struct info;
  JpegErrors errors;
  bool created;
  SYS_File_p file;
};

int ReleaseWrite(JpegWriteState* s, int code) {
  if (s->created) jpeg_destroy_compress(&s->info);
  if (s->file) SYS_FileClose(s->file);
  SYS_MemFree(s);
  if (code == 0) return 0;
  errSetLastError(code);
  return -1;
}

int32_t Clamped(int32_t value, int32_t high) { return value < 0 ? 0 : value > high ? high : value; }

// The options of the loader onto the compressor, then the rows; a library
// error leaves by longjmp to JPGWRITE.
void Encode(jpeg_compress_struct* info, const uint8_t* pixels, int32_t width, int32_t height, int32_t components) {
  info->input_components = components;
  info->in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  info->image_width = static_cast<JDIMENSION>(width);
  info->image_height = static_cast<JDIMENSION>(height);
  jpeg_set_defaults(info);
  jpeg_set_quality(info, static_cast<int>(txOptionValue(TX_OPT_JPEG_QUALITY)),
                   txOptionValue(TX_OPT_JPEG_BASELINE) ? TRUE : FALSE);
  info->optimize_coding = txOptionValue(TX_OPT_JPEG_OPTIMIZE) ? TRUE : FALSE;
  info->smoothing_factor = Clamped(txOptionValue(TX_OPT_JPEG_SMOOTHING), kMaxSmoothing);
  if (txOptionValue(TX_OPT_JPEG_PROGRESSIVE)) jpeg_simple_progression(info);
  jpeg_start_compress(info, TRUE);
  const int64_t rowBytes = int64_t(width) * components;
  while (info->next_scanline < info->image_height) {
    auto row = const_cast<JSAMPROW>(pixels + info->next_scanline * rowBytes);
    jpeg_write_scanlines(info, &row, 1);
  }
  jpeg_finish_compress(info);
}

}  // namespace

int JPGWRITE(const char* path, const uint8_t* pixels, int32_t width, int32_t height, int32_t components) {
  errClear();
  if (!path || !pixels || width <= 0 || height <= 0 || (components != 1 && components != 3)) {
    errSetLastError(ERR_BADARG);
    return -1;
  }
  auto* s = static_cast<JpegWriteState*>(SYS_MemGet(sizeof(JpegWriteState)));
  if (!s) {
    errSetLastError(ERR_NOMEM);
    return -1;
  }
  std::memset(s, 0, sizeof *s);
  InstallErrors(&s->errors);
  s->info.err = &s->errors.mgr;
  if (setjmp(s->errors.jump)) return ReleaseWrite(s, ERR_NOMEM);
  jpeg_CreateCompress(&s->info, JPEG_LIB_VERSION, sizeof(jpeg_compress_struct));
  s->created = true;
  s->file = SYS_FileOpen(path, SYS_FILE_WRITE);
  if (!s->file) return ReleaseWrite(s, ERR_CANTCREATE);
  // libjpeg writes through stdio: only a plain file on disk has a stream.
  if (s->file->handler != &SYS_FileHandlerRegular || !s->file->handle) return ReleaseWrite(s, ERR_CANTCREATE);
  auto* stream = static_cast<FILE*>(s->file->handle);
  jpeg_stdio_dest(&s->info, stream);
  if (txVerbose()) {
    TL_JPEG_LOG(SYS_DBG_MSG, " JPEG name: %s\n", path);
    TL_JPEG_LOG(SYS_DBG_MSG, "  size: %dx%d %dbits\n", width, height, components * 8);
  }
  Encode(&s->info, pixels, width, height, components);
  if (std::fflush(stream) != 0 || std::ferror(stream)) return ReleaseWrite(s, ERR_CANTCREATE);
  return ReleaseWrite(s, 0);
}

namespace {

// The grey companion of a colour file, named as the loader looks for it:
// the path's stem (built in a block of its own), "_a", then the extension.
// A new tracked block that the caller releases, or null with error 5.
char* AlphaFileName(const char* path) {
  const std::string_view whole(path);
  size_t dot = whole.rfind('.');
  const size_t sep = whole.find_last_of("\\/");
  if (dot == std::string_view::npos || (sep != std::string_view::npos && dot < sep)) dot = whole.size();
  // Both blocks come zero-filled: the stem needs no terminator of its own.
  auto* base = static_cast<char*>(SYS_MemGetTagged(dot + 1, "jpegWrite: base"));
  const size_t room = whole.size() + sizeof "_a";
  auto* name = base ? static_cast<char*>(SYS_MemGetTagged(room, "jpegWrite: fn")) : nullptr;
  if (name) {
    std::memcpy(base, path, dot);
    std::snprintf(name, room, "%s_a%s", base, path + dot);
  } else {
    errSetLastError(ERR_NOMEM);
  }
  SYS_MemFree(base);
  return name;
}

// Bytes per pixel of a writable bitmap, or 0. A `type` above 1 is a kind
// number or compressed blocks, which the writer does not take.
int32_t StepOf(const txBitmap* b) {
  if (!b || b->type > TX_TYPE_RGB || !b->data[0] || b->width <= 0 || b->height <= 0) return 0;
  int32_t bits;
  switch (b->subtype) {
    case TX_SUB_24:
    case TX_SUB_24_SWAPPED: bits = 24; break;
    case TX_SUB_32: bits = 32; break;
    case TX_SUB_GREY: bits = 8; break;
    default: return 0;
  }
  return b->bits == bits && b->sizes[0] >= int64_t(b->width) * b->height * (bits / 8) ? bits / 8 : 0;
}

// The colour bytes of every pixel as R, G, B, whatever order the bitmap
// keeps them in.
void PackColour(const txBitmap* b, int32_t step, uint8_t* out) {
  const bool swap = ColourBytesRunBgr(b);
  const int64_t pixels = int64_t(b->width) * b->height;
  const uint8_t* in = b->data[0];
  for (int64_t k = 0; k < pixels; ++k, in += step, out += 3) {
    out[0] = in[swap ? 2 : 0];
    out[1] = in[1];
    out[2] = in[swap ? 0 : 2];
  }
}

void PackAlpha(const txBitmap* b, uint8_t* out) {
  const int64_t pixels = int64_t(b->width) * b->height;
  for (int64_t k = 0; k < pixels; ++k) out[k] = b->data[0][k * 4 + 3];
}

}  // namespace

int jpegWrite(const char* path, txBitmap* bitmap) {
  errClear();
  const int32_t step = StepOf(bitmap);
  if (!path || !step) {
    errSetLastError(path && bitmap ? TX_ERR_WRITETYPE : ERR_BADARG);
    return -1;
  }
  txFilterJPEG.param1 = Clamped(static_cast<int32_t>(txFilterJPEG.param1), kMaxQuality);
  const int32_t w = bitmap->width, h = bitmap->height;
  // Grey and R, G, B images go out as they are.
  if (step == 1 || (step == 3 && !ColourBytesRunBgr(bitmap))) return JPGWRITE(path, bitmap->data[0], w, h, step);

  const auto bytes = static_cast<size_t>(int64_t(w) * h * 3);
  auto* buffer = static_cast<uint8_t*>(SYS_MemGetTagged(bytes, "jpegWrite: temp buffer"));
  if (!buffer) {
    errSetLastError(ERR_NOMEM);
    return -1;
  }
  PackColour(bitmap, step, buffer);
  int result = JPGWRITE(path, buffer, w, h, 3);
  if (result == 0 && step == 4) {
    PackAlpha(bitmap, buffer);
    char* alphaPath = AlphaFileName(path);
    result = alphaPath ? JPGWRITE(alphaPath, buffer, w, h, 1) : -1;
    SYS_MemFree(alphaPath);
  }
  SYS_ErrKeeper keep;
  SYS_MemFree(buffer);
  return result;
}
