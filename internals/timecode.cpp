// Time-code classes that do no time-code work: tcin and timeout make no
// object; a timein keeps its settings and never sends.
#include "internals/timecode.h"

#include "core/objects/class.h"
#include "core/objects/inlet.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "core/runtime/clock.h"
#include "internals/midiports.h"
#include "internals/operators_support.h"

namespace {

// Accepts the messages of a timein object and stores its settings, while its clock callback does
// nothing, so no time ever leaves the outlets. timein_new builds the class on the first call, then
// makes the object with its inlets, outlets and clock. ti_int starts or stops that clock, and
// ti_bits and ti_qf move the stored format between two matching sets of codes. tcin_new and
// timeout_new end in a null result, so no object comes of them.
struct t_timein {
  t_object ob;
  int32_t running;
  short interval;  // ms
  int32_t format;
  int32_t form;    // 1 bits, 2 quarter frames
  t_clock *clock;
  void *out[4];
};

t_class *s_timein = nullptr;

// getmidiargs needs a constructor to hand the parsed arguments to; the null from here means no
// object whatever they were.
void *no_tcin(t_symbol *, t_qor_int, t_qor_int, t_qor_int, t_qor_int, t_qor_int, t_qor_int) {
  return nullptr;
}

void tick(t_timein *) {}

void ti_int(t_timein *x, t_qor_int on) {
  x->running = (int32_t)on;
  if (on)
    clock_fdelay(x->clock, 0);
  else
    clock_unset(x->clock);
}

void ti_ignore_long(t_timein *, t_qor_int) {}
void ti_ignore(t_timein *) {}
// Intervals below 5 ms are raised to 5, so 3 is stored as 5 and 20 stays 20.
void ti_interval(t_timein *x, t_qor_int ms) { x->interval = (short)(ms < 5 ? 5 : ms); }

// Maps a quarter-frame format code to the bits code at the same index: 6 becomes 2, 11 becomes 10.
// A code not in the qf table stays as it is, so calling this twice changes nothing more.
void ti_bits(t_timein *x) {
  x->form = 1;
  static const int32_t qf[6] = {6, 7, 8, 9, 11, 13}, bits[6] = {2, 3, 4, 5, 10, 12};
  for (int i = 0; i < 6; ++i)
    if (x->format == qf[i]) {
      x->format = bits[i];
      break;
    }
}

// The inverse of ti_bits, with the same pairs: 10 becomes 11, and 11 is left alone. Both pairs of
// tables must stay in step, or switching back and forth would not restore the format.
void ti_qf(t_timein *x) {
  x->form = 2;
  static const int32_t bits[6] = {2, 3, 4, 5, 10, 12}, qf[6] = {6, 7, 8, 9, 11, 13};
  for (int i = 0; i < 6; ++i)
    if (x->format == bits[i]) {
      x->format = qf[i];
      break;
    }
}

void ti_assist(t_timein *, void *, long m, long a, char *s) {
  static const char *const inlets[3] = {" int On/Off, bang Reports Time", " Timecode Format",
                                        " Reporting Interval (msec)"};
  static const char *const outlets[4] = {" Time, or Hours in Quarter-Frame Format", " Minutes in Quarter-Frame Format",
                                         " Seconds in Quarter-Frame Format", " Frames in Quarter-Frame Format"};
  // The index checks keep a out of the tables' far ends; for other values s is left untouched.
  if (m == 1 && a >= 0 && a < 3) builtin_assist(s, "%s", inlets[a]);
  if (m == 2 && a >= 0 && a < 4) builtin_assist(s, "%s", outlets[a]);
}

// The clock holds x as its callback argument, so it must go when the object does.
void ti_free(t_timein *x) {
  if (x->clock) object_free(x->clock);
}

}  // namespace

void *tcin_new(t_symbol *, long argc, t_atom *argv) { return getmidiargs(no_tcin, 1, gensym("tcin"), argc, argv); }

void *timeout_new(void) { return nullptr; }

void *timein_new(t_qor_int interval) {
  if (!s_timein) {
    t_class *c = class_new("timein", QOR_METHOD(timein_new), QOR_METHOD(ti_free), sizeof(t_timein), nullptr, A_DEFINT, 0);
    class_addmethod(c, QOR_METHOD(ti_int), "int", A_INT, 0);
    class_addmethod(c, QOR_METHOD(ti_ignore_long), "in1", A_INT, 0);
    class_addmethod(c, QOR_METHOD(ti_interval), "in2", A_INT, 0);
    class_addmethod(c, QOR_METHOD(ti_ignore), "bang", 0);
    class_addmethod(c, QOR_METHOD(ti_bits), "bits", 0);
    class_addmethod(c, QOR_METHOD(ti_qf), "qf", 0);
    class_addmethod(c, QOR_METHOD(ti_ignore), "beats", 0);
    class_addmethod(c, QOR_METHOD(ti_ignore), "smpte", 0);
    class_addmethod(c, QOR_METHOD(ti_ignore_long), "format", A_INT, 0);
    class_addmethod(c, QOR_METHOD(ti_assist), "assist", A_CANT, 0);
    class_register(gensym("nobox"), c);
    s_timein = c;
  }
  t_timein *x = (t_timein *)object_alloc(s_timein);
  if (!x) return nullptr;
  // 0 stands for no interval given and becomes 100 ms.
  x->interval = (short)(interval ? interval : 100);
  intin(x, 2);
  intin(x, 1);
  // Outlets are made from right to left, so out[0] ends up leftmost, matching the order of the
  // assist texts.
  for (int i = 3; i >= 0; --i) x->out[i] = intout(x);
  x->clock = clock_new(x, QOR_METHOD(tick));
  return x;
}
