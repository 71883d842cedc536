// Saving presets (by box id), reading them back, reformatting ids into
// objects, the old-format import, and preset files.
#include <string.h>

#include <vector>

#include "core/files/filedialogs.h"
#include "core/files/filetype.h"
#include "core/files/locatefile.h"
#include "core/files/path.h"
#include "core/objects/atom.h"
#include "core/objects/atomarray.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/strutil.h"
#include "core/runtime/sysmem.h"
#include "internals/builtin_later.h"
#include "internals/preset.h"
#include "internals/preset_private.h"
#include "patcher/boxids.h"
#include "patcher/dictionary_file.h"
#include "patcher/jpatcher.h"

namespace {

// Converts slot contents between the live form, where each entry points at an object, and the
// saved form, where it names the object's box by id. Saving copies each stored slot, swaps objects
// for ids and puts one small dictionary per slot under "preset_data". Reading puts the id form
// into the slots and sets p_reformatpending; jpreset_loadbang or jpreset_finishpending later looks
// the ids up in the patcher. Old-format slots take a separate route through p_convertpending and
// convert_slot. The file commands wrap the same save and read steps around a dictionary on disk.
t_symbol *sym(const char *s) { return gensym(s); }

template <class F>
method M(F f) {
  return QOR_METHOD(f);
}

t_class *s_vpreset_class = nullptr;

// The slot's atoms, copied, or empty.
std::vector<t_atom> slot_atoms(t_preobj *slot) {
  // Working on a copy lets a save replace objects with ids while the slot itself keeps its
  // objects.
  std::vector<t_atom> out;
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  if (slot && atomarray_getatoms(slot->p_data, &ac, &av) == 0 && av) out.assign(av, av + ac);
  return out;
}

// Calls fn(index of the entry's object atom) for each well-formed entry.
template <class F>
void each_entry(std::vector<t_atom> &atoms, F fn) {
  const t_qor_int ac = (t_qor_int)atoms.size();
  for (t_qor_int i = 0; i < ac;) {
    // An entry is its length, the object or box id, then at least two more atoms, and the length
    // counts itself. For 5, object, class, "int", 7 the callback gets index 1 and the next entry
    // starts at 5. A length under 4 or past the end stops the walk, since the start of the next
    // entry is then unknown; this also keeps a length of 0 from looping forever.
    const t_qor_int len = atom_getlong(&atoms[(size_t)i]);
    if (len < 4 || len > ac - i) break;
    fn((size_t)i + 1);
    i += len;
  }
}

// Box ids back into objects; "<invalid>" and unknown ids become null.
void reformat_slot(t_jpreset *x, t_preobj *slot) {
  std::vector<t_atom> atoms = slot_atoms(slot);
  if (atoms.empty()) return;
  static t_symbol *const ps_invalid = gensym("<invalid>");
  t_object *p = x->p_box.b_patcher;
  bool named = false;
  each_entry(atoms, [&](size_t k) {
    if (atoms[k].a_type != A_SYM) return;
    named = true;
    t_symbol *id = atoms[k].a_w.w_sym;
    // Entries hold the object inside the box, not the box, hence the second lookup below. A null
    // result stays in place as an entry, and a later save writes it as "<invalid>".
    t_object *box = id != ps_invalid && p ? jpatcher_getboxfromid(p, id) : nullptr;
    atom_setobj(&atoms[k], box ? jbox_getobject((t_jbox *)box) : nullptr);
  });
  // A slot already holding objects keeps the box ids noted when it was set.
  if (!named) return;
  atomarray_setatoms(slot->p_data, (t_qor_int)atoms.size(), atoms.data());
  // The ids are noted only now because they are looked up from the objects just put into the slot.
  jpreset_noteids(slot, jpreset_liveobjects(x));
}

bool is_end(const t_atom &a) {
  static t_symbol *const ps_semi = gensym(";");
  return a.a_type == A_SEMI || (a.a_type == A_SYM && a.a_w.w_sym == ps_semi);
}

// Old entries: box number, three skipped atoms, selector, arguments, ";".
void convert_slot(t_jpreset *x, t_preobj *slot) {
  static t_symbol *const ps_invalid = gensym("<invalid>");
  std::vector<t_atom> in = slot_atoms(slot), out;
  size_t i = 0;
  while (i < in.size()) {
    size_t end = i;
    while (end < in.size() && !is_end(in[end])) end++;
    // A segment needs the four leading atoms and a selector; shorter ones, such as the empty one
    // between two semicolons, are dropped.
    if (end - i >= 5) {
      t_object *box = jpatcher_getnthobject((t_jpatcher *)x->p_box.b_patcher, atom_getlong(&in[i]));
      t_object *o = box ? jbox_getobject((t_jbox *)box) : nullptr;
      t_atom head[3];
      // Four old atoms go and three new ones come in. For 12, a, b, c, "int", 7 and a semicolon,
      // end - i is 6, so the length is 6 - 4 + 3 = 5: length, object, class, "int", 7. The
      // shortest accepted segment gives 4, the least each_entry takes.
      atom_setlong(&head[0], (t_qor_int)(end - i - 4) + 3);
      atom_setobj(&head[1], o);
      atom_setsym(&head[2], o ? object_classname(o) : ps_invalid);
      out.insert(out.end(), head, head + 3);
      out.insert(out.end(), in.begin() + (long)i + 4, in.begin() + (long)end);
    }
    i = end + 1;
  }
  atomarray_setatoms(slot->p_data, (t_qor_int)out.size(), out.empty() ? nullptr : out.data());
  jpreset_noteids(slot, jpreset_liveobjects(x));
}

// Calls fn with slot numbers counted from 1. A stored slot without atoms is passed over, so it is
// not written on a save either.
template <class F>
void each_stored(t_jpreset *x, F fn) {
  const t_qor_int n = linklist_getsize(x->p_slots);
  for (t_qor_int i = 1; i <= n; i++) {
    t_preobj *slot = jpreset_getslot(x, i);
    if (slot && slot->p_stored && atomarray_getsize(slot->p_data) > 0) fn(i, slot);
  }
}

void run_conversion(t_jpreset *x) {
  // Cleared so that the slots are converted once. Converted entries have no semicolons between
  // them, and a second pass would read a whole slot as one old entry.
  x->p_convertpending = 0;
  each_stored(x, [&](t_qor_int, t_preobj *slot) { convert_slot(x, slot); });
}

void run_reformat(t_jpreset *x) {
  x->p_reformatpending = 0;
  each_stored(x, [&](t_qor_int, t_preobj *slot) { reformat_slot(x, slot); });
}

// The old-format holder: "append" lines to "#X" fill its slots.
void vpreset_append(t_vpreset *v, t_symbol *, long argc, t_atom *argv) {
  // The arguments are the slot number, a value for p_oldbyte, and then the slot's atoms. The list
  // is padded with new slots up to that number, and PRESET_MAXSLOT bounds the padding.
  if (argc < 2 || !argv) return;
  const t_qor_int n = atom_getlong(argv);
  if (n < 1 || n > PRESET_MAXSLOT) return;
  while (linklist_getsize(v->v_slots) < n) linklist_append(v->v_slots, jpreset_newslot());
  t_preobj *slot = (t_preobj *)linklist_getindex(v->v_slots, n - 1);
  if (!slot) return;
  slot->p_oldbyte = (char)atom_getlong(argv + 1);
  slot->p_stored = 1;
  // Long slots can arrive over several "append" lines: once the array has two atoms or more,
  // further ones are added at its end.
  if (atomarray_getsize(slot->p_data) < 2)
    atomarray_setatoms(slot->p_data, argc - 2, argv + 2);
  else
    atomarray_appendatoms(slot->p_data, argc - 2, argv + 2);
}

void vpreset_free(t_vpreset *v) {
  // A newer holder may have taken over "#X" in vpreset_new, so the binding is removed only if it
  // is still this one.
  if (gensym("#X")->s_thing == (t_object *)v) gensym("#X")->s_thing = nullptr;
  if (v->v_slots) object_free(v->v_slots);
}

// Saved data names boxes by id; an object atom there (a nested dictionary)
// belongs to the document being read and goes with it.
bool holds_objects(t_qor_int ac, const t_atom *av) {
  for (t_qor_int i = 0; i < ac; i++)
    if (av[i].a_type == A_OBJ) return true;
  return false;
}

// File name and number from "read"/"write" atoms.
void parse_file_args(t_qor_int argc, t_atom *argv, t_qor_int *number, t_symbol **name) {
  *number = 0;
  *name = nullptr;
  // Both parts are optional, but the number has to come first: "3 foo" gives 3 and foo, while
  // "foo" alone leaves the number at 0. An empty name counts as none, which makes the callers open
  // a dialog.
  t_qor_int i = 0;
  if (i < argc && (argv[i].a_type == A_INT || argv[i].a_type == A_FLOAT)) *number = atom_getlong(argv + i++);
  if (i < argc && argv[i].a_type == A_SYM && argv[i].a_w.w_sym->s_name[0]) *name = argv[i].a_w.w_sym;
}

// The given file name into name; a name that does not fit is refused, not cut.
bool take_file_name(t_jpreset *x, t_symbol *given, char *name, size_t size) {
  const size_t len = strlen(given->s_name);
  if (len >= size) {
    object_error(&x->p_box.b_ob, "file name too long (%ld characters)", (long)len);
    return false;
  }
  strncpy_zero(name, given->s_name, (long)size);
  return true;
}

}  // namespace

