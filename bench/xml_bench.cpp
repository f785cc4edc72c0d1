// The framework's XML reader against expat on two documents of about 10 MB
// each: one with entities in its attribute values, one with none. Both
// readers are timed from the text in memory to the last callback (our
// reader's open, parse and close; expat's parser made, fed the whole text
// and freed), in turns from one memory state (bench::Settle, with the
// allocator started as the framework starts it), and which of them goes
// first changes every round. Both sides count what their callbacks see; the
// counts must agree, or the run stops. The median of the rounds gives the
// ratios, printed with their goals: at most 1.5 times expat with entities,
// 1.2 times without.
//
// Like is compared with like: each side does the work the other does.
// - The reader hands the text between tags on as written, while expat
//   replaces the entities in it; the documents' texts therefore hold no
//   entities. Entities stand in attribute values only, where both replace
//   them.
// - The reader passes bytes through in whatever encoding they came. The
//   documents are ASCII and declare UTF-8, expat's own encoding, so expat
//   too hands out its bytes as they are; declared ISO-8859-1, the same bytes
//   would have every name, value and text run converted to UTF-8 on expat's
//   side only.
// - The reader reports the text after a start tag up to the next tag; the
//   expat side counts the same stretch (expat also reports the blanks after
//   an end tag, which the reader skips unseen).
#include <expat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/base/mem.h"
#include "framework/base/xml.h"
#include "bench/benchutil.h"

