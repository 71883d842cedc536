// MIDI messages as numbers, without ports: midiformat builds raw bytes,
// midiparse splits them, stripnote drops note-offs and sustain holds them.
#include "internals/midimessages.h"

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/inlet.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "internals/operators_support.h"

namespace {

// ---- midiformat ---------------------------------------------------------------

struct t_midiformat {
  t_object ob;
  void *out;
  int32_t status[6];  // note-on, key pressure, control, program, channel pressure, bend
};

t_class *s_midiformat = nullptr;

// A float is cut toward zero, so 60.9 gives 60. An atom that is neither int nor float counts as 0
// and still takes its place in the message.
t_qor_int list_value(const t_atom *a) {
  if (atom_gettype(a) == A_INT) return atom_getlong(a);
  if (atom_gettype(a) == A_FLOAT) return (t_qor_int)atom_getfloat(a);
  return 0;
}

// Sends the message as three separate ints, status byte first. kind indexes status[], so the
// channel set last applies. A list with fewer than two atoms sends nothing, atoms after the second
// are ignored, and the values go out as they came, with no limit to 7 bits.
void fmt_pair(t_midiformat *x, int kind, long argc, t_atom *argv) {
  if (argc < 2) return;
  outlet_int(x->out, x->status[kind]);
  outlet_int(x->out, list_value(argv));
  outlet_int(x->out, list_value(argv + 1));
}

void fmt_in1(t_midiformat *x, t_symbol *, long argc, t_atom *argv) { fmt_pair(x, 0, argc, argv); }
void fmt_in2(t_midiformat *x, t_symbol *, long argc, t_atom *argv) { fmt_pair(x, 1, argc, argv); }
void fmt_in3(t_midiformat *x, t_symbol *, long argc, t_atom *argv) { fmt_pair(x, 2, argc, argv); }

void fmt_in4(t_midiformat *x, t_qor_int v) {
  outlet_int(x->out, x->status[3]);
  outlet_int(x->out, v);
}

void fmt_in5(t_midiformat *x, t_qor_int v) {
  outlet_int(x->out, x->status[4]);
  outlet_int(x->out, v);
}

void fmt_in6(t_midiformat *x, t_qor_int v) {
  outlet_int(x->out, x->status[5]);
  // MIDI sends the low 7 bits of a bend before the high 7 bits, and here the low byte is derived
  // from v. Up to 65 it is 0, so the centre 64 goes out as 0, 64. Above that it grows with v: 66
  // gives 4, 100 gives 72 and 127 gives 126.
  outlet_int(x->out, v > 65 ? 2 * v - 128 : 0);
  outlet_int(x->out, v);
}

void fmt_setchannel(t_midiformat *x, t_qor_int c) {
  // Wraps any channel number into 0..15. The remainder of a negative number is negative in C++,
  // hence the added 16: channel 1 gives 0, 16 gives 15, 17 gives 0 again and 0 gives 15.
  const t_qor_int low = ((c - 1) % 16 + 16) % 16;
  static const int32_t bases[6] = {0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0};
  // low stays under 16, so it fills only the lower four bits and leaves the message type intact:
  // channel 10 makes the note-on status 0x90 + 9 = 0x99.
  for (int i = 0; i < 6; ++i) x->status[i] = (int32_t)(bases[i] + low);
}

// A 0 sent here wraps to channel 16, while a 0 given to midiformat_new means channel 1.
void fmt_in7(t_midiformat *x, t_qor_int c) { fmt_setchannel(x, c); }

void fmt_assist(t_midiformat *, void *, long m, long a, char *s) {
  static const char *const inlets[7] = {" Note-on or Note-off (list: Pitch, Velocity)",
                                        " Poly Key Pressure (list: Key, Value)",
                                        " Control Change (list: Controller Number, Value)",
                                        " Program Change",
                                        " After Touch",
                                        " Pitch Bend",
                                        " Set MIDI Channel"};
  if (m == 1 && a >= 0 && a < 7)
    builtin_assist(s, "%s", inlets[a]);
  else if (m == 2)
    builtin_assist(s, " MIDI Message Output");
}

// ---- midiparse ----------------------------------------------------------------

struct t_midiparse {
  t_object ob;
  void *out[7];  // note, key pressure, control, program, aftertouch, bend, channel
  // The last status byte, kept after a message is complete so that further data bytes can reuse
  // it; -1 while there is none.
  int32_t status;
  // The first data byte of a message that needs two, or -1 when none is waiting.
  int32_t pending;
};

t_class *s_midiparse = nullptr;

void send_pair(t_midiparse *x, int outlet, t_qor_int first, t_qor_int second) {
  t_atom av[2];
  atom_setlong(av, first);
  atom_setlong(av + 1, second);
  outlet_list(x->out[outlet], nullptr, 2, av);
}

// Takes one byte per call and sends a message when its last data byte arrives. 144, 60, 100 sends
// channel 1 and then the list 60 100. A following 62, 0 sends 62 0 without a new status byte,
// since status is kept (MIDI running status).
void parse_int(t_midiparse *x, t_qor_int v) {
  // Only the low 8 bits count, so a larger or negative int is still read as a byte: 400 is read as
  // 144.
  const int b = (int)(v & 0xFF);
  if (b >= 0xF8) return;  // real-time bytes pass through the message being assembled
  if (b >= 0x80) {
    x->status = b;
    return;
  }
  // Data bytes that come before a status byte have no message to belong to and are dropped.
  if (x->status < 0) return;
  // b is below 0x80 here, so d equals b. The low four bits of the status give the channel, counted
  // from 1: 0x93 gives 4.
  const t_qor_int d = b % 128, n = (x->status % 16) + 1;
  const int kind = x->status & 0xF0;
  switch (kind) {
    case 0x80:
    case 0x90:
    case 0xA0:
    case 0xB0:
      // pending tells the two data bytes apart. The first is stored and nothing is sent until the
      // second comes.
      if (x->pending < 0) {
        x->pending = (int32_t)d;
        return;
      }
      // The channel goes out before the data, right to left, so a receiver already has it when the
      // note or value arrives.
      outlet_int(x->out[6], n);
      // Note-on and note-off share outlet 0. A note-off is sent with velocity 0 whatever release
      // velocity it carried: 128, 60, 64 sends 60 0.
      send_pair(x, kind == 0xA0 ? 1 : kind == 0xB0 ? 2 : 0, x->pending, kind == 0x80 ? 0 : d);
      // Only pending is reset. status stays, so the next data byte starts another message of the
      // same kind.
      x->pending = -1;
      return;
    case 0xC0:
    case 0xD0:
      outlet_int(x->out[6], n);
      outlet_int(x->out[kind == 0xC0 ? 3 : 4], d);
      return;
    case 0xE0:
      if (x->pending < 0) {
        x->pending = (int32_t)d;
        return;
      }
      outlet_int(x->out[6], n);
      // Only the second data byte, the high 7 bits of the bend, is sent. The first is awaited but
      // not used, so 224, 5, 64 sends 64.
      outlet_int(x->out[5], d);
      x->pending = -1;
      return;
    default:
      // Reached for system messages 0xF0 to 0xF7. Their data bytes are ignored until a channel
      // status byte arrives.
      return;
  }
}

void parse_float(t_midiparse *x, double f) { parse_int(x, (t_qor_int)f); }

// Forgets the message in progress and the running status, so data bytes are ignored until the next
// status byte.
void parse_bang(t_midiparse *x) {
  x->status = -1;
  x->pending = -1;
}

void parse_assist(t_midiparse *, void *, long m, long a, char *s) {
  static const char *const outlets[7] = {"Note-on and Note-off (list: Pitch, Velocity)",
                                         "Poly Key Pressure (list: Key, Value)",
                                         "Control Change (list: Controller Number, Value)",
                                         "Program Change",
                                         "Aftertouch",
                                         "Pitch Bend",
                                         "MIDI Channel"};
  if (m == 1)
    builtin_assist(s, " MIDI Message Input");
  else if (a >= 0 && a < 7)
    builtin_assist(s, "%s", outlets[a]);
}

// ---- stripnote ----------------------------------------------------------------

struct t_stripnote {
  t_object ob;
  void *left, *right;
  // Set from the right inlet and tested when a pitch arrives; zero marks the pitch as a note-off.
  int32_t velocity;
};

t_class *s_stripnote = nullptr;

// The pitch is the trigger, so its velocity must have arrived first. With velocity 0 nothing goes
// out at all; otherwise velocity precedes pitch, right to left.
void strip_int(t_stripnote *x, t_qor_int pitch) {
  if (!x->velocity) return;
  outlet_int(x->right, x->velocity);
  outlet_int(x->left, pitch);
}

void strip_float(t_stripnote *x, double f) { strip_int(x, (t_qor_int)f); }
void strip_in1(t_stripnote *x, t_qor_int v) { x->velocity = (int32_t)v; }
// The fraction is cut before the test for zero, so a velocity of 0.5 is stored as 0 and silences
// the next pitch.
void strip_ft1(t_stripnote *x, double v) { x->velocity = (int32_t)v; }

void strip_assist(t_stripnote *, void *, long m, long a, char *s) {
  if (m == 1)
    builtin_assist(s, "%s", a == 0 ? " Pitch (from notein Left Outlet)" : " Velocity (from notein Velocity Outlet)");
  else
    builtin_assist(s, "%s", a == 0 ? " Pitch" : " Velocity if Note-on Message");
}

// ---- sustain ------------------------------------------------------------------

struct t_slink {
  // A node is allocated and freed as an object, so it needs this header as its first field.
  t_object ob;
  t_qor_int pitch;
  t_slink *next;
};

struct t_sustain {
  t_object ob;
  void *left, *right;
  t_qor_int velocity;
  // Nonzero while note-offs are being held back.
  t_qor_int on;
  t_slink *held;  // newest first
};

t_class *s_sustain = nullptr;
t_class *s_slink = nullptr;

// Returns the new head for the caller to store, or null if allocation fails, in which case the
// list is unchanged.
t_slink *slink_new(t_qor_int pitch, t_slink *next) {
  t_slink *l = (t_slink *)object_alloc(s_slink);
  if (l) {
    l->pitch = pitch;
    l->next = next;
  }
  return l;
}

// Drops the held pitches without sending their note-offs. It serves both as the clear message and
// as the class's free function.
void sus_clear(t_sustain *x) {
  while (t_slink *l = x->held) {
    x->held = l->next;
    object_free(l);
  }
}

// Note-ons always pass, and note-offs pass while sustain is off. Otherwise the pitch is added to
// held and nothing is sent; a pitch released twice is held twice.
void sus_int(t_sustain *x, t_qor_int pitch) {
  if (x->velocity || !x->on) {
    outlet_int(x->right, x->velocity);
    outlet_int(x->left, pitch);
    return;
  }
  if (t_slink *l = slink_new(pitch, x->held)) x->held = l;
}

void sus_float(t_sustain *x, double f) { sus_int(x, (t_qor_int)f); }
void sus_in1(t_sustain *x, t_qor_int v) { x->velocity = v; }

void sus_in2(t_sustain *x, t_qor_int on) {
  // Stored before the release, so a pitch that comes back in from the outlets meanwhile is passed
  // on and not held again.
  x->on = on;
  if (on) return;
  while (t_slink *l = x->held) {
    // Each node is unlinked and freed before its note-off goes out, so a message sent back from
    // the outlets finds a consistent list. Pitches held as 60 then 64 are released as 64 then 60.
    x->held = l->next;
    const t_qor_int pitch = l->pitch;
    object_free(l);
    outlet_int(x->right, 0);
    outlet_int(x->left, pitch);
  }
}

void sus_assist(t_sustain *, void *, long m, long a, char *s) {
  static const char *const inlets[3] = {" Pitch", " Velocity", " Sustain On = 1, Off = 0"};
  if (m == 1 && a >= 0 && a < 3)
    builtin_assist(s, "%s", inlets[a]);
  else if (m == 2)
    builtin_assist(s, "%s", a == 0 ? " Pitch" : " Velocity");
}

void sus_inletinfo(t_sustain *, void *, t_qor_int index, char *t) {
  if (t) *t = index > 0;  // the right two inlets are cold
}

}  // namespace

