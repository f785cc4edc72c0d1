// Command-line switches and key = "value" configuration files.
#include "framework/base/cfg.h"

#include <cstring>
#include <string>
#include <vector>

#include "framework/base/err.h"
#include "framework/base/file.h"
#include "framework/base/log.h"
#include "framework/base/mem.h"
#include "framework/base/numconv.h"
#include "framework/base/str.h"
#include "platform/ascii.h"

#define CFG_LOG(level, ...) SYS_LOG_TAGGED(level, "[cfg]", __VA_ARGS__)

namespace {

// The argument list shared by SYS_CfgAdd, SYS_CfgGet and SYS_CfgDone: each entry is a copy made by
// SYS_CfgAdd, and count is the number of entries in args.
char** args = nullptr;
int count = 0;

// A switch is the argument with one leading "-" or "/" dropped, compared with name without regard
// to ASCII case; a null argument never matches.
bool IsSwitch(const char* arg, const char* name) {
  return arg && (arg[0] == '-' || arg[0] == '/') && SYS_AsciiEqualNoCase(arg + 1, name);
}

// One line of a configuration file, split into key and quoted value.
struct Setting {
  std::string key;
  std::string value;
};

// Skipped lines are left out of the load's line total, while Counted and Setting lines both add to
// it.
enum class Line { Skipped, Counted, Setting };

// Example: `width = "640"  # x` is cut at '#', the key stops at its first space ("width"), and the
// value is what lies between the first two quotes after "=" ("640").
Line SplitLine(char* text, Setting& out) {
  size_t n = std::strlen(text);
  while (n && (text[n - 1] == '\n' || text[n - 1] == '\r')) text[--n] = 0;  // archive lines keep their end
  if (!n) return Line::Skipped;
  SYS_StrSwap(text, '#', 0);  // a comment runs to the end of the line, quotes or not
  if (!*text) return Line::Skipped;
  SYS_StrSwap(text, '\t', ' ');
  while (*text == ' ') ++text;
  const char* eq = std::strchr(text, '=');
  if (!eq) return Line::Counted;  // a line without "=" holds no setting
  std::string key(static_cast<const char*>(text), eq);
  key = key.substr(0, key.find(' '));
  std::string rest(eq + 1);
  // A second "=" ends the value part, so `a = "b=c"` keeps only ` "b`, which has one quote, and
  // the value comes out empty.
  rest = rest.substr(0, rest.find('='));
  size_t q1 = rest.find('"');
  size_t q2 = q1 == std::string::npos ? std::string::npos : rest.find('"', q1 + 1);
  out.key = key;
  // A value without two quotes is still a Setting, so the empty text is applied to the variable.
  out.value = (q2 == std::string::npos) ? std::string() : rest.substr(q1 + 1, q2 - q1 - 1);
  return Line::Setting;
}

// The texts one load has put into text variables. A key repeated in the
// file replaces the load's own earlier copy, which is released then; a text
// that was there before the load belongs to the caller and stays.
class LoadedTexts {
 public:
  LoadedTexts() = default;
  LoadedTexts(const LoadedTexts&) = delete;
  LoadedTexts& operator=(const LoadedTexts&) = delete;
  // The load's own copy is released only while the variable still holds it; on a key's first Put
  // nothing is released.
  void Put(char** variable, const std::string& value) {
    char* copy = SYS_StrDup(value.c_str());
    for (Entry& e : made_) {
      if (e.variable != variable) continue;
      if (*variable == e.copy) SYS_MemFree(*variable);
      e.copy = *variable = copy;
      return;
    }
    *variable = copy;
    made_.push_back({variable, copy});
  }

 private:
  struct Entry {
    char** variable;
    char* copy;
  };
  std::vector<Entry> made_;
};

// Every row whose key matches is applied, not only the first. BOOL gives 1 only for exactly "yes",
// "true" or "1", so "Yes" gives 0. For CALLBACK the variable field holds the function, which is
// called with the value.
void Apply(SYS_CFG_t* table, const Setting& s, LoadedTexts& texts) {
  for (SYS_CFG_t* row = table; row->key; ++row) {
    if (s.key != row->key || !row->variable) continue;
    switch (row->type) {
      case SYS_CFG_BOOL:
        *static_cast<int32_t*>(row->variable) = (s.value == "yes" || s.value == "true" || s.value == "1") ? 1 : 0;
        break;
      case SYS_CFG_TEXT:
        texts.Put(static_cast<char**>(row->variable), s.value);
        break;
      case SYS_CFG_INT: *static_cast<int32_t*>(row->variable) = SYS_ParseInt32(s.value.c_str()); break;
      case SYS_CFG_REAL: *static_cast<float*>(row->variable) = static_cast<float>(SYS_ParseReal(s.value.c_str())); break;
      case SYS_CFG_CALLBACK: reinterpret_cast<SYS_CfgCallback_t>(row->variable)(s.value.c_str()); break;
      default: break;
    }
  }
}

}  // namespace

