// Two processes keep their search lists alike through the remote path
// synchroniser. The test program runs itself again as the second process
// (PathSyncPeer.ServesUntilDone), which serves its synchroniser while this one
// drives it through the remote-object server. Both run with the default
// allow-list: two running processes sync without being set up for it.
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "core/files/path.h"
#include "core/files/pathlist.h"
#include "qorremote/pathsync.h"
#include "core/objects/atomarray.h"
#include "remote_fixture.h"

extern char **environ;

namespace {

using namespace remote_test;

constexpr const char *kPeerEnv = "QOR_PATHSYNC_PEER";  // "port runtime-folder work-folder"

bool exists(const std::string &path) { return std::filesystem::exists(path); }

// The second process: a server on the port whose peer is the port above it;
// once "announce" appears it adds work/announced itself, once "withdraw"
// appears it removes it again; it stops at "done".
TEST(PathSyncPeer, ServesUntilDone) {
  const char *given = getenv(kPeerEnv);
  if (!given) GTEST_SKIP() << "runs only as the second process of PathSync";
  char runtime[1024], work[1024];
  int port = 0;
  ASSERT_EQ(sscanf(given, "%d %1023s %1023s", &port, runtime, work), 3);
  qorremote_setruntimebase(runtime);
  qorremote_init();
  jsonreader_initclass();
  jsonwriter_initclass();
  pathsync_initclass();
  t_atom a;
  atom_setlong(&a, port);
  t_qorserver *server = start_server(a);
  const std::string w = work;
  bool announced = false, withdrawn = false;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!exists(w + "/done") && std::chrono::steady_clock::now() < until) {
    qorserver_waitpending(server, 5);
    for (int i = 0; i < 4; i++) sched_dequeue();
    if (!announced && pathsync_get() && exists(w + "/announce")) {
      announced = true;
      path_addnamed(PATHLIST_SEARCH, (w + "/announced").c_str(), 0);
    }
    if (announced && !withdrawn && exists(w + "/withdraw")) {
      withdrawn = true;
      path_removenamed(PATHLIST_SEARCH, (w + "/announced").c_str());
    }
  }
  qorserver_free(server);
}