t_class *jpreset_vpreset_class(void) {
  if (!s_vpreset_class) {
    t_class *c = class_new("vpreset", nullptr, M(vpreset_free), sizeof(t_vpreset), nullptr, 0);
    class_addmethod(c, M(vpreset_append), "append", A_GIMME, 0);
    class_register(gensym("nobox"), c);
    s_vpreset_class = c;
  }
  return s_vpreset_class;
}

void *vpreset_new(t_qor_int) {
  t_vpreset *v = (t_vpreset *)object_alloc(jpreset_vpreset_class());
  if (!v) return nullptr;
  v->v_slots = linklist_new();
  gensym("#X")->s_thing = (t_object *)v;
  return v;
}

void jpreset_finishpending(t_jpreset *x) {
  if (x->p_convertpending) run_conversion(x);
  if (x->p_reformatpending) run_reformat(x);
}

void jpreset_loadbang(t_jpreset *x) {
  if (!x) return;
  if (x->p_convertpending)
    run_conversion(x);
  else if (x->p_reformatpending)
    run_reformat(x);
}

void jpreset_savepresets(t_jpreset *x, t_dictionary *d) {
  static t_symbol *const ps_invalid = gensym("<invalid>");
  if (!x || !d) return;
  // Old-format slots have to be converted before they are written, because each_entry can only
  // walk the new entry layout.
  jpreset_finishpending(x);
  if (x->p_pattrobject) {
    dictionary_appendsym(d, sym("pattrstorage"), x->p_pattrstorage);
    return;
  }
  const preset_liveset live = jpreset_liveobjects(x);
  std::vector<t_atom> entries;
  each_stored(x, [&](t_qor_int n, t_preobj *slot) {
    // A p_writenumber of 0 lets every stored slot through; another value limits the save to that
    // slot.
    if (x->p_writenumber != 0 && x->p_writenumber != n) return;
    std::vector<t_atom> atoms = slot_atoms(slot);
    t_qor_int entry = 0;
    each_entry(atoms, [&](size_t k) {
      // Counted before the type check, so that skipped entries still keep e in step with the entry
      // numbers jpreset_entrybox expects.
      const t_qor_int e = entry++;
      if (atoms[k].a_type != A_OBJ) return;
      // An object that is gone, or is no longer held by the box noted for it, is saved as
      // "<invalid>" and not under the id of some other box.
      t_jbox *b = atoms[k].a_w.w_obj ? jpreset_entrybox(slot, live, atoms[k].a_w.w_obj, e) : nullptr;
      atom_setsym(&atoms[k], b ? b->b_id : ps_invalid);
    });
    t_dictionary *one = dictionary_new();
    if (!one) return;
    dictionary_appendlong(one, sym("number"), n);
    dictionary_appendatoms(one, sym("data"), (t_qor_int)atoms.size(), atoms.data());
    t_atom a;
    atom_setobj(&a, one);
    entries.push_back(a);
  });
  if (!entries.empty()) dictionary_appendatoms(d, sym("preset_data"), (t_qor_int)entries.size(), entries.data());
}

