// A 1 MB message text (about 56,000 messages to one named receiver):
// lexing it into a message buffer, evaluating the buffer into a receiver
// class of typed methods, writing it back as text, and the atom-buffer path
// (lexing and plain-atom evaluation).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "core/objects/atombuf.h"
#include "core/objects/binbuf.h"
#include "core/objects/class.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"

#include "bench_check.h"

namespace {

// Target of the messages. The counters are never reset between benchmarks, so a benchmark that
// counts messages takes the difference in calls around its own loop.
struct receiver {
  t_object ob;
  long calls;
  double sum;
};

// The cast drops the signature, so the argument types given to class_addmethod have to match the
// function's real parameters.
template <class F>
method as_method(F f) {
  return reinterpret_cast<method>(reinterpret_cast<void (*)(void)>(f));
}

// For "bench_r set 3 0.5 word;" sum grows by 3 + 0.5 + 1 = 4.5.
void *receiver_set(receiver *x, t_qor_int n, double f, t_symbol *s) {
  x->calls++;
  x->sum += n + f + (s ? 1 : 0);
  return x;
}
void *receiver_int(receiver *x, t_qor_int n) {
  x->calls++;
  x->sum += n;
  return x;
}
// Only the number of atoms goes into sum: "bench_r 1 2 3 4.25 five;" adds 5.
void *receiver_list(receiver *x, t_symbol *, t_qor_int ac, t_atom *av) {
  x->calls++;
  x->sum += ac;
  return x;
}

// The first call starts the kernel and makes the class and its one object; later calls return the
// same object, so the benchmarks can run in any order or alone.
receiver *the_receiver() {
  static receiver *r = [] {
    obex_kernel_startup();
    t_class *c = class_new("binbuf_bench_receiver", nullptr, nullptr, sizeof(receiver), nullptr, 0);
    class_addmethod(c, as_method(receiver_set), "set", A_INT, A_FLOAT, A_SYM, 0);
    class_addmethod(c, as_method(receiver_int), "int", A_INT, 0);
    class_addmethod(c, as_method(receiver_list), "list", A_GIMME, 0);
    auto *x = static_cast<receiver *>(object_alloc(c));
    x->calls = 0;
    x->sum = 0;
    // Binds the name that starts each message in the text to this object; the symbol in s_thing is
    // how the messages find their receiver.
    gensym("bench_r")->s_thing = &x->ob;
    return x;
  }();
  return r;
}

// Messages of three kinds until the text reaches 1 MB.
const std::string &text() {
  static const std::string t = [] {
    std::string s;
    // With a five-digit i, a round of three messages takes 28 + 15 + 25 = 68 bytes. The size is
    // tested before each message, so the text ends on a whole one, at or just past 1,048,576
    // bytes.
    for (long i = 0; s.size() < (1u << 20); i++) {
      switch (i % 3) {
        case 0: s += "bench_r set " + std::to_string(i) + " 0.5 word;\n"; break;
        case 1: s += "bench_r " + std::to_string(i) + ";\n"; break;
        default: s += "bench_r 1 2 3 4.25 five;\n"; break;
      }
    }
    return s;
  }();
  return t;
}

// Gives a fresh copy that the caller frees. It has no terminating zero, so the length goes along
// with it, read back by sysmem_handlesize.
t_handle text_handle() {
  const std::string &t = text();
  t_handle h = sysmem_newhandle(t.size());
  memcpy(*h, t.data(), t.size());
  return h;
}

void BM_binbuf_text_1MB(benchmark::State &state) {
  the_receiver();
  t_handle h = text_handle();
  t_binbuf *b = binbuf_new();
  for (auto _ : state) {
    binbuf_text(b, h, (t_qor_int)sysmem_handlesize(h));
    benchmark::DoNotOptimize(b->b_count);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text().size());
  // The count is read once after the loop and not summed over the passes, hence each and not done.
  bench_check::each(state, "atoms", (double)b->b_count);
  object_free(b);
  sysmem_freehandle(h);
}
BENCHMARK(BM_binbuf_text_1MB)->Unit(benchmark::kMillisecond);

void BM_binbuf_eval_1MB(benchmark::State &state) {
  receiver *r = the_receiver();
  t_handle h = text_handle();
  t_binbuf *b = binbuf_new();
  binbuf_text(b, h, (t_qor_int)sysmem_handlesize(h));
  // Read just before the loop because the library may call this function several times while the
  // receiver keeps counting.
  long before = r->calls;
  for (auto _ : state) benchmark::DoNotOptimize(binbuf_eval(b, 0, nullptr, nullptr));
  long messages = (r->calls - before) / (long)state.iterations();
  state.SetItemsProcessed((int64_t)state.iterations() * messages);
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text().size());
  bench_check::each(state, "messages", (double)messages);
  object_free(b);
  sysmem_freehandle(h);
}
BENCHMARK(BM_binbuf_eval_1MB)->Unit(benchmark::kMillisecond);

void BM_binbuf_text_and_eval_1MB(benchmark::State &state) {
  receiver *r = the_receiver();
  t_handle h = text_handle();
  long before = r->calls;
  for (auto _ : state) {
    // Making and freeing the buffer is part of the timed work here, unlike in the two benchmarks
    // above, which keep one buffer for the whole loop.
    t_binbuf *b = binbuf_new();
    binbuf_text(b, h, (t_qor_int)sysmem_handlesize(h));
    benchmark::DoNotOptimize(binbuf_eval(b, 0, nullptr, nullptr));
    object_free(b);
  }
  bench_check::done(state, "messages", (double)(r->calls - before));
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text().size());
  sysmem_freehandle(h);
}
BENCHMARK(BM_binbuf_text_and_eval_1MB)->Unit(benchmark::kMillisecond);

void BM_binbuf_totext_1MB(benchmark::State &state) {
  the_receiver();
  t_handle h = text_handle();
  t_binbuf *b = binbuf_new();
  binbuf_text(b, h, (t_qor_int)sysmem_handlesize(h));
  t_handle out = sysmem_newhandle(0);
  double bytes = 0;
  for (auto _ : state) {
    t_qor_int size = 0;
    binbuf_totext(b, out, &size);
    benchmark::DoNotOptimize(size);
    bytes += (double)size;
  }
  bench_check::done(state, "bytes", bytes);
  // The rate is based on the source text, which keeps it comparable with the lexing rate; the size
  // of the text written goes into the "bytes" counter.
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text().size());
  sysmem_freehandle(out);
  object_free(b);
  sysmem_freehandle(h);
}
BENCHMARK(BM_binbuf_totext_1MB)->Unit(benchmark::kMillisecond);

void BM_atombuf_text_and_aeval_1MB(benchmark::State &state) {
  receiver *r = the_receiver();
  const char *p = text().c_str();
  long before = r->calls;
  for (auto _ : state) {
    t_atombuf *ab = nullptr;
    atombuf_text(&ab, &p, (t_qor_int)text().size());
    benchmark::DoNotOptimize(atombuf_eval(ab, 0, nullptr, nullptr));
    atombuf_free(ab);
  }
  bench_check::done(state, "messages", (double)(r->calls - before));
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text().size());
}
BENCHMARK(BM_atombuf_text_and_aeval_1MB)->Unit(benchmark::kMillisecond);

}  // namespace
