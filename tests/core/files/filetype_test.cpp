// File types: the suffix registry, suffix helpers and the data sniffers over
// real files (sound files made by sox, images and MIDI written byte by byte).
#include <gtest/gtest.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/files/filetype.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "projects/filekind.h"
#include "tests/core/path_fixture.h"
#include "core/runtime/console_ring.h"

// Tests how a name or a file's bytes become a four-character type: by sniffing content, by looking
// up suffix rows, or by both. The FileType fixture gives each test a temporary folder and a
// started registry, and its sniff helper passes a name and an optional type list to the sniffers.
// The registry calls take no instance, so rows are shared by tests in one process. Tests that add
// entries therefore use types of their own, put a change back, or restart the registry before
// checking its full contents.
extern char **environ;

namespace {

// Packs the first character into the top byte and fills short names with spaces, so "tQ1" gives
// 0x74513120. The result is not preset, so the call must write it for every symbol.
t_qor_uint fourcc(const char *s) {
  t_qor_uint t;
  fileformat_symtofiletype(gensym(s), &t);
  return t;
}

std::string type_text(t_qor_uint t) {
  char s[5];
  fileformat_typetostring(t, s);
  return s;
}

// Takes ints so that values such as 0xFF need no cast in the lists, and appends one at a time so
// that zero bytes are kept instead of ending the string.
std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s.push_back((char)b);
  return s;
}

// Runs sox with an argument vector; false when it is missing or fails.
bool run_sox(const std::vector<std::string> &args) {
  std::vector<char *> argv;
  std::vector<std::string> copy = args;
  // The program name goes in before any pointer is taken, because inserting into the vector later
  // could move the strings and leave argv pointing at old storage.
  copy.insert(copy.begin(), "sox");
  for (std::string &a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, "sox", nullptr, nullptr, argv.data(), environ)) return false;
  int status = 0;
  // Waiting here also means that the sound file is finished before a test sniffs it.
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A complete MIDI file: a 6-byte header giving format 0, one track and 0x60 (96) ticks per quarter
// note, then a 4-byte track holding only the end-of-track event at delta time 0.
const std::string kMidi = std::string("MThd") + bytes({0, 0, 0, 6, 0, 0, 0, 1, 0, 0x60}) + "MTrk" +
                          bytes({0, 0, 0, 4, 0x00, 0xFF, 0x2F, 0x00});
// A 1x1 GIF.
const std::string kGif = std::string("GIF89a") + bytes({1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x2C,
                                                        0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0, 0x3B});
// The start of a JFIF JPEG.
const std::string kJpeg = bytes({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x01, 0x00,
                                 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0xFF, 0xD9});
const std::string kQorb = bytes({0x02, 0, 0, 0}) + "pqor" + bytes({0, 0, 0, 1, 0, 0, 0, 0});
// Seventeen bytes are more than the 8 of the movie pattern and the 12 of the wave pattern, so
// those two miss on content and not on length.
const std::string kNoneOfThem = bytes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});

}  // namespace

class FileType : public PathTempTree {
 protected:
  void SetUp() override {
    PathTempTree::SetUp();
    // Runs before each test, so the registry is started again even if an earlier test stopped
    // between its shutdown and its own init.
    fileformat_init();
  }
  // An empty list is passed as null with count 0, which lets all installed sniffers try in the
  // order they were installed. The type is cleared first, so a miss does not show the result of an
  // earlier call.
  short sniff(const std::string &name, t_qor_uint *type, std::vector<t_qor_uint> types = {}) {
    *type = 0;
    return fileformat_sniff(name.c_str(), root_id_, type, types.empty() ? nullptr : types.data(),
                            (short)types.size());
  }
};

// ---- Sniffing -------------------------------------------------------------------