// With "Save Preset in Patcher" off only the link to a pattrstorage is kept.
void jpreset_jsave(t_jpreset *x, t_dictionary *d) {
  if (x && (x->p_embed || x->p_pattrobject)) jpreset_savepresets(x, d);
}

void jpreset_readdata(t_jpreset *x, t_qor_int argc, t_atom *argv) {
  if (!x || argc < 1 || !argv) return;
  for (t_qor_int i = 0; i < argc; i++) {
    // A bad element is skipped on its own, and the rest of the list is still read.
    if (argv[i].a_type != A_OBJ || !argv[i].a_w.w_obj || !object_classname_compare(argv[i].a_w.w_obj, sym("dictionary")))
      continue;
    t_dictionary *one = (t_dictionary *)argv[i].a_w.w_obj;
    t_qor_int n = 0, ac = 0;
    t_atom *av = nullptr;
    if (dictionary_getlong(one, sym("number"), &n) || n < 1 || n > PRESET_MAXSLOT) continue;
    if (dictionary_getatoms(one, sym("data"), &ac, &av) || ac < 1 || !av || holds_objects(ac, av)) continue;
    t_preobj *slot = jpreset_expandto(x, n);
    if (!slot) continue;
    atomarray_setatoms(slot->p_data, ac, av);
    // The noted ids belong to the entries just replaced; reformat_slot notes new ones once the
    // objects are found.
    atomarray_clear(slot->p_ids);
    slot->p_stored = 1;
    x->p_reformatpending = 1;
  }
  jbox_redraw(&x->p_box);
}

