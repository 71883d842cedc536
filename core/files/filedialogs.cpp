// File dialogs, their presets and the folders remembered under dialog keys.
#include "core/files/filedialogs.h"

#include <string.h>

#include <string>
#include <vector>

#include "core/files/documents_least.h"
#include "core/files/path.h"
#include "core/files/path_settings.h"
#include "core/files/preferences_path.h"
#include "core/files/textpreferences.h"
#include "core/objects/binbuf.h"
#include "core/objects/symbol.h"
#include "core/runtime/qor_receiver.h"
#include "core/runtime/sched.h"

namespace {

// Runs open, save and folder dialogs through one installed handler and remembers the chosen
// folders by key. Callers set presets first; the next dialog takes its one-shot presets, passes
// them through run, and hands the outcome to settle_key, which records it under the pending key.
// The records and presets are file-wide state without a lock. fileutils_init reads the saved
// records at start-up and fileutils_saveprefs writes them back.
constexpr const char *kFileName = "qordialogpaths.txt";
constexpr t_qor_uint kFolderKey = 0x666F6C64;  // 'fold'

struct dialog_record {
  t_qor_uint key;
  short path;
  char failed;
};

// The pending key, the two folders and save_type use 0 for "not set" and go back to 0 when a
// dialog consumes them. The texts stay until they are set again.
struct presets {
  t_qor_uint pending_key = 0;
  short save_folder = 0;
  short open_folder = 0;
  t_qor_uint save_type = 0;
  char autoextension = 0;
  std::string save_message, open_message, open_prompt, save_prompt;
};

std::vector<dialog_record> s_records;
presets s_presets;
qor_filedialog_handler s_handler = nullptr;

// The pointer goes into s_records, so adding a record or clearing the list can invalidate it.
dialog_record *find(t_qor_uint key) {
  for (dialog_record &r : s_records)
    if (r.key == key) return &r;
  return nullptr;
}

// The key as text: its characters from the high byte down, a space ending it.
std::string key_text(t_qor_uint key) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) {
    char c = (char)((key >> shift) & 0xFF);
    if (c == ' ') break;
    s += c;
  }
  return s;
}

// Packs the first four characters, high byte first: "ab" becomes 0x61622020, and key_text turns
// that back into "ab". The unsigned char cast keeps bytes above 127 from sign-extending over the
// characters already packed.
t_qor_uint key_from_text(const char *text) {
  t_qor_uint key = 0;
  size_t n = strlen(text);
  for (size_t i = 0; i < 4; ++i) key = (key << 8) | (unsigned char)(i < n ? text[i] : ' ');
  return key;
}

// The handler works on local copies, which reach the caller only after a 0 result, so a cancelled
// dialog leaves the name, path and type as they were. A missing handler counts as cancelled.
short run(e_qor_filedialog_kind kind, short start, const char *prompt, char *name, short *path, t_qor_uint *type,
          const t_qor_uint *types, short count) {
  if (!s_handler) return 1;
  // The earlier setting is kept and put back as soon as the handler returns, before the result is
  // looked at, so cancelling restores it too.
  const t_qor_int ignoring = sched_ignorecancel(1);
  char chosen_name[QOR_FILENAME_CHARS] = "";
  if (name) strncpy(chosen_name, name, sizeof chosen_name - 1);
  short chosen_path = 0;
  t_qor_uint chosen_type = type ? *type : 0;
  short result = s_handler(kind, start, prompt, chosen_name, &chosen_path, &chosen_type, types, count);
  sched_ignorecancel(ignoring);
  if (result) return result;
  // The copy is unbounded, so name must have room for QOR_FILENAME_CHARS bytes.
  if (name) strcpy(name, chosen_name);
  if (path) *path = chosen_path;
  if (type) *type = chosen_type;
  return 0;
}

// The pending key records the dialog's outcome and is cleared.
void settle_key(short path, short result) {
  const t_qor_uint key = s_presets.pending_key;
  // The key is cleared whatever the result, so a cancelled dialog does not pass it on to the next
  // one.
  s_presets.pending_key = 0;
  if (key) fileutils_savedialogpath(key, path, result);
}

}  // namespace

qor_filedialog_handler filedialog_sethandler(qor_filedialog_handler handler) {
  qor_filedialog_handler old = s_handler;
  s_handler = handler;
  return old;
}

t_qor_uint dialog_setkey(t_qor_uint key) { return s_presets.pending_key = key; }
t_qor_uint dialog_getkey(void) { return s_presets.pending_key; }

void saveasdialog_pathset(short path, short force) {
  if (force || fileutils_getdlgtofilepath()) s_presets.save_folder = path;
}
void opendialog_pathset(short path) { s_presets.open_folder = path; }
short saveas_autoextension(char flag) { return s_presets.autoextension = flag; }
t_qor_uint saveas_setselectedtype(t_qor_uint type) { return s_presets.save_type = type; }
void saveas_messageset(const char *text) { s_presets.save_message = text ? text : ""; }
void open_messageset(const char *text) { s_presets.open_message = text ? text : ""; }
void open_promptset(const char *text) { s_presets.open_prompt = text ? text : ""; }
void saveas_promptset(const char *text) { s_presets.save_prompt = text ? text : ""; }

