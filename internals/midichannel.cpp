// The channel-message classes: notein, polyin, ctlin, pgmin, touchin and
// bendin report one kind of message from the ports; noteout, polyout,
// ctlout, pgmout, touchout and bendout send one kind.
#include <string.h>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/inlet.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/eventcontext.h"
#include "core/runtime/scheduler.h"
#include "internals/midiports.h"
#include "internals/midiport_binding.h"
#include "internals/sysmidi_private.h"
#include "internals/operators_support.h"
#include "internals/through.h"

namespace {

// ---- Inputs -----------------------------------------------------------------

struct InKind {
  const char *name;
  bool middle;     // has a middle outlet (unless a number is matched)
  bool matches;    // first number selects a key or controller
  bool swapped;    // first data byte out of the middle outlet
  // Texts from the leftmost outlet on; for kinds without a middle outlet the second text is the
  // channel's.
  const char *assists[3];
};

// These values index kIn, s_in and s_inbus, so the rows of kIn must keep this order.
enum { kNote, kPoly, kCtl, kPgm, kTouch, kBend, kInKinds };
constexpr InKind kIn[kInKinds] = {
    {"notein", true, false, false, {" Pitch", " Velocity", " MIDI Channel"}},
    {"polyin", true, true, true, {" Key Pressure", " Key Number", " MIDI Channel"}},
    {"ctlin", true, true, true, {" Controller Value", " Controller Number", " MIDI Channel"}},
    {"pgmin", false, false, false, {" Program Change", " MIDI Channel", nullptr}},
    {"touchin", false, false, false, {" After Touch", " MIDI Channel", nullptr}},
    {"bendin", false, false, false, {" Pitch Bend Amount", " MIDI Channel", nullptr}},
};
// The bus of each dispatched message kind (note-off and note-on share one).
constexpr int kBusOfKind[7] = {kNote, kNote, kPoly, kCtl, kPgm, kTouch, kBend};

struct t_chanin {
  t_object ob;
  struct hashtab *obex;
  t_sysmidi_port *port;  // null: all ports
  // When a port is found at creation this includes the port's offset: channel 3 on a port with
  // offset 16 is kept as 19.
  t_qor_int channel;   // 0: no filter
  // The middle and channel outlets stay null when they are not made, and the send paths test for
  // that.
  void *left, *middle, *chanout;
  char enabled;
  // Handed to midiport_replacement when the current port is deleted.
  char abbrev;
  char swapped;
  t_qor_int match;     // -1: none
  // When set, the port comes from midi_askport, and port messages and the double-click dialog are
  // ignored.
  t_object *plug;
  t_through *bus;
  int kind;
};

t_class *s_in[kInKinds] = {};
// Null until in_classes has run; stdin_sendinput drops messages whose bus is missing.
t_through *s_inbus[kInKinds] = {};

// Decides whether a message from this port concerns x. With a port set it also makes ch relative
// to that port: 19 with an offset of 16 becomes 3.
bool in_ready(t_chanin *x, t_sysmidi_port *port, t_qor_int *ch) {
  if (!x->enabled) return false;
  // Asked for on arrival because the port may not be known at creation, and in_portdeleted clears
  // it again. If there is still none, messages from all ports pass.
  if (!x->port && x->plug) x->port = midi_askport(x->plug, 1);
  if (x->port) {
    if (port != x->port) return false;
    *ch -= x->port->p_chanoffset;
  }
  return true;
}

// This sends as well as tests: with a channel outlet it reports ch and accepts. Call it only once
// the message is otherwise accepted, and before the other outlets, to keep the right to left
// order.
bool channel_passes(t_chanin *x, t_qor_int ch) {
  if (x->chanout) {
    outlet_int(x->chanout, ch);
    return true;
  }
  // With a port, ch is 1 to 16 while x->channel may carry an offset, so the offset is folded away:
  // 19 gives (19 + 15) % 16 = 2, which matches ch 3. Adding 15 instead of subtracting 1 keeps the
  // remainder from going negative at 0.
  return ch - 1 == (x->channel + 15) % 16;
}

void in_input1(t_chanin *x, t_sysmidi_port *port, t_qor_int value, t_qor_int ch) {
  if (!in_ready(x, port, &ch) || !channel_passes(x, ch)) return;
  // Program bytes 0 to 127 are reported as 1 to 128.
  outlet_int(x->left, x->kind == kPgm ? value + 1 : value);
}

void in_input2(t_chanin *x, t_sysmidi_port *port, t_qor_int first, t_qor_int second, t_qor_int ch) {
  if (!in_ready(x, port, &ch)) return;
  if (x->match < 0) {
    if (!channel_passes(x, ch)) return;
    // For ctlin, controller 7 with value 100 sends 7 here and then 100 on the left; notein sends
    // the velocity here and then the pitch. The outlet can be missing when a ctlin made with a
    // number has its match cleared by set.
    if (x->middle) outlet_int(x->middle, x->swapped ? first : second);
    outlet_int(x->left, x->swapped ? second : first);
    return;
  }
  // Tested before the channel outlet is used, so a message for another key or controller sends
  // nothing at all.
  if (first != x->match) return;
  // With a port, ch is within the port and the channel carries its offset.
  if (x->chanout)
    outlet_int(x->chanout, ch);
  else if (x->port ? ch - 1 != (x->channel + 15) % 16 : ch != x->channel)
    return;
  // The matched number is already known to the patch, so only the value goes out.
  outlet_int(x->left, second);
}

// Receives what stdin_sendinput puts on the bus: the port, one or two data values, then the
// channel. The atom count tells the two forms apart.
void in_input(t_chanin *x, t_symbol *, long argc, t_atom *argv) {
  if (argc < 3 || atom_gettype(argv) != A_OBJ) return;
  t_sysmidi_port *port = (t_sysmidi_port *)atom_getobj(argv);
  // The port arrives as a bare pointer in an atom, so it has to pass midi_heldport before it is
  // used.
  if (!midi_heldport(port, 1)) return;
  // Must be paired with eventcontext_end, so no return may be added between the two.
  eventcontext_begin(EVENTCONTEXT_CLASS_MIDI, 0, 0, x);
  if (argc == 3)
    in_input1(x, port, atom_getlong(argv + 1), atom_getlong(argv + 2));
  else
    in_input2(x, port, atom_getlong(argv + 1), atom_getlong(argv + 2), atom_getlong(argv + 3));
  eventcontext_end();
}

void in_enable(t_chanin *x, t_qor_int on) { x->enabled = on ? 1 : 0; }

void in_port(t_chanin *x, t_symbol *name) {
  t_qor_int abbrev = 0;
  // The stored abbreviation changes only when the name is accepted.
  if (!x->plug && midiport_named(name, 1, &x->port, &abbrev)) x->abbrev = (char)abbrev;
}

// Any selector without a method of its own is taken as a port name.
void in_anything(t_chanin *x, t_symbol *s, long, t_atom *) { in_port(x, s); }

void in_dblclick(t_chanin *x) {
  if (x->plug) return;
  // The dialog works on a local copy, so the port stays as it was unless the dialog reports
  // success.
  t_sysmidi_port *p = x->port;
  if (sysmidi_inputdialog(nullptr, 0, &p)) x->port = p;
}

void in_portdeleted(t_chanin *x, t_sysmidi_port *p) {
  if (!p || p != x->port) return;
  // The old pointer must not outlive the port. Under a plug-in, null makes in_ready ask again at
  // the next message.
  x->port = x->plug ? nullptr : midiport_replacement(x->abbrev, 1);
}

void in_enumerate(t_chanin *x, t_qor_int *count, t_symbol ***items) {
  sysmidi_listportitems(0, x->port, 1, count, items);
}

void in_itemchosen(t_chanin *x, t_qor_int n) {
  // Item 1 selects all ports, item 2 changes nothing, and ports start at item 3, so item 4 is port
  // index 1.
  if (n == 1)
    x->port = nullptr;
  else if (n >= 3)
    x->port = sysmidi_indextoport(n - 3, 1);
}

// A negative number turns matching off. The outlets are fixed at creation, so none appear or
// vanish here.
void in_set(t_chanin *x, t_qor_int m) { x->match = m; }

void in_assist(t_chanin *x, void *, long m, long a, char *s) {
  if (m == 1) {
    builtin_assist(s, " port Message Sets MIDI Input Port/Device");
    return;
  }
  const InKind &k = kIn[x->kind];
  // Outlets left to right: left, middle (when made), channel (when made).
  void *outs[3] = {x->left, x->middle, x->chanout};
  const char *texts[3] = {k.assists[0], k.middle ? k.assists[1] : nullptr, k.middle ? k.assists[2] : k.assists[1]};
  long n = 0;
  for (int i = 0; i < 3; ++i) {
    if (!outs[i]) continue;
    // Counts only outlets that exist: for a ctlin with a matched number and a channel outlet,
    // index 1 is the channel.
    if (n++ == a) {
      builtin_assist(s, "%s", texts[i] ? texts[i] : " MIDI Channel");
      return;
    }
  }
}

void in_free(t_chanin *x) {
  sysmidi_unwatch(&x->ob);
  // Undoes the through_add of in_make; otherwise the bus would go on sending to a freed object.
  if (x->bus) through_rm(x->bus, scheduler_fromobject(&x->ob), &x->ob);
}

void in_classes() {
  // The classes are all made in one pass, so the first slot stands for the whole array.
  if (s_in[0]) return;
  for (int i = 0; i < kInKinds; ++i) {
    t_class *c = class_new(kIn[i].name, nullptr, QOR_METHOD(in_free), sizeof(t_chanin), nullptr, A_GIMME, 0);
    class_obexoffset_set(c, offsetof(t_chanin, obex));
    class_addmethod(c, QOR_METHOD(in_enable), "enable", A_INT, 0);
    class_addmethod(c, QOR_METHOD(in_port), "port", A_SYM, 0);
    class_addmethod(c, QOR_METHOD(in_anything), "anything", A_GIMME, 0);
    class_addmethod(c, QOR_METHOD(in_dblclick), "dblclick", A_CANT, 0);
    class_addmethod(c, QOR_METHOD(in_portdeleted), "inportdeleted", A_CANT, 0);
    class_addmethod(c, QOR_METHOD(in_input1), "input1", A_CANT, 0);
    if (kIn[i].middle) class_addmethod(c, QOR_METHOD(in_input2), "input2", A_CANT, 0);
    class_addmethod(c, QOR_METHOD(in_input), "input", A_GIMME, 0);
    class_addmethod(c, QOR_METHOD(in_enumerate), "objectspecific_enumerate", A_CANT, 0);
    class_addmethod(c, QOR_METHOD(in_itemchosen), "objectspecific_itemchosen", A_CANT, 0);
    class_addmethod(c, QOR_METHOD(in_assist), "assist", A_CANT, 0);
    class_addmethod(c, QOR_METHOD(builtin_inletinfo), "inletinfo", A_CANT, 0);
    if (i == kCtl) class_addmethod(c, QOR_METHOD(in_set), "set", A_INT, 0);
    class_register(gensym("nobox"), c);
    s_in[i] = c;
    char bus[64];
    strcpy(bus, "##stdin_");
    strcat(bus, kIn[i].name);
    strcat(bus, "##");
    s_inbus[i] = through_new(gensym(bus));
  }
}

void *in_make(int kind, t_qor_int id, t_qor_int n1, t_qor_int n2, t_qor_int count, t_qor_int abbrev,
              t_qor_int found) {
  const InKind &k = kIn[kind];
  // polyin and ctlin take the number to match first and the channel second; the others take the
  // channel first.
  t_qor_int channel = k.matches ? n2 : n1;
  t_qor_int match = -1;
  // The count test keeps an absent number from being read as a match on 0. A value of 128 also
  // selects number 0.
  if (k.matches && count >= 1 && n1 >= 0 && n1 <= 128) match = n1 == 128 ? 0 : n1;
  t_chanin *x = (t_chanin *)object_alloc(s_in[kind]);
  if (!x) return nullptr;
  x->kind = kind;
  sysmidi_openports();
  x->plug = midi_pluginterface(&x->ob);
  if (!x->plug && found) {
    x->port = sysmidi_idtoport(id, 1);
    const t_qor_int offset = x->port ? x->port->p_chanoffset : 0;
    // Folds the channel into 1 to 16 and moves it to the port: 19 with an offset of 32 gives 3 +
    // 32 = 35. Out of range becomes 0, no filter.
    channel = channel >= 1 && channel <= sysmidi_inchans() ? (channel - 1) % 16 + 1 + offset : 0;
  }
  x->channel = channel;
  x->enabled = 1;
  x->match = match;
  // Outlets are made from right to left: channel, middle, left. A channel outlet exists only when
  // no valid channel was given.
  if (!(channel >= 1 && channel <= sysmidi_inchans())) x->chanout = intout(x);
  if (k.middle && match < 0) x->middle = intout(x);
  x->left = intout(x);
  x->abbrev = (char)abbrev;
  x->swapped = k.swapped ? 1 : 0;
  x->bus = s_inbus[kind];
  // Done after the outlets and filters are in place, since input reaches the object through this
  // bus.
  through_add(x->bus, scheduler_fromobject(&x->ob), &x->ob);
  sysmidi_watch(&x->ob);
  return x;
}

// ---- Outputs ----------------------------------------------------------------

struct OutKind {
  const char *name;
  // The status byte for channel 1; the channel's index within its port is added to it.
  unsigned char base;
  // Message length in bytes, with the status byte included.
  unsigned char length;
  unsigned char inlets;
  // When true, the left inlet's number is sent as the second data byte and the stored one as the
  // first.
  bool swap;
  const char *assists[3];
};

// The row order matters: out_int and out_make test for kinds by their index here.
constexpr OutKind kOut[6] = {
    {"noteout", 0x90, 3, 3, false, {" Pitch", " Velocity (0 for Note-off)", " MIDI Channel"}},
    {"polyout", 0xA0, 3, 3, true, {" Key Pressure", " Key Number", " MIDI Channel"}},
    {"ctlout", 0xB0, 3, 3, true, {" Controller Value", " Controller Number", " MIDI Channel"}},
    {"pgmout", 0xC0, 2, 2, false, {" Program Change", " MIDI Channel", nullptr}},
    {"touchout", 0xD0, 2, 2, false, {" After Touch", " MIDI Channel", nullptr}},
    {"bendout", 0xE0, 3, 2, true, {" Pitch Bend Amount", " MIDI Channel", nullptr}},
};

struct t_chanout {
  t_object ob;
  struct hashtab *obex;
  short status;
  short value;           // stored data byte
  t_sysmidi_port *port;
  int32_t fixed;         // port chosen by name or menu
  // Counts across ports from 1, so 17 is the first channel of the second group of 16.
  short channel;
  char enabled;
  unsigned char base;
  unsigned char length;
  char swap;
  char abbrev;
  t_object *plug;
  int kind;
};

t_class *s_out[6] = {};

t_qor_int clamp7(t_qor_int v) { return v > 127 ? 127 : v < 0 ? 0 : v; }

// Splits a channel into a status byte and a port. For ctlout, 19 gives status 0xB0 + 2 and looks
// for the port at offset 18 - 2 = 16. With a chosen port or a plug-in only the status follows the
// channel.
void out_setchannel(t_chanout *x, t_qor_int c) {
  if (c <= 1)
    c = 1;
  else if (c > sysmidi_outchans())
    c = sysmidi_outchans();
  x->channel = (short)c;
  x->status = (short)(x->base + (c - 1) % 16);
  if (!x->fixed && !x->plug) x->port = sysmidi_offsettoport((c - 1) - (c - 1) % 16, 0);
}

void out_int(t_chanout *x, t_qor_int v) {
  // Comes before the clamp, so 1 to 128 become 0 to 127 and an input of 0 ends as 0 too.
  if (x->kind == 3) v -= 1;  // pgmout: programs 1 to 128
  if (!x->enabled) return;
  if (!x->port && x->plug) x->port = midi_askport(x->plug, 0);
  v = clamp7(v);
  // Tries again when no port is held, for instance after a deletion that found no replacement.
  if (!x->port && !x->plug) x->port = sysmidi_offsettoport((x->channel - 1) - (x->channel - 1) % 16, 0);
  if (!x->port) return;
  // For ctlout with 7 stored, an input of 100 sends 7 then 100; for noteout with 100 stored, an
  // input of 60 sends 60 then 100. Two-byte kinds do not swap, so their value is in a.
  const t_qor_int a = x->swap ? x->value : v, b = x->swap ? v : x->value;
  sysmidi_sendbytes(x->port, x->length, x->status, a, b);
}

void out_float(t_chanout *x, double f) { out_int(x, (t_qor_int)f); }

// The second inlet holds a data byte on three-inlet kinds and the channel on the others. Neither
// case sends anything.
void out_in1(t_chanout *x, t_qor_int v) {
  if (kOut[x->kind].inlets == 3)
    x->value = (short)clamp7(v);
  else
    out_setchannel(x, v);
}

void out_in2(t_chanout *x, t_qor_int c) { out_setchannel(x, c); }

void out_enable(t_chanout *x, t_qor_int on) { x->enabled = on ? 1 : 0; }

void out_port(t_chanout *x, t_symbol *name) {
  t_qor_int abbrev = 0;
  if (x->plug || !midiport_named(name, 0, &x->port, &abbrev)) return;
  // From here on, channel changes no longer choose the port.
  x->fixed = 1;
  x->abbrev = (char)abbrev;
}

void out_anything(t_chanout *x, t_symbol *s, long, t_atom *) { out_port(x, s); }

void out_dblclick(t_chanout *x) {
  if (x->plug) return;
  t_sysmidi_port *p = x->port;
  if (!sysmidi_outputdialog(nullptr, 0, &p)) return;
  x->port = p;
  // Accepting the dialog with no port hands the choice back to the channel.
  x->fixed = p ? 1 : 0;
}

void out_portdeleted(t_chanout *x, t_sysmidi_port *p) {
  if (!p || p != x->port) return;
  x->port = x->plug ? nullptr : midiport_replacement(x->abbrev, 0);
}

void out_enumerate(t_chanout *x, t_qor_int *count, t_symbol ***items) {
  sysmidi_listportitems(0, x->port, 0, count, items);
}

void out_itemchosen(t_chanout *x, t_qor_int n) {
  if (n == 1) {
    x->port = nullptr;
    // The port stays empty until the next channel change or number looks it up by channel.
    x->fixed = 0;
  } else if (n >= 3) {
    x->port = sysmidi_indextoport(n - 3, 0);
    x->fixed = 1;
  }
}

void out_assist(t_chanout *x, void *, long m, long a, char *s) {
  const OutKind &k = kOut[x->kind];
  if (m == 1 && a >= 0 && a < k.inlets && k.assists[a]) builtin_assist(s, "%s", k.assists[a]);
}

void out_free(t_chanout *x) { sysmidi_unwatch(&x->ob); }

void out_classes() {
  if (s_out[0]) return;
  for (int i = 0; i < 6; ++i) {
    t_class *c = class_new(kOut[i].name, nullptr, QOR_METHOD(out_free), sizeof(t_chanout), nullptr, A_GIMME, 0);
    class_obexoffset_set(c, offsetof(t_chanout, obex));
    class_addmethod(c, QOR_METHOD(out_int), "int", A_INT, 0);
    class_addmethod(c, QOR_METHOD(out_float), "float", A_FLOAT, 0);
    class_addmethod(c, QOR_METHOD(out_in1), "in1", A_INT, 0);
    if (kOut[i].inlets == 3) class_addmethod(c, QOR_METHOD(out_in2), "in2", A_INT, 0);
    class_addmethod(c, QOR_METHOD(out_enable), "enable", A_INT, 0);
    class_addmethod(c, QOR_METHOD(out_port), "port", A_SYM, 0);
    class_addmethod(c, QOR_METHOD(out_anything), "anything", A_GIMME, 0);
    class_addmethod(c, QOR_METHOD(out_dblclick), "dblclick", A_CANT, 0);
    class_addmethod(c, QOR_METHOD(out_portdeleted), "outportdeleted", A_CANT, 0);
    class_addmethod(c, QOR_METHOD(out_enumerate), "objectspecific_enumerate", A_CANT, 0);
    class_addmethod(c, QOR_METHOD(out_itemchosen), "objectspecific_itemchosen", A_CANT, 0);
    class_addmethod(c, QOR_METHOD(out_assist), "assist", A_CANT, 0);
    class_addmethod(c, QOR_METHOD(builtin_inletinfo), "inletinfo", A_CANT, 0);
    class_register(gensym("nobox"), c);
    s_out[i] = c;
  }
}

void *out_make(int kind, t_qor_int id, t_qor_int n1, t_qor_int n2, t_qor_int count, t_qor_int abbrev,
               t_qor_int found) {
  const OutKind &k = kOut[kind];
  t_chanout *x = (t_chanout *)object_alloc(s_out[kind]);
  if (!x) return nullptr;
  x->kind = kind;
  sysmidi_openports();
  x->plug = midi_pluginterface(&x->ob);
  if (!x->plug) {
    x->fixed = found ? 1 : 0;
    x->port = found ? sysmidi_idtoport(id, 0) : nullptr;
  }
  x->enabled = 1;
  x->length = k.length;
  x->base = k.base;
  x->swap = k.swap ? 1 : 0;
  if (k.inlets == 3) {
    // Inlets are made from right to left too, in2 before in1.
    intin(x, 2);
    intin(x, 1);
  } else {
    intin(x, 1);
  }
  const bool stores = k.inlets == 3;
  if (kind == 1) x->value = (short)clamp7(n1);
  // Without an argument the controller number is 1.
  if (kind == 2) x->value = (short)(count >= 1 ? clamp7(n1) : 1);
  // Needs base, fixed, plug and port set first, since it builds the status and may replace the
  // port. noteout takes its channel from n1, as do the two-inlet kinds; polyout and ctlout use n1
  // for the stored byte and n2 for the channel.
  out_setchannel(x, stores && kind != 0 ? n2 : n1);
  x->abbrev = (char)abbrev;
  sysmidi_watch(&x->ob);
  return x;
}

// ---- The row constructor -----------------------------------------------------

int in_kind_of(t_symbol *s) {
  for (int i = 0; i < kInKinds; ++i)
    if (s == gensym(kIn[i].name)) return i;
  return -1;
}

int out_kind_of(t_symbol *s) {
  for (int i = 0; i < 6; ++i)
    if (s == gensym(kOut[i].name)) return i;
  return -1;
}

// Passed to getmidiargs as the constructor; the classes must exist by then, because the make
// functions index s_in and s_out.
void *chan_make(t_symbol *s, t_qor_int id, t_qor_int n1, t_qor_int n2, t_qor_int count, t_qor_int abbrev,
                t_qor_int found) {
  const int in = in_kind_of(s);
  if (in >= 0) return in_make(in, id, n1, n2, count, abbrev, found);
  const int out = out_kind_of(s);
  return out >= 0 ? out_make(out, id, n1, n2, count, abbrev, found) : nullptr;
}

}  // namespace

