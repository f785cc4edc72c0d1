/*
 * Reads an effect project file into its records in two passes: ReadAll checks each count against
 * the bytes left and fills the operators and keys, keeping the scene and layer paths aside. Only
 * after the whole file has passed does EffectLoadProjectStatus load each scene and layer those
 * paths name. Scenes go through the process-wide cache in EffectUnit, keyed by file name, so a
 * name seen before shares the earlier scene instead of loading again. EffectFreeProject undoes a
 * load: it first drops the cache entries that point into the project, then releases its scenes and
 * layers.
 */
#include "engine/effect.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/loader.h"
#include "engine/particles.h"
#include "engine/scenefree.h"
#include "engine/scenetex.h"
#include "engine/scenetext.h"
#include "framework/base/bytes.h"

// Process-wide: each project load reads and extends this one cache, and EffectFreeProject prunes
// it.
EffectUnitState EffectUnit;
// Empty until the application plugs its layer routines in; the calls in this file check each
// pointer before using it.
EffectInterfaceHooks EffectInterfaces;

namespace {

constexpr std::string_view kDataFolder = "data\\";
constexpr std::string_view kTextureFolder = "textures";
constexpr int32_t kParticlesPerScene = 5000;
constexpr size_t kKeyPointerSize = 4;  // a pointer of the writer's memory, meaningless here
constexpr size_t kKeyPadding = 3;

// Takes one fixed 256-byte block whose first byte is the length, so a length of at most 255 always
// fits the bytes after it. When the reader cannot supply the block, the result is an empty string.
ShortString ReadShortString(SYS_ByteReader& in) {
  std::span<const uint8_t> block = in.take(kFexShortStringSize);
  if (block.empty()) return {};
  return ShortString(std::string_view(reinterpret_cast<const char*>(block.data()) + 1, block[0]));
}

// A count the bytes cannot hold is caught by the size checks that follow.
bool NotNegative(int32_t count) { return count >= 0; }

// The paths are kept until the scenes and layers load, after the whole file
// has been checked.
struct ProjectPaths {
  std::vector<ShortString> scenes;
  std::vector<ShortString> interfaces;
};

// Every refusal goes through here, so a failed read leaves the project as a default record without
// arrays and returns kEffectDamaged.
int Refuse(FEX_Project& project, std::string& error, std::string why) {
  project = FEX_Project{};
  error = std::move(why);
  return kEffectDamaged;
}

// Reads one 304-byte operator record; keycount is only read here and is checked later, before any
// of its keys are read.
void ReadOperator(SYS_ByteReader& in, FEX_Operator& op) {
  op.optype = in.i32();
  op.target = in.i32();
  in.copy(op.params);
  in.skip(kKeyPointerSize);
  op.keycount = in.i32();
  op.name = ReadShortString(in);
}

// Reads one 24-byte key: two times, the ease byte, three padding bytes to reach offset 12, then
// the three values.
void ReadKey(SYS_ByteReader& in, FEX_Key& key) {
  key.starttime = in.i32();
  key.endtime = in.i32();
  key.ease = in.u8();
  in.skip(kKeyPadding);
  key.startvalue = in.i32();
  key.midvalue = in.i32();
  key.endvalue = in.i32();
}

// Touches only project, paths and error: scenes and layers are given empty records here and are
// loaded by the caller.
int ReadAll(FEX_Project& project, std::span<const uint8_t> bytes, ProjectPaths& paths, std::string& error) {
  project = FEX_Project{};
  SYS_ByteReader in(bytes);
  project.name = ReadShortString(in);
  project.reserved1 = in.i32();
  project.reserved2 = in.i32();
  project.reserved3 = in.i32();
  project.reserved4 = in.i32();
  const int32_t scenes = in.i32();
  const int32_t interfaces = in.i32();
  const int32_t operators = in.i32();
  if (!in.ok()) return Refuse(project, error, "the header is cut short");
  if (!NotNegative(scenes) || !NotNegative(interfaces) || !NotNegative(operators))
    return Refuse(project, error,
                  "negative counts: " + std::to_string(scenes) + " scenes, " + std::to_string(interfaces) +
                      " interfaces, " + std::to_string(operators) + " operators");
  // Computed in 64 bits so a huge count cannot wrap. For example, 0x7fffffff operators need about
  // 6.5e11 bytes, so the file is refused before the operator array is made. One scene and one
  // operator need 256 + 304 = 560 bytes after the 284-byte header.
  const uint64_t fixed =
      kFexShortStringSize * (uint64_t(scenes) + uint64_t(interfaces)) + kFexOperatorSize * uint64_t(operators);
  if (!in.has(fixed)) return Refuse(project, error, "the file ends inside its paths or operators");

  // Cleared so the paths hold only this file's entries.
  paths = {};
  for (int32_t i = 0; i < scenes; ++i) paths.scenes.push_back(ReadShortString(in));
  for (int32_t i = 0; i < interfaces; ++i) paths.interfaces.push_back(ReadShortString(in));
  auto ops = std::make_unique<fex_operator_array>(size_t(operators));
  for (int32_t i = 0; i < operators; ++i) ReadOperator(in, ops[i]);
  // Keys follow all the operator records, so they are read in a second loop in operator order.
  // Each count is checked against the bytes left before its array is made.
  for (int32_t i = 0; i < operators; ++i) {
    FEX_Operator& op = ops[i];
    if (!NotNegative(op.keycount))
      return Refuse(project, error, "operator " + std::to_string(i) + " has " + std::to_string(op.keycount) + " keys");
    if (!in.has(kFexKeySize * uint64_t(op.keycount)))
      return Refuse(project, error, "the file ends inside the keys of operator " + std::to_string(i));
    op.keys = std::make_unique<fex_key_array>(size_t(op.keycount));
    for (int32_t k = 0; k < op.keycount; ++k) ReadKey(in, op.keys[k]);
  }
  // A last check on the reader state after every read.
  if (!in.ok()) return Refuse(project, error, "the file is cut short");

  // The counts and arrays are set only once every check has passed.
  project.scenecount = scenes;
  project.interfacecount = interfaces;
  project.operatorcount = operators;
  project.operators = std::move(ops);
  // Value-initialised records that the caller loads scenes and layers into.
  project.scenes = std::make_unique<_ovx_scene_array>(size_t(scenes));
  project.interfaces = std::make_unique<ife_interface_array>(size_t(interfaces));
  return kEffectOk;
}

// Linear search over the entries in use; the names are file names without folder and are compared
// exactly.
_OVX_SCENE* CachedScene(const ShortString& name) {
  for (int32_t i = 0; i < EffectUnit.SceneCacheCount; ++i)
    if (EffectUnit.SceneCacheNames[i] == name) return EffectUnit.SceneCacheScenes[i];
  return nullptr;
}

void Progress() {
  if (EffectInterfaces.progress) EffectInterfaces.progress();
}

// A hit shares the scene record of the project that first loaded this file name.
void LoadProjectScene(_OVX_SCENE& scene, const ShortString& path) {
  const ShortString file = PathFileName(path);
  if (const _OVX_SCENE* cached = CachedScene(file)) {
    ShareScene(&scene, cached);
    EngineLog(std::string("[CACHE] cached load ") + std::string(file.view()));
    return;
  }
  // A file that cannot be loaded leaves the record zeroed, which the texture
  // and particle steps take as a scene without materials or emitters.
  LoadScene(&scene, std::string(kDataFolder) + std::string(file.view()));
  LoadSceneTextures(&scene, kTextureFolder);
  AllocParticles(&scene, kParticlesPerScene);
  // Past the table's end the scene is still loaded, only not shared.
  if (EffectUnit.SceneCacheCount >= kSceneCacheSize) return;
  // The entry points into this project's scene array and stays valid until EffectFreeProject
  // removes it.
  EffectUnit.SceneCacheNames[EffectUnit.SceneCacheCount] = file;
  EffectUnit.SceneCacheScenes[EffectUnit.SceneCacheCount] = &scene;
  ++EffectUnit.SceneCacheCount;
}

// The layer unit opens its file through the framework's file layer, which
// finds entries of packed archives and mounted folders by their names with
// "\" between folder names: the name goes on in that form.
void LoadProjectInterface(ife_interface& ifc, const ShortString& path) {
  // Without a load routine the layer record stays value-initialised.
  if (!EffectInterfaces.load) return;
  EffectInterfaces.load(ifc, ShortString(kDataFolder) + PathFileName(path), ShortString(kTextureFolder));
}

}  // namespace

