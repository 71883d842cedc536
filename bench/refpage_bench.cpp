// Reference pages: the plain text of a 100 KB description beside copying
// its text nodes alone, and the generator's run over the built-in names into
// a temporary folder (the "pages" counter: pages written per run).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/startup/qor_startup.h"
#include "core/files/xmltree.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "docs/refgen.h"
#include "docs/refpage.h"

#include "bench_check.h"
#include "bench_display.h"
#include "bench_tmp.h"

namespace {

// The application's own start-up, without a display: every class the
// built-in names reach is there (the qor receiver, the built-in object
// table, the menu bar and onecopy objects among them).
void start() {
  static const bool started = (bench_display::prepare(), qor_startup(), true);
  (void)started;
}

// About 100 KB: paragraphs of words, commas, line feeds and inline markup.
std::string page() {
  std::string s = "<description>";
  while (s.size() < 100 * 1024)
    s += "<p>Sends a <m>bang</m> ,then\n      an <o>int</o> to the <at>size</at> attribute.<br/>More text.</p>";
  return s + "</description>";
}

t_xmltree_document *parsed() {
  static t_xmltree_document *doc = [] {
    start();
    t_xmltree_document *d = xmltree_document_new();
    const std::string text = page();
    xmltree_document_read_frombuffer(d, text.c_str(), (long)text.size());
    return d;
  }();
  return doc;
}

t_xmltree_element *description() {
  for (t_xmltree_node *n = parsed()->d_node.n_firstchild; n; n = n->n_nextsibling)
    if (n->n_type == gensym("element")) return (t_xmltree_element *)n;
  return nullptr;
}

void copy_texts(t_xmltree_node *node, std::string &out) {
  for (t_xmltree_node *c = node->n_firstchild; c; c = c->n_nextsibling) {
    if (c->n_type == gensym("text")) out += ((t_xmltree_charnode *)c)->c_text;
    else copy_texts(c, out);
  }
}

void BM_PlainText100KB(benchmark::State &state) {
  t_xmltree_element *e = description();
  double bytes = 0;
  for (auto _ : state) {
    long length = 0;
    char *t = object_refpage_xmltree_text_fromelement(e, &length, QOR_REFPAGE_TEXT_PLAIN);
    benchmark::DoNotOptimize(t);
    bytes += (double)length;
    sysmem_freeptr(t);
  }
  bench_check::done(state, "bytes", bytes);
}
BENCHMARK(BM_PlainText100KB);

void BM_CopyTextNodes100KB(benchmark::State &state) {
  t_xmltree_element *e = description();
  double bytes = 0;
  for (auto _ : state) {
    std::string out;
    out.reserve(100 * 1024);
    copy_texts(&e->e_node, out);
    char *t = (char *)sysmem_newptr((t_qor_size)out.size() + 1);
    std::memcpy(t, out.c_str(), out.size() + 1);
    benchmark::DoNotOptimize(t);
    bytes += (double)out.size();
    sysmem_freeptr(t);
  }
  bench_check::done(state, "bytes", bytes);
}
BENCHMARK(BM_CopyTextNodes100KB);

void BM_BuiltinNames(benchmark::State &state) {
  start();
  size_t pages = 0;
  for (auto _ : state) {
    const std::string out = bench_tmp::make("qor-refgen-bench");
    if (out.empty()) return state.SkipWithError("no temporary folder");
    object_refpage_fromfolder(nullptr, 1, 0, nullptr, out.c_str());
    state.PauseTiming();
    pages = 0;
    for (const auto &e : std::filesystem::recursive_directory_iterator(out)) pages += e.is_regular_file();
    std::filesystem::remove_all(out);
    state.ResumeTiming();
  }
  bench_check::each(state, "pages", (double)pages);
}
BENCHMARK(BM_BuiltinNames)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