// The array is rebuilt one pointer longer and the old array is freed after the copy; when either
// allocation fails, args and count stay as they were.
int SYS_CfgAdd(const char* text) {
  errClear();
  if (!text) {
    errSetLastError(ERR_BADARG);
    return -1;
  }
  char* copy = SYS_StrDup(text);
  auto** grown = static_cast<char**>(SYS_MemGet(sizeof(char*) * static_cast<size_t>(count + 1)));
  if (!copy || !grown) {
    SYS_MemFree(copy);
    SYS_MemFree(grown);
    errSetLastError(ERR_NOMEM);
    return -1;
  }
  if (count) std::memcpy(grown, args, sizeof(char*) * static_cast<size_t>(count));
  grown[count] = copy;
  SYS_MemFree(args);
  args = grown;
  ++count;
  return 0;
}

// Arguments are appended to those already held; null entries are skipped, a failed SYS_CfgAdd is
// not reported, and the result is always 0.
int SYS_CfgInit(int argc, char** argv) {
  for (int i = 0; i < argc; ++i)
    if (argv[i]) SYS_CfgAdd(argv[i]);
  return 0;
}

int SYS_CfgDone(void) {
  for (int i = 0; i < count; ++i) SYS_MemFree(args[i]);
  SYS_MemFree(args);
  count = 0;
  return 0;
}

int SYS_CfgCount(void) { return count; }
// An index outside 0 to count - 1 gives nullptr.
const char* SYS_CfgArg(int index) { return index >= 0 && index < count ? args[index] : nullptr; }

// The first matching switch decides. PRESENT gives 1. Other types read the next argument, so "-w
// 640" asked as INTEGER gives 640, and a STRING result points at the copy held in args. A switch
// with no following argument sets ERR_BADARG. A switch not found, or a type outside the range,
// gives 0 with no error.
intptr_t SYS_CfgGet(const char* name, int type) {
  errClear();
  if (!name) {
    errSetLastError(ERR_BADARG);
    return -1;
  }
  if (type < SYS_CFG_PRESENT || type > SYS_CFG_FLOAT) return 0;
  for (int i = 0; i < count; ++i) {
    if (!IsSwitch(args[i], name)) continue;
    if (type == SYS_CFG_PRESENT) return 1;
    if (i + 1 >= count) {
      errSetLastError(ERR_BADARG);
      return type == SYS_CFG_STRING ? 0 : -1;
    }
    const char* value = args[i + 1];
    switch (type) {
      case SYS_CFG_STRING: return reinterpret_cast<intptr_t>(value);
      case SYS_CFG_INTEGER: return SYS_ParseInt32(value);
      default: return SYS_TruncInt32(SYS_ParseReal(value));
    }
  }
  return 0;
}

// The total logged counts every non-empty line that is not a comment, including lines with no "=".
// A variable whose key is absent from the file keeps its value.
int SYS_CfgLoad(const char* path, SYS_CFG_t* table) {
  errClear();
  if (!path || !table) {
    errSetLastError(ERR_BADARG);
    return -1;
  }
  // A file that cannot be opened fails with the file layer's code, which
  // has also reached the error callback with the file's name.
  SYS_File_p f = SYS_FileOpen(path, SYS_FILE_TEXT);
  if (!f) return -1;
  CFG_LOG(SYS_DBG_MSG, " load config file: %s...\n", path);
  char line[2048];
  int lines = 0;
  LoadedTexts texts;
  while (SYS_FileGetStr(f, line, sizeof line)) {
    Setting s;
    Line kind = SplitLine(line, s);
    if (kind == Line::Skipped) continue;
    if (kind == Line::Setting) Apply(table, s, texts);
    ++lines;
  }
  SYS_FileClose(f);
  CFG_LOG(SYS_DBG_MSG, " ...%d variables loaded.\n", lines);
  return 0;
}

// A row whose condition points at zero is not written. The saved total still counts rows without a
// variable, CALLBACK rows and TEXT rows whose text is null, none of which write a line. Every
// value is written quoted, which SplitLine reads back.
int SYS_CfgSave(const char* path, SYS_CFG_t* table) {
  errClear();
  if (!path || !table) {
    errSetLastError(ERR_BADARG);
    return -1;
  }
  SYS_File_p f = SYS_FileOpen(path, SYS_FILE_WRITE | SYS_FILE_TEXT);
  if (!f) return -1;
  CFG_LOG(SYS_DBG_MSG, " save config file: %s...\n", path);
  int saved = 0;
  for (SYS_CFG_t* row = table; row->key; ++row) {
    if (row->condition && !*row->condition) continue;
    ++saved;
    if (!row->variable) continue;
    switch (row->type) {
      case SYS_CFG_BOOL:
        SYS_FilePutStr(f, "%s = \"%s\"\n", row->key, *static_cast<int32_t*>(row->variable) ? "true" : "false");
        break;
      case SYS_CFG_TEXT:
        if (const char* text = *static_cast<char**>(row->variable)) SYS_FilePutStr(f, "%s = \"%s\"\n", row->key, text);
        break;
      case SYS_CFG_INT: SYS_FilePutStr(f, "%s = \"%d\"\n", row->key, *static_cast<int32_t*>(row->variable)); break;
      case SYS_CFG_REAL:
        SYS_FilePutStr(f, "%s = \"%s\"\n", row->key,
                       SYS_FormatFixed6(*static_cast<float*>(row->variable)).c_str());
        break;
      default: break;
    }
  }
  CFG_LOG(SYS_DBG_MSG, " ... saved %d variable.\n", saved);
  SYS_FileClose(f);
  return 0;
}
