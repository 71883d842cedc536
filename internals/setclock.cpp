// setclock: a named clock with a time of its own, on which other objects
// schedule their clocks. Its queue holds ordinary kernel clocks, so that
// clock_unset takes a clock out of it as from a scheduler.
#include "internals/setclock.h"

#include <algorithm>
#include <vector>

#include <string.h>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/dispatch.h"
#include "core/objects/inlet.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "core/runtime/clock.h"
#include "core/runtime/console.h"
#include "core/runtime/scheduler.h"
#include "internals/operators_support.h"

namespace {

// Keeps one shared time per name and a queue of kernel clocks ordered by due time on it. Objects
// created with a name already taken become followers: their messages go through target to the
// name's master, whose mode, time and queue count. A new time comes from a message or from the
// master's own repeating clock, and both reach tick, which works out the time by mode and has
// fire_due run what is due. That own clock runs on the scheduler or on another setclock's queue.
// When a master is freed, a follower with its name takes over.
enum { kInactive = 0, kPass = 1, kAdd = 2, kExt = 4, kInterp = 5, kMul = 6, kSmpte = 7 };

// The object header must stay first, since the code casts between t_object and t_setclock pointers
// and keeps the setclock list through such casts.
struct t_setclock {
  t_object ob;
  t_clock *own;         // the tick
  t_clock *queue;       // clocks scheduled here, by due time
  t_symbol *name;
  t_qor_int mode;
  double time;
  // In interp mode, the scheduler time at which the last number came in; the next number measures
  // its gap from here.
  double lastreal;
  double multiplier;
  // Time between two runs of the own clock, 5 by default and held between 0.001 and 50000 by
  // sc_ft1. It is counted in the parent's time when there is a parent.
  double interval;
  // Advance per tick, in ms for mul mode but in 1/1024 ms for interp mode, where it is added to
  // accumulated.
  double increment;
  double accumulated;   // 1/1024 ms
  // In interp mode, the length of the stretch being played out, which starts at base.
  double lastinput;
  double base;
  t_setclock *parent;   // null: the scheduler
  t_setclock *next;     // global list, newest first
  t_setclock *master;   // null for the master of a name
  t_symbol *modesym;
  void *out;
};

t_class *s_class = nullptr;

// The shared times an external time-code source would keep; nothing feeds them here.
double s_ext_time = 0, s_smpte_time = 0;

// The list of setclocks has no variable of its own: its head is what this symbol is bound to.
t_symbol *list_symbol() { return gensym("_clox"); }
t_setclock *list_head() { return (t_setclock *)list_symbol()->s_thing; }

t_setclock *target(t_setclock *x) { return x->master ? x->master : x; }

double sched_now() {
  double t = 0;
  scheduler_gettime(nullptr, &t);
  return t;
}

// A missing or empty mode means pass. An unknown word gives kInactive, which setclock_new reports
// for the first setclock of a name.
t_qor_int mode_of(t_symbol *s) {
  if (!s || s == gensym("") || s == gensym("pass")) return kPass;
  if (s == gensym("add")) return kAdd;
  if (s == gensym("ext")) return kExt;
  if (s == gensym("interp")) return kInterp;
  if (s == gensym("mul")) return kMul;
  if (s == gensym("smpte")) return kSmpte;
  return kInactive;
}

// These modes rearm their own clock after each tick. The test relies on the numbers from kExt to
// kSmpte being one unbroken range.
bool ticking(t_setclock *x) { return x->mode >= kExt && x->mode <= kSmpte; }

void set_own(t_setclock *x, double delay) {
  if (x->parent)
    setclock_fdelay(&x->parent->ob, x->own, delay);
  else
    clock_fdelay(x->own, delay);
}

// Each clock is unlinked before its function runs, so that function can schedule it again at once.
// Time stands at the clock's due time during the call, so delays count from there and don't drift:
// in a sweep to 20, a clock due at 10 that asks for 5 more is queued for 15 and still fires in
// this sweep.
void fire_due(t_setclock *x, double upto) {
  while (x->queue && x->queue->c_time <= upto) {
    t_clock *c = x->queue;
    x->queue = c->c_next;
    c->c_next = nullptr;
    c->c_head = nullptr;
    x->time = c->c_time;
    dispatch_call<void, void *, double>(c->c_fn, c->c_owner, c->c_time);
  }
  x->time = upto;
}

// Also called directly by sc_float and sc_set, after they have changed the time. In pass and add
// modes nothing is rearmed, so time moves only with messages.
void tick(t_setclock *x) {
  double t = setclock_fgettime(&x->ob);
  switch (x->mode) {
    case kPass: break;
    case kAdd: t = x->time; break;
    case kExt:
    case kSmpte: {
      const double d = t - x->time;
      if (d < -500 || d > 500) setclock_empty(&x->ob, d);
      break;
    }
    case kInterp: {
      // With base 0, a number 100 that came 50 ms after the last one and interval 5, the increment
      // is 10240, so time goes 10, 20 and so on. It is held at 99, one short of the end, until the
      // next number arrives.
      x->accumulated += x->increment;
      const double a = x->accumulated / 1024.0, limit = x->base + x->lastinput - 1;
      t = a < limit ? a : limit;
      break;
    }
    case kMul: t = x->time + x->increment; break;
    default: return;
  }
  x->time = t;
  fire_due(x, t);
  if (ticking(x)) set_own(x, x->interval);
}

// Runs for the first setclock of a name and again for the heir of a freed master, so it sets the
// start time afresh by mode. An interp clock isn't started here: it waits for its first number.
void setup_master(t_setclock *x) {
  x->master = nullptr;
  x->name->s_thing = &x->ob;
  if (x->mode == kExt || x->mode == kSmpte) {
    x->time = x->lastreal = 0;
  } else if (x->mode == kMul) {
    x->time = x->lastreal = sched_now();
    x->increment = x->interval / x->multiplier;
    x->accumulated = 0;
  }
  if (x->mode == kExt || x->mode == kMul || x->mode == kSmpte) set_own(x, 0);
}

// Finishes the old stretch before starting a new one, so that no clock is skipped when numbers
// come early. With base 0 and last input 100 it fires everything up to 99, sets the time to 100,
// and setclock_interpolate takes that as the new base.
void interpolate(t_setclock *x, double v) {
  const double upto = x->base + x->lastinput - 1;
  fire_due(x, upto);
  x->time = upto + 1;
  setclock_interpolate(&x->ob, v);
  set_own(x, 0);
}

void sc_float(t_setclock *y, double v) {
  t_setclock *x = target(y);
  switch (x->mode) {
    case kPass:
      x->time = v;
      tick(x);
      break;
    case kAdd:
      x->time += v;
      tick(x);
      break;
    case kInterp: interpolate(x, v); break;
    case kMul:
      // Zero is ignored here, although setclock_calculate would take it as 1.
      if (v != 0) {
        setclock_calculate(&x->ob, v);
        set_own(x, 0);
      }
      break;
    default: break;
  }
}

void sc_int(t_setclock *x, t_qor_int v) { sc_float(x, (double)v); }

void sc_ft1(t_setclock *y, double v) {
  t_setclock *x = target(y);
  x->interval = v < 0.001 ? 0.001 : v > 50000 ? 50000 : v;
  // In mul mode the increment depends on the interval: 5 ms at multiplier 2 gives 2.5 per tick.
  // Without this the clock would change speed along with its update rate.
  if (x->mode == kMul) x->increment = x->interval / x->multiplier;
}

void sc_set(t_setclock *y, double v) {
  t_setclock *x = target(y);
  if (x->mode == kPass || x->mode == kAdd)
    x->time = v;
  else
    x->time += v;
  tick(x);
}

void sc_bang(t_setclock *y) {
  t_setclock *x = target(y);
  // The time is the master's, but it leaves by the outlet of the object that got the bang.
  if (x->mode != kInactive) outlet_float(y->out, x->time);
}

void sc_clock(t_setclock *y, t_symbol *s) {
  t_setclock *x = target(y);
  t_setclock *parent = nullptr;
  if (s && s != gensym("")) {
    t_object *thing = (t_object *)s->s_thing;
    if (!thing || object_classname(thing) != gensym("setclock")) {
      // The parent is left as it was when the name isn't bound to a setclock.
      object_error(&y->ob, "%s not a setclock", s->s_name);
      return;
    }
    parent = (t_setclock *)thing;
  }
  x->parent = parent;
  if (ticking(x)) {
    // The own clock may still wait on the former parent's queue, so it is taken out and started on
    // the new one.
    clock_unset(x->own);
    set_own(x, 0);
  }
}

void sc_reset(t_setclock *y, double v) {
  t_setclock *x = target(y);
  if (x->mode != kInterp) return;
  x->accumulated = x->base = x->time = x->lastreal = v;
}

void sc_dblclick(t_setclock *y) {
  t_setclock *x = target(y);
  post("setclock %s at %.4f:", x->name->s_name, x->time);
  long i = 0;
  for (t_clock *c = x->queue; c; c = c->c_next, ++i) {
    t_symbol *owner = c->c_owner ? object_classname(c->c_owner) : nullptr;
    post(" %ld time %.4f fun %lx owner %s", i, c->c_time, (unsigned long)(uintptr_t)c->c_fn,
         owner ? owner->s_name : "");
  }
}

void sc_delay(t_setclock *x, t_clock *c, t_qor_int ms) { setclock_delay(&target(x)->ob, c, ms); }
void sc_fdelay(t_setclock *x, t_clock *c, double ms) { setclock_fdelay(&target(x)->ob, c, ms); }
void sc_unset(t_setclock *x, t_clock *c) { setclock_unset(&target(x)->ob, c); }

void sc_assist(t_setclock *, void *, long m, long a, char *s) {
  if (m == 1)
    builtin_assist(s, "%s", a == 0 ? " Time Values or Adjustments" : " Time Update Interval");
  else
    builtin_assist(s, " Current Time of Clock (bang Message)");
}

void sc_free(t_setclock *x) {
  // Remembers which clocks were waiting, because the loop below wipes their links and the
  // setclocks that ticked here must be found again afterwards.
  std::vector<t_clock *> queued;
  for (t_clock *c = x->queue; c; c = c->c_next) queued.push_back(c);
  for (t_clock *c = x->queue; c;) {
    t_clock *n = c->c_next;
    c->c_next = nullptr;
    // The head pointer leads into this object, so it must be cleared before the memory goes, or a
    // later clock_unset would follow it.
    c->c_head = nullptr;
    c = n;
  }
  x->queue = nullptr;
  if (x->own) {
    clock_unset(x->own);
    object_free(x->own);
  }
  // Followers, and objects refused because their name was in use, skip the handover. The list is
  // newest first, so the newest follower becomes heir and the others are pointed at it.
  if (!x->master && x->name->s_thing == &x->ob) {
    t_setclock *heir = nullptr;
    for (t_setclock *s = list_head(); s; s = s->next)
      if (s != x && s->master == x) {
        if (!heir) {
          heir = s;
        } else {
          s->master = heir;
        }
      }
    x->name->s_thing = nullptr;
    if (heir) setup_master(heir);
    // Setclocks that ticked on this one go on with the name's new master, or
    // with the scheduler.
    for (t_setclock *s = list_head(); s; s = s->next) {
      if (s == x || s->parent != x) continue;
      s->parent = heir;
      // Only own clocks that were waiting here are restarted; an idle setclock stays idle.
      if (std::find(queued.begin(), queued.end(), s->own) != queued.end()) set_own(s, 0);
    }
  }
  setclock_unlink(&x->ob);  // listed by hand too (setclock_link), whatever its role
}

}  // namespace