void jpreset_dowrite(t_jpreset *x, t_symbol *, t_qor_int argc, t_atom *argv) {
  t_qor_int number = 0;
  t_symbol *given = nullptr;
  parse_file_args(argc, argv, &number, &given);
  char name[QOR_FILENAME_CHARS] = "";
  short path = 0;
  if (given) {
    if (!take_file_name(x, given, name, sizeof name)) return;
  } else {
    t_qor_uint type = FILETYPE_JSON, types[1] = {FILETYPE_JSON};
    strncpy_zero(name, "untitled.qorpresets", sizeof name);
    if (saveasdialog_extended(name, &path, &type, types, 1)) return;
  }
  t_dictionary *d = dictionary_new();
  if (!d) return;
  // Set only around this call, because jpreset_jsave goes through the same function and a number
  // left here would make it save a single slot.
  x->p_writenumber = number;
  jpreset_savepresets(x, d);
  x->p_writenumber = 0;
  if (dictionary_write(d, name, path)) object_error(&x->p_box.b_ob, "can't write %s", name);
  object_free(d);
}

void jpreset_doread(t_jpreset *x, t_symbol *, t_qor_int argc, t_atom *argv) {
  t_qor_int number = 0;
  t_symbol *given = nullptr;
  parse_file_args(argc, argv, &number, &given);
  t_qor_uint types[16];
  short count = 0;
  if (x->p_name && x->p_name->s_name[0]) {
    // Packs up to four characters into a type code, first character highest: "JSON" gives
    // 0x4A534F4E. Shorter names are padded with zero bytes, and the unsigned char casts keep bytes
    // of 0x80 and above from spreading sign bits over the others.
    char code[4] = {0, 0, 0, 0};
    memcpy(code, x->p_name->s_name, strnlen(x->p_name->s_name, 4));
    types[0] = ((t_qor_uint)(unsigned char)code[0] << 24) | ((t_qor_uint)(unsigned char)code[1] << 16) |
               ((t_qor_uint)(unsigned char)code[2] << 8) | (t_qor_uint)(unsigned char)code[3];
    count = 1;
  } else {
    typelist_make(types, 1, &count);
  }
  char name[QOR_FILENAME_CHARS] = "";
  short path = 0;
  t_qor_uint type = 0;
  if (given) {
    if (!take_file_name(x, given, name, sizeof name)) return;
    if (locatefile_extended(name, &path, &type, types, count)) {
      object_error(&x->p_box.b_ob, "file %s not found", name);
      return;
    }
  } else if (open_dialog(name, &path, &type, types, count)) {
    return;
  }
  if (type != FILETYPE_JSON) {
    error("importing old preset files not implemented");
    return;
  }
  t_dictionary *d = nullptr;
  if (dictionary_read(name, path, &d) || !d) return;
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  if (dictionary_getatoms(d, sym("preset_data"), &ac, &av) == 0) jpreset_readdata(x, ac, av);
  // With no conversion pending, this resolves the ids at once, so the slots just read hold objects
  // by the time the command returns.
  jpreset_loadbang(x);
  object_free(d);
}
