// The kernel's own start-up steps: the version record, the start-up folders,
// the outside audio engine and the plug-in edition options.
#include "core/runtime/qor_startup.h"

#include <stdio.h>
#include <string.h>

#include "core/runtime/appidentity.h"
#include "core/runtime/bundle.h"
#include "core/runtime/console.h"
#include "core/runtime/defer.h"
#include "core/runtime/eventcontext.h"
#include "core/objects/extload.h"
#include "core/files/xmltree.h"
#include "core/files/filetype.h"
#include "core/runtime/globalsym.h"
#include "core/runtime/jsonreader.h"
#include "core/runtime/jsonwriter.h"
#include "core/objects/loader.h"
#include "core/objects/msgstack.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/objectfile.h"
#include "core/runtime/onecopy.h"
#include "core/files/path.h"
#include "core/files/pathcache.h"
#include "core/files/pathlist.h"
#include "core/objects/proxy.h"
#include "core/runtime/boxcolor.h"
#include "core/runtime/charset.h"
#include "core/runtime/qor_receiver.h"
#include "core/files/qor_startup_least.h"
#include "core/files/fontmap.h"
#include "core/files/recent.h"
#include "core/runtime/fontinfo.h"
#include "core/runtime/userhistory.h"
#include "core/runtime/sched.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate.h"
#include "core/runtime/systhread.h"

char *g_qorapp_commandline = nullptr;
char g_qorapp_nocmdline = 0;
short g_qor_version = 0x460;
short g_qor_resnum = 0;
t_qor_int g_qor_sleep = 0;
t_qor_int g_plug_audiooptions = 0;
t_qor_int g_plug_midioptions = 0;
t_qor_int g_plug_extraoptions = 0;
char g_clue_startupwind = 0;

namespace {

constexpr t_qor_uint kTypeAny = 0x3F3F3F3Fu;       // '????'
constexpr t_qor_uint kTypeFragment = 0x694C6146u;  // 'iLaF'
constexpr t_qor_uint kTypeBundle = 0x694C6158u;    // 'iLaX'
constexpr t_qor_uint kTypeJSON = 0x4A534F4Eu;      // 'JSON'
constexpr t_qor_uint kTypeText = 0x54455854u;      // 'TEXT'
constexpr t_qor_uint kTypeBinary = 0x716F7262u;    // 'qorb'

t_qor_bundle *s_audio_bundle = nullptr;

}  // namespace

short qorversion_fromtext(const char *text, t_qor_int singleplay) {
  if (!text || !*text) return 0x460;
  int major = 0, minor = 0, revision = 0, build = 0;
  sscanf(text, "%d . %d . %d b %d", &major, &minor, &revision, &build);
  if (revision >= 10) revision = 0;
  int record = major * 256 + minor * 16 + revision;
  if (singleplay) record += 0x4000;
  return (short)record;
}

void get_qorversion(void) {
  // Single-play mode is known once the file types and paths are set up.
  g_qor_singleplay = single_check() ? 1 : 0;
  char text[256];
  if (appinfo_getstring("CFBundleVersion", text, sizeof text)) {
    g_qor_version = 0x460;
    return;
  }
  g_qor_version = qorversion_fromtext(text, g_qor_singleplay);
}

void startup_load(const char *foldername) {
  short folder = 0;
  if (!foldername || path_sysnameinpath(foldername, &folder)) return;
  t_pathfolder *f = path_openfolder(folder);
  if (!f) return;
  char name[QOR_PATH_CHARS];
  t_qor_uint type = 0;
  while (path_foldernextfile(f, &type, name, 0)) {
    if (type == QOR_PATH_TYPE_FOLDER) continue;
    if (!type) getfiletype(name, folder, &type);
    if (type == kTypeAny || type == kTypeFragment || type == kTypeBundle) {
      t_symbol *object = nullptr;
      nametab_objectname(name, &object);
      if (external_load(name, folder, object ? object : gensym(name)))
        sysabout_post("Error loading external %s", object ? object->s_name : name);
      else
        sysabout_post("External: %s", object ? object->s_name : name);
    } else if (type == kTypeJSON || type == kTypeText || type == kTypeBinary) {
      startupfile(name, folder, type);
      sysabout_post("Patcher: %s", name);
    } else {
      sysabout_post("Unknown startup file: %s", name);
    }
  }
  path_closefolder(f);
}

void ad_load(void) {
  char frameworks[QOR_PATH_CHARS];
  if (appinfo_folder(frameworks, sizeof frameworks)) {
    post("unable to get frameworks URL to load audio lib!");
    return;
  }
  char bundlepath[QOR_PATH_CHARS];
  if (snprintf(bundlepath, sizeof bundlepath, "%s/Frameworks/QorAudioAPI.framework", frameworks) >=
      (int)sizeof bundlepath) {
    post("unable to get URL for audio lib bundle!");
    return;
  }
  t_qor_bundle *b = bundle_create(bundlepath);
  char why[BUNDLE_ERROR_CHARS];
  if (!b || bundle_loadexecutable(b, why, sizeof why)) {
    if (b) bundle_release(b);
    post("unable to create bundle for audio lib!");
    return;
  }
  s_audio_bundle = b;
  typedef void (*sysinit_fn)(long);
  auto sysinit = (sysinit_fn)bundle_getfunction(b, "z_sysinit");
  if (!sysinit) {
    post("unable to get init function from audio lib!");
    return;
  }
  sysinit(0);
}

void ad_unload(void) {
  if (s_audio_bundle) bundle_release(s_audio_bundle);
  s_audio_bundle = nullptr;
}

void kernel_init(void) {
  if (g_qor_singleplay) defer_low(nullptr, QOR_METHOD(single_checkappforfiles), nullptr, 0, nullptr);
}

namespace {
void *prewelcome_deferred(void *, t_symbol *, t_qor_int, t_atom *) { return nullptr; }
}  // namespace

// The welcome window is not built yet; the deferral stays for its callers.
void qor_prewelcome(void) { defer_low(nullptr, QOR_METHOD(prewelcome_deferred), nullptr, 0, nullptr); }

char *unquote(char *text) {
  if (!text) return text;
  size_t n = strlen(text);
  if (n >= 2 && text[0] == '"' && text[n - 1] == '"') {
    text[n - 1] = 0;
    memmove(text, text + 1, n - 1);
  }
  return text;
}

void plug_setoptions(t_qor_int audio, t_qor_int midi, t_qor_int extra) {
  g_plug_audiooptions = audio;
  g_plug_midioptions = midi;
  g_plug_extraoptions = extra;
}

void plug_getoptions(t_qor_int *audio, t_qor_int *midi, t_qor_int *extra) {
  if (audio) *audio = g_plug_audiooptions;
  if (midi) *midi = g_plug_midioptions;
  if (extra) *extra = g_plug_extraoptions;
}