class PathSync : public RemoteFixture {
 protected:
  void SetUp() override {
    RemoteFixture::SetUp();
    pathsync_initclass();
    work_ = std::filesystem::canonical(make_temp_folder("qor-pathsync-")).string();
    for (const char *d :
         {"plain", "tree/sub/deeper", "pair", "odd", "announced", "open", "mixed/deep/shared", "loop/inner"})
      std::filesystem::create_directories(work_ + "/" + d);
    chmod((work_ + "/open").c_str(), 0777);
    chmod((work_ + "/mixed/deep/shared").c_str(), 0777);
    // Links back up inside loop: a walk that follows them must end.
    std::filesystem::create_directory_symlink(".", work_ + "/loop/again");
    std::filesystem::create_directory_symlink("..", work_ + "/loop/inner/back");
    saved_search_ = *pathlist_search();
    *pathlist_search() = nullptr;
  }
  void TearDown() override {
    if (theirs_) object_free(theirs_);
    if (child_ > 0) {
      std::ofstream(work_ + "/done") << "";
      int status = 0;
      waitpid(child_, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the second process failed";
    }
    if (mine_) object_free(mine_);
    path_freelist(pathlist_search());
    *pathlist_search() = saved_search_;
    remove_folder(work_);
    RemoteFixture::TearDown();
  }

  // Starts the second process on port, our server on port + 1 (its peer).
  void start_peer() {
    int port = 0;
    for (int i = 0; i < 20 && !port; i++) {
      int p = free_tcp_port();
      if (p < 65535 && raw_tcp(p + 1) < 0) port = p;
    }
    ASSERT_NE(port, 0);
    t_atom a;
    atom_setlong(&a, port + 1);
    start_server(a);
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = 0;
    const std::string env = std::string(kPeerEnv) + "=" + std::to_string(port) + " " + runtime_parent() + " " + work_;
    std::vector<std::string> envs;
    for (char **e = environ; *e; ++e) envs.emplace_back(*e);
    envs.push_back(env);
    std::vector<char *> envp;
    for (std::string &e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string filter = "--gtest_filter=PathSyncPeer.ServesUntilDone";
    char *argv[] = {exe, filter.data(), nullptr};
    ASSERT_EQ(posix_spawn(&child_, exe, nullptr, nullptr, argv, envp.data()), 0);
    // Our own synchroniser answers the peer's announcements.
    mine_ = (t_remoteqorpathsync *)object_new(gensym("nobox"), gensym("remoteqorpathsync"));
    ASSERT_NE(mine_, nullptr);
    t_symbol *url = gensym(tcp_url(port).c_str());
    t_atom id;
    atom_setsym(&id, mine_->localobjid);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!theirs_ && std::chrono::steady_clock::now() < until) {
      theirs_ = remote_object_new_typed(url, gensym("nobox"), gensym("remoteqorpathsync"), 1, &id, 0, nullptr);
      if (!theirs_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_NE(theirs_, nullptr) << "the second process did not answer";
  }

  t_qor_err call(const char *selector, std::vector<t_atom> args) {
    t_atom rv;
    return remote_object_method_typed(theirs_, gensym(selector), (t_qor_int)args.size(), args.data(), &rv, 0,
                                      nullptr);
  }
  t_atom folder(const char *rel) { return S((work_ + "/" + rel).c_str()); }

  // The peer's "getallpaths": full name -> recursive flag.
  std::map<std::string, t_qor_int> their_paths() {
    t_atom rv;
    std::map<std::string, t_qor_int> out;
    if (remote_object_method_typed(theirs_, gensym("getallpaths"), 0, nullptr, &rv, 0, nullptr) ||
        rv.a_type != A_OBJ)
      return out;
    auto *array = (t_atomarray *)rv.a_w.w_obj;
    t_qor_int n = 0;
    t_atom *atoms = nullptr;
    atomarray_getatoms(array, &n, &atoms);
    for (t_qor_int i = 0; i + 1 < n; i += 2) out[atom_getsym(atoms + i)->s_name] = atom_getlong(atoms + i + 1);
    object_free(array);
    return out;
  }
  // The full name the peer gives a folder of the work tree.
  std::string full(const char *rel) {
    short id = 0;
    char file[QOR_FILENAME_CHARS], name[QOR_PATH_CHARS];
    if (path_frompathname((work_ + "/" + rel).c_str(), &id, file, sizeof file) ||
        path_topotentialname(id, "", name, 0))
      return "";
    return name;
  }
  bool ours_has(const char *rel) {
    short id = 0;
    char file[QOR_FILENAME_CHARS];
    return !path_frompathname((work_ + "/" + rel).c_str(), &id, file, sizeof file) &&
           path_inlist(pathlist_search(), id);
  }

  std::string work_;
  pid_t child_ = -1;
  t_remoteqorpathsync *mine_ = nullptr;
  t_remoteobject *theirs_ = nullptr;
  t_pathlink *saved_search_ = nullptr;
};

TEST_F(PathSync, PeerChangesReachTheOtherSearchListAndAreNotAnnouncedBack) {
  start_peer();
  ASSERT_NE(theirs_, nullptr);
  EXPECT_EQ(call("addpath", {folder("plain")}), 0);
  EXPECT_EQ(call("addpath", {folder("tree"), L(1)}), 0);
  EXPECT_EQ(call("addpaths", {folder("pair"), L(0), folder("odd")}), 0);
  EXPECT_EQ(call("addpath", {}), -1);
  std::map<std::string, t_qor_int> paths = their_paths();
  EXPECT_EQ(paths.count(full("plain")), 1u);
  ASSERT_EQ(paths.count(full("tree")), 1u);
  EXPECT_EQ(paths[full("tree")], 1);
  EXPECT_EQ(paths.count(full("tree/sub")), 0u) << "subfolders of a recursive folder are left out";
  EXPECT_EQ(paths.count(full("pair")), 1u);
  EXPECT_EQ(paths.count(full("odd")), 0u) << "an odd last atom is ignored";
  // What the peer applied comes back to nobody.
  for (int i = 0; i < 20; i++) sched_dequeue();
  EXPECT_FALSE(ours_has("plain"));
  EXPECT_FALSE(ours_has("tree"));

  EXPECT_EQ(call("removepath", {folder("plain")}), 0);
  EXPECT_EQ(their_paths().count(full("plain")), 0u);

  // A root folder the peer adds or removes by itself is announced to us.
  std::ofstream(work_ + "/announce") << "";
  EXPECT_TRUE(serve_until([&] { return ours_has("announced"); }));
  std::ofstream(work_ + "/withdraw") << "";
  EXPECT_TRUE(serve_until([&] { return !ours_has("announced"); }));
}

TEST_F(PathSync, FoldersOthersMayWriteOrThatDoNotExistAreRefused) {
  start_peer();
  ASSERT_NE(theirs_, nullptr);
  std::vector<std::string> refused = {work_ + "/open", work_ + "/missing", work_ + "/plain/../nothing"};
  // As root, a folder of another user can be made too.
  if (geteuid() == 0 && chown((work_ + "/pair").c_str(), 65534, 65534) == 0) refused.push_back(work_ + "/pair");
  for (const std::string &name : refused) {
    SCOPED_TRACE(name);
    EXPECT_EQ(call("addpath", {S(name.c_str())}), -1);
  }
  std::map<std::string, t_qor_int> paths = their_paths();
  EXPECT_EQ(paths.count(full("open")), 0u);

  // With recursive set, every folder it would gather is checked too.
  EXPECT_EQ(call("addpath", {folder("mixed"), L(1)}), -1) << "a folder others may write lies below";
  EXPECT_EQ(their_paths().count(full("mixed")), 0u);
  EXPECT_EQ(call("addpath", {folder("mixed"), L(0)}), 0) << "the folder alone is this user's";
  EXPECT_EQ(call("addpath", {folder("loop"), L(1)}), 0);
  paths = their_paths();
  EXPECT_EQ(paths.count(full("mixed")), 1u);
  EXPECT_EQ(paths[full("loop")], 1);
}

}  // namespace
