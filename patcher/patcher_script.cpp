// Scripting: one subcommand per row, addressing boxes by scripting name.
#include "patcher/patcher_script.h"

#include <stdarg.h>
#include <string.h>

#include <string>
#include <unordered_map>

#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/object_registry.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/defer.h"
#include "core/runtime/sched.h"
#include "core/runtime/sysmem.h"
#include "patcher/accessors.h"
#include "patcher/boxids.h"
#include "patcher/jpatcher_private.h"
#include "patcher/patcher_arrange.h"
#include "patcher/patcher_connect.h"
#include "patcher/patcher_errors.h"
#include "patcher/patcher_paste.h"
#include "patcher/patcher_write.h"

namespace {

// One request after parsing. argv points into the caller's atoms and nothing is copied, so a
// script_call is good only while the script message runs.
struct script_call {
  t_jpatcher *x;
  long argc;   // atoms after the subcommand
  t_atom *argv;
  bool hidden;
};

// sym and lng read the atom's union without looking at its type, so the type has to be tested
// first, mostly through form.
t_symbol *sym(const t_atom &a) { return a.a_w.w_sym; }
t_qor_int lng(const t_atom &a) { return a.a_w.w_long; }

// Null when the atom is not a symbol or no box has that name. The index is not checked against
// argc, so form must have accepted the arguments first.
t_object *named(const script_call &c, long i) {
  return c.argv[i].a_type == A_SYM ? jpatcher_getnamedbox(&c.x->p_ob, sym(c.argv[i])) : nullptr;
}

// Tests the leading atoms only: extra ones are allowed, and text or message arguments follow that
// way. Types must match exactly, so {A_SYM, A_INT, A_INT} accepts "a 10 20" but refuses "a 10.
// 20.".
bool form(const script_call &c, std::initializer_list<int> types) {
  if (c.argc < (long)types.size()) return false;
  long i = 0;
  for (int t : types)
    if (c.argv[i++].a_type != t) return false;
  return true;
}

t_symbol *empty() { return gensym(""); }

t_rect patching_rect(t_object *box) {
  t_rect r{};
  jbox_get_patching_rect(box, &r);
  return r;
}

// Reads the whole rectangle first, so that width and height survive the move.
void set_position(t_object *box, double x, double y) {
  t_rect r = patching_rect(box);
  r.x = x;
  r.y = y;
  jbox_set_patching_rect(box, &r);
}

// ---- Making boxes --------------------------------------------------------------

void script_new(const script_call &c) {
  if (!form(c, {A_SYM, A_SYM})) return;
  t_symbol *name = sym(c.argv[0]);
  // "#P" and the hide flag are state outside this call: both are saved here, set for the length of
  // the send and put back right after it, before any early return.
  t_symbol *poundP = gensym("#P");
  t_object *savedP = poundP->s_thing;
  const t_qor_int savedhide = c.x->p_hidenextbox & 0xff;
  poundP->s_thing = &c.x->p_ob;
  if (c.hidden) c.x->p_hidenextbox = 1;
  // Cleared before the send, so that a value found there afterwards comes from this send and an
  // older object is not renamed by mistake.
  g_qor_newest = nullptr;
  // The second atom is the message sent to the patcher, the rest its arguments: "new a newobj x"
  // sends "newobj" with the single atom x, and "a" becomes the name.
  t_object *made = (t_object *)typedmess(&c.x->p_ob, sym(c.argv[1]), c.argc - 2, c.argv + 2);
  poundP->s_thing = savedP;
  c.x->p_hidenextbox = savedhide;
  if (!made) made = g_qor_newest;
  if (!made) return;
  // The send's answer may be any value: asked of the object registry, never read.
  if (!object_islive(made)) {
    object_error(&c.x->p_ob, "instantiating object via scripting: name=%s", name->s_name);
    return;
  }
  jpatcher_forceboxname(&c.x->p_ob, made, name);
}

void script_newobject(const script_call &c) {
  // The first atom is part of the box text here, not a scripting name: the whole list is turned
  // into text.
  if (!form(c, {A_SYM})) return;
  char *text = nullptr;
  t_qor_int size = 0;
  if (atom_gettext(c.argc, c.argv, &size, &text, 0) || !text) return;
  newobject_fromboxtext(&c.x->p_ob, text);
  sysmem_freeptr(text);
}

// The box description is built as a dictionary, so that no name or text can
// add attributes of its own.
void script_newdefault(const script_call &c) {
  // Index of the first atom of the box text. "a 10 20 metro 500" gives 3 and the text "metro 500";
  // "a metro 500" gives 1 and the same text. One int with one float as position matches no form
  // and makes nothing.
  long classat;
  if (form(c, {A_SYM, A_INT, A_INT, A_SYM}) || form(c, {A_SYM, A_FLOAT, A_FLOAT, A_SYM}))
    classat = 3;
  else if (form(c, {A_SYM, A_SYM}))
    classat = 1;
  else
    return;
  char *text = nullptr;
  t_qor_int size = 0;
  if (atom_gettext(c.argc - classat, c.argv + classat, &size, &text, 0) || !text) return;
  t_dictionary *desc = dictionary_new();
  if (desc) {
    dictionary_appendsym(desc, gensym("qorclass"), gensym("newobj"));
    dictionary_appendsym(desc, gensym("varname"), sym(c.argv[0]));
    dictionary_appendlong(desc, gensym("hidden"), c.hidden ? 1 : 0);
    if (classat == 3) {
      t_atom pos[2];
      atom_setfloat(&pos[0], atom_getfloat(&c.argv[1]));
      atom_setfloat(&pos[1], atom_getfloat(&c.argv[2]));
      dictionary_appendatoms(desc, gensym("patching_position"), 2, pos);
    }
    dictionary_appendstring(desc, gensym("text"), text);
    t_dictionary *wrapper = dictionary_new();
    // Once appended, desc belongs to wrapper and goes when wrapper is freed. Only when there is no
    // wrapper or the append fails is it freed on its own; doing both would free it twice.
    if (wrapper && !dictionary_appenddictionary(wrapper, gensym("box"), &desc->ob)) {
      newobject_fromdictionary(&c.x->p_ob, wrapper);
    } else {
      object_free(desc);
    }
    if (wrapper) object_free(wrapper);
  }
  sysmem_freeptr(text);
}

// A box without a separate object answers with its own class, so class and nth find both kinds.
t_symbol *held_class(t_object *box) {
  t_object *o = jbox_get_object(box);
  return object_classname(o ? o : box);
}

// Names the first box, in list order, whose class and stored text both match. The atoms compared
// start at the class name, since the box text holds it too.
void script_class(const script_call &c) {
  if (!form(c, {A_SYM, A_SYM})) return;
  t_symbol *cls = sym(c.argv[1]);
  for (t_object *box = jpatcher_getfirstobject(c.x); box; box = jbox_get_nextobject(box)) {
    t_jbox *b = jpatcher_asbox(box);
    if (held_class(box) == cls && b->b_binbuf && jpatcher_atombuf_match(b->b_binbuf, c.argc - 1, c.argv + 1)) {
      jpatcher_forceboxname(&c.x->p_ob, box, sym(c.argv[0]));
      return;
    }
  }
}

void script_nth(const script_call &c) {
  if (!form(c, {A_SYM, A_SYM, A_INT})) return;
  t_symbol *cls = sym(c.argv[1]);
  // Counts from 1, and the decrement runs only for boxes of the right class: with n = 2 the first
  // match leaves 1, the second reaches 0 and is named. Zero or a negative n finds nothing.
  t_qor_int n = lng(c.argv[2]);
  for (t_object *box = jpatcher_getfirstobject(c.x); box; box = jbox_get_nextobject(box))
    if (held_class(box) == cls && --n == 0) {
      jpatcher_forceboxname(&c.x->p_ob, box, sym(c.argv[0]));
      return;
    }
}

// ---- Cords ------------------------------------------------------------------------

void notify_outlet(t_object *src, t_qor_int outlet) {
  void *o = jbox_getoutlet((t_jbox *)src, outlet);
  if (!o) object_error(nullptr, "script connect: NULL outlet returned");
  else outlet_notify(o);
}

// Checks the cord, builds the atoms for jpatcher_connect, and tells the source's outlet only after
// the connection has succeeded.
void script_connect(const script_call &c, bool colour) {
  if (!form(c, {A_SYM, A_INT, A_SYM, A_INT})) return;
  t_object *src = named(c, 0), *dst = named(c, 2);
  const t_qor_int outlet = lng(c.argv[1]), inlet = lng(c.argv[3]);
  if (outlet < 0 || inlet < 0 || !src || !dst ||
      !jbox_outletcanconnecttoinlet((t_jbox *)dst, (t_jbox *)src, outlet, inlet)) {
    // A cord that already exists is also refused by the check above, but asking for it again is
    // harmless and stays silent. Other refusals are posted.
    if (src && dst && jpatcher_getpatchline(c.x, src, outlet, dst, inlet)) return;
    post("script connect: can't make connection (%s %d -> %s %d)", sym(c.argv[0])->s_name, (int)outlet,
         sym(c.argv[2])->s_name, (int)inlet);
    return;
  }
  t_atom a[5];
  atom_setobj(&a[0], src), atom_setlong(&a[1], outlet), atom_setobj(&a[2], dst), atom_setlong(&a[3], inlet);
  // Four atoms describe the cord; an optional fifth carries a colour, or -1 for a hidden cord.
  // With connectcolor the colour takes that place, so a "hidden" prefix has no effect there.
  long n = 4;
  if (colour) {
    // A colour that is missing or not an int ends the call before anything is connected.
    if (!form(c, {A_SYM, A_INT, A_SYM, A_INT, A_INT})) return;
    atom_setlong(&a[n++], lng(c.argv[4]));
  } else if (c.hidden) {
    atom_setlong(&a[n++], -1);
  }
  if (jpatcher_connect(c.x, gensym("connect"), n, a)) return;
  notify_outlet(src, outlet);
}

void script_disconnect(const script_call &c) {
  if (!form(c, {A_SYM, A_INT, A_SYM, A_INT})) return;
  t_object *src = named(c, 0), *dst = named(c, 2);
  t_atom a[4];
  atom_setobj(&a[0], src), atom_setlong(&a[1], lng(c.argv[1])), atom_setobj(&a[2], dst);
  atom_setlong(&a[3], lng(c.argv[3]));
  // The null tests come first, so jpatcher_disconnect never sees the atoms of a box that was not
  // found. An unknown name and a missing cord give the same error.
  if (!src || !dst || jpatcher_disconnect(c.x, gensym("disconnect"), 4, a)) {
    object_error(nullptr, "script disconnect: connection not found");
    return;
  }
  notify_outlet(src, lng(c.argv[1]));
}

// ---- Editing named boxes ------------------------------------------------------------

void script_delete(const script_call &c) {
  if (!form(c, {A_SYM})) return;
  if (t_object *box = named(c, 0)) jpatcher_freebox_later(c.x, box);
}

void script_send(const script_call &c, bool tobox) {
  // A name alone is not enough: at least one atom must follow it as the message to send.
  if (!form(c, {A_SYM}) || c.argc < 2) return;
  t_object *box = named(c, 0);
  if (!box) return;
  if (tobox) jpatcher_sendbox(c.x, box, c.argc - 1, c.argv + 1);
  else jpatcher_sendobj(c.x, box, c.argc - 1, c.argv + 1);
}

void script_move(const script_call &c) {
  if (!form(c, {A_SYM, A_INT, A_INT})) return;
  if (t_object *box = named(c, 0)) set_position(box, (double)lng(c.argv[1]), (double)lng(c.argv[2]));
}

// Moves relative to the present place: a box at x 100 with offset 15 ends at 115. If the rectangle
// cannot be read, nothing is written back.
void script_offset(const script_call &c) {
  if (!form(c, {A_SYM, A_INT, A_INT})) return;
  t_object *box = named(c, 0);
  t_rect r;
  if (!box || jbox_get_rect_for_sym(box, gensym("patching_rect"), &r)) return;
  r.x += (double)lng(c.argv[1]);
  r.y += (double)lng(c.argv[2]);
  jbox_set_rect_for_sym(box, gensym("patching_rect"), &r);
}

// Shared by two pairs of opposite subcommands, hide and show, ignoreclick and respondtoclick,
// which differ only in setter and value.
void script_flag(const script_call &c, t_qor_err (*setter)(t_object *, char), char value) {
  if (!form(c, {A_SYM})) return;
  if (t_object *box = named(c, 0)) setter(box, value);
}

void script_layer(const script_call &c, t_qor_err (*move)(t_jbox *)) {
  if (!form(c, {A_SYM})) return;
  if (t_object *box = named(c, 0)) move((t_jbox *)box);
}

void script_background(const script_call &c) {
  if (!form(c, {A_SYM, A_INT})) return;
  // Only the low eight bits of the number are kept, so 256 arrives as 0.
  if (t_object *box = named(c, 0)) jbox_set_background(box, (char)(lng(c.argv[1]) & 0xff));
}

void script_size(const script_call &c) {
  if (!form(c, {A_SYM, A_INT, A_INT})) return;
  t_object *box = named(c, 0);
  if (!box) return;
  const double size[2] = {(double)lng(c.argv[1]), (double)lng(c.argv[2])};
  jbox_set_size(box, size);
}

// Places a box relative to another. A nonzero third argument measures from the reference's bottom
// right corner, zero from its top left. For a reference at (100, 50) sized 80 by 20 and offsets 10
// and 5, that gives (190, 75) or (110, 55).
void script_offsetfrom(const script_call &c) {
  if (!form(c, {A_SYM, A_SYM, A_INT, A_INT, A_INT})) return;
  t_object *box = named(c, 0), *ref = named(c, 1);
  if (!box || !ref) return;
  const t_rect r = patching_rect(ref);
  const double dx = (double)lng(c.argv[3]), dy = (double)lng(c.argv[4]);
  if (lng(c.argv[2])) set_position(box, r.x + r.width + dx, r.y + r.height + dy);
  else set_position(box, r.x + dx, r.y + dy);
}

// Makes the new box by an ordinary message, writes it into a dictionary, frees it, and has
// jpatcher_replace put that description in the old box's place.
void script_replace(const script_call &c) {
  if (!form(c, {A_SYM, A_SYM})) return;
  t_object *old = named(c, 0);
  if (!old) return;
  t_object *x = &c.x->p_ob;
  if (!c.x->p_newobjectlog) jpatcher_beginlognewobjects(x);
  // The result of the send is not used: what was made is read from the log of new objects, which
  // must therefore be running by now.
  typedmess(x, sym(c.argv[1]), c.argc - 2, c.argv + 2);
  t_qor_int n = 0;
  t_atom *made = nullptr;
  if (!jpatcher_getnewobjects(x, &n, &made) && n > 0 && made) {
    // The old box gives up its name before the new one takes it, so that two boxes do not hold it
    // at once. The new name is set before the box is written into d.
    jbox_setname((t_jbox *)old, empty());
    t_object *first = (t_object *)atom_getobj(&made[0]);
    jpatcher_forceboxname(x, first, sym(c.argv[0]));
    t_dictionary *d = dictionary_new();
    jpatcher_appendboxestodictionary(c.x, d, (long)n, made);
    // The patcher hears of the removal while the box still exists; after object_free the pointer
    // must not be used.
    jpatcher_boxnotify(c.x, first, gensym("free"));
    object_free(first);
    sysmem_freeptr(made);
    t_atom a[2];
    atom_setobj(&a[0], &d->ob), atom_setsym(&a[1], jpatcher_asbox(old)->b_id);  // by id: box atoms are monikers there
    jpatcher_replace(c.x, gensym("replace"), 2, a);
    object_free(d);
  } else if (made) {
    // The atom array belongs to the caller even when the log gave no usable box.
    sysmem_freeptr(made);
  }
  jpatcher_endlognewobjects(x);
}

typedef void (*subcommand)(const script_call &);

// Built on the first call and then kept. gensym returns the same pointer for the same name, so
// comparing pointers is enough to find a subcommand.
const std::unordered_map<t_symbol *, subcommand> &subcommands() {
  static const std::unordered_map<t_symbol *, subcommand> table = {
      {gensym("new"), script_new},
      {gensym("newobject"), script_newobject},
      {gensym("newdefault"), script_newdefault},
      {gensym("class"), script_class},
      {gensym("nth"), script_nth},
      {gensym("connect"), [](const script_call &c) { script_connect(c, false); }},
      {gensym("connectcolor"), [](const script_call &c) { script_connect(c, true); }},
      {gensym("disconnect"), script_disconnect},
      {gensym("delete"), script_delete},
      {gensym("send"), [](const script_call &c) { script_send(c, false); }},
      {gensym("sendbox"), [](const script_call &c) { script_send(c, true); }},
      {gensym("move"), script_move},
      {gensym("offset"), script_offset},
      {gensym("hide"), [](const script_call &c) { script_flag(c, jbox_set_hidden, 1); }},
      {gensym("show"), [](const script_call &c) { script_flag(c, jbox_set_hidden, 0); }},
      {gensym("ignoreclick"), [](const script_call &c) { script_flag(c, jbox_set_ignoreclick, 1); }},
      {gensym("respondtoclick"), [](const script_call &c) { script_flag(c, jbox_set_ignoreclick, 0); }},
      {gensym("bringtofront"), [](const script_call &c) { script_layer(c, jbox_bringtofront); }},
      {gensym("sendtoback"), [](const script_call &c) { script_layer(c, jbox_sendtoback); }},
      {gensym("background"), script_background},
      {gensym("size"), script_size},
      {gensym("offsetfrom"), script_offsetfrom},
      {gensym("replace"), script_replace},
  };
  return table;
}

// Runs from the queue after jpatcher_freebox_later. The patcher drops its record of the detached
// box before the memory goes; a box without a patcher is just freed.
void free_box_now(t_object *box, t_symbol *, long, t_atom *) {
  t_jpatcher *x = (t_jpatcher *)jpatcher_asbox(box)->b_patcher;
  if (x) jpatcher_forgetdetached(x, box);
  object_free(box);
}

}  // namespace

