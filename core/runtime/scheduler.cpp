// Scheduler objects: the global and main-thread schedulers, schedulers of
// their own, their time, chaining to the global list, runs and purges.
#include "core/objects/object_live_private.h"
#include "core/runtime/scheduler.h"

#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/objects/class.h"
#include "core/runtime/console.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/runtime/sched.h"
#include "core/runtime/sched_atomic.h"
#include "core/objects/legacy_install.h"
#include "core/runtime/sched_private.h"
#include "core/runtime/schedule.h"
#include "core/objects/symbol.h"
#include "core/runtime/systhread.h"
#include "core/runtime/tick.h"

// Keeps clocks in sorted lists and executes those that are due, moving each scheduler's time along
// as it goes. A clock belongs to the scheduler in c_sched, but while that scheduler is chained the
// clock sits in the global list, so code that walks a list takes its region through
// sched_lock_clocks and tests c_sched. A run takes the run region, executes the every-time clocks,
// then unlinks and executes due clocks one by one with the list region released. A separate table
// of clocks by scheduler lets a freed scheduler hand its clocks, set or not, to the global one.
t_scheduler *g_global_scheduler = nullptr;

namespace {

t_class *s_scheduler_class = nullptr;
std::once_flag s_class_once;
std::once_flag s_init_once;
std::once_flag s_mainthread_once;
t_scheduler *s_scheduler_mainthread = nullptr;
thread_local t_scheduler *s_current_thread_scheduler = nullptr;

// Clocks of schedulers other than the global one, by scheduler.
std::mutex s_owned_mutex;
// Made at once and never freed: clocks may go after static destructors ran.
std::unordered_map<t_scheduler *, std::unordered_set<t_clock *>> *const s_owned =
    new std::unordered_map<t_scheduler *, std::unordered_set<t_clock *>>;

using qor_object::is_object;

// Chaining concerns s_clocks alone. The every-time list stays with its own scheduler either way.
bool chained(t_scheduler *x) { return sched_load(&x->s_chaintoglobal) != 0; }

// Re-sets every clock of `x` found in `from` for its logical time into `to`,
// in the order they stand in `from`. Both regions are held.
void move_clocks(t_scheduler *x, t_scheduler *from, t_scheduler *to) {
  // The clocks are first unlinked and gathered, then linked into the other list, so the walk never
  // meets a clock it has just moved. Holding a pointer to the link instead of the clock lets the
  // head be removed like any other entry.
  t_clock **pp = &from->s_clocks;
  std::vector<t_clock *> moved;
  while (*pp) {
    t_clock *c = *pp;
    if (c->c_sched == x) {
      *pp = c->c_next;
      c->c_next = nullptr;
      c->c_head = nullptr;
      moved.push_back(c);
    } else {
      pp = &c->c_next;
    }
  }
  for (t_clock *c : moved) {
    c->c_time = c->c_logical;
    clock_link_sorted_locked(&to->s_clocks, c, c->c_logical);
  }
}

}  // namespace

// ---- Class, making and freeing ---------------------------------------------

void scheduler_initclass(void) {
  std::call_once(s_class_once, [] {
    t_class *c = class_new("scheduler", QOR_METHOD(scheduler_new), QOR_METHOD(scheduler_free),
                           sizeof(t_scheduler), nullptr, 0);
    // The "owner" and "chaintoglobal" attributes come with the attribute system.
    class_register(gensym("nobox"), c);
    s_scheduler_class = c;
  });
}

t_scheduler *scheduler_new(void) {
  scheduler_initclass();
  t_scheduler *x = (t_scheduler *)object_alloc(s_scheduler_class);
  if (!x) return nullptr;
  x->s_owner = nullptr;
  x->s_clocks = nullptr;
  x->s_everytime = nullptr;
  // scheduler_gettime reads 0.0 as a time not set yet and then takes over the global scheduler's
  // time.
  x->s_time = 0.0;
  x->s_chaintoglobal = 0;
  critical_new(&x->s_listcrit);
  critical_new(&x->s_runcrit);
  return x;
}

