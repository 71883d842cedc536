// The MIDI argument parser, the raw input classes midiin, rtin and sysexin,
// midiout, and the raw buses the scheduler's dispatch feeds.
#include "internals/midiports.h"

#include <string.h>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/inlet.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "core/objects/attr_typed.h"
#include "core/runtime/console.h"
#include "core/runtime/critical.h"
#include "core/runtime/eventcontext.h"
#include "core/runtime/scheduler.h"
#include "core/runtime/sysmem.h"
#include "internals/midiport_binding.h"
#include "internals/sysmidi_private.h"
#include "internals/operators_support.h"
#include "internals/through.h"

namespace {

// Turns the arguments of MIDI boxes into a port and moves raw bytes between ports and boxes.
// getmidiargs resolves the arguments and calls a maker, which creates the object. Input runs from
// midiin_sendinput, which copies the bytes onto one of three buses, to raw_input in the boxes on
// that bus, which check the port and send the bytes out singly. midiout passes ints to its port
// the other way. A box with a plug-in interface asks it for the port on first use, and port names
// and dialogs then have no effect. raw_classes has to run before an input box is made, as it
// creates the classes and the buses.
bool is_placeholder(const t_atom *a) {
  if (atom_gettype(a) != A_SYM) return false;
  const char *s = atom_getsym(a)->s_name;
  return s[0] == '#' && s[1] >= '0' && s[1] <= '9';
}

// ---- Raw input --------------------------------------------------------------

struct t_midiin {
  t_object ob;
  struct hashtab *obex;
  void *outlet;
  char enabled;
  // The only port whose bytes are let through. With a plug-in interface it stays null until
  // raw_port asks for it.
  t_sysmidi_port *port;
  // Kept so that a port of the same abbreviation can be looked for when the current one is
  // deleted.
  char abbrev;
  t_object *plug;
  // One of s_rawbus, shared by the boxes of the same kind; raw_free leaves it but does not destroy
  // it.
  t_through *bus;
};

struct RawKind {
  const char *name;
  const char *outlet_assist;
};
// The order matters: s_raw, s_rawbus, the kind passed to raw_make and the index in
// midiin_sendinput all follow it.
constexpr RawKind kRaw[3] = {{"rtin", " Incoming MIDI Clock Messages"},
                             {"midiin", " Raw MIDI Messages"},
                             {"sysexin", " System-Exclusive Messages"}};
t_class *s_raw[3] = {};
t_through *s_rawbus[3] = {};

// Finds the kind by class name, since the object doesn't store it. An object that matches none is
// treated as midiin, index 1.
int raw_index(t_object *x) {
  for (int i = 0; i < 3; ++i)
    if (s_raw[i] && x->o_messlist && object_classname(x) == gensym(kRaw[i].name)) return i;
  return 1;
}

// Asks the plug-in interface once and keeps the answer. A null answer is not remembered as such,
// so the next call asks again.
t_sysmidi_port *raw_port(t_midiin *x) {
  if (!x->port && x->plug) x->port = midi_askport(x->plug, 1);
  return x->port;
}

// Bytes from other ports are dropped here, because the bus reaches the boxes of a kind whatever
// port they use. The bytes are unsigned, so a status byte goes out as 144 and not as a negative
// number.
void raw_input1(t_midiin *x, t_sysmidi_port *port, unsigned char *bytes, t_qor_int length) {
  if (!x->enabled || !port || port != raw_port(x) || length <= 0 || !bytes) return;
  for (t_qor_int i = 0; i < length; ++i) outlet_int(x->outlet, bytes[i]);
}

// Receives the three atoms packed by midiin_sendinput: port, bytes, length. The atom types are
// checked first because the first two are used as raw pointers.
void raw_input(t_midiin *x, t_symbol *, long argc, t_atom *argv) {
  if (argc < 3 || atom_gettype(argv) != A_OBJ || atom_gettype(argv + 1) != A_OBJ) return;
  // The pointer is looked up among the manager's input ports before use, so a port that is no
  // longer held is ignored.
  if (!midi_heldport(atom_getobj(argv), 1)) return;
  const t_qor_int length = atom_getlong(argv + 2);
  if (length <= 0 || length > SYSMIDI_RING_CAPACITY) return;
  // The checks that can return come before this line, so that begin and end stay paired.
  // raw_input1 may drop the bytes, but it returns here all the same.
  eventcontext_begin(EVENTCONTEXT_CLASS_MIDI, 0, 0, x);
  raw_input1(x, (t_sysmidi_port *)atom_getobj(argv), (unsigned char *)atom_getobj(argv + 1), atom_getlong(argv + 2));
  eventcontext_end();
}

void raw_enable(t_midiin *x, t_qor_int on) { x->enabled = on ? 1 : 0; }

void raw_port_msg(t_midiin *x, t_symbol *name) {
  t_qor_int abbrev = 0;
  // An unknown name leaves both port and abbrev as they were, so the two change together.
  if (!x->plug && midiport_named(name, 1, &x->port, &abbrev)) x->abbrev = (char)abbrev;
}

// The message's selector is itself taken as the port name, so a port can be chosen without the
// word port.
void raw_anything(t_midiin *x, t_symbol *s, long, t_atom *) { raw_port_msg(x, s); }

void raw_dblclick(t_midiin *x) {
  if (x->plug) return;
  // The dialog works on a local copy, so the box keeps its port unless the dialog reports a
  // choice.
  t_sysmidi_port *p = x->port;
  if (sysmidi_inputdialog(nullptr, 1, &p)) x->port = p;
}

void raw_portdeleted(t_midiin *x, t_sysmidi_port *p) {
  if (!p || p != x->port) return;
  // With a plug-in interface the port is only cleared, which makes raw_port ask again at the next
  // input.
  x->port = x->plug ? nullptr : midiport_replacement(x->abbrev, 1);
}

void raw_enumerate(t_midiin *x, t_qor_int *count, t_symbol ***items) {
  if (x->plug) return;
  sysmidi_listportitems(1, x->port, 1, count, items);
}

// Menu items count from 1 and ports from 0, so item 1 picks port index 0.
void raw_itemchosen(t_midiin *x, t_qor_int n) { x->port = sysmidi_indextoport(n - 1, 1); }

void raw_assist(t_midiin *x, void *, long m, long, char *s) {
  if (m == 1)
    builtin_assist(s, " port Message Sets MIDI Input Port/Device");
  else
    builtin_assist(s, "%s", kRaw[raw_index(&x->ob)].outlet_assist);
}

// Leaves both the port manager's watch list and the bus, so that neither goes on to message a
// freed object.
void raw_free(t_midiin *x) {
  sysmidi_unwatch(&x->ob);
  if (x->bus) through_rm(x->bus, scheduler_fromobject(&x->ob), &x->ob);
}

void raw_classes() {
  // The three classes are built together, so the first one stands for all.
  if (s_raw[0]) return;
  for (int i = 0; i < 3; ++i) {
    t_class *c = class_new(kRaw[i].name, nullptr, QOR_METHOD(raw_free), sizeof(t_midiin), nullptr, A_GIMME, 0);
    class_obexoffset_set(c, offsetof(t_midiin, obex));
    class_addmethod(c, QOR_METHOD(raw_enable), "enable", A_INT, 0);
    class_addmethod(c, QOR_METHOD(raw_port_msg), "port", A_SYM, 0);
    class_addmethod(c, QOR_METHOD(raw_anything), "anything", A_GIMME, 0);
    class_addmethod(c, QOR_METHOD(raw_dblclick), "dblclick", A_CANT, 0);
    class_addmethod(c, QOR_METHOD(raw_portdeleted), "inportdeleted", A_CANT, 0);
    class_addmethod(c, QOR_METHOD(raw_input1), "input1", A_CANT, 0);
    class_addmethod(c, QOR_METHOD(raw_input), "input", A_GIMME, 0);
    class_addmethod(c, QOR_METHOD(raw_enumerate), "objectspecific_enumerate", A_CANT, 0);
    class_addmethod(c, QOR_METHOD(raw_itemchosen), "objectspecific_itemchosen", A_CANT, 0);
    class_addmethod(c, QOR_METHOD(raw_assist), "assist", A_CANT, 0);
    class_register(gensym("nobox"), c);
    s_raw[i] = c;
    char bus[64];
    // Gives each kind its own bus name, such as ##midiin_rtin##, which fits well within the 64
    // bytes.
    strcpy(bus, "##midiin_");
    strcat(bus, kRaw[i].name);
    strcat(bus, "##");
    s_rawbus[i] = through_new(gensym(bus));
  }
}

struct RawArgs {
  int kind;
};

void *raw_make(int kind, t_qor_int id, t_qor_int n1, t_qor_int abbrev, t_qor_int found) {
  // Held until the box has joined its bus and the watch list. There is one way out below, so the
  // lock is also released when allocation fails.
  critical_enter(g_timer_critical);
  t_midiin *x = (t_midiin *)object_alloc(s_raw[kind]);
  if (x) {
    x->plug = midi_pluginterface(&x->ob);
    sysmidi_openports();
    // A port named in the arguments wins. Otherwise the first number selects by offset in steps of
    // 16: 0 gives offset 0 and 2 gives offset 32.
    if (!x->plug) x->port = found ? sysmidi_idtoport(id, 1) : sysmidi_offsettoport(16 * n1, 1);
    x->enabled = 1;
    x->abbrev = (char)abbrev;
    x->outlet = intout(x);
    x->bus = s_rawbus[kind];
    through_add(x->bus, scheduler_fromobject(&x->ob), &x->ob);
    sysmidi_watch(&x->ob);
  }
  critical_exit(g_timer_critical);
  return x;
}

// This and the next two adapt raw_make to the callback type of getmidiargs; they differ only in
// the kind, an index into kRaw.
void *rtin_make(t_symbol *, t_qor_int id, t_qor_int n1, t_qor_int, t_qor_int, t_qor_int abbrev,
                t_qor_int found) {
  return raw_make(0, id, n1, abbrev, found);
}
void *midiin_make(t_symbol *, t_qor_int id, t_qor_int n1, t_qor_int, t_qor_int, t_qor_int abbrev,
                  t_qor_int found) {
  return raw_make(1, id, n1, abbrev, found);
}
void *sysexin_make(t_symbol *, t_qor_int id, t_qor_int n1, t_qor_int, t_qor_int, t_qor_int abbrev,
                   t_qor_int found) {
  return raw_make(2, id, n1, abbrev, found);
}

// ---- midiout ----------------------------------------------------------------

struct t_midiout {
  t_object ob;
  struct hashtab *obex;
  t_sysmidi_port *port;
  short enabled;
  short abbrev;
  t_object *plug;
};

t_class *s_midiout = nullptr;

// Each int is sent on its own. A disabled box sends nothing, and so does one that has no port even
// after asking the plug-in interface.
void out_int(t_midiout *x, t_qor_int v) {
  if (!x->enabled) return;
  if (!x->port && x->plug) x->port = midi_askport(x->plug, 0);
  if (x->port) sysmidi_sendbytes(x->port, 1, v, 0, 0);
}

void out_float(t_midiout *x, double f) { out_int(x, (t_qor_int)f); }

// The int atoms are sent in list order, each through out_int; atoms of other types are skipped.
void out_list(t_midiout *x, t_symbol *, long argc, t_atom *argv) {
  for (long i = 0; i < argc; ++i)
    if (atom_gettype(argv + i) == A_INT) out_int(x, atom_getlong(argv + i));
}

void out_enable(t_midiout *x, t_qor_int on) { x->enabled = on ? 1 : 0; }

void out_port(t_midiout *x, t_symbol *name) {
  t_qor_int abbrev = 0;
  if (!x->plug && midiport_named(name, 0, &x->port, &abbrev)) x->abbrev = (short)abbrev;
}

void out_anything(t_midiout *x, t_symbol *s, long, t_atom *) { out_port(x, s); }

void out_dblclick(t_midiout *x) {
  if (x->plug) return;
  t_sysmidi_port *p = x->port;
  if (sysmidi_outputdialog(nullptr, 1, &p)) x->port = p;
}

void out_info(t_midiout *) {
  if (sysmidi_hasdriver()) sysmidi_listinfo();
}

void out_portdeleted(t_midiout *x, t_sysmidi_port *p) {
  if (!p || p != x->port) return;
  x->port = midiport_replacement(x->abbrev, 0);
}

void out_enumerate(t_midiout *x, t_qor_int *count, t_symbol ***items) {
  if (x->plug) return;
  sysmidi_listportitems(1, x->port, 0, count, items);
}

void out_itemchosen(t_midiout *x, t_qor_int n) { x->port = sysmidi_indextoport(n - 1, 0); }

void out_assist(t_midiout *, void *, long m, long, char *s) {
  if (m == 1) builtin_assist(s, " Raw MIDI Messages");
}

void out_free(t_midiout *x) { sysmidi_unwatch(&x->ob); }

void *midiout_make(t_symbol *, t_qor_int id, t_qor_int, t_qor_int, t_qor_int, t_qor_int abbrev,
                   t_qor_int) {
  if (!s_midiout) {
    t_class *c = class_new("midiout", nullptr, QOR_METHOD(out_free), sizeof(t_midiout), nullptr, A_GIMME, 0);
    class_obexoffset_set(c, offsetof(t_midiout, obex));
    class_addmethod(c, QOR_METHOD(out_int), "int", A_INT, 0);
    class_addmethod(c, QOR_METHOD(out_float), "float", A_FLOAT, 0);
    class_addmethod(c, QOR_METHOD(out_list), "list", A_GIMME, 0);
    class_addmethod(c, QOR_METHOD(out_enable), "enable", A_INT, 0);
    class_addmethod(c, QOR_METHOD(out_port), "port", A_SYM, 0);
    class_addmethod(c, QOR_METHOD(out_anything), "anything", A_GIMME, 0);
    class_addmethod(c, QOR_METHOD(out_dblclick), "dblclick", A_CANT, 0);
    class_addmethod(c, QOR_METHOD(out_info), "info", 0);
    class_addmethod(c, QOR_METHOD(out_portdeleted), "outportdeleted", A_CANT, 0);
    class_addmethod(c, QOR_METHOD(out_enumerate), "objectspecific_enumerate", A_CANT, 0);
    class_addmethod(c, QOR_METHOD(out_itemchosen), "objectspecific_itemchosen", A_CANT, 0);
    class_addmethod(c, QOR_METHOD(out_assist), "assist", A_CANT, 0);
    class_register(gensym("nobox"), c);
    s_midiout = c;
  }
  t_midiout *x = (t_midiout *)object_alloc(s_midiout);
  if (!x) return nullptr;
  sysmidi_openports();
  x->plug = midi_pluginterface(&x->ob);
  // Chosen by id alone: zero means no port was resolved, and the port at offset 0 is used. The
  // number arguments are not looked at.
  if (!x->plug) x->port = id ? sysmidi_idtoport(id, 0) : sysmidi_offsettoport(0, 0);
  x->enabled = 1;
  x->abbrev = (short)abbrev;
  sysmidi_watch(&x->ob);
  return x;
}

void release_copy(void *bytes) { sysmem_freeptr(bytes); }

}  // namespace

