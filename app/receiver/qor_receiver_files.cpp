// Receiver messages for patcher files: opening and closing under a name,
// showing named boxes, exporting a view, version warnings and device files.
#include <stdio.h>
#include <string.h>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/runtime/console.h"
#include "core/runtime/devicefile.h"
#include "core/objects/hashtab.h"
#include "core/objects/legacy_install.h"
#include "core/objects/loader.h"
#include "core/files/locatefile.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/object_live_private.h"
#include "core/files/path.h"
#include "app/receiver/qor_receiver_groups.h"
#include "app/receiver/qor_receiver_app.h"
#include "core/files/qor_startup_least.h"
#include "core/objects/symbol.h"
#include "patcher/help.h"
#include "patcher/jpatcher.h"
#include "patcher/toolwindows_services.h"

namespace {

// Opens patcher files under a name and finds them again by one of two routes. openfile leaves the
// patcher in the name symbol's s_thing, where closefile and exportimage look for it. openfilefront
// takes it out of s_thing and puts it in the s_openfront table, where tinge and showtinge look. It
// also attaches the receiver to the patcher, so that the patcher's "free" notice lets qor_notify
// drop the table entry. The other handlers hand their work to the help, version and device file
// services.
constexpr t_qor_uint kTypeBinary = 0x716F7262u;  // 'qorb'
constexpr t_qor_uint kTypeText = 0x54455854u;    // 'TEXT'
constexpr t_qor_uint kTypeJSON = 0x4A534F4Eu;    // 'JSON'
// Bounds the stack array in tinge. It counts boxes found, so a name that matches no box uses up no
// place.
constexpr t_qor_int kMaxTingeBoxes = 256;

// Name to open patcher; null until the first openfilefront makes it, so readers test the pointer
// first.
t_hashtab *s_openfront = nullptr;

// The object test runs before the class name is asked for, since a symbol's s_thing may be null or
// bound to something else.
bool is_patcher(t_object *o) { return qor_object::is_object(o) && object_classname(o) == gensym("jpatcher"); }

t_symbol *ps_openfrontname() { return gensym("openfrontname"); }

// A missing table, a null name and an unknown name all give null, so callers need a single test.
t_object *openfront_lookup(t_symbol *name) {
  t_object *p = nullptr;
  if (!s_openfront || !name || hashtab_lookup(s_openfront, name, &p) != QOR_ERR_NONE) return nullptr;
  return p;
}

// Returns null on success as well as failure; the result is the binding in name->s_thing, which
// qor_openfilefront reads straight after the call.
void *qor_openfile(t_qor *x, t_symbol *name, t_symbol *filename) {
  if (!name || !filename) return nullptr;
  if (name->s_thing) {
    error("openfile: %s: symbol in use", name->s_name);
    return nullptr;
  }
  // The lookup takes a writable buffer, so it works on this copy and the error below can still
  // print the name as it was asked for.
  char file[QOR_PATH_CHARS];
  snprintf(file, sizeof file, "%s", filename->s_name);
  short path = 0;
  t_qor_uint type = 0;
  const t_qor_uint types[] = {kTypeBinary, kTypeText, kTypeJSON};
  if (locatefile_extended(file, &path, &type, types, 3)) {
    error("openfile: %s: file not found", filename->s_name);
    return nullptr;
  }
  t_object *patcher = (t_object *)fileload_type(file, path, type);
  // A file that was found but did not load leaves the name unbound, so it can be tried again.
  if (!patcher) return nullptr;
  object_method(patcher, gensym("front"));
  name->s_thing = patcher;
  return nullptr;
}

void *qor_openfilefront(t_qor *x, t_symbol *name, t_symbol *filename) {
  if (!name || !filename) return nullptr;
  if (!s_openfront) s_openfront = hashtab_new(0);
  if (!s_openfront) return nullptr;
  // A name already in the table has its window shown again; the file is not loaded a second time.
  if (t_object *open = openfront_lookup(name)) {
    object_method(open, gensym("vis"));
    return nullptr;
  }
  qor_openfile(x, name, filename);
  t_object *patcher = name->s_thing;
  if (!patcher) return nullptr;
  hashtab_storeflags(s_openfront, name, patcher, 1);  // a reference: the patcher is not the table's
  // The name is kept on the patcher itself because qor_notify is given only the sender and needs
  // the table key from it.
  if (t_object *a = attribute_new("openfrontname", gensym("symbol"), QOR_ATTR_NOUSERSET, nullptr, nullptr)) {
    object_addattr(patcher, a);
    object_attr_setsym(patcher, ps_openfrontname(), name);
  }
  // If the first attach fails, the patcher is registered under a fresh unique name and the attach
  // is tried again. Without the attachment its "free" notice would not reach qor_notify.
  if (object_attach_byptr(x, patcher) != QOR_ERR_NONE) {
    object_register(gensym("nobox"), symbol_unique(), patcher);
    object_attach_byptr(x, patcher);
  }
  // Unbinding leaves the table as the route to this patcher, so a later closefile with the same
  // name does not find it.
  name->s_thing = nullptr;
  return nullptr;
}

void *qor_closefile(t_qor *x, t_symbol *name) {
  if (!name) return nullptr;
  t_object *patcher = name->s_thing;
  if (!is_patcher(patcher)) {
    error("closefile: no patcher associated with %s", name->s_name);
    return nullptr;
  }
  object_method(patcher, gensym("clean"));
  // The name is unbound before the free, so nothing that runs while the patcher is torn down can
  // reach it through the symbol.
  name->s_thing = nullptr;
  object_free(patcher);
  return nullptr;
}

void *qor_notify(t_qor *x, t_symbol *s, t_symbol *msg, void *sender, void *data) {
  if (msg != gensym("free") || !sender || !s_openfront) return nullptr;
  t_symbol *name = object_attr_getsym(sender, ps_openfrontname());
  // The entry goes only if it still points at this sender; a patcher that merely carries the same
  // name leaves another's entry alone.
  if (name && openfront_lookup(name) == (t_object *)sender) {
    hashtab_chuckkey(s_openfront, name);
    object_detach_byptr(x, sender);
  }
  return nullptr;
}

// The first atom names a patcher opened by openfilefront, the rest name its boxes. With "main a 5
// b" the 5 is skipped as no symbol, and a and b are looked up.
void tinge(t_qor_int argc, t_atom *argv, bool show) {
  if (!s_openfront || argc < 2 || !argv || atom_gettype(argv) != A_SYM) return;
  t_object *patcher = openfront_lookup(atom_getsym(argv));
  if (!patcher) return;
  t_object *boxes[kMaxTingeBoxes];
  t_qor_int count = 0;
  // Names beyond the 256th are passed over.
  for (t_qor_int i = 1; i < argc && count < kMaxTingeBoxes; ++i) {
    if (atom_gettype(argv + i) != A_SYM) continue;
    if (auto box = (t_object *)object_method(patcher, gensym("getnamedbox"), atom_getsym(argv + i)))
      boxes[count++] = box;
  }
  if (!count) return;
  if (show)
    object_show(count, boxes, (t_object *)qor_receiver());
  else
    object_show_ifvisible(count, boxes, (t_object *)qor_receiver());
}

void *qor_tinge(t_qor *x, t_symbol *s, t_qor_int argc, t_atom *argv) {
  tinge(argc, argv, false);
  return nullptr;
}

void *qor_showtinge(t_qor *x, t_symbol *s, t_qor_int argc, t_atom *argv) {
  tinge(argc, argv, true);
  return nullptr;
}

void *qor_exportimage(t_qor *x, t_symbol *s, t_qor_int argc, t_atom *argv) {
  if (argc < 1 || !argv) {
    error("exportimage: missing arguments\n");
    return nullptr;
  }
  t_symbol *name = atom_gettype(argv) == A_SYM ? atom_getsym(argv) : nullptr;
  t_object *patcher = name ? name->s_thing : nullptr;
  if (!is_patcher(patcher)) {
    // A first argument that is not a symbol is printed as a number, so the message still shows
    // what was sent.
    char text[64] = "";
    if (!name) snprintf(text, sizeof text, "%g", (double)atom_getfloat(argv));
    error("exportimage: no patcher associated with %s", name ? name->s_name : text);
    return nullptr;
  }
  t_object *view = jpatcher_getfirstview((t_jpatcher *)patcher);
  if (!view) {
    error("exportimage: no patcherview for patcher");
    return nullptr;
  }
  // The index moves on only when an optional argument has the expected type. For "p out 72 0 0 100
  // 50" argc is 7: out is the file, 72 the resolution, i ends at 3 and the last four fill rect.
  t_qor_int i = 1;
  t_symbol *file = nullptr;
  if (i < argc && atom_gettype(argv + i) == A_SYM) file = atom_getsym(argv + i++);
  t_qor_int resolution = 0;
  // The first integer here is taken as the resolution. "p out 0 0 100 50" therefore leaves three
  // numbers, too few for rect, which stays all zero.
  if (i < argc && atom_gettype(argv + i) == A_INT) resolution = atom_getlong(argv + i++);
  double rect[4] = {0, 0, 0, 0};
  if (argc - i >= 4)
    for (int k = 0; k < 4; ++k) rect[k] = atom_getfloat(argv + i + k);
  // Doubles travel by pointer through the direct call.
  object_method(view, gensym("doexportimage"), file, (void *)(intptr_t)resolution, &rect[0], &rect[1], &rect[2],
                &rect[3]);
  return nullptr;
}

void *qor_openhelp(t_qor *x, t_symbol *name) {
  openhelp(name);
  return nullptr;
}

void *qor_openrefbar(t_qor *x, t_symbol *name) {
  openrefbar(name);
  return nullptr;
}

void *qor_checkpatcherversion(t_qor *x, t_qor_int major) {
  short version = qorversion();
  // Each version field is four bits: 0x512 splits into 5, 1 and 2. Only the first is compared, so
  // a major of 5 passes silently and 6 posts the warning.
  t_qor_int running = (version >> 8) & 0xf;
  if (running >= major) return nullptr;
  post("You are opening a patcher or device created with Qor %ld in an older", (long)major);
  post("version of the software (%ld.%ld.%ld). It's possible that everything", (long)running,
       (long)((version >> 4) & 0xf), (long)(version & 0xf));
  post("will work just fine, but please be aware that some functionality");
  post("may not be backward-compatible. The newest version of the software");
  post("is available from the Qor web site.");
  return nullptr;
}

void *qor_makepqdv(t_qor *x, t_symbol *s, t_qor_int argc, t_atom *argv) {
  t_qor_int i = 0;
  t_qor_uint kind = 0;
  // The index passes the first atom only if it was read as a kind; otherwise that same atom is
  // tried as the file name.
  if (argc > 0 && devicefile_kindarg(argv, &kind)) i = 1;
  if (!kind) kind = 0x61616161u;  // 'aaaa'
  char name[QOR_PATH_CHARS] = "";
  short path = 0;
  t_qor_uint type = 0;
  t_qor_uint types[] = {kTypeJSON, kTypeBinary, kTypeText};
  if (i < argc && atom_gettype(argv + i) == A_SYM && atom_getsym(argv + i)->s_name[0]) {
    snprintf(name, sizeof name, "%s", atom_getsym(argv + i)->s_name);
    // A name that cannot be located is emptied, which sends control to the dialog below just as if
    // none had been given.
    if (locatefile_extended(name, &path, &type, types, 3)) name[0] = 0;
  }
  // A nonzero result from the dialog ends the handler with nothing written.
  if (!name[0] && open_dialog(name, &path, &type, types, 3)) return nullptr;
  devicefile_write(name, path, kind);
  return nullptr;
}

}  // namespace