void setclock_fdelay(t_object *sc, t_clock *clock, double ms) {
  if (!clock) return;
  if (!sc) {
    clock_fdelay(clock, ms);
    return;
  }
  t_setclock *x = (t_setclock *)sc;
  // Must come before the search for a place: the clock may already be in this very queue, and
  // linking it twice would break the chain.
  clock_unset(clock);
  const double due = x->time + ms;
  t_clock **pp = &x->queue;
  while (*pp && (*pp)->c_time <= due) pp = &(*pp)->c_next;
  // The search passes equal due times, so clocks due together fire in the order they were
  // scheduled.
  clock->c_next = *pp;
  *pp = clock;
  clock->c_time = due;
  // Tells clock_unset which queue holds the clock.
  clock->c_head = &x->queue;
}

void setclock_delay(t_object *sc, t_clock *clock, t_qor_int ms) { setclock_fdelay(sc, clock, (double)ms); }

void setclock_unset(t_object *, t_clock *clock) { clock_unset(clock); }

double setclock_fgettime(t_object *sc) {
  if (!sc) return sched_now();
  t_setclock *x = (t_setclock *)sc;
  switch (x->mode) {
    case kPass:
    case kAdd:
    case kMul: return x->time;
    case kExt: return s_ext_time;
    case kSmpte: return s_smpte_time;
    // For interp mode tick replaces this value with its own interpolated time.
    default: return sched_now();
  }
}