namespace {

constexpr size_t kDocumentBytes = 10u << 20;
constexpr int kRounds = 15;  // at least 9
constexpr double kGoalWithEntities = 1.5;
constexpr double kGoalWithout = 1.2;
// More than either side takes at once (our reader: a copy of the text and
// two scratch buffers as long as it; expat: its buffer and pools), and below
// the 64 MiB up to which the framework's heap keeps released blocks.
constexpr size_t kSettleBytes = size_t{48} << 20;

// What a reader's callbacks see, so that neither can skip its work and both
// can be checked against each other.
struct Tally {
  uint64_t tags = 0;  // start and empty-element tags
  uint64_t closes = 0;
  uint64_t attributes = 0;
  uint64_t attributeBytes = 0;  // names and values, entities replaced
  uint64_t textBytes = 0;       // from each start tag to the next tag
  bool operator==(const Tally&) const = default;
};

void CountAttribute(Tally& t, const char* name, const char* value) {
  t.attributes += 1;
  t.attributeBytes += std::strlen(name) + std::strlen(value);
}

// Entities as a dialog description holds them: the named ones most, some
// decimal ones below 128, which expat reads as the same ASCII letters.
const char* const kWithEntities[] = {
    R"(<item id="save" label="Save &amp; quit" tip="when a &lt; b &amp;&amp; b &gt; c" say="&quot;Ok&quot;" key="&#83;&#97;">)"
    "Press Enter to save and leave, Esc to stay.</item>\n",
    R"(<line x="10" y="20" w="300" h="2" color="#ff8000" style="dash &amp; dot"/>)"
    "\n",
    R"(<label text="Level &#49;&#48; of &#50;&#48;" font="sans" size="12">Tom and Jerry and co</label>)"
    "\n",
};
const char* const kWithout[] = {
    R"(<item id="save" label="Save and quit" tip="when a is less than b and b more than c" say="Ok" key="Sa">)"
    "Press Enter to save and leave, Esc to stay.</item>\n",
    R"(<line x="10" y="20" w="300" h="2" color="#ff8000" style="dash and dot"/>)"
    "\n",
    R"(<label text="Level 10 of 20" font="sans" size="12">Tom and Jerry and co</label>)"
    "\n",
};

std::string Document(const char* const (&pieces)[3]) {
  std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dialog name=\"bench\">\n";
  for (size_t i = 0; doc.size() < kDocumentBytes; ++i) doc += pieces[i % 3];
  doc += "</dialog>\n";
  return doc;
}

// --- our reader --------------------------------------------------------------

int OursOpen(SYS_XML_t* xml, const char*, int count, char** names, char** values) {
  auto& t = *static_cast<Tally*>(xml->user_data);
  t.tags += 1;
  for (int i = 0; i < count; ++i) CountAttribute(t, names[i], values[i]);
  return 0;
}
int OursContent(SYS_XML_t* xml, const char*, int, char**, char**, const char* text) {
  static_cast<Tally*>(xml->user_data)->textBytes += std::strlen(text);
  return 0;
}
int OursClose(SYS_XML_t* xml, const char*) {
  static_cast<Tally*>(xml->user_data)->closes += 1;
  return 0;
}

Tally ParseOurs(const std::string& doc) {
  Tally t;
  SYS_XML_t* xml = SYS_XMLOpen(SYS_XML_MEMORY, doc.c_str());
  if (!xml) std::abort();
  SYS_XMLSetCB(xml, OursOpen, OursContent, OursClose, &t);
  if (SYS_XMLParse(xml) != 0) std::abort();
  SYS_XMLClose(xml);
  return t;
}

// --- expat ---------------------------------------------------------------------

struct ExpatCount {
  Tally tally;
  bool afterStart = false;  // text now belongs to the last start tag
};

// Expat hands the attributes as name, value pairs, closed by a null name.
void XMLCALL ExpatStart(void* user, const XML_Char*, const XML_Char** attributes) {
  auto& c = *static_cast<ExpatCount*>(user);
  c.tally.tags += 1;
  for (const XML_Char** pair = attributes; pair[0]; pair += 2) CountAttribute(c.tally, pair[0], pair[1]);
  c.afterStart = true;
}
void XMLCALL ExpatText(void* user, const XML_Char*, int length) {
  auto& c = *static_cast<ExpatCount*>(user);
  if (c.afterStart) c.tally.textBytes += static_cast<uint64_t>(length);
}
void XMLCALL ExpatEnd(void* user, const XML_Char*) {
  auto& c = *static_cast<ExpatCount*>(user);
  c.tally.closes += 1;
  c.afterStart = false;
}

Tally ParseExpat(const std::string& doc) {
  ExpatCount c;
  XML_Parser parser = XML_ParserCreate(nullptr);
  XML_SetUserData(parser, &c);
  XML_SetElementHandler(parser, ExpatStart, ExpatEnd);
  XML_SetCharacterDataHandler(parser, ExpatText);
  if (XML_Parse(parser, doc.data(), static_cast<int>(doc.size()), 1) != XML_STATUS_OK) {
    std::fprintf(stderr, "expat: %s\n", XML_ErrorString(XML_GetErrorCode(parser)));
    std::abort();
  }
  XML_ParserFree(parser);
  return c.tally;
}

// --- timing --------------------------------------------------------------------

void PrintTally(const char* who, const Tally& t) {
  std::fprintf(stderr, "  %-5s %llu tags, %llu closes, %llu attributes of %llu bytes, %llu text bytes\n", who,
               static_cast<unsigned long long>(t.tags), static_cast<unsigned long long>(t.closes),
               static_cast<unsigned long long>(t.attributes), static_cast<unsigned long long>(t.attributeBytes),
               static_cast<unsigned long long>(t.textBytes));
}

// Stops the run when a reader's count differs from the one both agreed on.
void Check(const char* title, const char* who, const Tally& got, const Tally& agreed) {
  if (got == agreed) return;
  std::fprintf(stderr, "%s: %s counted otherwise than agreed\n", title, who);
  PrintTally("got", got);
  PrintTally("agreed", agreed);
  std::exit(1);
}

void Compare(const char* title, const std::string& doc, double goal) {
  const Tally ours = ParseOurs(doc), theirs = ParseExpat(doc);
  if (!(ours == theirs)) {
    std::fprintf(stderr, "%s: the readers disagree\n", title);
    PrintTally("ours", ours);
    PrintTally("expat", theirs);
    std::exit(1);
  }
  auto [o, e] = bench::Interleaved([&] { Check(title, "our reader", ParseOurs(doc), ours); },
                                   [&] { Check(title, "expat", ParseExpat(doc), ours); }, kRounds,
                                   [] { bench::Settle(kSettleBytes); });
  std::printf("%s (%.1f MB, %llu tags, %llu attributes, %llu text bytes), median of %d: ours %.1f ms %.0f faults, "
              "expat %.1f ms %.0f faults, ratio %.2fx (goal <= %.1fx)\n",
              title, static_cast<double>(doc.size()) / (1 << 20), static_cast<unsigned long long>(ours.tags),
              static_cast<unsigned long long>(ours.attributes), static_cast<unsigned long long>(ours.textBytes),
              kRounds, o.ms, o.faults, e.ms, e.faults, o.ms / e.ms, goal);
}

}  // namespace

int main() {
  SYS_MemInit();  // the heap as the framework's start tunes it
  Compare("with entities in attribute values", Document(kWithEntities), kGoalWithEntities);
  Compare("without entities", Document(kWithout), kGoalWithout);
  return 0;
}
