// Application identity and single-play mode.
#include "core/runtime/appidentity.h"

#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <mutex>

#include <juce_core/juce_core.h>

#include "core/runtime/defer.h"
#include "core/files/filetype.h"
#include "core/files/path.h"
#include "core/files/qor_startup_least.h"
#include "core/objects/symbol.h"

// Finds out what the running executable is called and where it lies, and from that whether a
// collective of the same name sits beside its contents. sysinfo_acquire fills the shared name
// buffers once. The single-play functions build on the file name, so they find nothing before it
// has run. single_open keeps the opened collective for single_checkappforfiles, which must come
// after it.
char g_qor_appfilename[APPIDENTITY_FILENAME_SIZE];
char g_qor_appname[APPIDENTITY_NAME_SIZE];
t_qor_int g_qor_sysversion;
char g_qor_singleplay;

namespace {

constexpr t_qor_uint kTypeApplication = 0x4150504Cu;  // 'APPL'
constexpr t_qor_uint kTypeCollective = 0x71764063u;   // 'qv@c'

std::once_flag s_acquire_once;
t_qor_int s_acquire_count = 0;
t_xpcoll *s_collective = nullptr;

// Linux kernel release "major.minor.patch" packed as major*256 + minor*16 + patch.
t_qor_int read_sysversion() {
  // Minor and patch are capped at 15 to keep versions in order: 5.15.167 gives 1280 + 240 + 15 =
  // 1535, just below 1536 for 6.0.0, where an uncapped patch would give 1687. Parts that cannot be
  // read stay 0.
  struct utsname u;
  if (uname(&u) != 0) return 0;
  int major = 0, minor = 0, patch = 0;
  sscanf(u.release, "%d.%d.%d", &major, &minor, &patch);
  if (minor > 15) minor = 15;
  if (patch > 15) patch = 15;
  return (t_qor_int)(major * 256 + minor * 16 + patch);
}

void executable_path(char *out, size_t size) {
  ssize_t n = readlink("/proc/self/exe", out, size - 1);
  // readlink writes no terminating zero, and the size passed to it leaves room for one. On failure
  // the result is an empty string.
  out[n > 0 ? n : 0] = 0;
}

}  // namespace

t_qor_err appinfo_folder(char *buffer, size_t size) {
  if (!buffer || !size) return QOR_ERR_INVALID_PTR;
  char exe[PATH_MAX];
  executable_path(exe, sizeof exe);
  char *slash = strrchr(exe, '/');
  if (!slash) return QOR_ERR_GENERIC;
  *slash = 0;
  // Cutting at the last slash turns "/opt/qor/Qor" into "/opt/qor", while "/Qor" leaves nothing
  // and so becomes "/". A folder that does not fit is an error, not a shortened path.
  if (snprintf(buffer, size, "%s", exe[0] ? exe : "/") >= (int)size) return QOR_ERR_GENERIC;
  return QOR_ERR_NONE;
}

t_qor_err appinfo_getstring(const char *key, char *buffer, size_t size) {
  // Read before the kernel runs: no kernel objects here.
  if (!key || !buffer || !size) return QOR_ERR_INVALID_PTR;
  // Emptied early, so the failures below leave an empty string and not old text.
  buffer[0] = 0;
  char folder[PATH_MAX];
  if (appinfo_folder(folder, sizeof folder)) return QOR_ERR_GENERIC;
  juce::File file = juce::File(juce::String::fromUTF8(folder)).getChildFile("Info.json");
  if (!file.existsAsFile()) return QOR_ERR_GENERIC;
  juce::var info = juce::JSON::parse(file);
  juce::var value = info.getProperty(juce::Identifier(key), juce::var());
  // A missing key, a file that does not parse and a value that is a number all end here.
  if (!value.isString()) return QOR_ERR_GENERIC;
  // A value longer than the buffer is cut and still reported as found.
  snprintf(buffer, size, "%s", value.toString().toRawUTF8());
  return QOR_ERR_NONE;
}

void sysinfo_copyappname(void) {
  char exe[PATH_MAX];
  executable_path(exe, sizeof exe);
  const char *slash = strrchr(exe, '/');
  snprintf(g_qor_appfilename, sizeof g_qor_appfilename, "%.*s", (int)sizeof g_qor_appfilename - 1,
           slash ? slash + 1 : exe);
  // File names here are bytes as the system gives them; text read from the
  // information dictionary is UTF-8 already.
  if (appinfo_getstring("CFBundleExecutable", g_qor_appname, sizeof g_qor_appname) || !g_qor_appname[0])
    snprintf(g_qor_appname, sizeof g_qor_appname, "Qor");
}

void sysinfo_acquire(void) {
  // Threads that arrive during the first run wait for it, so the names are complete when any call
  // returns.
  std::call_once(s_acquire_once, [] {
    ++s_acquire_count;
    g_qor_sysversion = read_sysversion();
    sysinfo_copyappname();
  });
}

t_qor_int sysinfo_acquirecount(void) { return s_acquire_count; }

// The symbol holds the address of plain characters, not an object, so a reader must take it as
// text and send it no messages.
void sysinfo_getappname(void) { gensym("__#appname#__")->s_thing = (t_object *)g_qor_appname; }

void sysinfo_shutdown(void) {}

// The buffer must hold QOR_PATH_CHARS bytes, as both writes below assume that size. No dot is
// added before a registered suffix; with none registered, "Player" becomes "Player.qvf".
void single_filename(char *name) {
  if (!name) return;
  snprintf(name, QOR_PATH_CHARS, "%s", g_qor_appfilename);
  t_qor_uint app = kTypeApplication;
  fileformat_stripsuffix(name, &app, 1);
  t_symbol *suffix = nullptr;
  fileformat_typetofirstsuffix(kTypeCollective, &suffix);
  size_t n = strlen(name);
  snprintf(name + n, QOR_PATH_CHARS - n, "%s", suffix ? suffix->s_name : ".qvf");
}

t_qor_int single_check(void) {
  if (!g_qor_appfilename[0]) return 0;
  char name[QOR_PATH_CHARS];
  single_filename(name);
  // A zero id means there is no contents folder to look in.
  short contents = path_contentspath();
  return contents && path_exists(contents, name) ? 1 : 0;
}

void single_open(void) {
  if (!single_check()) return;
  char name[QOR_PATH_CHARS];
  single_filename(name);
  s_collective = xpcoll_open(name, path_contentspath(), kTypeCollective, 0, 0, nullptr);
}

void single_checkappforfiles(void) {
  // The check looks at the disk again, so a collective that was opened but has since been removed
  // is not loaded.
  if (single_check() && s_collective) xpcoll_load(s_collective, 0, nullptr);
}

void collective_load(void) {}
