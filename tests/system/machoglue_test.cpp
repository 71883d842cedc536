// The binding against recording fake frameworks: order and counts of the
// calls, the addresses handed over, where the framework is looked for, and
// what is refused.
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "core/console_capture.h"
#include "core/objects/outlet.h"
#include "machoglue_fixture.h"
#include "patcher/boxids.h"
#include "system/macho/machoglue_links.h"

namespace {

// Installs recorder libraries as the framework in a private and a system folder, runs
// machoglue_init, and compares the state, the recorded calls and the reported text with what is
// expected. Setter indices count from 0 in table order, while abi_set records -1 and comes first,
// so in a full recording the call of setter i sits at position i + 1. Tests that need a framework
// install it before init and read the calls while it is loaded. kNames is the length of the whole
// table, and the family counts further down must add up to it.
constexpr int kNames = 1935;

// The table place and address of every built name, from the umbrella header.
struct t_qorapi_landed {
  // Counts from 0 in setter order, so the matching call of a full recording is at index + 1.
  int index;
  const void *address;
};
// The array is declared without a size, so its length has to come from the separate count.
extern "C" const t_qorapi_landed qorapi_landed[];
extern "C" const int qorapi_landed_count;

// Resolves links so that two spellings of one file compare equal. A path that cannot be resolved
// comes back unchanged.
std::string real(const std::string &path) {
  char buffer[PATH_MAX];
  return realpath(path.c_str(), buffer) ? buffer : path;
}

// Setter indices of the recorded calls after abi_set.
std::vector<int> setter_indices(const std::vector<t_recorder_call> &calls) {
  std::vector<int> out;
  // Order and repeats are kept, so one comparison with an index list checks both the sequence and
  // the number of calls.
  for (const t_recorder_call &c : calls)
    if (c.index != RECORDER_ABI_SET) out.push_back(c.index);
  return out;
}

// Indices 0, step, 2 * step and so on below kNames: every(1) is the whole table, every(7) ends at
// 1932 and has 277 entries.
std::vector<int> every(int step) {
  std::vector<int> out;
  for (int i = 0; i < kNames; i += step) out.push_back(i);
  return out;
}

TEST_F(MachoglueTest, AbiSetFirstWithOneThenEverySetterOnceInTableOrder) {
  install(private_, QOR_RECORDER_FULL);
  machoglue_init();
  ASSERT_EQ(machoglue_state(), MACHOGLUE_BOUND);
  std::vector<t_recorder_call> c = calls();
  // One abi_set call plus one per setter. It asserts because the fixed positions read below would
  // lie outside a shorter record.
  ASSERT_EQ(c.size(), (size_t)kNames + 1);
  EXPECT_EQ(c[0].index, RECORDER_ABI_SET);
  EXPECT_EQ((intptr_t)c[0].argument, 1);
  EXPECT_EQ(setter_indices(c), every(1));
  // The first setter is fset_outlet_int and the last fset_jbox_get_boxpath.
  EXPECT_EQ(c[1].argument, (void *)&outlet_int);
  // Position kNames is the last setter, not one past it, because abi_set takes position 0.
  EXPECT_EQ(c[kNames].argument, (void *)&jbox_get_boxpath);
}

TEST_F(MachoglueTest, EverySetterReceivesItsKernelFunctionInTheExecutable) {
  install(private_, QOR_RECORDER_FULL);
  machoglue_init();
  std::vector<t_recorder_call> c = calls();
  ASSERT_EQ(c.size(), (size_t)kNames + 1);
  // Only built names have an entry here; the loop over all arguments below covers the others.
  for (int i = 0; i < qorapi_landed_count; i++)
    EXPECT_EQ(c[1 + qorapi_landed[i].index].argument, qorapi_landed[i].address) << "index " << qorapi_landed[i].index;
  // Every address, stand-ins too, lies in the test program, never in the C library.
  const std::string self = real("/proc/self/exe");
  std::set<void *> distinct;
  for (size_t i = 1; i < c.size(); i++) {
    Dl_info info{};
    ASSERT_TRUE(dladdr(c[i].argument, &info)) << "index " << c[i].index;
    EXPECT_EQ(real(info.dli_fname), self) << "index " << c[i].index;
    distinct.insert(c[i].argument);
  }
  // A set drops repeats, so the sizes agree only if no two setters were given the same address.
  EXPECT_EQ(distinct.size(), (size_t)kNames);
  // RTLD_NOLOAD gives a handle only for a library that is already loaded. The handle still holds a
  // reference, hence the dlclose at the end.
  void *libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_TRUE(libc);
  // The C library exports these names too, so a lookup by name could have found its functions
  // instead of the program's own.
  for (const char *name : {"error", "clock_gettime"}) {
    void *theirs = dlsym(libc, name);
    ASSERT_TRUE(theirs) << name;
    for (size_t i = 1; i < c.size(); i++) EXPECT_NE(c[i].argument, theirs) << name;
  }
  dlclose(libc);
}

TEST_F(MachoglueTest, EachFamilyLooksUpExactlyItsListedSettersInOrder) {
  struct family {
    void (*link)(void);
    int count;
  };
  // Each family must cover the next block of indices: the first 0 to 73, the second 74 to 132.
  // Order matters as much as the counts, since a family starts at the sum of those before it; a
  // setter added to one shifts all later ones and needs a larger kNames.
  const family families[] = {
      {machoglue_link1_basic, 74},           {machoglue_link2_scheduler, 59},
      {machoglue_link3_binbuf, 60},          {machoglue_link4_loading, 50},
      {machoglue_link5_patcher, 39},         {machoglue_link6_windows, 5},
      {machoglue_link7_path, 60},            {machoglue_link8_timeqtimage, 48},
      {machoglue_link9_systhread, 46},       {machoglue_link10_linklist, 52},
      {machoglue_link11_sysmenu, 37},        {machoglue_link12_obex, 76},
      {machoglue_link13_attribute, 81},      {machoglue_link14_systhread, 65},
      {machoglue_link15_bitwrap, 10},        {machoglue_link16_timeline, 2},
      {machoglue_link17_plugins, 23},        {machoglue_link18_menus, 21},
      {machoglue_link19_obex_utils, 101},    {machoglue_link20_xmltree, 92},
      {machoglue_link21_miscdict, 183},      {machoglue_link22_jpatcherlib1, 145},
      {machoglue_link23_jpatcherlib2, 60},   {machoglue_link24_jgraphics, 170},
      {machoglue_link25_jpatcherlib_misc1, 137}, {machoglue_link26_jdataview, 104},
      {machoglue_link27_itm, 63},            {machoglue_link28_parameter, 72},
  };
  install(private_, QOR_RECORDER_FULL);
  machoglue_init();
  ASSERT_EQ(machoglue_state(), MACHOGLUE_BOUND);
  int first = 0;
  for (size_t f = 0; f < std::size(families); f++) {
    // Drops what init or the previous family recorded, so that the comparison sees one family
    // only.
    clear_calls();
    families[f].link();
    std::vector<int> want;
    for (int i = 0; i < families[f].count; i++) want.push_back(first + i);
    EXPECT_EQ(setter_indices(calls()), want) << "family " << f + 1;
    first += families[f].count;
  }
  EXPECT_EQ(first, kNames);
}

TEST_F(MachoglueTest, SettersThatAFrameworkLacksAreSkipped) {
  install(private_, QOR_RECORDER_SUBSET);
  machoglue_init();
  ASSERT_EQ(machoglue_state(), MACHOGLUE_BOUND);
  std::vector<t_recorder_call> c = calls();
  ASSERT_FALSE(c.empty());
  EXPECT_EQ(c[0].index, RECORDER_ABI_SET);
  // The subset holds every seventh setter. A missing one neither ends the binding nor renumbers
  // those after it.
  EXPECT_EQ(setter_indices(c), every(7));
  // Position and index part ways in a subset (index 7 is at position 2), so the entry is found by
  // its recorded index.
  for (size_t i = 1; i < c.size(); i++)
    if (c[i].index == 0) EXPECT_EQ(c[i].argument, (void *)&outlet_int);
}

TEST_F(MachoglueTest, WithoutAbiSetEverySetterStillRuns) {
  install(private_, QOR_RECORDER_NOABI);
  machoglue_init();
  ASSERT_EQ(machoglue_state(), MACHOGLUE_BOUND);
  std::vector<t_recorder_call> c = calls();
  EXPECT_EQ(setter_indices(c), every(1));
  // No abi_set entry leads the record, so the total is kNames and not kNames + 1.
  EXPECT_EQ(c.size(), (size_t)kNames);
}

TEST_F(MachoglueTest, ThePrivateCopyWinsAndTheSystemCopyIsNeverOpened) {
  std::string mine = install(private_, QOR_RECORDER_FULL);
  install(system_, QOR_RECORDER_FULL);
  machoglue_init();
  ASSERT_EQ(machoglue_state(), MACHOGLUE_BOUND);
  // Both folders hold the same recorder, so the calls look alike and only the path tells which
  // copy was loaded.
  EXPECT_EQ(real(loaded_path()), real(mine));
  EXPECT_EQ(calls().size(), (size_t)kNames + 1);
  EXPECT_FALSE(any_loaded_below(system_));
}

TEST_F(MachoglueTest, TheSystemCopyAloneIsLoadedAndBound) {
  std::string theirs = install(system_, QOR_RECORDER_FULL);
  machoglue_init();
  ASSERT_EQ(machoglue_state(), MACHOGLUE_BOUND);
  EXPECT_EQ(real(loaded_path()), real(theirs));
  EXPECT_EQ(calls().size(), (size_t)kNames + 1);
  // The calls are read before closing because the record lives in the library's own memory, which
  // goes away when it is unloaded.
  machoglue_close();
  EXPECT_EQ(machoglue_state(), MACHOGLUE_CLOSED);
  EXPECT_FALSE(any_loaded_below(system_));
}

TEST_F(MachoglueTest, WithNoFrameworkNothingIsPostedOrUnloaded) {
  console_capture::console_lines();
  machoglue_init();
  EXPECT_EQ(machoglue_state(), MACHOGLUE_ABSENT);
  EXPECT_EQ(machoglue_executable(), nullptr);
  machoglue_close();
  // Closing leaves ABSENT as it is; CLOSED follows only where an executable was found, even one
  // that failed to load.
  EXPECT_EQ(machoglue_state(), MACHOGLUE_ABSENT);
  EXPECT_TRUE(console_capture::console_texts().empty());
  // A folder with no executable in it holds no framework.
  fs::create_directories(private_ + "/QorAPI.framework/Versions/A");
  machoglue_init();
  EXPECT_EQ(machoglue_state(), MACHOGLUE_ABSENT);
}

TEST_F(MachoglueTest, AnUnloadableExecutableBindsNothingAndIsStillClosed) {
  const std::string garbage = root_ + "/garbage";
  std::ofstream(garbage) << "not a shared object\n";
  // One file is no shared object at all, the other calls a function that nobody defines. Neither
  // failure may fall back to the good system copy. The second pass also needs close to leave the
  // binding ready for another init.
  for (const std::string &library : {garbage, std::string(QOR_RECORDER_UNRESOLVED)}) {
    SCOPED_TRACE(library);
    install(private_, library);
    install(system_, QOR_RECORDER_FULL);
    machoglue_init();
    EXPECT_EQ(machoglue_state(), MACHOGLUE_UNLOADABLE);
    EXPECT_EQ(machoglue_executable(), nullptr);
    EXPECT_FALSE(any_loaded_below(system_));
    machoglue_close();
    EXPECT_EQ(machoglue_state(), MACHOGLUE_CLOSED);
  }
}

TEST(MachoglueFolders, TheSystemFolderIsTheConfiguredAbsoluteFolder) {
  const std::string configured = QOR_SYSTEM_FRAMEWORKS_DIR;
  ASSERT_FALSE(configured.empty());
  EXPECT_EQ(configured[0], '/') << configured;
  machoglue_setfolders(nullptr, "/elsewhere/Frameworks");
  EXPECT_STREQ(machoglue_systemfolder(), "/elsewhere/Frameworks");
  // Null brings back the configured folder instead of leaving none.
  machoglue_setfolders(nullptr, nullptr);
  EXPECT_EQ(machoglue_systemfolder(), configured);
}

TEST_F(MachoglueTest, OnlyAbsoluteFoldersAreSearched) {
  const fs::path was = fs::current_path();
  install(private_, QOR_RECORDER_FULL);
  install(system_, QOR_RECORDER_FULL);
  fs::current_path(root_);
  machoglue_setfolders("app/Frameworks", "Library/Frameworks");
  machoglue_init();
  // The working folder belongs to the whole process, so it is put back as soon as init returns,
  // before the result is checked.
  fs::current_path(was);
  EXPECT_EQ(machoglue_state(), MACHOGLUE_ABSENT);
}

// Standard error written while `run` runs.
template <typename F>
std::string capture_stderr(const std::string &file, F run) {
  // The swap is made on descriptor 2, below the stream. Flushing first keeps earlier text out of
  // the file; flushing again after the run gets buffered text in before the old descriptor
  // returns.
  fflush(stderr);
  int saved = dup(2);
  int fd = open(file.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
  dup2(fd, 2);
  // Descriptor 2 keeps the file open by itself after dup2.
  close(fd);
  run();
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(MachoglueTest, AFrameworkThatOthersMayChangeIsRefusedWithOneLine) {
  struct unsafe_case {
    const char *what;  // below the private Frameworks folder; "" is the folder itself
    mode_t mode;
    const char *reason;
  };
  // 0757 adds write permission for others only, 0775 and 0770 for the group only, 0777 for both,
  // so either one is enough for a refusal. The cases climb from the executable to the Frameworks
  // folder.
  const unsafe_case cases[] = {
      {"QorAPI.framework/Versions/A/QorAPI", 0757, "writable by others than its owner"},
      {"QorAPI.framework/Versions/A/QorAPI", 0775, "writable by others than its owner"},
      {"QorAPI.framework/Versions", 0775, "writable by others than its owner"},
      {"QorAPI.framework", 0777, "writable by others than its owner"},
      {"", 0770, "writable by others than its owner"},
  };
  for (const unsafe_case &u : cases) {
    // The trace shows the mode in decimal: 0757 appears as 495.
    SCOPED_TRACE(std::string(u.what) + " " + std::to_string(u.mode));
    install(private_, QOR_RECORDER_FULL);
    std::string target = *u.what ? private_ + "/" + u.what : private_;
    ASSERT_EQ(chmod(target.c_str(), u.mode), 0);
    std::string err = capture_stderr(root_ + "/stderr", [] { machoglue_init(); });
    EXPECT_EQ(machoglue_state(), MACHOGLUE_UNLOADABLE);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("QorAPI: refusing "), std::string::npos) << err;
    EXPECT_NE(err.find(u.reason), std::string::npos) << err;
    machoglue_close();
    // Restored so that the next case has only its own loosened mode.
    ASSERT_EQ(chmod(target.c_str(), 0755), 0);
  }
  // Only the ownership part is skipped; the mode cases above have already run.
  if (geteuid() != 0) GTEST_SKIP() << "changing a file's owner needs root";
  std::string executable = install(private_, QOR_RECORDER_FULL);
  // The new owner only has to differ from 0, which is both root and the running user here.
  ASSERT_EQ(chown(executable.c_str(), 65534, 65534), 0);
  std::string err = capture_stderr(root_ + "/stderr", [] { machoglue_init(); });
  EXPECT_EQ(machoglue_state(), MACHOGLUE_UNLOADABLE);
  EXPECT_NE(err.find("owned by neither root nor the running user"), std::string::npos) << err;
}

TEST_F(MachoglueTest, TheFrameworkIsLookedForByItsFolderNameOnly) {
  install(private_, QOR_RECORDER_FULL);
  for (const char *name : {"", "../Frameworks/QorAPI.framework", "Other.framework"}) {
    SCOPED_TRACE(name);
    t_machoglue_bundle *b = machoglue_get(name);
    EXPECT_EQ(b, nullptr);
    // The lookup gave null, so release has to accept null.
    machoglue_release(b);
  }
  t_machoglue_bundle *b = machoglue_get(MACHOGLUE_FRAMEWORK);
  ASSERT_TRUE(b);
  EXPECT_EQ(std::string(machoglue_executablepath(b)), private_ + "/QorAPI.framework/Versions/A/QorAPI");
  machoglue_release(b);
}

}  // namespace
