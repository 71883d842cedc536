// Receiver messages for scheduling and timing: intervals, slop, throttles,
// refresh, overdrive and its lock, message context, allocator switches.
#include "core/objects/attr_typed.h"
#include "core/runtime/console.h"
#include "core/objects/hashtab.h"
#include "core/objects/msgstack.h"
#include "core/objects/object.h"
#include "core/runtime/qelem.h"
#include "app/receiver/qor_receiver_groups.h"
#include "app/receiver/qor_receiver_app.h"
#include "core/runtime/qor_startup.h"
#include "core/runtime/sched.h"
#include "core/runtime/sched_atomic.h"
#include "core/objects/symbol.h"
#include "patcher/wiretap.h"
#include "qorremote/qorremote.h"
#include "timing/systimer.h"

// Holds 0 or 1, as the notypeinfo message stores it. It sits outside the unnamed namespace so that
// other files can link to it.
char g_qor_notypeinfo = 0;

namespace {

// Depth of nested overdrive locks. As an unsigned char it can count no more than 255 of them.
unsigned char s_overdrive_lockcount = 0;
// The value qor_preempt had when the outermost lock was taken. It is put back when the depth
// returns to zero.
char s_overdrive_saved = 0;
char s_mempagealign = 0;
t_hashtab *s_mempage_blocks = nullptr;

void *qor_interval(t_qor *x, double ms) {
  // Both ends of the range are accepted. A value outside it, such as 0.5 or 25, leaves the current
  // interval alone and gives no message.
  if (ms >= 1.0 && ms <= 20.0) systimer_setinterval(ms);
  return nullptr;
}

void *qor_sendinterval(t_qor *x, t_symbol *s) {
  qor_reply_float(s, sched_load_double(&g_timer_increment));
  return nullptr;
}

void *qor_setsleep(t_qor *x, t_qor_int v) {
  // Zero is a valid sleep value here, unlike the throttles and the event interval, which must be
  // above zero.
  if (v >= 0) g_qor_sleep = v;
  return nullptr;
}

void *qor_getsleep(t_qor *x, t_symbol *s) {
  qor_reply_long(s, g_qor_sleep);
  return nullptr;
}

void *qor_seteventinterval(t_qor *x, t_qor_int v) {
  if (v > 0) object_attr_setlong(x, gensym("eventinterval"), v);
  return nullptr;
}

void *qor_geteventinterval(t_qor *x, t_symbol *s) {
  qor_reply_long(s, object_attr_getlong(x, gensym("eventinterval")));
  return nullptr;
}

void *qor_setslop(t_qor *x, double v) {
  // The lower limit also keeps out -1, the value qor_getslop passes when it only wants to read.
  if (v >= 1.0) sched_setslop(v, nullptr);
  return nullptr;
}

void *qor_getslop(t_qor *x, t_symbol *s) {
  double slop = 0;
  // The setter doubles as the getter: -1 with an address asks for the current slop. The local
  // starts at 0, so the reply has a defined value even if nothing is written to it. The three
  // throttle getters below work the same way.
  sched_setslop(-1, &slop);
  qor_reply_float(s, slop);
  return nullptr;
}

void *qor_setpollthrottle(t_qor *x, t_qor_int v) {
  // Requiring a value above zero keeps a message from sending the -1 that qor_getpollthrottle uses
  // for reading. The other throttle setters have the same guard.
  if (v > 0) sched_setpollthrottle(v, nullptr);
  return nullptr;
}

void *qor_getpollthrottle(t_qor *x, t_symbol *s) {
  t_qor_int v = 0;
  sched_setpollthrottle(-1, &v);
  qor_reply_long(s, v);
  return nullptr;
}

void *qor_setqueuethrottle(t_qor *x, t_qor_int v) {
  if (v > 0) sched_setqueuethrottle(v, nullptr);
  return nullptr;
}

void *qor_getqueuethrottle(t_qor *x, t_symbol *s) {
  t_qor_int v = 0;
  sched_setqueuethrottle(-1, &v);
  qor_reply_long(s, v);
  return nullptr;
}

void *qor_setsysqelemthrottle(t_qor *x, t_qor_int v) {
  if (v > 0) sysqelem_setthrottle(v, nullptr);
  return nullptr;
}

void *qor_getsysqelemthrottle(t_qor *x, t_symbol *s) {
  t_qor_int v = 0;
  sysqelem_setthrottle(-1, &v);
  qor_reply_long(s, v);
  return nullptr;
}

void *qor_refreshrate(t_qor *x, double rate) {
  // The rate is in refreshes per second but is stored as a period in milliseconds: 50 becomes 1000
  // / 50 = 20. A rate of zero is ignored, as it would divide by zero.
  if (rate != 0.0) sched_store_double(&g_qor_flushrate, 1000.0 / rate);
  return nullptr;
}

void *qor_getrefreshrate(t_qor *x, t_symbol *s) {
  double period = sched_load_double(&g_qor_flushrate);
  // Turns the stored period back into a rate, so 20 ms is reported as 50. A period of zero is
  // reported as 0 instead of being divided by.
  qor_reply_float(s, period != 0.0 ? 1000.0 / period : 0.0);
  return nullptr;
}

void *qor_enablerefresh(t_qor *x, t_qor_int v) {
  g_qor_enablerefresh = (char)v;
  return nullptr;
}

void *qor_getenablerefresh(t_qor *x, t_symbol *s) {
  qor_reply_long(s, g_qor_enablerefresh);
  return nullptr;
}

void *qor_set(t_qor *x, double ms) {
  systimer_settime(ms);
  return nullptr;
}

void *qor_preempt_message(t_qor *x, t_qor_int v) {
  // Goes through the overdrive attribute and does not write qor_preempt directly. The value is
  // first cut to a signed char, so only its low eight bits count: 257 arrives as 1.
  object_attr_setlong(x, gensym("overdrive"), (t_qor_int)(signed char)v);
  return nullptr;
}

void *qor_checkpreempt(t_qor *x, t_symbol *s) {
  qor_reply_long(s, object_attr_getlong(x, gensym("overdrive")));
  return nullptr;
}

void *qor_lockoverdrive_message(t_qor *x, t_qor_int flag) {
  qor_lockoverdrive(x, flag);
  return nullptr;
}

void *qor_unlockoverdrive_message(t_qor *x, t_qor_int flag) {
  qor_unlockoverdrive(x, flag);
  return nullptr;
}

void *qor_setcontext(t_qor *x, t_qor_int v) {
  utils_setcontext(v);
  return nullptr;
}

void *qor_usecontext(t_qor *x, t_qor_int v) {
  // Any nonzero value becomes 1, whereas qor_setcontext passes its number on as it came.
  utils_usecontext(v ? 1 : 0);
  return nullptr;
}

// The allocator does not read the page-guard switch yet; its debug table is made here.
void *qor_mempagealign(t_qor *x, t_qor_int v) {
  s_mempagealign = (char)v;
  // The table is made on the first message, even when the switch is being set to 0, and is then
  // kept for later ones.
  if (!s_mempage_blocks) s_mempage_blocks = hashtab_new(1023);
  return nullptr;
}

void *qor_notypeinfo(t_qor *x, t_qor_int v) {
  g_qor_notypeinfo = v ? 1 : 0;
  return nullptr;
}

void *qor_debugipc(t_qor *x, t_qor_int v) {
  // The flag is written atomically so that another thread can read it without a torn value.
  // Relaxed order is enough for a lone switch, but it publishes no other data along with it.
  __atomic_store_n(&g_qorremote_debug, (char)(v ? 1 : 0), __ATOMIC_RELAXED);
  return nullptr;
}

void *qor_ignore(t_qor *x) { return nullptr; }

// Lets the lock functions run without a receiver: the depth and the saved value are still kept,
// and only the attribute change is skipped.
void set_preempt(t_qor *x, char value) {
  if (x) qor_preempt_message(x, value);
}

}  // namespace

