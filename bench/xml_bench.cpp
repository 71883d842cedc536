// Parsing a 10 MB XML document into a tree, and searching a tree of 100,000
// nodes by tag name. With XML_BENCH_FILE set, the document is also saved
// there, so that other parsers can be timed on the same file
// (bench/xml_vs_python.sh).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/files/xmltree.h"
#include "core/objects/linklist.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"

#include "bench_check.h"

namespace {

// Reference-page-like records: nested elements, attributes, text and inline tags.
const std::string &document() {
  // Built on the first call and then kept, so the reference handed out stays valid and the file
  // below is written at most once.
  static const std::string text = [] {
    std::string s = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<library>\n";
    // The size is tested before a record is added and records are never cut, so the text ends a
    // little above 10,000,000 bytes.
    for (int i = 0; s.size() < 10'000'000; i++) {
      std::string n = std::to_string(i);
      s += "  <object name=\"obj" + n + "\" category=\"Control, Lists\" id=\"" + n + "\">\n";
      // The entity gives the parser something to decode, and the number keeps the texts of the
      // records apart.
      s += "    <digest>Route messages &amp; values number " + n + "</digest>\n";
      s += "    <description>Takes a <b>message</b>, then <i>routes</i> it to the <o>outlet</o>\n";
      s += "      that matches (<m>set</m> changes nothing).</description>\n";
      s += "    <inletlist><inlet id=\"0\" type=\"INLET_TYPE\"/><inlet id=\"1\" type=\"list\"/></inletlist>\n";
      s += "    <attribute name=\"size\" get=\"1\" set=\"1\" type=\"float\" size=\"4\">0.5 1.5 2.5 3.5</attribute>\n";
      s += "  </object>\n";
    }
    s += "</library>\n";
    if (const char *path = std::getenv("XML_BENCH_FILE")) {
      // Binary mode keeps the bytes the same as those parsed in memory. If the file can't be
      // opened, the benchmarks still run from memory.
      if (FILE *f = std::fopen(path, "wb")) {
        std::fwrite(s.data(), 1, s.size(), f);
        std::fclose(f);
      }
    }
    return s;
  }();
  return text;
}

// Each benchmark calls this first, so it can run many times in one process; the kernel comes
// before the XML classes.
void start() {
  obex_kernel_startup();
  xmltree_init();
}

// One parse first, untimed: the times are those of a program that has
// parsed before (the pages of the first tree come from the system).
void warm_up(const std::string &text) {
  t_xmltree_document *doc = xmltree_document_new();
  xmltree_document_read_frombuffer(doc, text.data(), (long)text.size());
  object_free(doc);
}

void BM_XmlParse(benchmark::State &state) {
  start();
  const std::string &text = document();
  warm_up(text);
  double parsed = 0;
  for (auto _ : state) {
    // Making the empty document is timed along with the parse; checking and freeing it are not.
    t_xmltree_document *doc = xmltree_document_new();
    if (xmltree_document_read_frombuffer(doc, text.data(), (long)text.size()) != QOR_ERR_NONE)
      state.SkipWithError("parse failed");
    state.PauseTiming();
    // Adds 1 only if the document got a first child, so an empty tree doesn't count as parsed.
    parsed += doc->d_node.n_firstchild != nullptr;
    object_free(doc);
    state.ResumeTiming();
  }
  bench_check::done(state, "documents", parsed);
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}
// At least 3 seconds of measuring, since a pass over 10 MB is long and few would fit in the
// default time.
BENCHMARK(BM_XmlParse)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The reverse of the parse benchmark: the tree is built with the timer stopped and only freeing it
// is timed.
void BM_XmlFree(benchmark::State &state) {
  start();
  const std::string &text = document();
  warm_up(text);
  double freed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    t_xmltree_document *doc = xmltree_document_new();
    // Counts a document only when the parse succeeded and left a tree, so that freeing an empty
    // document isn't taken for the real work.
    freed += xmltree_document_read_frombuffer(doc, text.data(), (long)text.size()) == QOR_ERR_NONE &&
             doc->d_node.n_firstchild;
    state.ResumeTiming();
    object_free(doc);
  }
  bench_check::done(state, "documents", freed);
}
BENCHMARK(BM_XmlFree)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// 100,000 nodes: 1,000 groups of 99 elements, one in ten named "hit".
t_xmltree_document *search_tree() {
  t_xmltree_document *doc = xmltree_document_new();
  t_xmltree_node *root = (t_xmltree_node *)xmltree_document_createelement(doc, gensym("root"));
  xmltree_node_appendchild(&doc->d_node, root);
  t_symbol *hit = gensym("hit"), *miss = gensym("miss"), *group = gensym("group");
  for (int g = 0; g < 1000; g++) {
    t_xmltree_node *parent = (t_xmltree_node *)xmltree_document_createelement(doc, group);
    xmltree_node_appendchild(root, parent);
    for (int i = 0; i < 99; i++) {
      // Hits are at i = 0, 10 and so on to 90, ten in each group. That makes 10,000 hits and
      // 89,000 misses in the tree.
      t_xmltree_node *e = (t_xmltree_node *)xmltree_document_createelement(doc, i % 10 ? miss : hit);
      // Every third element hangs from the group and the two after it from that element: 3 is a
      // child of the group, 4 and 5 are children of 3. Hits occur at both depths (30 under the
      // group, 10 under 9), so a search that stayed on one level would miss some.
      xmltree_node_appendchild(i % 3 && parent->n_lastchild ? parent->n_lastchild : parent, e);
    }
  }
  return doc;
}

void search(benchmark::State &state, const char *name) {
  start();
  t_xmltree_document *doc = search_tree();
  t_qor_int found = 0;
  for (auto _ : state) {
    // Each pass makes a new list and frees it within the timed part, so the time includes both.
    // The tree is built once before the loop and freed after it.
    t_linklist *l = xmltree_document_getelementsbytagname(doc, gensym(name));
    // A null result counts as nothing found.
    found = l ? linklist_getsize(l) : 0;
    if (l) object_free(l);
  }
  bench_check::each(state, "found", (double)found);
  object_free(doc);
}

// Same tree, different result size: 10,000 elements here against 89,000 for "miss", which shows
// what collecting the matches costs beside walking the tree.
void BM_XmlGetElementsByTagName_Tenth(benchmark::State &state) { search(state, "hit"); }
void BM_XmlGetElementsByTagName_Most(benchmark::State &state) { search(state, "miss"); }
BENCHMARK(BM_XmlGetElementsByTagName_Tenth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlGetElementsByTagName_Most)->Unit(benchmark::kMillisecond);

}  // namespace