t_qor_int setclock_gettime(t_object *sc) { return (t_qor_int)setclock_fgettime(sc); }

void setclock_getftime(t_object *sc, double *time) {
  if (time) *time = setclock_fgettime(sc);
}

void *setclock_new(t_symbol *, long argc, t_atom *argv) {
  if (argc < 1 || atom_gettype(argv) != A_SYM) {
    error("setclock: bad arguments");
    return nullptr;
  }
  if (!s_class) {
    t_class *c = class_new("setclock", nullptr, QOR_METHOD(sc_free), sizeof(t_setclock), nullptr, A_GIMME, 0);
    class_addmethod(c, QOR_METHOD(sc_int), "int", A_INT, 0);
    class_addmethod(c, QOR_METHOD(sc_float), "float", A_FLOAT, 0);
    class_addmethod(c, QOR_METHOD(sc_ft1), "ft1", A_FLOAT, 0);
    class_addmethod(c, QOR_METHOD(sc_set), "set", A_FLOAT, 0);
    class_addmethod(c, QOR_METHOD(sc_bang), "bang", 0);
    class_addmethod(c, QOR_METHOD(sc_clock), "clock", A_DEFSYM, 0);
    class_addmethod(c, QOR_METHOD(sc_reset), "reset", A_DEFFLOAT, 0);
    class_addmethod(c, QOR_METHOD(sc_dblclick), "dblclick", A_CANT, 0);
    class_addmethod(c, QOR_METHOD(sc_delay), "delay", A_CANT, 0);
    class_addmethod(c, QOR_METHOD(sc_fdelay), "fdelay", A_CANT, 0);
    class_addmethod(c, QOR_METHOD(sc_unset), "unset", A_CANT, 0);
    class_addmethod(c, QOR_METHOD(sc_assist), "assist", A_CANT, 0);
    class_register(gensym("nobox"), c);
    s_class = c;
  }
  t_setclock *x = (t_setclock *)object_alloc(s_class);
  if (!x) return nullptr;
  x->name = atom_getsym(argv);
  x->modesym = argc > 1 && atom_gettype(argv + 1) == A_SYM ? atom_getsym(argv + 1) : gensym("");
  double mul = argc > 2 ? atom_getfloat(argv + 2) : 0;
  x->multiplier = mul == 0 ? 1 : mul;
  x->interval = 5.0;
  floatin(x, 1);
  x->out = floatout(x);
  x->own = clock_new(x, QOR_METHOD(tick));
  t_object *thing = (t_object *)x->name->s_thing;
  if (!thing) {
    x->mode = mode_of(x->modesym);
    if (x->mode == kInactive) error("setclock: no mode %s", x->modesym->s_name);
    setclock_link(&x->ob);
    setup_master(x);
  } else if (object_classname(thing) == gensym("setclock")) {
    x->master = (t_setclock *)thing;
    // Messages follow the master's mode; this one takes effect if the object later becomes the
    // master.
    x->mode = mode_of(x->modesym);
    setclock_link(&x->ob);
  } else {
    // The object is still returned, but it is neither listed nor made master of the name.
    object_error(&x->ob, "%s in use", x->name->s_name);
  }
  return x;
}

