// The preset box class: attributes, creation and freeing, messages, slots,
// and the link to a pattrstorage box.
#include <stddef.h>
#include <stdio.h>

#include <mutex>

#include "core/files/filetype.h"
#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/atomarray.h"
#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/linklist.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "core/runtime/defer.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate.h"
#include "graphics/jgraphics_color.h"
#include "internals/preset.h"
#include "internals/preset_private.h"
#include "patcher/boxids.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_hooks.h"

namespace {

// Registers the preset box and handles its creation, messages, slots and pattrstorage link. An
// instance owns a list of slots, grown on demand by jpreset_expandto; a number message checks the
// slot's stored mark before jpreset_execute recalls it. While linked, the box copies the stored
// marks of the pattrstorage object, passes read and write on to it, and relinks or clears itself
// on its notices. jpreset_initclass must run before a box is made, since jpreset_new allocates
// from the class it sets.
t_class *s_jpreset_class = nullptr;
t_class *s_preobj_class = nullptr;

template <class F>
method M(F f) {
  return QOR_METHOD(f);
}

t_symbol *sym(const char *s) { return gensym(s); }

// A slot owns both arrays. Either may be null if its creation failed.
void preobj_free(t_preobj *slot) {
  if (slot->p_data) object_free(slot->p_data);
  if (slot->p_ids) object_free(slot->p_ids);
}

// The offset locates the colour field inside t_jpreset, which lets one loop fill or declare all
// the colours.
struct color_attr {
  const char *name, *label, *role, *deflt;
  size_t offset;
};

// set_defaults and declare_attributes both walk this table, so a new colour needs a t_jrgba field
// and a row here, and no further code.
const color_attr k_colors[] = {
    {"bgcolor", "Background Color", "surface_bg", ".94 .94 .94 1.", offsetof(t_jpreset, p_bgcolor)},
    {"bordercolor", "Border Color", "control_bg", "0.5 0.5 0.5 1.", offsetof(t_jpreset, p_bordercolor)},
    {"textcolor", "Text Color", "control_text_bg", "0.5 0.5 0.5 1.", offsetof(t_jpreset, p_textcolor)},
    {"circlecolor", "Circle Color", "surface_bg", "0.2 0.2 0.2 0.8", offsetof(t_jpreset, p_circlecolor)},
    {"emptycolor", "Empty Preset Location Color", "control_bg", ".83 .83 .83 1.", offsetof(t_jpreset, p_emptycolor)},
    {"stored1", "Stored Preset Color 1", "contrast_frame", ".8 .8 .8 1.", offsetof(t_jpreset, p_stored1)},
    {"stored2", "Stored Preset Color 2", "contrast_frame", ".41 .41 .41 1.", offsetof(t_jpreset, p_stored2)},
    {"active1", "Active Preset Color 1", "control_selection", ".79 .83 1. 1.", offsetof(t_jpreset, p_active1)},
    {"active2", "Active Preset Color 2", "control_selection", ".55 .568 .82 1.", offsetof(t_jpreset, p_active2)},
    {"clicked1", "Clicked Preset Color 1", "value_bar", ".68 .937 .658 1.", offsetof(t_jpreset, p_clicked1)},
    {"clicked2", "Clicked Preset Color 2", "value_bar", ".576 .733 .514 1.", offsetof(t_jpreset, p_clicked2)},
};

// Runs before the creation dictionary is applied, so that saved values win. The numbers repeat the
// default texts in declare_attributes (9, 3 and 3 for the sizes), and the two places must agree.
void set_defaults(t_jpreset *x) {
  x->p_embed = 1;
  x->p_showtrack = 1;
  x->p_bubblesize = 9;
  x->p_margin = 3;
  x->p_spacing = 3;
  for (const color_attr &c : k_colors) {
    t_qor_int ac = 0;
    t_atom *av = nullptr;
    // The parser allocates the atoms because av starts as null, so they are freed here. The text
    // ".94 .94 .94 1." gives four atoms, written as red, green, blue and alpha.
    if (atom_setparse(&ac, &av, c.deflt) == 0 && av) {
      atoms_to_jrgba(ac, av, (t_jrgba *)((char *)x + c.offset));
      sysmem_freeptr(av);
    }
  }
}

// ---- pattrstorage link ---------------------------------------------------------

void set_pattrstorage_deferred(t_jpreset *x, t_symbol *, t_qor_int argc, t_atom *argv) {
  static t_symbol *const ps_P = gensym("#P");
  // A missing or non-symbol argument is treated as an empty name.
  t_symbol *name = argc > 0 && argv && argv[0].a_type == A_SYM ? argv[0].a_w.w_sym : sym("");
  t_object *patcher = nullptr;
  // A name without characters only unlinks. With a real name the box must already know its
  // patcher; if it does not, the present link and slots stay as they are.
  if (!name->s_name[0]) {
    jpreset_pattrstorage_detach(x);
  } else if (object_obex_lookup(&x->p_box.b_ob, ps_P, &patcher) == 0 && patcher) {
    jpreset_pattrstorage_detach(x);
    jpreset_pattrstorage_attach(x, name);
  }
  // The change happens after the setter has returned, so those watching the attribute are told
  // here.
  object_notify(x, sym("attr_modified"), nullptr);
}

// The link is made later, not at once: while a patcher is loading, the named box may not exist
// yet. The setter therefore reports success before anyone knows whether the name can be resolved.
t_qor_err pattrstorage_set(t_jpreset *x, t_object *, t_qor_int ac, t_atom *av) {
  defer_low(x, M(set_pattrstorage_deferred), nullptr, ac, av);
  return QOR_ERR_NONE;
}

t_qor_err preset_data_set(t_jpreset *x, t_object *, t_qor_int ac, t_atom *av) {
  jpreset_readdata(x, ac, av);
  return QOR_ERR_NONE;
}

// Reading the attribute yields no atoms; the presets are saved through jpreset_jsave instead.
t_qor_err preset_data_get(t_jpreset *, t_object *, t_qor_int *ac, t_atom **) {
  *ac = 0;
  return QOR_ERR_NONE;
}

t_qor_err jpreset_notify(t_jpreset *x, t_symbol *s, t_symbol *msg, void *sender, void *data) {
  // The box's own notices get the standard box handling. Beyond those, only the linked box and its
  // object are listened to.
  if (sender == x) return jbox_notify(&x->p_box, s, msg, sender, data);
  if (!x->p_pattrobject || (sender != x->p_pattrobject && sender != x->p_pattrbox)) return QOR_ERR_NONE;
  if (msg == sym("slot_modified")) {
    // Kept in a local because detaching resets p_pattrstorage, and the same name is needed to
    // attach again. The round trip rebuilds all stored marks.
    t_symbol *name = x->p_pattrstorage;
    jpreset_pattrstorage_detach(x);
    jpreset_pattrstorage_attach(x, name);
  } else if (msg == sym("free")) {  // the linked box goes: nothing is sent to it again
    x->p_pattrbox = x->p_pattrobject = nullptr;
    x->p_pattrstorage = sym("");
    jpreset_clear(x, -1);
  }
  return QOR_ERR_NONE;
}

// ---- messages ----------------------------------------------------------------

void jpreset_int(t_jpreset *x, t_qor_int n) {
  bool recall = false;
  {
    // The lock covers only the look at the slot. It is released before anything is sent, so
    // objects downstream do not run while it is held.
    std::lock_guard<std::recursive_mutex> lock(jpreset_storelock());
    t_preobj *slot = jpreset_getslot(x, n);
    // An empty slot also passes when a shift-click is waiting to store into that very number.
    recall = (slot && slot->p_stored) || (x->p_storepending && x->p_clicked == n);
  }
  if (!recall) return;
  // The number leaves before the recall, so the patch hears which preset is coming before the
  // objects receive their values.
  outlet_int(x->p_recalledout, n);
  jpreset_execute(x, n);
}

// The fraction is cut off: 2.9 recalls slot 2, and 0.5 becomes 0, which is no slot.
void jpreset_float(t_jpreset *x, double f) { jpreset_int(x, (t_qor_int)f); }

void jpreset_bang(t_jpreset *x) {
  if (x->p_current > 0) jpreset_execute(x, x->p_current);
}

// The contents of the list are ignored; it repeats the last recall just as a bang does.
void jpreset_list(t_jpreset *x, t_symbol *, long, t_atom *) { jpreset_bang(x); }

void jpreset_clearall(t_jpreset *x) { jpreset_clear(x, -1); }

void jpreset_name(t_jpreset *x, t_symbol *s, long argc, t_atom *argv) {
  // Anything but a leading symbol resets the name.
  x->p_name = argc > 0 && argv && argv[0].a_type == A_SYM ? argv[0].a_w.w_sym : sym("");
}

// With a link, the message goes straight to the pattrstorage object with its selector and
// arguments unchanged. Otherwise the work is handed to defer, and read and write differ only in
// the function they pass.
void file_message(t_jpreset *x, t_symbol *s, long argc, t_atom *argv, method work) {
  if (x->p_pattrobject) {
    object_method_typed(x->p_pattrobject, s, argc, argv, nullptr);
    return;
  }
  defer(x, work, s, argc, argv);
}

void jpreset_read(t_jpreset *x, t_symbol *s, long argc, t_atom *argv) {
  file_message(x, s, argc, argv, M(jpreset_doread));
}

void jpreset_write(t_jpreset *x, t_symbol *s, long argc, t_atom *argv) {
  file_message(x, s, argc, argv, M(jpreset_dowrite));
}

// Takes "mousedrag" without effect, so dragging leaves the click state as mousedown set it.
void jpreset_nothing(t_jpreset *) {}

void jpreset_assist(t_jpreset *, void *, t_qor_int m, t_qor_int a, char *s) {
  static const char *const outlets[] = {"Connect to Objects to Include in a Preset", "Preset Number When Recalled",
                                        "Connect to Objects to Exclude From a Preset", "Preset Number When Stored"};
  if (!s) return;
  if (m == 1)
    snprintf(s, 512, "%s", "Store or Recall Presets");
  else if (a >= 0 && a < 4)
    snprintf(s, 512, "%s", str_tr(outlets[a]));
}

// Turns positional creation arguments into dictionary entries: they become the rectangle, and the
// sizes are fixed at 8, 4 and 2 instead of the usual 9, 3 and 3.
t_qor_err jpreset_stdargs(t_dictionary *d, t_symbol *, long argc, t_atom *argv) {
  if (!d) return QOR_ERR_NONE;
  if (argc > 0 && argv) dictionary_appendatoms(d, sym("patching_rect"), argc, argv);
  dictionary_appendlong(d, sym("bubblesize"), 8);
  dictionary_appendlong(d, sym("margin"), 4);
  dictionary_appendlong(d, sym("spacing"), 2);
  return QOR_ERR_NONE;
}

void *jpreset_new(t_symbol *, long argc, t_atom *argv) {
  t_dictionary *d = (t_dictionary *)object_dictionaryarg(argc, argv);
  if (!d) return nullptr;
  t_jpreset *x = (t_jpreset *)object_alloc(s_jpreset_class);
  if (!x) return nullptr;
  jbox_new(&x->p_box, 0x1004F, argc, argv);
  x->p_box.b_firstin = &x->p_box.b_ob;
  // Outlets are created from right to left, so this one is number 3 and p_includeout, made last,
  // is number 0. The texts in jpreset_assist follow the same numbering.
  x->p_storedout = intout(x);
  x->p_excludeout = outlet_new(x, "preset");
  x->p_recalledout = intout(x);
  x->p_includeout = outlet_new(x, "preset");
  x->p_name = sym("");
  x->p_pattrstorage = sym("");
  x->p_pattrobject = x->p_pattrbox = nullptr;
  set_defaults(x);
  t_object *holder = sym("#X")->s_thing;
  // Any object could be bound to "#X", so its magic number and class are checked before the cast.
  if (holder && holder->o_magic == QOR_OBJECT_MAGIC && object_class(holder) == jpreset_vpreset_class()) {
    t_vpreset *v = (t_vpreset *)holder;
    x->p_slots = v->v_slots;
    // Ownership of the list moves to the box. Without this null, freeing the holder could take the
    // adopted slots with it; "#X" is unbound first so that it never points to a freed object.
    v->v_slots = nullptr;
    sym("#X")->s_thing = nullptr;
    object_free(v);
    // The adopted slots are still in the old form; jpreset_loadbang finishes them.
    x->p_convertpending = 1;
  } else {
    x->p_slots = linklist_new();
  }
  // Must follow the creation of p_slots, because a preset_data entry in the dictionary goes
  // through jpreset_readdata into the slots.
  attr_dictionary_process(x, d);
  x->p_current = x->p_clicked = x->p_hovered = 0;
  x->p_busy = x->p_storepending = 0;
  jbox_ready(&x->p_box);
  return x;
}

void jpreset_free(t_jpreset *x) {
  // Detaching clears the slots, so it has to come while the list still exists.
  jpreset_pattrstorage_detach(x);
  if (x->p_slots) object_free(x->p_slots);
  x->p_slots = nullptr;
  jbox_free(&x->p_box);
}

// Passes the text as a single symbol. Parsing it would split a label such as "Bubble Size" into
// two atoms.
void add_attr_words(t_class *c, const char *attr, const char *key, const char *text) {
  t_atom a;
  atom_setsym(&a, sym(text));
  class_attr_addattr_atoms(c, attr, key, sym("symbol"), 0, 1, &a);
}

// A negative minimum means no lower limit: neither the clip filter nor the "min" entry is added.
// With a minimum of 2, a bubblesize of 1 is raised to 2; there is no upper limit.
void add_long_attr(t_class *c, const char *name, const char *type, size_t offset, const char *label,
                   const char *category, const char *deflt, long minimum, const char *style, bool paint) {
  t_object *a = attr_offset_new(name, sym(type), 0, nullptr, nullptr, (t_qor_int)offset);
  if (minimum >= 0) attr_addfilterset_clip(a, (double)minimum, 0, 1, 0);
  class_addattr(c, a);
  class_attr_addattr_parse(c, name, "save", sym("long"), 0, "1");
  if (paint) class_attr_addattr_parse(c, name, "paint", sym("long"), 0, "1");
  if (style) class_attr_addattr_parse(c, name, "style", sym("symbol"), 0, style);
  if (minimum >= 0) class_attr_addattr_format(c, name, "min", sym("long"), 0, "l", (t_qor_int)minimum);
  add_attr_words(c, name, "label", label);
  add_attr_words(c, name, "category", category);
  class_attr_addattr_parse(c, name, "default", sym(type), 0, deflt);
}

void declare_attributes(t_class *c) {
  class_attr_addattr_parse(c, "patching_rect", "default", sym("float64"), 0, "0. 0. 100. 40.");
  add_long_attr(c, "embed", "char", offsetof(t_jpreset, p_embed), "Save Preset in Patcher", "Behavior", "1", -1,
                "onoff", false);
  class_attr_addattr_parse(c, "embed", "basic", sym("long"), 0, "1");
  add_long_attr(c, "showtrack", "char", offsetof(t_jpreset, p_showtrack), "Show Preset Number", "Appearance", "1",
                -1, "onoff", false);
  add_long_attr(c, "bubblesize", "long", offsetof(t_jpreset, p_bubblesize), "Bubble Size", "Appearance", "9", 2,
                nullptr, true);
  add_long_attr(c, "margin", "long", offsetof(t_jpreset, p_margin), "Margin", "Appearance", "3", 0, nullptr, true);
  add_long_attr(c, "spacing", "long", offsetof(t_jpreset, p_spacing), "Bubble Spacing", "Appearance", "3", 0,
                nullptr, true);
  for (const color_attr &k : k_colors) {
    class_addattr(c, attr_offset_array_new(k.name, sym("float64"), 4, 0, nullptr, M(jgraphics_attr_setrgba), 0,
                                           (t_qor_int)k.offset));
    class_attr_addattr_parse(c, k.name, "save", sym("long"), 0, "1");
    class_attr_addattr_parse(c, k.name, "paint", sym("long"), 0, "1");
    class_attr_addattr_parse(c, k.name, "style", sym("symbol"), 0, "rgba");
    add_attr_words(c, k.name, "label", k.label);
    add_attr_words(c, k.name, "category", "Color");
    // The same text that set_defaults parses, so the declared default and the colour of a new box
    // match.
    class_attr_addattr_parse(c, k.name, "defaultname", sym("float64"), 0, k.deflt);
    patcherhook_parameter_register_default_color(c, sym(k.name), sym(k.role));
  }
  class_attr_addattr_parse(c, "bgcolor", "basic", sym("long"), 0, "1");
  class_attr_addattr_parse(c, "fontname", "default", sym("symbol"), 0, "Arial");
  class_attr_addattr_parse(c, "fontsize", "default", sym("float64"), 0, "11.");
  class_attr_addattr_parse(c, "fontface", "default", sym("long"), 0, "1");
  // Only the setter is replaced; reading takes the field directly. Since the setter does not write
  // it, the field shows a new name only once attaching has found the box.
  class_addattr(c, attr_offset_new("pattrstorage", sym("symbol"), 0, nullptr, M(pattrstorage_set),
                                   (t_qor_int)offsetof(t_jpreset, p_pattrstorage)));
  class_addattr(c, attribute_new("preset_data", sym("atom"), QOR_ATTR_NOUSERSET, M(preset_data_get),
                                 M(preset_data_set)));
  class_attr_addattr_parse(c, "preset_data", "invisible", sym("long"), 0, "1");
}

}  // namespace

