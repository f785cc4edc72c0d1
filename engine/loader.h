// Scene files: a headerless run of self-describing chunks, each carrying the
// bytes of one field of the scene records or one whole array.
//
// Chunk header, 20 bytes, little-endian: "QZ", element type (0-13), kind,
// count (int32), size (int32, payload bytes = count x element size), packed
// size (int32, 0 for a raw payload), index (int32: material, object or
// light number, 0 for scene chunks); then size payload bytes (packed size
// bytes when that is not 0; packed payloads are skipped, nothing unpacks
// them).
//
// The reader trusts nothing in the file. Whatever it reads, the record it
// leaves either passed the checks at the end of the load (counts and arrays
// agree, every index into an array in range) or is zeroed with every array
// released. A file that ends inside a chunk header or payload, or within a
// 4-byte scan step after the last chunk, fails with kSceneReadError. A size
// that disagrees with count x element size is logged ("Chunk size
// corruption !") as soon as the header is read, and the chunk is read on
// with its declared size.
//
// Chunks the format leaves no room for are logged and skipped, the load
// goes on: an element type above 13, an index with no record (out of range,
// or before the count chunk of its array), a field chunk whose payload is
// larger than its field, an unknown kind, a packed payload. The count
// chunks 0x05 and 0x06 are never skipped: their count is the first 4 bytes
// of the payload (a shorter payload gives the low bytes, the rest are 0).
// An object's material is stored as read, in range or not: the drawing
// passes over an object whose material is not in the list.
//
// Where the reader and writer differ from the plain format, and the fault
// each difference mends:
//   - a negative size or packed size refuses the file (unsafe input: it
//     cannot be a payload length);
//   - a material or object count below 0 or larger than the chunk headers the
//     bytes left can hold refuses the file (unsafe input: an allocation the
//     file cannot fill);
//   - counts and arrays that disagree, or face, strip or neighbour indices
//     outside their arrays, refuse the scene (crash: every later reader
//     indexes by them);
//   - a repeated count or array chunk releases what it replaces (unsafe
//     input: a file repeating it would grow memory without bound);
//   - the writer writes an array the record does not hold with count 0
//     (crash: it would read through the null pointer), and a chunk too large
//     for the format fails the save (failure reported as success).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "engine/chunktable.h"
#include "engine/enginelog.h"
#include "engine/ovx.h"
#include "framework/base/log.h"

// Results of LoadScene and SaveScene, in the framework's error codes.
constexpr int kSceneOk = ERR_NONE;
constexpr int kSceneCantOpen = ERR_CANTOPEN;    // the file cannot be opened
constexpr int kSceneReadError = ERR_READ;       // the file ends inside a chunk, or cannot be read
constexpr int kSceneNoMemory = ERR_NOMEM;       // an array could not be allocated
constexpr int kSceneCantCreate = ERR_CANTCREATE;  // SaveScene: the file cannot be created or written
constexpr int kSceneDamaged = ERR_BADARG;       // sizes or counts that no array can hold, or a
                                                // record that fails the checks after loading

constexpr int kChunkHeaderSize = 20;
constexpr uint8_t kSceneChunkTag0 = 'Q';
constexpr uint8_t kSceneChunkTag1 = 'Z';

// The 20 bytes in front of every payload, in file order.
struct SceneChunkHeader {
  uint8_t tag[2];       // "QZ"
  uint8_t elementType;  // 0-13: an index of ChunkElementSize
  uint8_t kind;         // which field or array the payload fills
  int32_t count;        // elements
  int32_t size;         // payload bytes, count x element size
  int32_t packed;       // 0 for a raw payload, else the bytes in its place
  int32_t index;        // material, object or light number; 0 for the scene
};
static_assert(sizeof(SceneChunkHeader) == kChunkHeaderSize);
// The scene-file unit's state, with its start values.
struct LoaderUnitState {
  // Bytes per element of each element type, filled by InitChunkSizes.
  std::array<int32_t, kChunkElementTypes> ChunkElementSize = kChunkElementBytes;
  // The format version SaveScene writes into chunks 0x01 and 0x02 (1.2),
  // set by InitLoaderUnit: its major and its minor number.
  uint8_t LoaderVersionMajor = 1;
  uint8_t LoaderVersionMinor = 2;
};
extern LoaderUnitState LoaderUnit;

void InitChunkSizes(void);
void InitLoaderUnit(void);

// Zeroes the record, reads the file ("\" in the name is a folder separator)
// and, when the load succeeded, completes the record with the
// precalculation. Any other result leaves the record zeroed. What the record
// held before is dropped, not released: FreeScene it first.
int LoadScene(_OVX_SCENE* scene, std::string_view fileName);
// The same over bytes in memory; name is used for the log line only.
int LoadSceneFromMemory(_OVX_SCENE* scene, const void* data, size_t size, std::string_view name);
// Writes the scene as a new file, replacing an existing one.
int SaveScene(const _OVX_SCENE* scene, std::string_view fileName);

// One line of the scene-file unit: the engine's log (EngineLog).
void LoaderLog(std::string_view text);

class SYS_ByteReader;

// The load in progress: the file's bytes under the bounded cursor and the
// sink its lines go to (the engine log's sink when the load began; null: the
// framework log). Each load makes its own and hands it to every reading
// step, so a chunk can only be read out of a file that is being loaded.
struct SceneLoad {
  SYS_ByteReader& input;
  EngineLogSink log;
  void Log(std::string_view text) const;
};

// One chunk of the load (after the first four bytes "QZ", element type and
// kind, which the caller has read): kSceneOk when the chunk was stored or
// skipped, otherwise the reason the load has to stop. It takes the load in
// progress besides the scene, element type and kind: the load carries the
// cursor and the log sink, so no state of a load is file-scope.
int ReadSceneChunk(SceneLoad& load, _OVX_SCENE* scene, uint8_t elementType, uint8_t kind);
// The save in progress: the file its chunks go to and whether a write to it
// failed. SaveScene makes one and hands it to every writing step, as a load
// hands its SceneLoad to the reading steps.
struct SceneSave {
  std::FILE* output = nullptr;
  bool failed = false;
};

// Appends one raw chunk of count elements from data to the save's file.
// False without a file, for an element type above 13, a negative count or a
// payload too large for the format, and when a write fails (the save is
// then marked failed). It takes the save in progress besides the element
// type, kind, count, index and data: the save carries the file and its
// failure, so no state of a save is file-scope and a chunk can be written
// to any file the caller has open.
bool WriteSceneChunk(SceneSave& save, uint8_t elementType, uint8_t kind, int32_t count, int32_t index,
                     const void* data);

// The plain allocator of the module: zero-filled, untracked. The arrays
// computed after loading come from here and go back through LoaderRelease.
void* LoaderGetMem(size_t size);
void LoaderRelease(void* block);

