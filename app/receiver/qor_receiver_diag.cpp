// Receiver messages for diagnostics: debugging switches, listings of
// symbols, clocks and queues, date conversion and argument checks.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/runtime/bundle_properties.h"
#include "core/objects/class.h"
#include "core/runtime/console.h"
#include "core/objects/legacy_install.h"
#include "app/receiver/qor_receiver_groups.h"
#include "core/runtime/sched.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "timing/systime.h"
#include "patcher/toolwindows_services.h"


// Answers the receiver messages that probe the running program, mostly by posting a line to the
// console. The table at the end ties each selector to its handler. The debugging messages raise
// SIGTRAP only while a debugger is attached, because the signal's default action ends the process.
// That state is read afresh each time from the TracerPid line of /proc/self/status, where 0 means
// no tracer; if the file cannot be opened the answer is no.
bool qor_debugger_attached() {
  FILE *f = fopen("/proc/self/status", "r");
  if (!f) return false;
  char line[256];
  long tracer = 0;
  while (fgets(line, sizeof line, f))
    if (strncmp(line, "TracerPid:", 10) == 0) {
      // The label is 10 characters long, and strtol skips the blank after it: "TracerPid:\t1234"
      // gives 1234.
      tracer = strtol(line + 10, nullptr, 10);
      break;
    }
  fclose(f);
  return tracer != 0;
}

namespace {

// A break only when a debugger is there to take it; otherwise nothing.
void debugger_break() {
  if (qor_debugger_attached()) raise(SIGTRAP);
}

// The break comes first, so a debugger stops here while g_qor_debug still has its old value.
void *qor_debug(t_qor *x, t_qor_int v) {
  debugger_break();
  g_qor_debug = v ? 1 : 0;
  post(v ? "turning on debugging" : "turning off debugging");
  return nullptr;
}

void *qor_debugbreak(t_qor *x) {
  debugger_break();
  return nullptr;
}

// Without a debugger this only posts a line; the process goes on.
void *qor_crash(t_qor *x) {
  if (qor_debugger_attached())
    raise(SIGTRAP);
  else
    post("crash: no debugger attached, nothing done");
  return nullptr;
}

// Fills one block of 4096 bytes and checks its two ends. The pattern 0x5a is below 0x80, so the
// comparison holds where char is signed too. The result is taken before the block is freed.
void *qor_mempagetest(t_qor *x) {
  const t_qor_size size = 4096;
  char *block = (char *)sysmem_newptr(size);
  if (!block) {
    post("mempagetest: no memory");
    return nullptr;
  }
  memset(block, 0x5a, size);
  bool ok = block[0] == 0x5a && block[size - 1] == 0x5a;
  sysmem_freeptr(block);
  post("mempagetest: %s", ok ? "ok" : "failed");
  return nullptr;
}

void *qor_size(t_qor *x) {
  post("%ld symbols in memory", (long)symtab_total());
  return nullptr;
}

void *qor_counter(t_qor *x) {
  utils_report();
  return nullptr;
}

void *qor_reset(t_qor *x) {
  utils_resetcount();
  return nullptr;
}

// The arguments come as month, day, year, and the time of day stays zero from the initialiser. The
// seconds are posted in hexadecimal without a prefix: 3600 would show as e10.
void *qor_goto(t_qor *x, t_qor_int month, t_qor_int day, t_qor_int year) {
  t_datetime d = {};
  d.datetime_year = (t_qor_uint)year;
  d.datetime_month = (t_qor_uint)month;
  d.datetime_day = (t_qor_uint)day;
  post("%lx", (unsigned long)systime_datetoseconds(&d));
  return nullptr;
}

void *qor_takedump(t_qor *x) {
  sched_takedump();
  return nullptr;
}

void *qor_printqueue(t_qor *x) {
  sched_printqueue();
  return nullptr;
}

// Shows the address the symbol is bound to, in hexadecimal and then in decimal; an unbound symbol
// shows 0 (0).
void *qor_printsymvalue(t_qor *x, t_symbol *s) {
  if (!s) return nullptr;
  post("%s value %lx (%ld)", s->s_name, (unsigned long)(uintptr_t)s->s_thing, (long)(intptr_t)s->s_thing);
  return nullptr;
}

// Searches the "box" name space only. An unknown class or a property that is not set posts
// nothing, so silence is the negative answer.
void *qor_printproperty(t_qor *x, t_symbol *classname, t_symbol *property) {
  t_class *c = classname ? class_findbyname(gensym("box"), classname) : nullptr;
  if (!c || !property) return nullptr;
  if (t_symbol *value = class_getproperty(c, property))
    post("property %s of %s is %s", property->s_name, classname->s_name, value->s_name);
  return nullptr;
}

// Posts the values in the order received, which shows whether several doubles reach a handler
// intact; the three variants below do the same with more.
void *qor_test2floats(t_qor *x, double f1, double f2) {
  post("f1=%f, f2=%f", f1, f2);
  return nullptr;
}

void *qor_test3floats(t_qor *x, double f1, double f2, double f3) {
  post("f1=%f, f2=%f, f3=%f", f1, f2, f3);
  return nullptr;
}

void *qor_test4floats(t_qor *x, double f1, double f2, double f3, double f4) {
  post("f1=%f, f2=%f, f3=%f, f4=%f", f1, f2, f3, f4);
  return nullptr;
}

void *qor_test5floats(t_qor *x, double f1, double f2, double f3, double f4, double f5) {
  post("f1=%f, f2=%f, f3=%f, f4=%f, f5=%f", f1, f2, f3, f4, f5);
  return nullptr;
}

void *qor_testdialog(t_qor *x, t_symbol *title, t_symbol *prompt) {
  // Starts as null so that the text is posted only if the dialog supplied one.
  char *text = nullptr;
  t_qor_int result = jdialog_showtext(title ? title->s_name : "", prompt ? prompt->s_name : "", 0, &text);
  post("result is %d", (int)result);
  if (text) post("and text is %s", text);
  return nullptr;
}

// The result is the number itself carried in the pointer, so a caller must convert it back and not
// dereference it.
void *qor_within_freeobject(t_qor *x) { return (void *)(intptr_t)within_freeobject(); }

}  // namespace