// Gives other files the table lookup, since the table itself is private to this one.
t_object *qor_openfrontpatcher(t_symbol *name) { return openfront_lookup(name); }

// A_GIMME handlers receive a raw atom list, which is why they check counts and types themselves.
const qor_message g_qor_file_messages[] = {
    {"openfile", QOR_METHOD(qor_openfile), {A_SYM, A_SYM}},
    {"openfilefront", QOR_METHOD(qor_openfilefront), {A_SYM, A_SYM}},
    {"closefile", QOR_METHOD(qor_closefile), {A_SYM}},
    {"notify", QOR_METHOD(qor_notify), {A_CANT}},
    {"tinge", QOR_METHOD(qor_tinge), {A_GIMME}},
    {"showtinge", QOR_METHOD(qor_showtinge), {A_GIMME}},
    {"exportimage", QOR_METHOD(qor_exportimage), {A_GIMME}},
    {"openhelp", QOR_METHOD(qor_openhelp), {A_SYM}},
    {"openrefbar", QOR_METHOD(qor_openrefbar), {A_SYM}},
    {"checkpatcherversion", QOR_METHOD(qor_checkpatcherversion), {A_CANT}},
    {"makepqdv", QOR_METHOD(qor_makepqdv), {A_GIMME}},
    {nullptr, nullptr, {}}};