void scheduler_free(t_scheduler *x) {
  if (!x) return;
  if (s_current_thread_scheduler == x) s_current_thread_scheduler = nullptr;
  // For a chained scheduler the holder is the global one, whose list also has other schedulers'
  // clocks, so the loop unlinks just those with c_sched equal to x.
  t_scheduler *holder = sched_lock_clocks(x);
  for (t_clock **pp = &holder->s_clocks; *pp;) {
    t_clock *c = *pp;
    if (c->c_sched == x) {
      *pp = c->c_next;
      c->c_next = nullptr;
      c->c_head = nullptr;
    } else {
      pp = &c->c_next;
    }
  }
  clock_list_empty_locked(&x->s_everytime);
  sched_unlock_clocks(x, holder);
  // Its clocks, all unset now, go on with the global scheduler.
  {
    std::lock_guard<std::mutex> lock(s_owned_mutex);
    auto it = s_owned->find(x);
    if (it != s_owned->end()) {
      t_scheduler *g = sched_global();
      // Without this, clocks that outlive x would keep a pointer to a freed scheduler. It is done
      // under the table's mutex, which sched_clock_detach also holds while it reads c_sched.
      for (t_clock *c : it->second) c->c_sched = g;
      s_owned->erase(it);
    }
  }
  critical_free(x->s_listcrit);
  critical_free(x->s_runcrit);  // the global critical region is never freed
  x->s_listcrit = nullptr;
  x->s_runcrit = nullptr;
}

void scheduler_init(void) {
  std::call_once(s_init_once, [] {
    // This has a once flag of its own, so scheduler_new can call it again from inside this block
    // without waiting on itself.
    scheduler_initclass();
    t_scheduler *g = scheduler_new();
    if (!g) return;
    // The global scheduler's run region is the global critical region.
    critical_free(g->s_runcrit);
    g->s_runcrit = g_timer_critical;
    // Stored last, so a thread that finds the pointer set also finds the run region already
    // swapped.
    sched_store(&g_global_scheduler, g);
  });
}

void sched_clock_attach(t_clock *c) {
  std::lock_guard<std::mutex> lock(s_owned_mutex);
  // Clocks of the global scheduler are not recorded, because the table serves to hand clocks over
  // to it.
  if (!c->c_sched || c->c_sched == sched_load(&g_global_scheduler)) return;
  (*s_owned)[c->c_sched].insert(c);
}

void sched_clock_detach(t_clock *c) {
  std::lock_guard<std::mutex> lock(s_owned_mutex);
  if (!c->c_sched) return;
  auto it = s_owned->find(c->c_sched);
  // This is also the way out for clocks of the global scheduler, among them those handed over by
  // scheduler_free.
  if (it == s_owned->end()) return;
  it->second.erase(c);
  // An empty set is dropped, so the table has entries just for schedulers with recorded clocks.
  if (it->second.empty()) s_owned->erase(it);
}

t_scheduler *sched_global() {
  t_scheduler *g = sched_load(&g_global_scheduler);
  if (g) return g;
  // Makes the global scheduler on first use. If that attempt failed, the once flag is spent all
  // the same and the result stays null.
  scheduler_init();
  return sched_load(&g_global_scheduler);
}

// ---- Finding schedulers ----------------------------------------------------

t_scheduler *sched_mainthread() { return sched_load(&s_scheduler_mainthread); }

t_scheduler *scheduler_getglobal(t_qor_int which) {
  if (which != 1) return sched_global();
  // The main-thread scheduler comes into being here, on request. Until then sched_mainthread
  // returns null, and callers that compare with it or tick it must allow for that.
  std::call_once(s_mainthread_once, [] {
    sched_global();
    sched_store(&s_scheduler_mainthread, scheduler_new());
  });
  return sched_load(&s_scheduler_mainthread);
}