TEST_F(FileType, SnifferTableOverRealFiles) {
  struct Case {
    const char *file;
    std::string content;  // unused for sound files
    const char *expect;   // null: no type
  };
  // The chain stops at the first failure. Each file holds 0.001 s at 8000 Hz, which is 8 samples
  // or 16 bytes of mono 16-bit sound, enough for a real header with almost no data.
  bool sox = run_sox({"-n", "-r", "8000", "-c", "1", "-b", "16", at("tone.wav"), "synth", "0.001", "sine", "440"}) &&
             run_sox({"-n", "-r", "8000", "-c", "1", "-b", "16", at("tone.aiff"), "synth", "0.001", "sine", "440"}) &&
             run_sox({"-n", "-r", "8000", "-c", "1", "-b", "16", at("tone.aifc"), "synth", "0.001", "sine", "440"}) &&
             run_sox({"-n", "-r", "8000", "-c", "1", "-b", "16", at("tone.au"), "synth", "0.001", "sine", "440"});
  ASSERT_TRUE(sox) << "sox is needed (scripts/install-deps.sh installs it)";
  // AIFF and AIFC files share one type. The empty file is TEXT here because the text sniffer takes
  // part; the next test shows the same content missing when only patterns are listed.
  const std::vector<Case> cases = {
      {"tone.wav", "", "WAVE"},
      {"tone.aiff", "", "AIFF"},
      {"tone.aifc", "", "AIFF"},
      {"tone.au", "", "NxTS"},
      {"song.mid", kMidi, "Midi"},
      {"dot.gif", kGif, "GIFf"},
      {"photo.jpg", kJpeg, "JPEG"},
      {"notes.txt", "Some words\tand a line\n", "TEXT"},
      {"empty", "", "TEXT"},
      {"patch", kQorb, "qorb"},
      {"coll", std::string("qv@c") + bytes({0, 0, 0, 1}), "qv@c"},
      {"movie", bytes({0, 0, 0, 8}) + "moov", "MooV"},
      {"binary", kNoneOfThem, nullptr},
      {"threezeros", bytes({0, 0, 0}), nullptr},  // shorter than the movie pattern
  };
  for (const Case &c : cases) {
    // An empty content normally means that sox made the file, but the row named "empty" still has
    // to be written. Without the name check it would be absent, and sniffing a missing file gives
    // 0.
    if (!c.content.empty() || !strstr(c.file, "tone")) put(c.file, c.content);
    t_qor_uint type;
    short found = sniff(c.file, &type);
    if (c.expect) {
      EXPECT_EQ(found, 1) << c.file;
      EXPECT_EQ(type_text(type), c.expect) << c.file;
    } else {
      EXPECT_EQ(found, 0) << c.file << " typed " << type_text(type);
    }
  }
}

// Data shorter than a pattern never matches it, with or without a type list.
TEST_F(FileType, ShortDataNeverMatchesAPattern) {
  struct Case {
    const char *file;
    std::string content;
    std::vector<const char *> types;
  };
  // Several rows stop one byte early: "qv@" has 3 of 4 bytes, the RIFF row has 11 of 12, and the
  // movie row has 7 of 8. A sniffer that compared only the bytes present would wrongly accept
  // them.
  const std::vector<Case> cases = {
      {"empty", "", {"qv@c"}},
      {"empty2", "", {"GIFf", "MooV", "WAVE"}},
      {"three", "qv@", {"qv@c"}},
      {"riff", "RIFF\x01\x02\x03\x04WAV", {"WAVE"}},
      {"short", bytes({0, 0, 0, 0, 'm', 'o', 'o'}), {"MooV"}},
      {"qorb", bytes({2, 0, 0, 0}), {"qorb"}},
  };
  for (const Case &c : cases) {
    put(c.file, c.content);
    std::vector<t_qor_uint> types;
    for (const char *t : c.types) types.push_back(fourcc(t));
    t_qor_uint type;
    EXPECT_EQ(sniff(c.file, &type, types), 0) << c.file << " typed " << type_text(type);
    // The same bytes go through the memory call, where the size argument is the only limit on what
    // may be read.
    EXPECT_EQ(fileformat_sniffdata(c.content.data(), c.content.size(), &type, types.data(), (short)types.size()), 0)
        << c.file;
  }
}

// The content is printable and also starts with "GIF", so it fits both TEXT and GIFf. Without a
// list the installation order picks the winner; with one, the order of the list does.
TEST_F(FileType, TypeListOrderDecides) {
  put("gif.txt", "GIF text only");
  t_qor_uint type;
  ASSERT_EQ(sniff("gif.txt", &type), 1);
  EXPECT_EQ(type_text(type), "TEXT");  // installed first
  ASSERT_EQ(sniff("gif.txt", &type, {fourcc("GIFf"), FILETYPE_TEXT}), 1);
  EXPECT_EQ(type_text(type), "GIFf");
  // A list also limits the search: text that fits no listed type is not typed TEXT as a fallback.
  EXPECT_EQ(sniff("gif.txt", &type, {fourcc("JPEG")}), 0);
  EXPECT_EQ(sniff("missing-file", &type), 0);
}