// The class is built on the first call and kept in the static for later ones. Returns null if the
// object can't be allocated.
void *midiformat_new(t_qor_int channel) {
  if (!s_midiformat) {
    t_class *c = class_new("midiformat", nullptr, nullptr, sizeof(t_midiformat), nullptr, A_DEFINT, 0);
    class_addmethod(c, QOR_METHOD(fmt_in1), "list", A_GIMME, 0);
    class_addmethod(c, QOR_METHOD(fmt_in1), "in1", A_GIMME, 0);
    class_addmethod(c, QOR_METHOD(fmt_in2), "in2", A_GIMME, 0);
    class_addmethod(c, QOR_METHOD(fmt_in3), "in3", A_GIMME, 0);
    class_addmethod(c, QOR_METHOD(fmt_in4), "in4", A_INT, 0);
    class_addmethod(c, QOR_METHOD(fmt_in5), "in5", A_INT, 0);
    class_addmethod(c, QOR_METHOD(fmt_in6), "in6", A_INT, 0);
    class_addmethod(c, QOR_METHOD(fmt_in7), "in7", A_INT, 0);
    class_addmethod(c, QOR_METHOD(fmt_assist), "assist", A_CANT, 0);
    class_register(gensym("nobox"), c);
    s_midiformat = c;
  }
  t_midiformat *x = (t_midiformat *)object_alloc(s_midiformat);
  if (!x) return nullptr;
  // Inlets are made right to left, from the channel inlet in7 to in2. The leftmost inlet is the
  // object itself, whose list message goes to fmt_in1.
  inlet4(x, x, "int", "in7");
  inlet4(x, x, "int", "in6");
  inlet4(x, x, "int", "in5");
  inlet4(x, x, "int", "in4");
  inlet4(x, x, "list", "in3");
  inlet4(x, x, "list", "in2");
  x->out = intout(x);
  // Fills status[] before a message can arrive; an omitted channel comes in as 0 and becomes 1.
  fmt_setchannel(x, channel ? channel : 1);
  return x;
}

