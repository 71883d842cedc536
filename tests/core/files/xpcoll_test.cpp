// Collectives as volumes: volume numbers, lookups, entries as files, reference
// counts and the late free, loading, write errors, extraction and merging.
#include "core/files/xpcoll.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/console_capture.h"
#include "core/files/locatefile.h"
#include "core/files/path.h"
#include "core/files/pathlist.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/bundle.h"
#include "core/path_fixture.h"
#include "core/sched_fixture.h"
#include "core/stdout_capture.h"

namespace {

// The id of a native folder.
short id_of(const std::string &folder) {
  // The check is an EXPECT, so a failed conversion is recorded but the helper still returns; with
  // id preset to 0 the caller gets a defined value unless the call stored another.
  short id = 0;
  char file[QOR_FILENAME_CHARS];
  EXPECT_EQ(path_frompathname(folder.c_str(), &id, file, sizeof file), 0) << folder;
  return id;
}

// One entry for write(). The bytes are a std::string, so they can be empty or hold zero bytes,
// such as the four zeros used for externals.
struct EntrySpec {
  const char *name;
  t_qor_uint type;
  std::string bytes;
  t_qor_int flags;
  t_qor_uint date;
};

// Gives each test its own folder and its own list of held collectives. Files are written with
// write() and opened with open(), whose references last until TearDown.
class CollectiveTest : public SchedFixture {
 protected:
  // The root is made canonical so that later comparisons and path ids don't depend on a symbolic
  // link in the temp path. Reading the console at the end drops earlier lines, so a test counts
  // just its own.
  void SetUp() override {
    SchedFixture::SetUp();
    std::string made = make_temp_folder("qor-coll-");
    ASSERT_FALSE(made.empty());
    root_ = std::filesystem::canonical(made).string();
    root_id_ = id_of(root_);
    console_capture::console_lines();
  }
  // The order matters: dropping a reference only schedules the free, drain() runs it, and only
  // then is the folder with the collective files removed and the scheduler fixture taken down.
  void TearDown() override {
    for (t_xpcoll *x : held_) xpcoll_dereference(&x->c_ob);
    drain();
    remove_folder(root_);
    SchedFixture::TearDown();
  }

  // Writes a collective of the entries into the test folder.
  void write(const char *file, const std::vector<EntrySpec> &entries) {
    // An ASSERT here leaves only this helper, not the calling test, which then goes on without a
    // complete file; the tests therefore check the result of open() themselves.
    t_xpcoll *x = nullptr;
    ASSERT_EQ(xpcoll_beginwrite(file, root_id_, &x), 0);
    for (const EntrySpec &e : entries) {
      char **h = sysmem_newhandle((t_qor_size)e.bytes.size());
      // For an empty entry there is nothing to copy, so the handle's pointer isn't touched.
      if (!e.bytes.empty()) memcpy(*h, e.bytes.data(), e.bytes.size());
      ASSERT_NE(xpcoll_addhandle(x, h, e.name, e.type, 0, 0, e.flags, e.date), nullptr);
      sysmem_freehandle(h);
    }
    // The file is complete only after a successful xpcoll_endwrite; the writer object is still the
    // caller's and has to be freed separately.
    ASSERT_EQ(xpcoll_endwrite(x), 0);
    freeobject(&x->c_ob);
  }
  // Opens it and holds a reference until the test ends.
  t_xpcoll *open(const char *file, t_qor_int load = 0) {
    // Without the extra reference, opening and closing one entry would bring the count back to
    // zero and the collective would vanish on the next main-loop pass. Null is returned unheld, so
    // tests can also use this to expect a refusal.
    t_xpcoll *x = xpcoll_open(file, root_id_, XPCOLL_TYPE_COLLECTIVE, load, 0, nullptr);
    if (x) {
      xpcoll_reference(&x->c_ob);
      held_.push_back(x);
    }
    return x;
  }
  std::string read_all(t_filehandle fh) {
    std::string out;
    char buf[256];
    // n goes in as the room in the buffer and comes back as the bytes read, so it is set again on
    // every pass. The bytes are appended before the error is looked at, which keeps a short last
    // block that arrives together with an end-of-file error.
    for (;;) {
      t_qor_size n = sizeof buf;
      t_qor_err err = sysfile_read(fh, &n, buf);
      out.append(buf, n);
      if (err || !n) break;
    }
    return out;
  }
  std::string at(const std::string &rel) const { return root_ + "/" + rel; }
  void put(const std::string &rel, const std::string &bytes) const {
    std::ofstream(at(rel), std::ios::binary) << bytes;
  }
  // symlink_status doesn't follow links, so a dangling link left behind also counts as existing.
  bool exists(const std::string &rel) const {
    return std::filesystem::exists(std::filesystem::symlink_status(at(rel)));
  }