short open_dialog(char *name, short *path, t_qor_uint *type, t_qor_uint *types, short count) {
  short start = s_presets.open_folder;
  s_presets.open_folder = 0;
  // A preset folder wins over the remembered one. If the key has no record, start stays 0 and the
  // dialog may open anywhere.
  if (!start && s_presets.pending_key) fileutils_getdialogpath(s_presets.pending_key, &start);
  short chosen = 0;
  short result = run(QOR_FILEDIALOG_OPEN, start, s_presets.open_prompt.c_str(), name, &chosen, type, types,
                     count ? count : -1);
  if (!result && path) *path = chosen;
  settle_key(result ? 0 : chosen, result);
  return result;
}

short saveasdialog_extended(char *name, short *path, t_qor_uint *type, t_qor_uint *types, short count) {
  // Handing over before any preset is consumed matters, because saveas_dialog takes the start
  // folder and the pending key itself.
  if (!count) return saveas_dialog(name, path, nullptr);
  const short start = s_presets.save_folder;
  s_presets.save_folder = 0;
  t_qor_uint initial = 0;
  // The preset type comes first. Otherwise *type is read only when type points at the first list
  // entry, which is how a caller asks for that entry to be preselected; any other pointer is
  // output only, and the dialog starts with type 0.
  if (s_presets.save_type)
    initial = s_presets.save_type;
  else if (type && type == types)
    initial = *type;
  s_presets.save_type = 0;
  short chosen = 0;
  short result = run(QOR_FILEDIALOG_SAVE, start, nullptr, name, &chosen, &initial, types, count);
  if (!result) {
    if (path) *path = chosen;
    if (type) *type = initial;
  }
  settle_key(result ? 0 : chosen, result);
  return result;
}

short saveas_dialog(char *name, short *path, short *binary) {
  const t_qor_uint types[2] = {0x716F7262 /* 'qorb' */, 0x54455854 /* 'TEXT' */};
  t_qor_uint type = binary && *binary ? types[0] : types[1];
  const short start = s_presets.save_folder;
  s_presets.save_folder = 0;
  short chosen = 0;
  // Without a binary flag the list starts at its second entry with a count of 1, so only 'TEXT' is
  // offered.
  short result = run(QOR_FILEDIALOG_SAVE, start, nullptr, name, &chosen, &type, binary ? types : types + 1,
                     binary ? 2 : 1);
  if (!result) {
    if (path) *path = chosen;
    if (binary) *binary = type == types[0] ? 2 : 0;
  }
  settle_key(result ? 0 : chosen, result);
  // Any nonzero handler result becomes 1 here, while the other dialogs pass it on unchanged.
  return result ? 1 : 0;
}

// Uses its own fixed key and leaves the pending key for the next open or save dialog. Only a
// confirmed choice is recorded, so cancelling keeps the folder remembered earlier.
short getfolder(short *path) {
  short start = 0;
  fileutils_getdialogpath(kFolderKey, &start);
  short chosen = 0;
  short result = run(QOR_FILEDIALOG_FOLDER, start, nullptr, nullptr, &chosen, nullptr, nullptr, 0);
  if (!result) {
    if (path) *path = chosen;
    fileutils_savedialogpath(kFolderKey, chosen, 0);
  }
  return result;
}

short fileutils_getdialogpath(t_qor_uint key, short *path) {
  const dialog_record *r = find(key);
  if (!r || !path) return -1;
  *path = r->path;
  return 0;
}

// An existing record is updated in place, which keeps a single record per key.
void fileutils_savedialogpath(t_qor_uint key, short path, short result) {
  if (dialog_record *r = find(key)) {
    r->path = path;
    r->failed = result ? 1 : 0;
  } else {
    s_records.push_back({key, path, (char)(result ? 1 : 0)});
  }
}

void fileutils_setdialogpath(t_symbol *keytext, t_symbol *pathname) {
  if (!keytext || !pathname) return;
  short path = 0;
  char file[QOR_FILENAME_CHARS];
  // A leftover file part means the name points at a file rather than a folder, so it is ignored.
  if (path_frompathname(pathname->s_name, &path, file, sizeof file) || file[0]) return;
  fileutils_savedialogpath(key_from_text(keytext->s_name), path, 0);
}

void fileutils_init(void) {
  // s_thing holds a function address here, not an object. Code that fetches it must cast it back
  // to the function type and must not send it messages.
  gensym("dialog_setkey")->s_thing = (t_object *)(void *)dialog_setkey;
  if (t_qor *qor = qor_receiver()) textpreferences_read(kFileName, (t_object *)qor, 0);
}

void fileutils_saveprefs(void) {
  short folder = 0;
  if (preferences_path("", 1, &folder)) return;
  t_binbuf *b = textpreferences_open();
  for (const dialog_record &r : s_records) {
    char full[QOR_PATH_CHARS];
    // Skips failed records and folders that no longer convert to a full path name, so the saved
    // file holds only usable entries.
    if (r.failed || path_topathname(r.path, "", full) || !full[0]) continue;
    textpreferences_add(b, "sss", gensym("setdialogpath"), gensym(key_text(r.key).c_str()), gensym(full));
  }
  textpreferences_close(b, kFileName, folder);
}

void fileutils_reset(void) {
  s_records.clear();
  s_presets = presets();
}