t_scheduler *scheduler_fromobject(t_object *o) {
  static t_symbol *const ps_S = gensym("#S");
  static t_symbol *const ps_P = gensym("#P");
  if (!is_object(o)) return sched_global();
  t_object *s = nullptr;
  // The object's own "#S" entry wins over its patcher's.
  if (object_obex_lookup(o, ps_S, &s) == QOR_ERR_NONE && s) return (t_scheduler *)s;
  t_object *patcher = nullptr;
  if (object_obex_lookup(o, ps_P, &patcher) == QOR_ERR_NONE && is_object(patcher) &&
      object_obex_lookup(patcher, ps_S, &s) == QOR_ERR_NONE && s) {
    // The patcher's scheduler is stored on the object itself, so the next lookup ends at the first
    // step. The fallback to the global scheduler is not stored, so a scheduler given to the
    // patcher later is still found.
    object_obex_store(o, ps_S, s);
    return (t_scheduler *)s;
  }
  return sched_global();
}

t_scheduler *scheduler_get(void) {
  return s_current_thread_scheduler ? s_current_thread_scheduler : sched_global();
}

t_scheduler *scheduler_set(t_scheduler *x) {
  t_scheduler *previous = scheduler_get();
  // Null puts the thread back on the global scheduler. The value returned comes from
  // scheduler_get, so it names the global scheduler even when nothing had been set.
  s_current_thread_scheduler = x;
  return previous;
}

// ---- Time ------------------------------------------------------------------

t_scheduler *scheduler_gettime(t_scheduler *x, double *time) {
  t_scheduler *g = sched_global();
  double t;
  // A chained scheduler has no time of its own to offer, so the global time is given. The return
  // value tells the caller whose time it got.
  if (!x || x == g || chained(x)) {
    x = g;
    t = g ? qor_tick_sleepingtime(sched_load_double(&g->s_time)) : sched_takeover_time();
  } else {
    t = sched_load_double(&x->s_time);
    // A scheduler that has never run starts from the global time: with the global one at 5000, the
    // first query stores and returns 5000 rather than 0.
    if (t == 0.0) {
      t = sched_load_double(&g->s_time);
      sched_store_double(&x->s_time, t);
    }
    if (x == sched_mainthread()) t = qor_tick_sleepingtime(t);
  }
  if (time) *time = t;
  return x;
}

void scheduler_settime(t_scheduler *x, double time) {
  if (!x) {
    x = sched_global();
    sched_takeover_settime(time);
  }
  if (x) sched_store_double(&x->s_time, time);
}

// ---- The clock list in use -------------------------------------------------

t_scheduler *sched_lock_clocks(t_scheduler *x) {
  // Holding x's own region is enough to keep the chaining flag steady, so the holder chosen here
  // stays right until the matching unlock.
  critical_enter(x->s_listcrit);
  t_scheduler *g = sched_global();
  // The flag changes only while both regions are held.
  if (x != g && chained(x)) {
    critical_enter(g->s_listcrit);
    return g;
  }
  return x;
}

void sched_unlock_clocks(t_scheduler *x, t_scheduler *holder) {
  if (holder != x) critical_exit(holder->s_listcrit);
  critical_exit(x->s_listcrit);
}

t_clock **scheduler_getclkset(t_scheduler *x) {
  if (!x) x = sched_global();
  // The head can change with chaining, so use it only between scheduler_lockclocklist and
  // scheduler_unlockclocklist.
  return chained(x) ? &sched_global()->s_clocks : &x->s_clocks;
}

void scheduler_lockclocklist(t_scheduler *x) { sched_lock_clocks(x ? x : sched_global()); }

void scheduler_unlockclocklist(t_scheduler *x) {
  if (!x) x = sched_global();
  t_scheduler *g = sched_global();
  // The holder is worked out again instead of being passed in. It is the one that was locked,
  // because the flag cannot change while x's region is held.
  sched_unlock_clocks(x, (x != g && chained(x)) ? g : x);
}

