// The owner class of the time-value tests.
#pragma once

#include <cstddef>

#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "itmlib/timeobj.h"

// An owner class with two time attributes: "interval" (clocks calling the
// time object's tick, with every companion attribute) and "place" (a
// permanent position), a "readout" attribute for listening, and the
// "reschedule" and "canschedule" messages.
struct t_testowner {
  t_object ob;
  struct _time_object *interval;
  struct _time_object *place;
  int ticks;                 // callbacks received
  t_qor_int lastdefer;
  float readout;             // the listened attribute
  int reschedules;
  void *lastrescheduled;
  t_qor_int allowschedule;  // answer to "canschedule"
};

enum {
  TESTOWNER_INTERVAL_FLAGS = QOR_TIME_CLOCKS | QOR_TIME_OWNTICK | QOR_TIME_LOOKAHEAD | QOR_TIME_TRANSPORTATTR |
                             QOR_TIME_EVENTLISTATTR,
  TESTOWNER_PLACE_FLAGS = QOR_TIME_CLOCKS | QOR_TIME_OWNTICK | QOR_TIME_PERMANENT | QOR_TIME_POSITION |
                          QOR_TIME_ASKSCHEDULE
};

namespace test_owner {

inline t_class *s_class = nullptr;

inline void owner_tick(t_testowner *x, t_qor_int defer) {
  x->ticks++;
  x->lastdefer = defer;
}

inline void *owner_reschedule(t_testowner *x, void *timeobject) {
  x->reschedules++;
  x->lastrescheduled = timeobject;
  return nullptr;
}

inline void *owner_canschedule(t_testowner *x, t_symbol *) { return (void *)(intptr_t)x->allowschedule; }

inline void *owner_make() {
  t_testowner *x = (t_testowner *)object_alloc(s_class);
  x->interval = time_new(&x->ob, gensym("interval"), QOR_METHOD(owner_tick), TESTOWNER_INTERVAL_FLAGS);
  x->place = time_new(&x->ob, gensym("place"), QOR_METHOD(owner_tick), TESTOWNER_PLACE_FLAGS);
  x->allowschedule = 1;
  return x;
}

inline void owner_free(t_testowner *x) {
  object_free(x->interval);
  object_free(x->place);
}

}  // namespace test_owner

// Makes an owner (the class is made on first use).
inline t_testowner *testowner_new() {
  using namespace test_owner;
  if (!s_class) {
    s_class = class_new("itmtestowner", QOR_METHOD(owner_make), QOR_METHOD(owner_free),
                        sizeof(t_testowner), nullptr, 0);
    class_time_addattr(s_class, "interval", "Interval", TESTOWNER_INTERVAL_FLAGS);
    class_time_addattr(s_class, "place", nullptr, TESTOWNER_PLACE_FLAGS & ~QOR_TIME_OWNTICK);  // one "defer"
    class_addattr(s_class, attr_offset_new("readout", gensym("float32"), 0, nullptr, nullptr,
                                           offsetof(t_testowner, readout)));
    class_addmethod(s_class, QOR_METHOD(owner_reschedule), "reschedule", A_CANT, 0);
    class_addmethod(s_class, QOR_METHOD(owner_canschedule), "canschedule", A_CANT, 0);
    class_register(gensym("nobox"), s_class);
  }
  return (t_testowner *)object_new(gensym("nobox"), gensym("itmtestowner"));
}