void qor_lockoverdrive(t_qor *x, t_qor_int flag) {
  char current = sched_load(&qor_preempt);
  // Only the outermost lock saves the setting. A nested lock would otherwise record the value
  // forced by the lock around it, and the user's own setting would be lost.
  if (s_overdrive_lockcount == 0) s_overdrive_saved = current;
  // A nested lock with flag 0 does not switch overdrive off if it is on at that point. With
  // overdrive on, a first lock with 0 gives 0, but a lock with 1 followed by one with 0 stays at
  // 1. The depth must be tested before it is raised below, or the first lock would count as
  // nested.
  char value = (flag == 0 && current && s_overdrive_lockcount > 0) ? 1 : (char)flag;
  ++s_overdrive_lockcount;
  set_preempt(x, value);
}

void qor_unlockoverdrive(t_qor *x, t_qor_int flag) {
  char current = sched_load(&qor_preempt);
  // The depth stops at zero, since an unsigned char would otherwise wrap round to 255.
  if (s_overdrive_lockcount > 0) --s_overdrive_lockcount;
  // The last unlock restores the saved setting and its flag plays no part. For example, overdrive
  // 1, lock with 0, then unlock ends at 1 again.
  if (s_overdrive_lockcount == 0)
    set_preempt(x, s_overdrive_saved);
  else
    set_preempt(x, (current && flag) ? 0 : 1);
}

