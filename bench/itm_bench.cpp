// Transport figures: setting and unsetting a tick clock with 10, 100 and
// 1,000 clocks pending against std::multimap insert and erase of the same
// keys, and parsing "4n", "2.1.0" and "1000 ms".
#include <benchmark/benchmark.h>

#include <map>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/runtime/scheduler.h"
#include "core/objects/symbol.h"
#include "itmlib/itm.h"
#include "itmlib/itmclock.h"

#include "bench_check.h"

namespace {

// Two benchmarks insert one entry among a fixed number of pending ones and remove it again, once
// with tick clocks on a transport and once with a multimap; a third parses time values. Both
// containers are filled at the same ticks and take their keys from the same list, so their figures
// can be compared. The clocks share this empty callback. Each loop tallies its successes for
// bench_check::done.
void noop(void *) {}

// Pending clocks at every 10th tick; the measured clock goes between them,
// at keys spread over the whole range.
std::vector<double> keys_for(int pending) {
  std::vector<double> keys;
  // With 10 pending, i = 0 gives key 5 and i = 1 gives 7919 % 100 + 5 = 24, which falls between
  // the clocks at 20 and 30.
  for (int i = 0; i < 64; i++) keys.push_back((double)((i * 7919) % (pending * 10)) + 5.0);
  return keys;
}

void BM_ItmclockSetUnset(benchmark::State &state) {
  obex_kernel_startup();
  itm_initclass();
  const int pending = (int)state.range(0);
  t_scheduler *s = scheduler_new();
  scheduler_settime(s, 1.0);
  t_itm *t = itm_reference(itm_new(gensym("bench"), s, nullptr));
  std::vector<t_itmclock *> clocks;
  for (int i = 0; i < pending; i++) {
    clocks.push_back(itmclock_new(nullptr, nullptr, QOR_METHOD(noop), 0, 0));
    itmclock_set(clocks.back(), t, nullptr, (double)(i * 10));
  }
  t_itmclock *c = itmclock_new(nullptr, nullptr, QOR_METHOD(noop), 0, 0);
  std::vector<double> keys = keys_for(pending);
  size_t k = 0;
  double installed = 0;
  for (auto _ : state) {
    // The mask wraps the index after the 64 keys, so it depends on that count being a power of
    // two.
    itmclock_set(c, t, nullptr, keys[k++ & 63]);
    // The transport is checked between set and unset, while the clock should be installed.
    // Unsetting it then brings the pending count back for the next iteration.
    installed += c->ic_transport == t;
    itmclock_unset(c);
  }
  bench_check::done(state, "installed", installed);
  // The clocks go first, then the reference to the transport they were set on, and the scheduler
  // last.
  object_free(c);
  for (t_itmclock *p : clocks) object_free(p);
  itm_dereference(t);
  object_free(s);
}
BENCHMARK(BM_ItmclockSetUnset)->Arg(10)->Arg(100)->Arg(1000);

void BM_MultimapInsertErase(benchmark::State &state) {
  const int pending = (int)state.range(0);
  std::multimap<double, void *> m;
  for (int i = 0; i < pending; i++) m.emplace((double)(i * 10), nullptr);
  std::vector<double> keys = keys_for(pending);
  size_t k = 0;
  double installed = 0;
  for (auto _ : state) {
    auto it = m.emplace(keys[k++ & 63], nullptr);
    // One entry more than the pending ones shows that the insertion took place.
    installed += m.size() == (size_t)pending + 1;
    m.erase(it);
    benchmark::ClobberMemory();
  }
  bench_check::done(state, "installed", installed);
}
BENCHMARK(BM_MultimapInsertErase)->Arg(10)->Arg(100)->Arg(1000);

void BM_ItmParse(benchmark::State &state) {
  obex_kernel_startup();
  itm_initclass();
  t_atom atoms[2];
  t_qor_int n = 1;
  // The argument picks the text: 0 and 1 are a single symbol, while the last is a number and a
  // unit in two atoms, hence n = 2.
  switch (state.range(0)) {
    case 0:
      atom_setsym(&atoms[0], gensym("4n"));
      state.SetLabel("4n");
      break;
    case 1:
      atom_setsym(&atoms[0], gensym("2.1.0"));
      state.SetLabel("2.1.0");
      break;
    default:
      atom_setlong(&atoms[0], 1000);
      atom_setsym(&atoms[1], gensym("ms"));
      n = 2;
      state.SetLabel("1000 ms");
      break;
  }
  t_itm *t = itm_getglobal();
  double ticks = 0, ms = 0;
  t_symbol *unit = nullptr;
  t_qor_int bbu[3];
  char isbbu = 0;
  double parsed = 0;
  for (auto _ : state) {
    parsed += itm_parse(t, n, atoms, QOR_TIME_POSITION, &ticks, &ms, &unit, bbu, &isbbu) == QOR_ERR_NONE;
    benchmark::DoNotOptimize(ticks);
    benchmark::DoNotOptimize(ms);
  }
  bench_check::done(state, "parsed", parsed);
}
BENCHMARK(BM_ItmParse)->Arg(0)->Arg(1)->Arg(2);

}  // namespace