// Handlers of different shapes share one field here, so a row's type list must agree with its
// handler in count, kind and order: test3floats needs three A_FLOAT entries for its three doubles.
const qor_message g_qor_diag_messages[] = {
    {"debug", QOR_METHOD(qor_debug), {A_DEFINT}},
    {"debugbreak", QOR_METHOD(qor_debugbreak), {}},
    {"crash", QOR_METHOD(qor_crash), {}},
    {"mempagetest", QOR_METHOD(qor_mempagetest), {}},
    {"size", QOR_METHOD(qor_size), {}},
    {"counter", QOR_METHOD(qor_counter), {}},
    {"reset", QOR_METHOD(qor_reset), {}},
    {"goto", QOR_METHOD(qor_goto), {A_INT, A_INT, A_INT}},
    {"takedump", QOR_METHOD(qor_takedump), {}},
    {"printqueue", QOR_METHOD(qor_printqueue), {}},
    {"printsymvalue", QOR_METHOD(qor_printsymvalue), {A_SYM}},
    {"printproperty", QOR_METHOD(qor_printproperty), {A_SYM, A_SYM}},
    {"test2floats", QOR_METHOD(qor_test2floats), {A_FLOAT, A_FLOAT}},
    {"test3floats", QOR_METHOD(qor_test3floats), {A_FLOAT, A_FLOAT, A_FLOAT}},
    {"test4floats", QOR_METHOD(qor_test4floats), {A_FLOAT, A_FLOAT, A_FLOAT, A_FLOAT}},
    {"test5floats", QOR_METHOD(qor_test5floats), {A_FLOAT, A_FLOAT, A_FLOAT, A_FLOAT, A_FLOAT}},
    {"testdialog", QOR_METHOD(qor_testdialog), {A_SYM, A_SYM}},
    {"within_freeobject", QOR_METHOD(qor_within_freeobject), {A_CANT}},
    {nullptr, nullptr, {}}};