t_preobj *jpreset_newslot(void) {
  if (!s_preobj_class) {
    t_class *c = class_new("preobj", nullptr, M(preobj_free), sizeof(t_preobj), nullptr, 0);
    s_preobj_class = c;  // in no namespace
  }
  t_preobj *slot = (t_preobj *)object_alloc(s_preobj_class);
  if (!slot) return nullptr;
  // A new slot holds a single 0 in p_data, whereas jpreset_clearslot leaves no atoms at all. Code
  // that walks the entries has to accept both.
  t_atom zero;
  atom_setlong(&zero, 0);
  slot->p_stored = 0;
  slot->p_oldbyte = 0;
  slot->p_data = atomarray_new(1, &zero);
  slot->p_ids = atomarray_new(0, nullptr);
  return slot;
}

// The list keeps ownership of the slot returned. A number past the end gives null, and nothing is
// created.
t_preobj *jpreset_getslot(t_jpreset *x, t_qor_int n) {
  if (!x || !x->p_slots || n < 1) return nullptr;
  return (t_preobj *)linklist_getindex(x->p_slots, n - 1);
}

t_preobj *jpreset_expandto(t_jpreset *x, t_qor_int n) {
  if (!x || !x->p_slots || n < 1) return nullptr;
  // With three slots and n = 6, slots 4, 5 and 6 are appended. If memory runs out midway, those
  // already added remain and the result is null. No upper bound is applied here, so callers must
  // limit n themselves.
  while (linklist_getsize(x->p_slots) < n) {
    t_preobj *slot = jpreset_newslot();
    if (!slot) return nullptr;
    linklist_append(x->p_slots, slot);
  }
  return jpreset_getslot(x, n);
}