void *midiparse_new(void) {
  if (!s_midiparse) {
    t_class *c = class_new("midiparse", nullptr, nullptr, sizeof(t_midiparse), nullptr, 0);
    class_addmethod(c, QOR_METHOD(parse_int), "int", A_INT, 0);
    class_addmethod(c, QOR_METHOD(parse_float), "float", A_FLOAT, 0);
    class_addmethod(c, QOR_METHOD(parse_bang), "bang", 0);
    class_addmethod(c, QOR_METHOD(parse_assist), "assist", A_CANT, 0);
    class_register(gensym("nobox"), c);
    s_midiparse = c;
  }
  t_midiparse *x = (t_midiparse *)object_alloc(s_midiparse);
  if (!x) return nullptr;
  // Made right to left as well, so out[0] is the leftmost. Outlets 0 to 2 carry lists, 3 to 6
  // single ints.
  for (int i = 6; i >= 0; --i) x->out[i] = i <= 2 ? listout(x) : intout(x);
  x->status = -1;
  // Empty has to be -1, because 0 is a valid first data byte.
  x->pending = -1;
  return x;
}

void *stripnote_new(void) {
  if (!s_stripnote) {
    t_class *c = class_new("stripnote", nullptr, nullptr, sizeof(t_stripnote), nullptr, 0);
    class_addmethod(c, QOR_METHOD(strip_int), "int", A_INT, 0);
    class_addmethod(c, QOR_METHOD(strip_float), "float", A_FLOAT, 0);
    class_addmethod(c, QOR_METHOD(strip_in1), "in1", A_INT, 0);
    class_addmethod(c, QOR_METHOD(strip_ft1), "ft1", A_FLOAT, 0);
    class_addmethod(c, QOR_METHOD(strip_assist), "assist", A_CANT, 0);
    class_register(gensym("nobox"), c);
    s_stripnote = c;
  }
  t_stripnote *x = (t_stripnote *)object_alloc(s_stripnote);
  if (!x) return nullptr;
  floatin(x, 1);
  x->right = intout(x);
  x->left = intout(x);
  return x;
}