// Returns 1 when the first n atoms have the given types, in order. Exactly n types must follow n,
// each passed as an int; atoms beyond n are not looked at, and n = 0 accepts any list.
t_qor_int jpatcher_script_validate_args(long argc, t_atom *argv, long n, ...) {
  if (argc < n || (n > 0 && !argv)) return 0;
  va_list types;
  va_start(types, n);
  t_qor_int ok = 1;
  for (long i = 0; i < n && ok; i++)
    if (argv[i].a_type != va_arg(types, int)) ok = 0;
  va_end(types);
  return ok;
}

void jpatcher_freebox_later(t_jpatcher *x, t_object *box) {
  if (!x || !box) return;
  // The name goes at once, so that a later script message cannot address a box that is only
  // waiting to be freed.
  jbox_setname((t_jbox *)box, empty());
  jpatcher_boxnotify(x, box, gensym("free"));
  // The box's object may be the sender of the message that deletes it: off
  // the lists now (its id free for a replacement), freed on the next pass.
  jpatcher_detachbox(x, box);
  // Marked for purging, so that freeing the box first drops the queued free
  // (a later object at the same address is not freed in its place).
  sched_purge_set(box);
  defer_low(box, QOR_METHOD(free_box_now), nullptr, 0, nullptr);
}

void jpatcher_script(t_jpatcher *x, t_symbol *, long argc, t_atom *argv) {
  if (!x || argc < 1 || !argv || argv[0].a_type != A_SYM) return;
  script_call c{x, argc - 1, argv + 1, false};
  t_symbol *cmd = argv[0].a_w.w_sym;
  if (cmd == gensym("hidden")) {
    if (argc < 2 || argv[1].a_type != A_SYM) return;
    cmd = argv[1].a_w.w_sym;
    // Steps over both words: "hidden delete a" has three atoms and leaves argc 1 with argv at "a".
    c = {x, argc - 2, argv + 2, true};
  }
  // An unknown subcommand is ignored without an error.
  auto it = subcommands().find(cmd);
  if (it != subcommands().end()) it->second(c);
}

// A_GIMME delivers the atoms as an unchecked list, which is why the handlers test their own
// arguments.
void jpatcher_script_initclass(void) {
  if (t_class *c = jpatcher_class()) class_addmethod(c, QOR_METHOD(jpatcher_script), "script", A_GIMME, 0);
}