  std::string root_;
  short root_id_ = 0;
  // Collectives on which the test owns one reference each; TearDown gives them back.
  std::vector<t_xpcoll *> held_;
};

const t_qor_uint kText = XPCOLL_TYPE_TEXT;

TEST_F(CollectiveTest, VolumesGrowAndAreNeverReused) {
  write("a.qvf", {{"one.txt", kText, "1", 0, 0}});
  xpcoll_init();  // numbering starts again at 10
  // Opened directly and not through open(), because a held reference would keep the count above
  // zero and the free under test would never come.
  t_xpcoll *first = xpcoll_open("a.qvf", root_id_, XPCOLL_TYPE_COLLECTIVE, 0, 0, nullptr);
  ASSERT_NE(first, nullptr);
  short v = xpcoll_getvol(first);
  EXPECT_EQ(v, XPCOLL_FIRST_VOLUME);
  // An opened and closed entry drops the last reference: freed on the next pass.
  t_filehandle fh = nullptr;
  ASSERT_EQ(xpcoll_openfile("one.txt", v, &fh, QOR_PERM_READ), 0);
  sysfile_close(fh);
  EXPECT_EQ(xpcoll_fromvolid(v), first) << "still alive until the main loop runs";
  drain();
  EXPECT_EQ(xpcoll_fromvolid(v), nullptr);
  // Volume 10 is free again by now, yet the same file must get 11: an id kept from the old
  // collective can then never reach the new one.
  t_xpcoll *second = open("a.qvf");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(xpcoll_getvol(second), XPCOLL_FIRST_VOLUME + 1);
}

TEST_F(CollectiveTest, TheTemporaryFolderIsPrivate) {
  xpcoll_init();
  t_pathref ref;
  ASSERT_NE(xpcoll_tempfolder(), 0);
  ASSERT_EQ(path_tofsref(xpcoll_tempfolder(), nullptr, &ref), 0);
  // lstat looks at the name itself, so a symbolic link to a folder would fail the S_ISDIR check.
  // Mode 0700 means that only the owner may list, enter or change it.
  struct stat st {};
  ASSERT_EQ(lstat(ref.p_native, &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(std::filesystem::exists(std::string(ref.p_native) + "/oobo"));
}

TEST_F(CollectiveTest, VolumeNumbersPastTheLimitAreRefused) {
  write("a.qvf", {{"one.txt", kText, "1", 0, 0}});
  // 0x7FFE is 32766, one below the largest value of a short, the type that carries volume numbers.
  // The first open takes it and the second must fail instead of running on towards a negative id.
  xpcoll_setnextvolume(0x7FFE);
  t_xpcoll *last = open("a.qvf");
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(xpcoll_getvol(last), 0x7FFE);
  EXPECT_EQ(open("a.qvf"), nullptr);
  // The counter outlives the test, so it is moved back down; otherwise later tests in the same
  // process couldn't open anything.
  xpcoll_setnextvolume(100);
}

TEST_F(CollectiveTest, LookupsFollowOpeningOrderAndSkipHiddenOnes) {
  write("a.qvf", {{"Shared.TXT", kText, "from a", 0, 0}});
  write("b.qvf", {{"shared.txt", kText, "from b", XPCENTRY_LOWPRIORITY, 0}, {"res", kText, "r", 0, 0}});
  // The declarators run from left to right, so a is opened before b, which is the order the
  // searches below rely on.
  t_xpcoll *a = open("a.qvf"), *b = open("b.qvf");
  ASSERT_TRUE(a && b);
  short vol = 0, low = 0;
  t_qor_uint type = 0;
  // The stored name is "Shared.TXT", so a hit also shows that case is ignored. Both collectives
  // have a match and the one opened first wins.
  ASSERT_EQ(xpcoll_filesearch("SHARED.txt", 0, &vol, &type, nullptr, 0, &low), 0);
  EXPECT_EQ(vol, xpcoll_getvol(a));
  EXPECT_EQ(type, kText);
  a->c_flags |= XPCOLL_HIDDEN;
  ASSERT_EQ(xpcoll_filesearch("shared.txt", 0, &vol, &type, nullptr, 0, &low), 0);
  EXPECT_EQ(vol, xpcoll_getvol(b));
  EXPECT_EQ(low, 1);
  t_qor_uint json = XPCOLL_TYPE_JSON;
  // With a still hidden only b's text entry is left, and a filter list holding just the JSON type
  // excludes it.
  EXPECT_EQ(xpcoll_filesearch("shared.txt", 0, &vol, &type, &json, 1, &low), -1) << "type filter";
  // Clears every flag of a, the hidden one included, so that the file search further down finds a
  // first again.
  a->c_flags = 0;
  t_xpcentry **found = nullptr;
  long count = 0;
  // Matches a piece of the name regardless of case: "ARE" is inside "shared.txt" but not in "res",
  // hence one result.
  xpcoll_getmatchingentries(b, "ARE", &found, &count);
  ASSERT_EQ(count, 1);
  EXPECT_STREQ(found[0]->e_name->s_name, "shared.txt");
  // The caller frees the array alone; the entries it points to still belong to the collective.
  // With no match the array pointer comes back null, so there is nothing to free.
  sysmem_freeptr(found);
  xpcoll_getmatchingentries(b, "nothing", &found, &count);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(found, nullptr);
  // The file search finds an entry through the collectives.
  char name[QOR_PATH_CHARS] = "shared.txt";
  short path = 0;
  ASSERT_EQ(locatefile_extended(name, &path, &type, nullptr, 0), 0);
  EXPECT_EQ(path, xpcoll_getvol(a));
  t_filehandle fh = nullptr;
  // The search answered with a volume number in place of a folder id, and the ordinary open call
  // accepts it, so callers need not know that the file lives in a collective.
  ASSERT_EQ(path_opensysfile(name, path, &fh, QOR_PERM_READ), 0);
  EXPECT_EQ(read_all(fh), "from a");
  sysfile_close(fh);
}

TEST_F(CollectiveTest, EntriesAreFilesLimitedToTheirBytes) {
  write("a.qvf", {{"first", kText, "0123456789", 0, 0}, {"empty", kText, "", 0, 0}, {"last", kText, "xyz", 0, 77}});
  t_xpcoll *x = open("a.qvf");
  ASSERT_NE(x, nullptr);
  short v = xpcoll_getvol(x);
  t_filehandle fh = nullptr;
  ASSERT_EQ(path_opensysfile("FIRST", v, &fh, QOR_PERM_READ), 0);
  t_qor_size length = 0;
  EXPECT_EQ(sysfile_geteof(fh, &length), 0);
  EXPECT_EQ(length, 10u);
  // Positions count from the start of the entry, not of the collective: of its 10 bytes, position
  // 4 leaves the 6 bytes "456789".
  EXPECT_EQ(sysfile_setpos(fh, FM_FROMSTART, 4), 0);
  EXPECT_EQ(read_all(fh), "456789") << "never into the next entry";
  sysfile_close(fh);
  ASSERT_EQ(path_opensysfile("empty", v, &fh, QOR_PERM_READ), 0);
  EXPECT_EQ(read_all(fh), "");
  sysfile_close(fh);
  t_qor_uint date = 0;
  t_qor_size size = 0;
  // The date is the 77 stored with the entry, not the modification date of a.qvf on disk.
  EXPECT_EQ(path_getfilemoddate("last", v, &date), 0);
  EXPECT_EQ(date, 77u);
  EXPECT_EQ(path_getfilesize("last", v, &size), 0);
  EXPECT_EQ(size, 3u);
  EXPECT_NE(path_opensysfile("missing", v, &fh, QOR_PERM_READ), 0);
  // The one reference left is the one open() took. The failed open of "missing" must not have
  // added any either.
  EXPECT_EQ(x->c_refcount, 1) << "every close gave its reference back";
  // The entry's own type, not one guessed from its name; creator and flags 0.
  xpcoll_getnamedentry(x, "first")->e_creator = 0x61626364;
  t_qor_uint type = 0;
  EXPECT_EQ(getfiletype("first", v, &type), 0);
  EXPECT_EQ(type, kText);
  EXPECT_NE(getfiletype("missing", v, &type), 0);
  t_fileinfo info{};
  EXPECT_EQ(path_extendedfileinfo("First", v, &info, nullptr, 0, 0), 0);
  EXPECT_EQ(info.type, kText);
  // The entry's own creator was set to a nonzero value above, so this 0 shows that the field isn't
  // passed on.
  EXPECT_EQ(info.creator, 0u);
  EXPECT_EQ(info.flags, 0);
}

TEST_F(CollectiveTest, CollectivesOverFilesTheCallerOpened) {
  write("a.qvf", {{"inner.txt", kText, "inside", 0, 0}});
  put("plain.json", "{}");
  struct Case {
    const char *file, *entry;
    t_qor_uint type;
    std::string bytes;
  } cases[] = {{"a.qvf", "inner.txt", XPCOLL_TYPE_COLLECTIVE, "inside"},
               {"plain.json", "solo.json", XPCOLL_TYPE_JSON, "{}"}};
  // The type decides how the file is read. As a collective, a.qvf is searched for its entry
  // "inner.txt"; as JSON, the whole of plain.json becomes a single entry under the given name
  // "solo.json".
  for (const Case &c : cases) {
    t_filehandle own = nullptr;
    ASSERT_EQ(path_opensysfile(c.file, root_id_, &own, QOR_PERM_READ), 0);
    t_xpcoll *x = xpcoll_opensysfile(c.entry, c.type, own, 0, 0, nullptr);
    ASSERT_NE(x, nullptr) << c.file;
    xpcoll_reference(&x->c_ob);
    held_.push_back(x);
    EXPECT_EQ(x->c_path, XPCOLL_PATH_NOFILE);
    t_filehandle fh = nullptr;
    ASSERT_EQ(xpcoll_openfile(c.entry, xpcoll_getvol(x), &fh, QOR_PERM_READ), 0) << c.file;
    EXPECT_EQ(read_all(fh), c.bytes);
    sysfile_close(fh);
  }
}

TEST_F(CollectiveTest, MemoryCollectiveIsFreedSixtySecondsAfterItsLastClose) {
  const std::string text = "memory bytes";
  char **h = sysmem_newhandle((t_qor_size)text.size());
  memcpy(*h, text.data(), text.size());
  // SYSFILE_CALLER_MEM leaves the handle with the test, which frees it at the end, once the
  // collective that reads from it is gone.
  t_xpcoll *x = xpcoll_fromnameddata(h, SYSFILE_CALLER_MEM, "mem.txt");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(xpcoll_fromnameddata(h, SYSFILE_CALLER_MEM, "MEM.txt"), x) << "found by its entry";
  short v = xpcoll_getvol(x);
  t_filehandle one = nullptr, two = nullptr;
  ASSERT_EQ(xpcoll_openfile("mem.txt", v, &one, QOR_PERM_READ), 0);
  ASSERT_EQ(xpcoll_openfile("mem.txt", v, &two, QOR_PERM_READ), 0);
  EXPECT_EQ(read_all(one), text);
  sysfile_close(one);
  // Times are in milliseconds. 61 seconds have passed since the first close, but the wait may only
  // begin when no open file is left.
  tick_at(t0_ + 61000.0);
  EXPECT_EQ(xpcoll_fromvolid(v), x) << "the second file still holds it";
  sysfile_close(two);
  // The second file was closed at this simulated time, so the 60 seconds run from here: at 59
  // seconds the collective is alive, at 60.1 it is gone.
  const double closed = t0_ + 61000.0;
  tick_at(closed + 59000.0);
  EXPECT_EQ(xpcoll_fromvolid(v), x);
  tick_at(closed + 60100.0);
  EXPECT_EQ(xpcoll_fromvolid(v), nullptr);
  sysmem_freehandle(h);
}

TEST_F(CollectiveTest, OpenWithLoadingReturnsALiveCollectiveAndLoadsInitTextOnce) {
  write("a.qvf", {{"init*setup", kText, "nothing", XPCENTRY_LOAD, 0}, {"plain", kText, "x", 0, 0}});
  // Called without open() so that no outside reference hides a premature free: loading must not
  // leave the caller with a dead pointer.
  t_xpcoll *x = xpcoll_open("a.qvf", root_id_, XPCOLL_TYPE_COLLECTIVE, 1, 0, nullptr);
  ASSERT_NE(x, nullptr);
  short v = xpcoll_getvol(x);
  EXPECT_EQ(xpcoll_fromvolid(v), x) << "freed only on the next main-loop pass";
  EXPECT_EQ(x->c_count, 2);
  drain();
  EXPECT_EQ(xpcoll_fromvolid(v), nullptr);

  // Static because the callback is a lambda turned into a plain function pointer, which can't
  // capture a local. It is set to zero on each run since a static keeps its value when the test is
  // repeated.
  static int loads;
  loads = 0;
  // Opened without loading, so that the callback is in place before xpcoll_load runs.
  t_xpcoll *y = open("a.qvf");
  ASSERT_NE(y, nullptr);
  xpcoll_setclientcallback(
      y, &y->c_ob, QOR_METHOD(+[](t_object *, t_xpcoll *, void *) { loads++; }));
  xpcoll_load(y, 0, nullptr);
  EXPECT_EQ(loads, 1) << "an init* text with the load flag is loaded once";
}

TEST_F(CollectiveTest, WriteErrorsAreAnsweredAndTheFileRemoved) {
  t_xpcoll *x = nullptr;
  char **h = sysmem_newhandle(100);
  memset(*h, 'a', 100);
  // A file cut short by its size limit: an error, and no file left behind.
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit limit = old;
  // Only the soft limit is lowered, since an unprivileged process can't raise a lowered hard limit
  // again. The 100 bytes of the entry don't fit into 64.
  limit.rlim_cur = 64;
  // By default SIGXFSZ ends the process; when it is ignored, the write past the limit fails with
  // an error that the writer can report.
  void (*oldsig)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  ASSERT_EQ(xpcoll_beginwrite("full.qvf", root_id_, &x), 0);
  // The result isn't checked, because this test asks only that the failure is known by the time of
  // xpcoll_endwrite.
  xpcoll_addhandle(x, h, "big", kText, 0, 0, 0, 0);
  short err = xpcoll_endwrite(x);
  freeobject(&x->c_ob);
  // Limit and signal are put back before the checks, so that any file the test program writes from
  // here on isn't cut short.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldsig);
  EXPECT_NE(err, 0);
  EXPECT_FALSE(exists("full.qvf"));
  sysmem_freehandle(h);
}

TEST_F(CollectiveTest, ExtractionKeepsNamesInsideTheTargetFolder) {
  write("ext.qvf", {{"tool.qvo", XPCOLL_TYPE_EXTERNAL, std::string(4, '\0'), 0, 0},
                    {"tool/executable", 0, "ELF", 0, 0},
                    {"tool/plist", 0, "<plist/>", 0, 0},
                    {"tool/resfile/ok.txt", 0, "fine", 0, 0},
                    {"tool/resfile/../../escape", 0, "bad", 0, 0},
                    {"bare.qvo", XPCOLL_TYPE_EXTERNAL, std::string(4, '\0'), 0, 0}});
  t_xpcoll *x = open("ext.qvf");
  ASSERT_NE(x, nullptr);
  std::filesystem::create_directories(at("out"));
  short out = id_of(at("out"));
  t_xpcentry *tool = xpcoll_getnamedentry(x, "tool.qvo");
  ASSERT_EQ(xpcoll_writemachoextern(x, tool, "tool.qvo", "tool.qvo", out, 0), 0);
  // Entry names map to places in the bundle: "tool/executable" becomes Contents/Linux/tool.so,
  // "tool/plist" becomes Contents/Info.json and "tool/resfile/ok.txt" becomes
  // Contents/Resources/ok.txt. PkgInfo has no entry and is made by the extraction itself.
  EXPECT_TRUE(exists("out/tool.qvo/Contents/Linux/tool.so"));
  EXPECT_TRUE(exists("out/tool.qvo/Contents/Info.json"));
  EXPECT_TRUE(exists("out/tool.qvo/Contents/PkgInfo"));
  EXPECT_TRUE(exists("out/tool.qvo/Contents/Resources/ok.txt"));
  EXPECT_FALSE(exists("escape"));
  EXPECT_FALSE(exists("out/escape"));
  // A bundle without an executable: a console line, nothing written.
  console_capture::console_lines();
  EXPECT_EQ(xpcoll_writemachoextern(x, xpcoll_getnamedentry(x, "bare.qvo"), "bare.qvo", "bare.qvo", out, 0), -1);
  EXPECT_FALSE(exists("out/bare.qvo"));
  EXPECT_EQ(console_capture::console_texts().size(), 1u);
  // Loading externals from a collective stays off unless the user turns it on.
  EXPECT_EQ(xpcoll_extload("tool.qvo", gensym("tool"), xpcoll_getvol(x)), -1);
  // The same external in other letters is refused again but adds no second console line, so the
  // record of refused names ignores case.
  EXPECT_EQ(xpcoll_extload("TOOL.qvo", gensym("tool"), xpcoll_getvol(x)), -1);
  EXPECT_EQ(console_capture::console_texts().size(), 1u) << "one line for the refused external";
}

TEST_F(CollectiveTest, ExternalBundlesRoundTrip) {
  std::filesystem::create_directories(at("src/tool.qvo/Contents/Linux"));
  std::filesystem::create_directories(at("src/tool.qvo/Contents/Resources"));
  put("src/tool.qvo/Contents/Linux/tool.so", "ELF code");
  put("src/tool.qvo/Contents/Info.json", "{\"name\": \"tool\"}");
  put("src/tool.qvo/Contents/Resources/tool.rsrc", "rsrc");
  put("src/tool.qvo/Contents/Resources/pic.png", "png");
  t_xpcoll *w = nullptr;
  ASSERT_EQ(xpcoll_beginwrite("b.qvf", root_id_, &w), 0);
  // The name is that of a bundle folder, and this one call adds an entry for the bundle and one
  // for each of its parts.
  EXPECT_EQ(xpcoll_addfile(w, "tool.qvo", "tool.qvo", id_of(at("src")), XPCOLL_TYPE_EXTERNAL, 500, 0), 0);
  ASSERT_EQ(xpcoll_endwrite(w), 0);
  freeobject(&w->c_ob);
  t_xpcoll *x = open("b.qvf");
  ASSERT_NE(x, nullptr);
  std::vector<std::string> names;
  for (long i = 0; i < x->c_count; i++) names.push_back(x->c_entries[i]->e_name->s_name);
  // The order is fixed: the bundle first, then executable, plist and resource, then other
  // resources. tool.rsrc bears the bundle's name and becomes "tool/resource", while pic.png keeps
  // its name under "tool/resfile/".
  EXPECT_EQ(names, (std::vector<std::string>{"tool.qvo", "tool/executable", "tool/plist", "tool/resource",
                                             "tool/resfile/pic.png"}));
  // The bundle's own entry has just a 4-byte body; the content is in the entries after it. These
  // carry the date 500 given to xpcoll_addfile.
  EXPECT_EQ(x->c_entries[0]->e_size, 4u);
  EXPECT_EQ(x->c_entries[1]->e_moddate, 500u);
  std::filesystem::create_directories(at("out"));
  ASSERT_EQ(xpcoll_writemachoextern(x, x->c_entries[0], "tool.qvo", "tool.qvo", id_of(at("out")), 1), 0);
  // Laid out as the bundle layer reads bundles.
  t_qor_bundle *b = bundle_create(at("out/tool.qvo").c_str());
  ASSERT_NE(b, nullptr);
  std::ifstream exec(bundle_getexecutablepath(b));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(exec), {}), "ELF code");
  EXPECT_NE(bundle_getinfodictionary(b), nullptr);
  bundle_release(b);
  EXPECT_TRUE(exists("out/tool.qvo/Contents/Resources/tool.rsrc"));
  EXPECT_TRUE(exists("out/tool.qvo/Contents/Resources/pic.png"));
}

TEST_F(CollectiveTest, DebugListingOfTheDirectory) {
  write("a.qvf", {{"ab", kText, "0123456789", XPCENTRY_MAIN, 0}});
  t_xpcoll *x = nullptr;
  xpcoll_setdebug(1);
  std::string out = stdout_of([&] { x = open("a.qvf"); });
  // The debug switch is global, so it goes off before the first ASSERT; a failure can then not
  // leave it on for later tests.
  xpcoll_setdebug(0);
  ASSERT_NE(x, nullptr);
  const std::string id = hex(x);
  // The offsets follow from the layout: the entry's bytes start at 16 and are 10 long, so the
  // directory begins at 26. A date of 0 is printed as words instead of a date.
  EXPECT_EQ(out, "xpcoll " + id +
                     " (a.qvf) reading directory: starts at offset 26\n"
                     "--- chunk type dire:\n"
                     "  filetype: TEXT\n"
                     "  filename: ab\n"
                     "  size: 10\n"
                     "  offset: 16\n"
                     "  item flags: 10\n"
                     "  file mod date is zero\n"
                     "-------\n"
                     "---- end of directory for " +
                     id + " (a.qvf)\n");
}

// Adds a "disk" folder as the search path, so that merge decisions compare entries with files the
// test put there and not with those of the machine.
class CollectiveMergeTest : public CollectiveTest {
 protected:
  void SetUp() override {
    CollectiveTest::SetUp();
    std::filesystem::create_directories(at("disk"));
    disk_ = id_of(at("disk"));
    lists_.swap_in(disk_, disk_);
  }
  // The real search lists come back before the base class removes the folder that the swapped ones
  // point to.
  void TearDown() override {
    lists_.restore();
    CollectiveTest::TearDown();
  }
  // The lookup's error is ignored; a file that isn't found gives 0.
  t_qor_uint date_of(const char *name) {
    t_qor_uint d = 0;
    path_getfilemoddate(name, disk_, &d);
    return d;
  }
  short disk_ = 0;
  SwappedPathLists lists_;
};

TEST_F(CollectiveMergeTest, DefaultActionsCountsAndTheMergeRun) {
  put("disk/same.txt", "same");
  put("disk/newer.txt", "disk version");
  // Read back from the files just written, so that one entry can have exactly the disk's date and
  // another be 100 older.
  const t_qor_uint same = date_of("same.txt"), newer = date_of("newer.txt");
  write("m.qvf", {{"missing.txt", kText, "from the collective", 0, 100},
                  {"same.txt", kText, "same", 0, same},
                  {"newer.txt", kText, "old", 0, newer - 100},
                  {"main.txt", kText, "main", XPCENTRY_MAIN, 0}});
  t_xpcoll *x = open("m.qvf");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(xpcoll_initmerge(x, 0), 0);
  t_xpcentry *missing = xpcoll_getnamedentry(x, "missing.txt"), *eq = xpcoll_getnamedentry(x, "same.txt"),
             *nw = xpcoll_getnamedentry(x, "newer.txt");
  // The three defaults: nothing on disk means take the collective's file; equal dates mean nothing
  // to do; an entry older than the disk file is a conflict left to the user.
  EXPECT_EQ(xpcentry_mergeaction(missing), XPCENTRY_MERGE_USECOLLECTIVE);
  EXPECT_EQ(xpcentry_mergestate(eq), 5);
  EXPECT_EQ(xpcentry_mergeaction(eq), XPCENTRY_MERGE_NOTHING);
  EXPECT_EQ(xpcentry_mergestate(nw), 3);
  EXPECT_EQ(xpcentry_mergeaction(nw), XPCENTRY_MERGE_UNDECIDED);
  EXPECT_EQ(xpcoll_numconflicts(x), 1);
  EXPECT_EQ(xpcoll_numunresolvedconflicts(x), 1);
  xpcentry_setmergeaction(nw, XPCENTRY_MERGE_USEDISK);
  EXPECT_EQ(xpcoll_numunresolvedconflicts(x), 0) << "a set action makes the counts recount";
  EXPECT_EQ(xpcoll_initmerge(x, 0), 0);
  EXPECT_EQ(xpcentry_mergeaction(nw), XPCENTRY_MERGE_USEDISK) << "kept over a repeated initmerge";
  // Just missing.txt counts. main.txt isn't on the disk either, but the main entry isn't part of
  // this count.
  EXPECT_EQ(xpcoll_nummergeaction(x, XPCENTRY_MERGE_USECOLLECTIVE), 1);

  console_capture::console_lines();
  EXPECT_EQ(xpcoll_merge(x, nullptr, root_id_, gensym("devices"), 0), 0);
  // The missing file went to the device folder (named after the main entry),
  // which joined the search list; the disk's files stayed as they were.
  EXPECT_TRUE(exists("devices/main.txt/missing.txt"));
  std::ifstream kept(at("disk/newer.txt"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "disk version");
  bool listed = false;
  for (t_pathlink *l = *pathlist_search(); l; l = l->l_next) listed |= l->l_id == id_of(at("devices/main.txt"));
  EXPECT_TRUE(listed) << "the device folder joined the search list";
  // The collective's version of the disk-chosen entry was backed up.
  bool backed_up = false;
  // Only the start of the backup folder's name is known, so the device folder is scanned for it;
  // rfind with position 0 tests for a prefix.
  for (const auto &d : std::filesystem::directory_iterator(at("devices/main.txt")))
    if (d.path().filename().string().rfind("discarded_", 0) == 0)
      backed_up = std::filesystem::exists(d.path() / "newer.txt");
  EXPECT_TRUE(backed_up);
  EXPECT_FALSE(exists("devices/main.txt/main.txt")) << "the main entry is skipped without option bit 0";
  // An undecided entry is an internal error of the run, and nothing is written.
  xpcentry_setmergeaction(nw, XPCENTRY_MERGE_UNDECIDED);
  // missing.txt is set to do nothing so that the undecided entry is the one source of console
  // output. The run still returns 0: the problem shows only as a console line.
  xpcentry_setmergeaction(missing, XPCENTRY_MERGE_NOTHING);
  console_capture::console_lines();
  EXPECT_EQ(xpcoll_merge(x, nullptr, root_id_, gensym("devices"), 0), 0);
  EXPECT_EQ(console_capture::console_kind_texts(),
            std::vector<std::string>{"3:xpcentry_merge: mergeaction is unknown"});
}

TEST_F(CollectiveMergeTest, UnsafeNamesAndAMissingTargetWriteNothing) {
  // Neither file is on the disk, so both would by default be taken from the collective, and the
  // merge really tries to write them.
  write("m.qvf", {{"..sneaky", kText, "x", 0, 100}, {"plain.txt", kText, "y", 0, 100}});
  t_xpcoll *x = open("m.qvf");
  ASSERT_NE(x, nullptr);
  xpcoll_initmerge(x, 0);
  console_capture::console_lines();
  EXPECT_EQ(xpcoll_merge(x, nullptr, root_id_, nullptr, 0), 0);  // no device folder name
  // One line for each entry: a refused entry doesn't stop the run, and the result stays 0.
  EXPECT_EQ(console_capture::console_texts().size(), 2u);
  EXPECT_FALSE(exists("..sneaky"));
  EXPECT_FALSE(exists("plain.txt"));
}

}  // namespace