void EffectClearSceneCache(void) {
  EffectUnit = {};
}

ShortString PathFileName(const ShortString& path) {
  const std::string_view text = path.view();
  for (size_t i = text.size() < 2 ? 0 : text.size() - 1; i-- > 0;)
    if (text[i] == '\\') return ShortString(text.substr(i + 1));
  return path;
}

// The paths are read and discarded, so nothing the file names is loaded.
int EffectReadProject(FEX_Project& project, std::span<const uint8_t> bytes, std::string& error) {
  ProjectPaths paths;
  return ReadAll(project, bytes, paths, error);
}

int EffectLoadProjectStatus(FEX_Project& project, std::string_view fileName, std::string& error) {
  std::vector<uint8_t> bytes;
  // An unreadable file leaves the project empty, as a damaged one does, but with its own status.
  if (SceneReadFile(fileName, bytes) != ERR_NONE) {
    project = FEX_Project{};
    error = "cannot read the file";
    return kEffectCantOpen;
  }
  ProjectPaths paths;
  const int status = ReadAll(project, bytes, paths, error);
  if (status != kEffectOk) return status;
  // Scenes load in file order, so a later scene whose file name appeared earlier in the same file
  // shares the earlier one through the cache.
  for (int32_t i = 0; i < project.scenecount; ++i) {
    Progress();
    LoadProjectScene(project.scenes[i], paths.scenes[size_t(i)]);
  }
  for (int32_t j = 0; j < project.interfacecount; ++j) {
    Progress();
    LoadProjectInterface(project.interfaces[j], paths.interfaces[size_t(j)]);
  }
  return kEffectOk;
}