// Always the scheduler's own region first, then the global one, whichever
// way the flag goes, so that chaining and unchaining cannot deadlock.
t_qor_err scheduler_chaintoglobal(t_scheduler *x, t_qor_int flag) {
  if (!x) return QOR_ERR_INVALID_PTR;
  t_scheduler *g = sched_global();
  if (x == g) return QOR_ERR_NONE;
  // Any nonzero flag becomes 1, so that a 5 given to a chained scheduler compares equal to the
  // stored 1 and moves nothing.
  flag = flag ? 1 : 0;
  critical_enter(x->s_listcrit);
  critical_enter(g->s_listcrit);
  if (sched_load(&x->s_chaintoglobal) != flag) {
    if (flag)
      move_clocks(x, x, g);
    else
      move_clocks(x, g, x);
    sched_store(&x->s_chaintoglobal, flag);
  }
  // Read while the global region is still held. The wake itself waits until both regions are
  // released.
  const bool moved_to_tick = flag && g->s_clocks;
  critical_exit(g->s_listcrit);
  critical_exit(x->s_listcrit);
  if (moved_to_tick) qor_tick_wake();  // the global list's clocks are the tick's
  return QOR_ERR_NONE;
}

t_qor_int scheduler_getchaintoglobal(t_scheduler *x) { return x && chained(x) ? 1 : 0; }

void scheduler_shift(t_scheduler *x, double delta) {
  if (!x) return;
  critical_enter(x->s_listcrit);
  // Time and clocks move together, so waiting times stay the same: at time 1000 with a clock at
  // 1200, a delta of -200 gives 800 and 1000, still 200 apart.
  sched_store_double(&x->s_time, sched_load_double(&x->s_time) + delta);
  for (t_clock *c = x->s_clocks; c; c = c->c_next) {
    // The global list may hold clocks of chained schedulers, whose times are not x's to shift.
    if (c->c_sched != x) continue;
    c->c_logical += delta;
    c->c_time += delta;
  }
  critical_exit(x->s_listcrit);
  if (x == sched_global() || x == sched_mainthread()) qor_tick_wake();  // its clocks may be due sooner
}

// ---- Running ---------------------------------------------------------------

void scheduler_run_everytime(t_scheduler *x) {
  // Clocks may unset themselves or others: find the next one afresh each time.
  for (int i = 0;; i++) {
    critical_enter(x->s_listcrit);
    t_clock *c = x->s_everytime;
    for (int j = 0; j < i && c; j++) c = c->c_next;
    // Released before the clock executes, so that its function can set and unset clocks.
    critical_exit(x->s_listcrit);
    if (!c) return;
    clock_execute(c);
  }
}

void scheduler_run(t_scheduler *x, double time) { scheduler_run_flags(x, time, 0); }