TEST_F(FileType, SniffsMemoryAndOpenHandles) {
  t_qor_uint type = 0;
  ASSERT_EQ(fileformat_sniffdata(kMidi.data(), kMidi.size(), &type, nullptr, 0), 1);
  EXPECT_EQ(type_text(type), "Midi");
  // A null pointer is accepted when the size is 0, and gives the same answer as an empty file.
  ASSERT_EQ(fileformat_sniffdata(nullptr, 0, &type, nullptr, 0), 1);
  EXPECT_EQ(type_text(type), "TEXT");
  // Only the first 256 bytes are seen: text followed by a binary byte.
  std::string text(256, 'a');
  // The zero byte lands at index 256, the first position outside the window, so the 257 bytes
  // still count as text.
  std::string more = text + '\0';
  ASSERT_EQ(fileformat_sniffdata(more.data(), more.size(), &type, nullptr, 0), 1);
  EXPECT_EQ(type_text(type), "TEXT");

  std::string gif = kGif;
  t_filehandle fh = nullptr;
  // The local copy supplies the writable pointer that the constant cannot, and it outlives the
  // handle, which is closed before the test ends.
  ASSERT_EQ(sysfile_openptrsize(gif.data(), gif.size(), 0, &fh), 0);
  ASSERT_EQ(fileformat_sniffhandle(fh, &type, nullptr, 0), 1);
  EXPECT_EQ(type_text(type), "GIFf");
  sysfile_close(fh);
}

TEST_F(FileType, LaterSniffersReadTheBytesTheyNeed) {
  // The collective test reads 4 bytes first; the wave test then needs 12.
  std::string wave = std::string("RIFF") + bytes({4, 0, 0, 0}) + "WAVE" + bytes({0, 0, 0, 0});
  put("w", wave);
  t_qor_uint type;
  // The order of the list is the point. If the wave test were given only the 4 bytes read for the
  // collective test, it would see "RIFF" and miss "WAVE" at offset 8.
  ASSERT_EQ(sniff("w", &type, {fourcc("qv@c"), fourcc("WAVE")}), 1);
  EXPECT_EQ(type_text(type), "WAVE");
  // Text of 10 bytes whose first four are printable is not text.
  put("t", std::string("abcd") + bytes({0, 0, 0, 0, 0, 0}));
  // The text test must look past the 4 bytes already read: judged on "abcd" alone, this file would
  // pass.
  EXPECT_EQ(sniff("t", &type, {fourcc("qv@c"), FILETYPE_TEXT}), 0);
}

// The first atom names the type and each later one describes one byte: a symbol gives a character,
// "*" accepts anything, and a number gives a value. The pattern is thus Q, any, 0x5A, any. In d1
// the third byte is Z (0x5A) and matches; in d2 it is Y (0x59) and fails.
TEST_F(FileType, DefineSniffer) {
  t_atom av[5];
  atom_setsym(av, gensym("tDfn"));
  atom_setsym(av + 1, gensym("Q"));
  atom_setsym(av + 2, gensym("*"));
  atom_setlong(av + 3, 0x5A);
  atom_setfloat(av + 4, 1.5);  // any byte
  EXPECT_EQ(fileformat_definesniffer(nullptr, gensym("definesniffer"), 5, av), 0);
  put("d1", std::string("Q\x01Z\x02"));
  put("d2", std::string("Q\x01Y\x02"));
  t_qor_uint type;
  ASSERT_EQ(sniff("d1", &type, {fourcc("tDfn")}), 1);
  EXPECT_EQ(type_text(type), "tDfn");
  EXPECT_EQ(sniff("d2", &type, {fourcc("tDfn")}), 0);

  // A second definition for the type has no effect.
  t_atom again[2];
  atom_setsym(again, gensym("tDfn"));
  atom_setsym(again + 1, gensym("X"));
  fileformat_definesniffer(nullptr, gensym("definesniffer"), 2, again);
  put("d3", "X");
  // Both checks are needed: this one shows that the new pattern was not added, and the next that
  // the old one was not lost.
  EXPECT_EQ(sniff("d3", &type, {fourcc("tDfn")}), 0);
  EXPECT_EQ(sniff("d1", &type, {fourcc("tDfn")}), 1);

  // Ignored: no arguments, a number first, a type with no bytes.
  t_atom bad[2];
  atom_setlong(bad, 3);
  atom_setsym(bad + 1, gensym("*"));
  EXPECT_NE(fileformat_definesniffer(nullptr, nullptr, 0, nullptr), 0);
  EXPECT_NE(fileformat_definesniffer(nullptr, nullptr, 2, bad), 0);
  atom_setsym(bad, gensym("tNob"));
  EXPECT_NE(fileformat_definesniffer(nullptr, nullptr, 1, bad), 0);
  // Had the definition without bytes been installed, its empty pattern could have matched any
  // file, including this one.
  EXPECT_EQ(sniff("d1", &type, {fourcc("tNob")}), 0);
}