void EffectLoadProject(FEX_Project& project, std::string_view fileName) {
  std::string error;
  const int status = EffectLoadProjectStatus(project, fileName, error);
  if (status == kEffectOk) return;
  // The file name is printed with an explicit length because the string_view need not end in a
  // null character.
  std::fprintf(stderr, "Effect project %.*s: %s\n", int(fileName.size()), fileName.data(), error.c_str());
  std::fflush(stderr);
  std::exit(status);
}

void EffectFreeProject(FEX_Project& project) {
  // True only for a pointer into this project's own scene array.
  auto ownScene = [&project](const _OVX_SCENE* scene) {
    for (int32_t i = 0; i < project.scenecount; ++i)
      if (scene == &project.scenes[i]) return true;
    return false;
  };
  EffectUnitState& cache = EffectUnit;
  int32_t kept = 0;
  // Compacts the cache in place and keeps the order of the other entries. For example, with
  // entries a (this project) and b, b moves to index 0 and the count becomes 1.
  for (int32_t i = 0; i < cache.SceneCacheCount; ++i) {
    if (ownScene(cache.SceneCacheScenes[i])) continue;
    cache.SceneCacheNames[kept] = cache.SceneCacheNames[i];
    cache.SceneCacheScenes[kept] = cache.SceneCacheScenes[i];
    ++kept;
  }
  // Clears the vacated tail so that no slot past the count still points into scenes that are about
  // to be freed.
  for (int32_t i = kept; i < cache.SceneCacheCount; ++i) {
    cache.SceneCacheNames[i] = ShortString();
    cache.SceneCacheScenes[i] = nullptr;
  }
  cache.SceneCacheCount = kept;
  // The cache has already been pruned, so no entry ever points at a freed scene.
  for (int32_t i = 0; i < project.scenecount; ++i) {
    ReleaseSceneTextures(&project.scenes[i]);
    FreeScene(&project.scenes[i]);
  }
  if (EffectInterfaces.release)
    for (int32_t j = 0; j < project.interfacecount; ++j) EffectInterfaces.release(project.interfaces[j]);
  project = FEX_Project{};
}