void *sustain_new(t_qor_int velocity, t_qor_int on) {
  if (!s_sustain) {
    // The node class is built under the same test as sustain, so it exists before sus_int can need
    // a node.
    s_slink = class_new("slink", nullptr, nullptr, sizeof(t_slink), nullptr, 0);
    class_register(gensym("nobox"), s_slink);
    t_class *c = class_new("sustain", QOR_METHOD(sustain_new), QOR_METHOD(sus_clear), sizeof(t_sustain), nullptr, A_DEFINT,
                           A_DEFINT, 0);
    class_addmethod(c, QOR_METHOD(sus_int), "int", A_INT, 0);
    class_addmethod(c, QOR_METHOD(sus_float), "float", A_FLOAT, 0);
    class_addmethod(c, QOR_METHOD(sus_in1), "in1", A_INT, 0);
    class_addmethod(c, QOR_METHOD(sus_in2), "in2", A_INT, 0);
    class_addmethod(c, QOR_METHOD(sus_clear), "clear", 0);
    class_addmethod(c, QOR_METHOD(sus_assist), "assist", A_CANT, 0);
    class_addmethod(c, QOR_METHOD(sus_inletinfo), "inletinfo", A_CANT, 0);
    class_register(gensym("nobox"), c);
    s_sustain = c;
  }
  t_sustain *x = (t_sustain *)object_alloc(s_sustain);
  if (!x) return nullptr;
  intin(x, 2);
  intin(x, 1);
  x->right = intout(x);
  x->left = intout(x);
  x->velocity = velocity;
  x->on = on;
  return x;
}