void scheduler_run_flags(t_scheduler *x, double time, t_qor_int flags) {
  if (!x) return;
  const bool locked = flags & SCHEDULER_RUN_LOCKED;
  // While the stop flag is set, the list is emptied instead of run, and the scheduler's time stays
  // where it was.
  if (sched_load(&g_qor_ouchstop)) {
    if (!locked) critical_enter(x->s_listcrit);
    clock_list_empty_locked(&x->s_clocks);
    if (!locked) critical_exit(x->s_listcrit);
    return;
  }
  if (!(flags & SCHEDULER_RUN_MAINTHREAD)) systhread_timerstacksetup();
  // A nonzero result means the run region was not obtained, so this run is given up rather than
  // waited for.
  if (!locked && critical_tryenter(x->s_runcrit)) return;
  evnum_incr();
  // The raw variable is saved, not the result of scheduler_get, so a thread that had no scheduler
  // set goes back to having none.
  t_scheduler *previous = s_current_thread_scheduler;
  s_current_thread_scheduler = x;

  scheduler_run_everytime(x);
  // Caps the timed clocks executed in one run. Due clocks beyond the cap stay in the list for the
  // next run.
  const t_qor_int throttle = sched_pollthrottle_get();
  const double slop = sched_slop_get();
  for (t_qor_int i = 0; i < throttle; i++) {
    if (!locked) critical_enter(x->s_listcrit);
    t_clock *c = x->s_clocks;
    // The list is sorted, so when the head is not due yet, nothing behind it is either.
    if (!c || time < c->c_logical) {
      if (!locked) critical_exit(x->s_listcrit);
      break;
    }
    double before = sched_load_double(&x->s_time);
    // A clock normally sees its own logical time, and one that is late by the slop or more sees
    // the run's time. With slop 10, time 105 and x at 100, a clock set for 80 is 20 late and sees
    // 105, while one set for 95 is 5 late and sees 95.
    sched_store_double(&x->s_time, before - c->c_time >= slop ? time : c->c_logical);
    // Unlinked before it executes, because its function may set it again or free it, as
    // schedule_exec does with its record's clock.
    x->s_clocks = c->c_next;
    c->c_next = nullptr;
    c->c_head = nullptr;
    if (!locked) critical_exit(x->s_listcrit);
    clock_execute(c);
  }

  // The last clock may have left an earlier logical time here, so the time is brought up to the
  // end of the run.
  sched_store_double(&x->s_time, time);
  if (!locked) critical_exit(x->s_runcrit);
  s_current_thread_scheduler = previous;
}

void scheduler_tickmainthread(void) {
  t_scheduler *m = sched_load(&s_scheduler_mainthread);
  if (!m) return;
  double now = sched_load_double(&sched_global()->s_time);
  critical_enter(m->s_listcrit);
  // With both lists empty there is nothing to execute, so the time is stored without going through
  // a run.
  bool has_clocks = m->s_clocks || m->s_everytime;
  critical_exit(m->s_listcrit);
  if (has_clocks)
    scheduler_run_flags(m, now, SCHEDULER_RUN_MAINTHREAD);
  else
    sched_store_double(&m->s_time, now);
}

// ---- Purging ---------------------------------------------------------------

void scheduler_purgeclocks(t_scheduler *x, t_object *o) {
  if (!x || !o || !sched_purge_get(o)) return;
  std::vector<t_object *> records;
  t_scheduler *holder = sched_lock_clocks(x);
  // The first list may be the global scheduler's, the second is x's own even when x is chained.
  for (t_clock **head : {&holder->s_clocks, &x->s_everytime}) {
    for (t_clock **pp = head; *pp;) {
      t_clock *c = *pp;
      if (c->c_purgeowner == o && c->c_sched == x) {
        *pp = c->c_next;
        c->c_next = nullptr;
        c->c_head = nullptr;
        // Only a runner's clock has a schedule record as its owner. Other clocks are just unlinked
        // and stay with whoever made them.
        if (schedule_isrunner(c->c_fn)) records.push_back((t_object *)c->c_owner);
      } else {
        pp = &c->c_next;
      }
    }
  }
  sched_unlock_clocks(x, holder);
  // Freed outside the regions: freeing takes them again.
  for (t_object *r : records) schedule_purgefree(r);
}

// ---- Diagnostics -----------------------------------------------------------

void sched_takedump(void) {
  t_scheduler *g = sched_global();
  struct row {
    double due, logical;
    t_qor_int spare;
  };
  // The rows are copied under the region and posted afterwards, so the list is not held up by
  // console output.
  std::vector<row> rows;
  critical_enter(g->s_listcrit);
  for (t_clock *c = g->s_clocks; c; c = c->c_next) rows.push_back({c->c_time, c->c_logical, c->c_spare});
  critical_exit(g->s_listcrit);
  post("time %.4f", sched_load_double(&g->s_time));
  for (size_t i = 0; i < rows.size(); i++)
    post("%3ld: t %8.2f %8.2f %5ld", (long)i, rows[i].due, rows[i].logical, (long)rows[i].spare);
}