namespace {
// The sniffer signature has no user pointer, so these statics carry what it was given out to the
// test. They keep the values of its latest call.
t_filehandle s_seen_handle;
t_qor_size s_seen_length;
// A sniffer that looks at the file itself: anything of 40 bytes or more.
long long_file_sniffer(t_filehandle fh, const unsigned char *, long, long, t_qor_size length, const short *) {
  s_seen_handle = fh;
  s_seen_length = length;
  return length >= 40;
}
}  // namespace

TEST_F(FileType, InstalledSniffersSeeTheOpenFileAndItsLength) {
  fileformat_installsniffer(fourcc("tLng"), long_file_sniffer, 1, nullptr);
  fileformat_installsniffer(FILETYPE_TEXT, long_file_sniffer, 1, nullptr);  // TEXT keeps its own
  put("long", std::string(50, 'x'));
  put("short", std::string(10, 'x'));
  t_qor_uint type;
  ASSERT_EQ(sniff("long", &type, {fourcc("tLng")}), 1);
  EXPECT_EQ(type, fourcc("tLng"));
  EXPECT_NE(s_seen_handle, nullptr);
  EXPECT_EQ(s_seen_length, 50u);
  // The file has 10 bytes, under the sniffer's limit of 40, so being listed is not enough to be
  // typed.
  EXPECT_EQ(sniff("short", &type, {fourcc("tLng")}), 0);
  ASSERT_EQ(sniff("long", &type), 1);
  EXPECT_EQ(type, FILETYPE_TEXT);  // installed first
  std::string data(60, 'y');
  ASSERT_EQ(fileformat_sniffdata(data.data(), data.size(), &type, nullptr, 0), 1);
  EXPECT_EQ(type, FILETYPE_TEXT);
  const t_qor_uint only[] = {fourcc("tLng")};
  EXPECT_EQ(fileformat_sniffdata(data.data(), data.size(), &type, only, 1), 0);  // memory has no length
  // The earlier file sniffs left a non-null handle here. Finding null shows that the sniffer did
  // run on the memory data and refused it, rather than being skipped.
  EXPECT_EQ(s_seen_handle, nullptr);
}

// ---- Typing files -------------------------------------------------------------

TEST_F(FileType, TypesFilesBySuffixFolderAndContent) {
  put("text.pat", "max v2;\n");
  put("bin.pat", kQorb);
  put("other.pat", kNoneOfThem);
  put("song", kMidi);
  put("song.zzz", kMidi);
  put("readme.TXT", kNoneOfThem);
  dir("sub.folder");
  dir("tool.qvo");
  struct Case {
    const char *name;
    // With 0, only the suffix rows are used and the content plays no part.
    short sniff;
    short result;
    const char *type;  // null: 0
  };
  // For an ambiguous suffix such as .pat, content chooses between the registered types, and
  // other.pat, which fits neither, falls back to the first row, qorb. An unambiguous suffix wins
  // over content, as readme.TXT shows, and needs no file at all, as absent.qvf shows. Without
  // sniffing, an unknown suffix returns 1 with type 0, while a name with no suffix returns 0.
  const Case cases[] = {
      {"text.pat", 1, 1, "TEXT"},   {"bin.pat", 1, 1, "qorb"},    {"other.pat", 1, 1, "qorb"},
      {"text.pat", 0, 1, "qorb"},   {"song", 1, 1, "Midi"},       {"song", 0, 0, nullptr},
      {"song.zzz", 1, 1, "Midi"},   {"song.zzz", 0, 1, nullptr},  {"readme.TXT", 1, 1, "TEXT"},
      {"sub.folder", 1, 1, "fold"}, {"tool.qvo", 1, 1, "iLaX"},   {"absent.qvf", 1, 1, "qv@c"},
      {"absent", 1, 0, nullptr},
  };
  for (const Case &c : cases) {
    t_qor_uint type = 0;
    EXPECT_EQ(fileformat_filetype(c.name, root_id_, &type, nullptr, 0, c.sniff), c.result) << c.name;
    EXPECT_EQ(type, c.type ? fourcc(c.type) : 0u) << c.name << " sniff " << c.sniff << " got " << type_text(type);
  }
  t_qor_uint type = 0;
  char suffix[QOR_PATH_CHARS];
  EXPECT_EQ(fileformat_ispkg("tool.qvo", root_id_, suffix, &type), 1);
  EXPECT_STREQ(suffix, ".qvo");
  EXPECT_EQ(type, FILETYPE_EXTERNAL_BUNDLE);
  // Being a folder is not enough: the suffix must also belong to a package type. The next check
  // shows that a plain file fails and that the suffix buffer may be null.
  EXPECT_EQ(fileformat_ispkg("sub.folder", root_id_, suffix, &type), 0);
  EXPECT_EQ(fileformat_ispkg("text.pat", root_id_, nullptr, &type), 0);
  EXPECT_EQ(fileformat_typeisfolder(FILETYPE_APPLICATION), 1);
  EXPECT_EQ(fileformat_typeisfolder(FILETYPE_TEXT), 0);
}

