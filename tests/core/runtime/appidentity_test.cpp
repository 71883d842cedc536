// Application identity, the version record and single-play names.
#include <string.h>

#include <filesystem>

#include "core/runtime/appidentity.h"
#include "core/files/path.h"
#include "core/runtime/qor_startup.h"
#include "core/objects/symbol.h"
#include "kernel_fixture.h"

TEST(AppIdentity, AcquiresOnceAndBindsTheName) {
  // The second call must change nothing, so the count stays at 1.
  sysinfo_acquire();
  sysinfo_acquire();
  EXPECT_EQ(sysinfo_acquirecount(), 1);
  // The file name of the running program, as the system gives it.
  EXPECT_EQ(std::string(g_qor_appfilename), std::filesystem::read_symlink("/proc/self/exe").filename().string());
  // The test program has no information dictionary: the name falls back.
  EXPECT_STREQ(g_qor_appname, "Qor");
  EXPECT_EQ(g_qor_singleplay, 0);
  sysinfo_getappname();
  // Compares addresses: the symbol is bound to the name buffer itself, not to a copy.
  EXPECT_EQ((const char *)gensym("__#appname#__")->s_thing, g_qor_appname);
  char text[64];
  EXPECT_NE(appinfo_getstring("CFBundleVersion", text, sizeof text), QOR_ERR_NONE);
}

TEST(AppIdentity, SinglePlayCollectiveNameReplacesTheApplicationExtension) {
  // The file name is a global that other tests read, so it is saved whole and put back at the end.
  char saved[APPIDENTITY_FILENAME_SIZE];
  memcpy(saved, g_qor_appfilename, sizeof saved);
  struct {
    const char *app, *collective;
  } const rows[] = {{"Player.app", "Player.qvf"}, {"Qor", "Qor.qvf"}, {"My Show.app", "My Show.qvf"}};
  for (const auto &r : rows) {
    strcpy(g_qor_appfilename, r.app);
    char name[QOR_PATH_CHARS];
    single_filename(name);
    EXPECT_STREQ(name, r.collective);
    EXPECT_EQ(single_check(), 0);
  }
  memcpy(g_qor_appfilename, saved, sizeof saved);
}

TEST(AppIdentity, VersionRecordFromTheVersionText) {
  struct {
    const char *text;
    t_qor_int singleplay;
    short record;
  } const rows[] = {{"6.0.1", 0, 0x601}, {"6.0.12", 0, 0x600}, {"6.0.1", 1, 0x4601}, {"6.1", 0, 0x610},
                    {"7.2.3b4", 0, 0x723}, {"6 . 0 . 9", 0, 0x609}, {"", 0, 0x460}, {nullptr, 0, 0x460}};
  for (const auto &r : rows) EXPECT_EQ(qorversion_fromtext(r.text, r.singleplay), r.record) << (r.text ? r.text : "null");
}