// Empties the slot but leaves it in the list, so the slots after it keep their numbers.
void jpreset_clearslot(t_preobj *slot) {
  if (!slot) return;
  atomarray_clear(slot->p_data);
  atomarray_clear(slot->p_ids);
  slot->p_stored = 0;
}

void jpreset_pattrstorage_attach(t_jpreset *x, t_symbol *name) {
  t_object *box = x->p_box.b_patcher ? jpatcher_resolvebox(x->p_box.b_patcher, name, nullptr) : nullptr;
  // An unknown name, or a box outside a patcher, makes no link and changes nothing.
  if (!box) return;
  // Registers for the box's notices, which arrive in jpreset_notify.
  object_attach_byptr_register(x, box, sym("box"));
  x->p_pattrstorage = name;
  x->p_pattrbox = box;
  x->p_pattrobject = jbox_getobject((t_jbox *)box);
  t_qor_int count = 0;
  t_atom *slots = nullptr;
  // The method returns its error code in place of a pointer and fills in an array that is freed
  // below. On an error the link stands, but no slot is marked.
  t_qor_err err = (t_qor_err)(intptr_t)object_method(x->p_pattrobject, sym("usedslotlist"), &count, &slots);
  if (err) return;
  for (t_qor_int i = 0; i < count && slots; i++) {
    const t_qor_int n = atom_getlong(slots + i);
    if (n < 1 || n > PRESET_MAXSLOT) continue;
    // Only the mark is set; no data is copied. For a list of 1 and 3, slot 2 is created in between
    // and stays empty.
    if (t_preobj *slot = jpreset_expandto(x, n)) slot->p_stored = 1;
  }
  if (slots) sysmem_freeptr(slots);
  jbox_redraw(&x->p_box);
}