// Reads an optional port symbol, then up to two numbers, and returns what fn returns. With the
// arguments a 3, where a names a port, fn gets that port's id, the numbers 3 and 0, and count 1.
void *getmidiargs(t_midiargs_new fn, t_qor_int isinput, t_symbol *classname, long argc, t_atom *argv) {
  t_qor_int id = 0, nums[2] = {0, 0}, abbrev = 0, found = 0;
  long i = 0;
  if (argc > 0 && atom_gettype(argv) == A_SYM) {
    if (is_placeholder(argv)) {
      // A placeholder such as #1 counts as the port only if at least two atoms follow it. #1 #2 #3
      // gives id 1, numbers 1 and 1, count 2; #1 #2 alone is read as two numbers, with id 0.
      if (argc >= 3) {
        id = 1;
        i = 1;
      }
    } else {
      id = sysmidi_parseport(atom_getsym(argv), isinput, &abbrev, &found);
      i = 1;
    }
  }
  // Taken before the loop, so it also counts atoms beyond the two numbers that are read.
  const t_qor_int count = argc - i;
  for (int k = 0; k < 2 && i < argc; ++k, ++i) {
    if (is_placeholder(argv + i))
      nums[k] = 1;
    else if (atom_gettype(argv + i) == A_INT)
      nums[k] = atom_getlong(argv + i);
    else {
      // A float or an ordinary symbol in a number's place ends the parse. fn is not called, so no
      // object is made.
      error("%s: bad argument", classname ? classname->s_name : "midi");
      return nullptr;
    }
  }
  return fn(classname, id, nums[0], nums[1], count, abbrev, found);
}