void stdin_noport(t_object *o) {
  // The class comparison proves that o is a t_chanin before the cast; a null o ends the loop at
  // once.
  for (int i = 0; o && i < kInKinds; ++i)
    if (s_in[i] && object_class(o) == s_in[i]) {
      t_chanin *x = (t_chanin *)o;
      if (!x->plug) x->port = nullptr;
      return;
    }
}

void *midi_channel_new(t_symbol *s, long argc, t_atom *argv) {
  if (in_kind_of(s) >= 0) {
    in_classes();
    return getmidiargs(chan_make, 1, s, argc, argv);
  }
  if (out_kind_of(s) >= 0) {
    out_classes();
    return getmidiargs(chan_make, 0, s, argc, argv);
  }
  error("%s: no such MIDI class", s ? s->s_name : "?");
  return nullptr;
}

// Puts one received message on the bus of its kind. *running is an index from 0 to 6, in the order
// of kBusOfKind, and not a raw status byte.
void stdin_sendinput(t_scheduler *scheduler, t_qor_int *running, t_sysmidi_port *port, unsigned char *data) {
  if (!running || !port || !data || *running < 0 || *running > 6) return;
  const int kind = (int)*running;
  // Program change and aftertouch, kinds 4 and 5, carry one data byte; the rest carry two.
  const bool two = kind <= 3 || kind == 6;
  // The data bytes must lie inside the packet being dispatched.
  if (port->p_data && (data < port->p_data || data + (two ? 2 : 1) > port->p_data + port->p_length)) return;
  t_through *bus = s_inbus[kBusOfKind[kind]];
  if (!bus) return;
  const t_qor_int ch = port->p_channel + 1;
  t_atom av[4];
  atom_setobj(av, port);
  t_qor_int n = 1;
  switch (kind) {
    // A note-off goes out as its pitch with velocity 0, so notein reports both note kinds alike
    // and the release velocity is dropped.
    case 0: atom_setlong(av + n++, data[0]); atom_setlong(av + n++, 0); break;
    // Only the second byte, the more significant one, is reported for a bend.
    case 6: atom_setlong(av + n++, data[1]); break;
    case 4:
    case 5: atom_setlong(av + n++, data[0]); break;
    default: atom_setlong(av + n++, data[0]); atom_setlong(av + n++, data[1]); break;
  }
  // The channel goes last, making three atoms for one value and four for two, the count in_input
  // relies on.
  atom_setlong(av + n++, ch);
  through_scheduler_sendit(bus, scheduler, nullptr, 0, gensym("input"), n, av);
}