// ---- Operations no message reaches ----------------------------------------------

void setclock_link(t_object *sc) {
  t_setclock *x = (t_setclock *)sc;
  if (!x) return;
  setclock_unlink(sc);  // linked twice it would point at itself
  x->next = list_head();
  list_symbol()->s_thing = &x->ob;
}

void setclock_unlink(t_object *sc) {
  t_setclock *x = (t_setclock *)sc;
  if (!x) return;
  // Walking by the address of each link lets the head and later entries be removed the same way.
  t_setclock **pp = (t_setclock **)&list_symbol()->s_thing;
  while (*pp && *pp != x) pp = &(*pp)->next;
  if (*pp) *pp = x->next;
  x->next = nullptr;
}

void setclock_calculate(t_object *sc, double multiplier) {
  t_setclock *x = (t_setclock *)sc;
  if (!x) return;
  x->multiplier = multiplier == 0 ? 1 : multiplier;
  x->increment = x->interval / x->multiplier;
  x->accumulated = 0;
}

void setclock_interpolate(t_object *sc, double v) {
  t_setclock *x = (t_setclock *)sc;
  if (!x) return;
  x->lastinput = v;
  const double now = sched_now();
  double elapsed = now - x->lastreal;
  // Two numbers at the same scheduler time would otherwise divide by zero.
  if (elapsed <= 0) elapsed = 1;
  x->increment = v * x->interval * 1024.0 / elapsed;
  x->accumulated = x->time * 1024.0;
  x->lastreal = now;
  x->base = x->time;
}