// Tracing runs with overdrive locked: switching on takes the lock with flag 0, and a completed
// switch-off releases it.
void trace_enable(t_qor_int on) {
  t_qor *x = qor_receiver();
  if (on) {
    qor_lockoverdrive(x, 0);
    if (g_qor_trace) return;
  }
  // No "traceenable" command to check yet.
  if ((char)(on ? 1 : 0) == g_qor_trace) return;
  // A call to switch off what is already off has returned by now, so it can't reach the unlock at
  // the end.
  g_msg_debug_stepping = 0;
  if (!on && msg_debug_canstep()) {
    // When the debugger can step, this call only lets it continue. The trace flag stays set and
    // the lock stays held, and a later call that gets past this test completes the switch-off.
    msg_debug_autocontinue();
    return;
  }
  // The flag is set before the redraw, so drawing code that reads it sees the new state.
  g_qor_trace = on ? 1 : 0;
  wiretap_redraw();
  if (!on) qor_unlockoverdrive(x, 0);
}

// The type list in each row must agree with the handler's parameters after the receiver: A_FLOAT
// goes with a double, A_INT with a t_qor_int and A_SYM with a t_symbol pointer. Change both
// together. The row of nulls ends the table and must stay last.
const qor_message g_qor_timing_messages[] = {
    {"interval", QOR_METHOD(qor_interval), {A_FLOAT}},
    {"sendinterval", QOR_METHOD(qor_sendinterval), {A_SYM}},
    {"setsleep", QOR_METHOD(qor_setsleep), {A_INT}},
    {"getsleep", QOR_METHOD(qor_getsleep), {A_SYM}},
    {"seteventinterval", QOR_METHOD(qor_seteventinterval), {A_INT}},
    {"geteventinterval", QOR_METHOD(qor_geteventinterval), {A_SYM}},
    {"setslop", QOR_METHOD(qor_setslop), {A_FLOAT}},
    {"getslop", QOR_METHOD(qor_getslop), {A_SYM}},
    {"setpollthrottle", QOR_METHOD(qor_setpollthrottle), {A_INT}},
    {"getpollthrottle", QOR_METHOD(qor_getpollthrottle), {A_SYM}},
    {"setqueuethrottle", QOR_METHOD(qor_setqueuethrottle), {A_INT}},
    {"getqueuethrottle", QOR_METHOD(qor_getqueuethrottle), {A_SYM}},
    {"setsysqelemthrottle", QOR_METHOD(qor_setsysqelemthrottle), {A_INT}},
    {"getsysqelemthrottle", QOR_METHOD(qor_getsysqelemthrottle), {A_SYM}},
    {"refreshrate", QOR_METHOD(qor_refreshrate), {A_FLOAT}},
    {"getrefreshrate", QOR_METHOD(qor_getrefreshrate), {A_SYM}},
    {"enablerefresh", QOR_METHOD(qor_enablerefresh), {A_INT}},
    {"getenablerefresh", QOR_METHOD(qor_getenablerefresh), {A_SYM}},
    {"set", QOR_METHOD(qor_set), {A_FLOAT}},
    {"preempt", QOR_METHOD(qor_preempt_message), {A_INT}},
    {"checkpreempt", QOR_METHOD(qor_checkpreempt), {A_SYM}},
    {"lockoverdrive", QOR_METHOD(qor_lockoverdrive_message), {A_CANT}},
    {"unlockoverdrive", QOR_METHOD(qor_unlockoverdrive_message), {A_CANT}},
    {"setcontext", QOR_METHOD(qor_setcontext), {A_INT}},
    {"usecontext", QOR_METHOD(qor_usecontext), {A_INT}},
    {"mempagealign", QOR_METHOD(qor_mempagealign), {A_DEFINT}},
    {"notypeinfo", QOR_METHOD(qor_notypeinfo), {A_INT}},
    {"debugipc", QOR_METHOD(qor_debugipc), {A_INT}},
    // Messages of old patchers, accepted with no effect.
    {"v2", QOR_METHOD(qor_ignore), {A_GIMME}},
    {"qor", QOR_METHOD(qor_ignore), {A_GIMME}},
    {"vyx", QOR_METHOD(qor_ignore), {A_GIMME}},
    {"dsp", QOR_METHOD(qor_ignore), {A_GIMME}},
    {"int", QOR_METHOD(qor_ignore), {A_INT}},
    {"stop", QOR_METHOD(qor_ignore), {A_DEFINT}},
    {"start", QOR_METHOD(qor_ignore), {}},
    {"write", QOR_METHOD(qor_ignore), {A_INT}},
    {"granularity", QOR_METHOD(qor_ignore), {A_INT}},
    {"flange", QOR_METHOD(qor_ignore), {}},
    {"portenforce", QOR_METHOD(qor_ignore), {A_INT}},
    {"enabledspstatus", QOR_METHOD(qor_ignore), {}},
    {"printthreads", QOR_METHOD(qor_ignore), {}},
    {nullptr, nullptr, {}}};