// Goes from the object to its patcher and from there to the interface; a nonzero look-up result
// means not found. The interface counts only if its plugcontext is exactly 1.
t_object *midi_pluginterface(t_object *x) {
  t_object *patcher = nullptr, *plug = nullptr;
  if (object_obex_lookup(x, gensym("#P"), &patcher) || !patcher) return nullptr;
  if (object_obex_lookup(patcher, gensym("##pluginterface##"), &plug) || !plug) return nullptr;
  return object_attr_getlong(plug, gensym("plugcontext")) == 1 ? plug : nullptr;
}

bool midi_heldport(void *port, t_qor_int isinput) {
  return port && sysmidi_porttoindex((t_sysmidi_port *)port, isinput) >= 0;
}

t_sysmidi_port *midi_askport(t_object *plug, t_qor_int isinput) {
  if (!plug) return nullptr;
  t_symbol *sel = gensym(isinput ? "midiinport" : "midioutport");
  // The method is looked up first, so an interface that lacks it gives a null port.
  return zgetfn(plug, sel) ? (t_sysmidi_port *)object_method(plug, sel) : nullptr;
}

void *midiin_new(t_symbol *, long argc, t_atom *argv) {
  // Must come first, because raw_make allocates from s_raw. midiout needs no such call, since its
  // maker builds the class.
  raw_classes();
  return getmidiargs(midiin_make, 1, gensym("midiin"), argc, argv);
}
void *rtin_new(t_symbol *, long argc, t_atom *argv) {
  raw_classes();
  return getmidiargs(rtin_make, 1, gensym("rtin"), argc, argv);
}
void *sysexin_new(t_symbol *, long argc, t_atom *argv) {
  raw_classes();
  return getmidiargs(sysexin_make, 1, gensym("sysexin"), argc, argv);
}
void *midiout_new(t_symbol *, long argc, t_atom *argv) {
  return getmidiargs(midiout_make, 0, gensym("midiout"), argc, argv);
}

void midiin_sendinput(t_qor_int kind, t_scheduler *scheduler, t_qor_int *, t_sysmidi_port *port,
                      unsigned char *data, t_qor_int length) {
  // Kinds 1, 2 and 3 map to rtin, midiin and sysexin; any other kind is dropped.
  const int index = kind == 1 ? 0 : kind == 2 ? 1 : kind == 3 ? 2 : -1;
  // The bus is null until a first raw input box has been requested, and input before that is
  // discarded.
  if (index < 0 || !s_rawbus[index] || !data || length <= 0) return;
  // The message gets its own copy, so it doesn't depend on how long the caller keeps data.
  unsigned char *copy = (unsigned char *)sysmem_newptr(length);
  if (!copy) return;
  memcpy(copy, data, (size_t)length);
  t_atom av[3];
  atom_setobj(av, port);
  atom_setobj(av + 1, copy);
  atom_setlong(av + 2, length);
  // Hands the copy over together with release_copy to free it, so it must not be freed or used
  // here afterwards.
  through_scheduler_sendit_extended(s_rawbus[index], scheduler, nullptr, 0, gensym("input"), 3, av, release_copy, copy);
}