void jpreset_pattrstorage_detach(t_jpreset *x) {
  if (x->p_pattrobject) {
    if (x->p_pattrbox) object_detach_byptr(x, x->p_pattrbox);
    x->p_pattrstorage = sym("");
    // Emptied before jpreset_clear, so that the clearing runs on a box that is no longer linked.
    x->p_pattrobject = x->p_pattrbox = nullptr;
  }
  // Runs whether or not there was a link, so linking a box also clears the presets it held itself.
  jpreset_clear(x, -1);
}

void jpreset_initclass(void) {
  static std::once_flag once;
  std::call_once(once, [] {
    t_class *c = class_new("preset", M(jpreset_new), M(jpreset_free), sizeof(t_jpreset), nullptr, A_GIMME, 0);
    // jpreset_new reads its arguments from a dictionary and makes no box without one.
    c->c_flags |= QOR_CLASS_TAKESDICT;
    jbox_initclass(c, QOR_BOX_FONTATTRS);
    class_addmethod(c, M(jpreset_int), "int", A_INT, 0);
    class_addmethod(c, M(jpreset_float), "float", A_FLOAT, 0);
    class_addmethod(c, M(jpreset_bang), "bang", 0);
    class_addmethod(c, M(jpreset_list), "list", A_GIMME, 0);
    class_addmethod(c, M(jpreset_store), "store", A_INT, 0);
    class_addmethod(c, M(jpreset_clear), "clear", A_INT, 0);
    class_addmethod(c, M(jpreset_clearall), "clearall", 0);
    class_addmethod(c, M(jpreset_read), "read", A_GIMME, 0);
    class_addmethod(c, M(jpreset_write), "write", A_GIMME, 0);
    class_addmethod(c, M(jpreset_name), "name", A_GIMME, 0);
    class_addmethod(c, M(jpreset_paint), "paint", A_CANT, 0);
    class_addmethod(c, M(jpreset_getdrawparams), "getdrawparams", A_CANT, 0);
    class_addmethod(c, M(jpreset_mousedown), "mousedown", A_CANT, 0);
    class_addmethod(c, M(jpreset_mouseup), "mouseup", A_CANT, 0);
    class_addmethod(c, M(jpreset_mousemove), "mousemove", A_CANT, 0);
    class_addmethod(c, M(jpreset_mouseleave), "mouseleave", A_CANT, 0);
    class_addmethod(c, M(jpreset_nothing), "mousedrag", A_CANT, 0);
    class_addmethod(c, M(jpreset_notify), "notify", A_CANT, 0);
    class_addmethod(c, M(jpreset_jsave), "jsave", A_CANT, 0);
    class_addmethod(c, M(jpreset_loadbang), "loadbang", A_CANT, 0);
    class_addmethod(c, M(jpreset_assist), "assist", A_CANT, 0);
    class_addmethod(c, M(jpreset_stdargs), "stdargs", A_CANT, 0);
    declare_attributes(c);
    class_register(gensym("box"), c);
    s_jpreset_class = c;
    jpreset_vpreset_class();
    // Preset files are JSON documents under their own suffix.
    fileformat_add(sym(".qorpresets"), sym("JSON"), 0, sym("Presets"), sym(""));
  });
}