// ---- The registry ---------------------------------------------------------------

TEST_F(FileType, BuiltInRows) {
  struct Case {
    const char *suffix, *type;
    bool sub, ambiguous;
    const char *description;
  };
  // The upper-case .QVO row checks that lookups ignore case. Only .pat and .help are ambiguous,
  // because each is registered for both qorb and TEXT.
  const Case cases[] = {
      {".txt", "TEXT", true, false, ""},          {".QVO", "iLaX", true, false, ""},
      {".app", "APPL", true, false, "Application"}, {".pat", "qorb", true, true, ""},
      {".qvf", "qv@c", true, false, "Collective"},  {".help", "qorb", false, true, ""},
      {".qorpat", "JSON", true, false, "Qor 5 patcher"}, {".qorhelp", "JSON", false, false, "Qor 5 help file"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(type_text(fileformat_suffixtotype(c.suffix)), c.type) << c.suffix;
    EXPECT_EQ(fileformat_subok(c.suffix), c.sub ? 1 : 0) << c.suffix;
    // A row without a description gives the empty symbol, whereas an unknown suffix gives null, so
    // callers can tell the two apart.
    ASSERT_NE(fileformat_suffixtodesc(c.suffix), nullptr) << c.suffix;
    EXPECT_STREQ(fileformat_suffixtodesc(c.suffix)->s_name, c.description) << c.suffix;
    ASSERT_NE(fileformat_lookup(c.suffix), nullptr);
    EXPECT_EQ(fileformat_lookup(c.suffix)->ambiguous, c.ambiguous ? 1 : 0) << c.suffix;
  }
  EXPECT_EQ(fileformat_suffixtotype(".nothing"), 0u);
  EXPECT_EQ(fileformat_suffixtodesc(".nothing"), nullptr);

  // The calls are not told the array size, so callers must provide room for the maximum number of
  // suffixes.
  t_symbol *suffixes[FILEFORMAT_MAX_SUFFIXES], *descriptions[FILEFORMAT_MAX_SUFFIXES];
  long n = 0;
  fileformat_typetosuffix(FILETYPE_BINPATCHER, suffixes, &n);
  // The .help row is counted although it may not be substituted; that flag affects stripping, not
  // this listing.
  ASSERT_EQ(n, 3);
  EXPECT_STREQ(suffixes[0]->s_name, ".pat");
  EXPECT_STREQ(suffixes[1]->s_name, ".qvb");
  EXPECT_STREQ(suffixes[2]->s_name, ".help");
  fileformat_typetosuffix_description(FILETYPE_JSON, suffixes, descriptions, &n);
  ASSERT_EQ(n, 2);
  EXPECT_STREQ(descriptions[1]->s_name, "Qor 5 help file");
  t_symbol *first = nullptr;
  fileformat_typetofirstsuffix(FILETYPE_JSON, &first);
  EXPECT_STREQ(first->s_name, ".qorpat");
  // No row has this type. The variable still holds .qorpat from the call before, so the empty name
  // below proves that it was overwritten.
  fileformat_typetofirstsuffix(fourcc("none"), &first);
  EXPECT_STREQ(first->s_name, "");

  t_symbol *kind = nullptr;
  filekind_suffixtokindname(gensym(".qvf"), gensym("qv@c"), &kind);
  EXPECT_EQ(kind, gensym("collective"));
  ASSERT_NE(filekind_findbyname(gensym("object")), nullptr);
  EXPECT_EQ(filekind_findbyname(gensym("object"))->iconfile, gensym("object_icon.png"));
}

TEST_F(FileType, AddingAnExistingPairOnlyReplacesItsDescription) {
  long before = 0;
  t_symbol *s[FILEFORMAT_MAX_SUFFIXES], *d[FILEFORMAT_MAX_SUFFIXES];
  fileformat_typetosuffix(FILETYPE_TEXT, s, &before);
  // The upper-case suffix must find the existing .pat row for TEXT; otherwise a new row would
  // raise the count compared below.
  fileformat_add(gensym(".PAT"), gensym("TEXT"), 1, gensym("old text patcher"), gensym(""));
  long after = 0;
  fileformat_typetosuffix_description(FILETYPE_TEXT, s, d, &after);
  EXPECT_EQ(after, before);
  bool seen = false;
  for (long i = 0; i < after; i++)
    if (s[i] == gensym(".pat")) {
      seen = true;
      EXPECT_STREQ(d[i]->s_name, "old text patcher");
    }
  // Without this flag the loop would pass silently if the row had vanished from the list.
  EXPECT_TRUE(seen);
  EXPECT_EQ(fileformat_subok(".pat"), 1);  // nosub of the qorb row, unchanged
  // Empties the description again, because the changed row would otherwise outlast this test.
  fileformat_add(gensym(".pat"), gensym("TEXT"), 0, gensym(""), nullptr);

  // A new suffix registered with a second type becomes ambiguous.
  fileformat_add(gensym(".tq1"), gensym("tQ1"), 0, nullptr, gensym("testkind"));
  EXPECT_EQ(fileformat_lookup(".tq1")->ambiguous, 0);
  fileformat_add(gensym(".tq1"), gensym("tQ2"), 0, nullptr, nullptr);
  EXPECT_EQ(fileformat_lookup(".tq1")->ambiguous, 1);
  EXPECT_EQ(fileformat_lookup(".tq1")->type, fourcc("tQ1"));
  t_symbol *kind = nullptr;
  filekind_suffixtokindname(gensym(".tq1"), gensym("tQ1"), &kind);
  EXPECT_EQ(kind, gensym("testkind"));
  // The kind was given only with the first type. The variable holds "testkind" at this point, so
  // the empty result shows that kinds belong to a suffix and type pair and not to the suffix
  // alone.
  filekind_suffixtokindname(gensym(".tq1"), gensym("tQ2"), &kind);
  EXPECT_EQ(kind, gensym(""));
}

TEST_F(FileType, ShutdownEmptiesTheRegistryUntilInit) {
  fileformat_shutdown();
  t_qor_uint type = 7;
  EXPECT_EQ(fileformat_type("a.txt", &type), 0);
  EXPECT_EQ(fileformat_suffixtotype(".txt"), 0u);
  // Starts at 5 to show that the count is written even with no rows. The null array is fine here
  // because there is nothing to store.
  long n = 5;
  fileformat_typetosuffix(FILETYPE_TEXT, nullptr, &n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(fileformat_filetype("a.txt", root_id_, &type, nullptr, 0, 1), 0);
  // An array and not a pointer to a literal, because stripping edits the name in place.
  char name[] = "tool.qvo";
  const t_qor_uint ext[] = {FILETYPE_EXTERNAL_BUNDLE};
  fileformat_stripsuffix(name, ext, 1);
  EXPECT_STREQ(name, "tool.qvo");
  fileformat_init();
  EXPECT_EQ(fileformat_type("a.txt", &type), 1);
  EXPECT_EQ(type, FILETYPE_TEXT);
  fileformat_stripsuffix(name, ext, 1);
  EXPECT_STREQ(name, "tool");
}

TEST_F(FileType, PrintListPostsEveryRowInOrder) {
  // A restart drops rows that other tests added, such as .tq1 or .xml, which would otherwise
  // appear in the list.
  fileformat_shutdown();
  fileformat_init();
  t_qor_int echo = console_ring_getecho();
  console_ring_setecho(0);
  auto drain = [] {
    std::vector<std::string> lines;
    void *x;
    t_symbol *name;
    char kind, flags;
    char *text;
    while (!console_ring_dequeue(console_ring_get(), &x, &name, &kind, &flags, &text)) {
      lines.push_back(text ? text : "");
      // Each dequeued text belongs to the caller and must be freed after it is copied.
      sysmem_freeptr(text);
    }
    return lines;
  };
  drain();
  drain();
  fileformat_printlist();
  std::vector<std::string> lines = drain();
  console_ring_setecho(echo);
  // Row order matters beyond printing: a suffix with two rows resolves to the earlier one, which
  // is why .pat looks up as qorb and not TEXT.
  const std::vector<std::string> expect = {
      ".txt -> TEXT, nosub 0, ambiguous 0",    ".qvo -> iLaX, nosub 0, ambiguous 0",
      ".app -> APPL, nosub 0, ambiguous 0",    ".pat -> qorb, nosub 0, ambiguous 1",
      ".qvb -> qorb, nosub 0, ambiguous 0",    ".pat -> TEXT, nosub 0, ambiguous 1",
      ".qvf -> qv@c, nosub 0, ambiguous 0",    ".help -> qorb, nosub 1, ambiguous 1",
      ".help -> TEXT, nosub 1, ambiguous 1",   ".qorpat -> JSON, nosub 0, ambiguous 0",
      ".qorhelp -> JSON, nosub 1, ambiguous 0",
  };
  EXPECT_EQ(lines, expect);
}

// ---- Suffix helpers ---------------------------------------------------------------

TEST_F(FileType, SuffixesOfNames) {
  struct Case {
    const char *name, *suffix, *divided_suffix, *base, *suffix2;
  };
  // The two calls differ on ".hidden": it is all suffix for one, but dividing it keeps it as the
  // base, so a base is not left empty. The two-part suffix needs two dots after the last slash, so
  // "/dir.d/file.qvf" has none.
  const Case cases[] = {
      {"a.txt", ".txt", ".txt", "a", ""},
      {"a.b.c", ".c", ".c", "a.b", ".b.c"},
      {"plain", "", "", "plain", ""},
      {".hidden", ".hidden", "", ".hidden", ""},
      {"x.", ".", ".", "x", ""},
      {"doc.qorref.xml", ".xml", ".xml", "doc.qorref", ".qorref.xml"},
      {"/dir.d/file", "", "", "/dir.d/file", ""},
      {"/dir.d/file.qvf", ".qvf", ".qvf", "/dir.d/file", ""},
  };
  for (const Case &c : cases) {
    char suffix[QOR_PATH_CHARS], base[QOR_PATH_CHARS];
    fileformat_suffix(c.name, suffix);
    EXPECT_STREQ(suffix, c.suffix) << c.name;
    fileformat_divide(c.name, suffix, base);
    EXPECT_STREQ(suffix, c.divided_suffix) << c.name;
    EXPECT_STREQ(base, c.base) << c.name;
    fileformat_suffix2(c.name, suffix);
    EXPECT_STREQ(suffix, c.suffix2) << c.name;
  }
}

TEST_F(FileType, ResultsThatDoNotFitComeBackEmpty) {
  std::string name(3000, 'n');
  name += ".txt";
  // Sixteen extra bytes filled with '#' follow the space that the calls may use, and the loop
  // below checks that those behind the base are untouched.
  std::vector<char> base(QOR_PATH_CHARS + 16, '#'), suffix(QOR_PATH_CHARS + 16, '#');
  fileformat_divide(name.c_str(), suffix.data(), base.data());
  EXPECT_STREQ(suffix.data(), ".txt");
  EXPECT_STREQ(base.data(), "");
  for (size_t i = QOR_PATH_CHARS; i < base.size(); i++) EXPECT_EQ(base[i], '#');
  // The suffix starts at the last dot and the two-part suffix at the one before it, so 2100 dots
  // still give results of one and two characters.
  std::string dots = "a" + std::string(2100, '.');
  fileformat_suffix(dots.c_str(), suffix.data());
  EXPECT_STREQ(suffix.data(), ".");
  fileformat_suffix2(dots.c_str(), suffix.data());
  EXPECT_STREQ(suffix.data(), "..");
  const t_qor_uint text[] = {FILETYPE_TEXT};
  // Without its suffix the name would equal the second string, but the 3000-character base does
  // not fit, so the names must compare as different.
  EXPECT_NE(fileformat_strcmp(name.c_str(), std::string(3000, 'n').c_str(), text, 1), 0);
  t_qor_uint type = 0;
  // The match depends on the suffix alone, so it succeeds with the right type even though the base
  // comes back empty.
  EXPECT_EQ(fileformat_match(name.c_str(), text, 1, base.data(), &type), 1);
  EXPECT_EQ(type, FILETYPE_TEXT);
  EXPECT_STREQ(base.data(), "");
}

TEST_F(FileType, TypedSuffixesAndStripping) {
  fileformat_add(gensym(".xml"), gensym("tXml"), 0, nullptr, nullptr);
  fileformat_add(gensym(".qorref.xml"), gensym("tRef"), 0, nullptr, nullptr);
  const t_qor_uint both[] = {fourcc("tRef"), fourcc("tXml")};
  const t_qor_uint xml[] = {fourcc("tXml")};
  char suffix[QOR_PATH_CHARS];
  fileformat_typesuffix("doc.qorref.xml", suffix, both, 2);
  EXPECT_STREQ(suffix, ".qorref.xml");
  // The longer suffix is registered, but its type is not in this list. The answer is then empty
  // instead of falling back to .xml, which is listed.
  fileformat_typesuffix("doc.qorref.xml", suffix, xml, 1);
  EXPECT_STREQ(suffix, "");
  fileformat_typesuffix("doc.xml", suffix, xml, 1);
  EXPECT_STREQ(suffix, ".xml");
  fileformat_typesuffix("doc.txt", suffix, xml, 1);
  EXPECT_STREQ(suffix, "");
  fileformat_typesuffix("doc.txt", suffix, nullptr, 0);
  EXPECT_STREQ(suffix, "");

  const t_qor_uint patchers[] = {FILETYPE_JSON, FILETYPE_BINPATCHER, FILETYPE_TEXT};
  const t_qor_uint externals[] = {FILETYPE_EXTERNAL_ANY, FILETYPE_EXTERNAL_FRAGMENT, FILETYPE_EXTERNAL_BUNDLE};
  struct Case {
    const char *name;
    const t_qor_uint *types;
    short count, force;
    const char *after;
  };
  // Force overrides the mark that protects .help, but not the type list: "x.txt" with no types
  // keeps its suffix even when forced. Two-part suffixes come off whole, so "a.qorref.xml" becomes
  // "a" and never "a.qorref".
  const Case cases[] = {
      {"x.help", patchers, 3, 0, "x.help"}, {"x.help", patchers, 3, 1, "x"},
      {"x.qorhelp", patchers, 3, 0, "x.qorhelp"}, {"x.qorpat", patchers, 3, 0, "x"},
      {"x.PAT", patchers, 3, 0, "x"},       {"tool.qvo", externals, 3, 0, "tool"},
      {"x.txt", externals, 3, 0, "x.txt"},  {"x.txt", nullptr, 0, 1, "x.txt"},
      {"a.qorref.xml", both, 2, 0, "a"},    {"a.qorref.xml", xml, 1, 0, "a.qorref.xml"},
      {"plain", patchers, 3, 1, "plain"},
  };
  for (const Case &c : cases) {
    char name[64];
    snprintf(name, sizeof name, "%s", c.name);
    fileformat_stripsuffixnosub(name, c.types, c.count, c.force);
    EXPECT_STREQ(name, c.after) << c.name << " force " << c.force;
  }

  const t_qor_uint text[] = {FILETYPE_TEXT};
  // The suffix of the first name is ignored only when its type is listed; with no list, the next
  // line compares the full names.
  EXPECT_EQ(fileformat_strcmp("notes.txt", "notes", text, 1), 0);
  EXPECT_NE(fileformat_strcmp("notes.txt", "notes", nullptr, 0), 0);
  EXPECT_EQ(fileformat_strcmp("same", "same", nullptr, 0), 0);

  // A name without a suffix could still stand for any type, so it is accepted, while a known
  // suffix of another type is refused.
  EXPECT_EQ(fileformat_suffixcouldmap("noext", FILETYPE_JSON), 1);
  EXPECT_EQ(fileformat_suffixcouldmap("p.QORPAT", FILETYPE_JSON), 1);
  EXPECT_EQ(fileformat_suffixcouldmap("p.txt", FILETYPE_JSON), 0);

  char base[QOR_PATH_CHARS];
  t_qor_uint type = 0;
  EXPECT_EQ(fileformat_match("p.pat", patchers, 3, base, &type), 1);
  EXPECT_STREQ(base, "p");
  EXPECT_EQ(type, FILETYPE_BINPATCHER);
  EXPECT_EQ(fileformat_match("p.pat", text, 1, base, &type), 0);  // first row is qorb
  EXPECT_EQ(fileformat_match("p", patchers, 3, base, &type), 0);
  EXPECT_EQ(fileformat_match("p.zzz", patchers, 3, base, &type), 0);

  t_qor_uint t = 0;
  EXPECT_EQ(fileformat_type("a.qvb", &t), 1);
  EXPECT_EQ(t, FILETYPE_BINPATCHER);
  // An unknown suffix counts as found but clears the type, which still held the binary patcher
  // value. A name with no suffix returns 0 instead.
  EXPECT_EQ(fileformat_type("a.unknownsuffix", &t), 1);
  EXPECT_EQ(t, 0u);
  EXPECT_EQ(fileformat_type("nosuffix", &t), 0);
}

TEST_F(FileType, FourCharacterCodes) {
  struct Case {
    const char *sym;
    t_qor_uint type;
    const char *back;
  };
  // Short names are padded with spaces and long ones cut to four characters. Going back removes
  // only trailing spaces, so "a b" keeps its inner one and the empty name survives as four spaces.
  const Case cases[] = {
      {"ab", 0x61622020u, "ab"}, {"", 0x20202020u, ""}, {"TEXT", 0x54455854u, "TEXT"},
      {"abcdef", 0x61626364u, "abcd"}, {"qv@c", FILETYPE_COLLECTIVE, "qv@c"}, {"a b", 0x61206220u, "a b"},
  };
  for (const Case &c : cases) {
    t_qor_uint type = 0;
    fileformat_symtofiletype(gensym(c.sym), &type);
    EXPECT_EQ(type, c.type) << c.sym;
    t_symbol *s = nullptr;
    fileformat_filetypetosym(type, &s);
    EXPECT_STREQ(s->s_name, c.back) << c.sym;
  }
  char text[5];
  fileformat_typetostring(FILETYPE_JSON, text);
  EXPECT_STREQ(text, "JSON");
}