t_qor_int setclock_getmode(t_object *sc) {
  const t_setclock *x = (t_setclock *)sc;
  return x && (x->mode == kPass || x->mode == kExt || x->mode == kSmpte);
}

void setclock_reschedule(t_object *sc, double amount) {
  t_setclock *x = (t_setclock *)sc;
  // Shifting all by the same amount keeps the queue sorted, so nothing is relinked.
  for (t_clock *c = x ? x->queue : nullptr; c; c = c->c_next) c->c_time += amount;
}

void setclock_empty(t_object *sc, double due) {
  t_setclock *x = (t_setclock *)sc;
  for (t_clock *c = x ? x->queue : nullptr; c; c = c->c_next) c->c_time = due;
}

t_qor_int setclock_listclocks(t_atom *av, t_qor_int count) {
  t_qor_int n = 0;
  // Stops before half a pair: a count of 5 fills 4 atoms.
  for (t_setclock *x = list_head(); x && av && n + 2 <= count; x = x->next) {
    atom_setsym(av + n++, x->name);
    atom_setlong(av + n++, x->mode);
  }
  return n;
}

t_object *setclock_ext(void) {
  t_atom av[3];
  atom_setsym(av, gensym("ext"));
  atom_setsym(av + 1, gensym("ext"));
  atom_setlong(av + 2, 1);
  return (t_object *)setclock_new(gensym("setclock"), 3, av);
}
