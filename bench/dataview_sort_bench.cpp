// Sorting a data view of 100,000 rows by text and by value, against
// std::stable_sort of the same texts and values; building the type-ahead
// cache of 100,000 rows and finding one typed key in it.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <strings.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/obex_init.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "toolwindows/jdataview.h"

#include "bench_check.h"

namespace {

const int kRows = 100000;

// The address of a Row is the row reference handed to the data view, so the vector holding the
// rows must not grow or move while a table exists.
struct Row {
  char text[16];
  float value;
};

struct Client {
  t_object ob;
};

// The column is ignored, so the "value" column would show this text too; sorting that column by
// number uses getcellvalue instead.
void *getcelltext(Client *, t_symbol *, Row *row, char *text, t_qor_int size) {
  snprintf(text, (size_t)size, "%s", row->text);
  return nullptr;
}

void *getcellvalue(Client *, t_symbol *, Row *row, t_qor_int *count, t_atom *values) {
  *count = 1;
  atom_setfloat(values, row->value);
  return nullptr;
}

// Counts across the whole process and is never reset, so each benchmark notes it beforehand and
// reports the difference.
long s_selected = 0;  // rows the type-ahead found and selected
void selected(Client *, t_symbol *, Row *) { s_selected++; }

t_class *client_class() {
  static t_class *c = [] {
    obex_kernel_startup();
    jdataview_initclass();
    t_class *k = class_new("dvbenchclient", nullptr, nullptr, sizeof(Client), nullptr, 0);
    class_addmethod(k, QOR_METHOD(getcelltext), "getcelltext", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(getcellvalue), "getcellvalue", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(selected), "selected", A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

// Built once and shared by all the benchmarks. The fixed seed gives the same rows on every run,
// and since the sorts reorder pointers or references, the rows themselves stay as generated.
std::vector<Row> &rows() {
  static std::vector<Row> r = [] {
    std::vector<Row> out((size_t)kRows);
    std::mt19937 random(11);
    const char *letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ";
    for (Row &row : out) {
      // The string has 36 letters, 26 small and 10 capital, so the index never reaches its
      // terminator. Mixed case gives the case-insensitive comparison real work, and eight letters
      // plus the zero fit in the 16 bytes.
      for (int i = 0; i < 8; i++) row.text[i] = letters[random() % 36];
      row.text[8] = 0;
      // Whole numbers below 100,000 are held exactly by a float. Values may repeat, so the order
      // of equal rows matters to a stable sort.
      row.value = (float)(random() % 100000);
    }
    return out;
  }();
  return r;
}

// Members are initialised in the order declared, so the client exists before the data view is
// given it. The destructor frees the data view first, while its client is still alive.
struct Table {
  Client *client = (Client *)object_alloc(client_class());
  t_jdataview *dv = jdataview_new();
  t_jcolumn *text, *value;
  Table() {
    jdataview_setclient(dv, &client->ob);
    text = jdataview_addcolumn(dv, gensym("text"), nullptr);
    value = jdataview_addcolumn(dv, gensym("value"), nullptr);
    // Marks the column as numeric for the sort by value; the text column next to it is left
    // unmarked and also serves as the type-ahead's search column.
    jcolumn_setnumeric(value, 1);
    jdataview_setsearchcolumn(dv, text);
    std::vector<void *> all;
    for (Row &r : rows()) all.push_back(&r);
    jdataview_addrows(dv, kRows, all.data());
  }
  ~Table() {
    object_free(dv);
    object_free(client);
  }
};

void BM_dataview_sort_text(benchmark::State &state) {
  Table t;
  bool forward = true;
  for (auto _ : state) {
    jdataview_sort(t.dv, gensym("text"), forward);
    // Flipping the direction gives every sort after the first an input ordered the opposite way.
    // Without it, later iterations would only sort rows already in place.
    forward = !forward;
  }
  bench_check::each(state, "rows", (double)jdataview_getnumrows(t.dv));
}
BENCHMARK(BM_dataview_sort_text)->Unit(benchmark::kMillisecond);

void BM_stable_sort_text(benchmark::State &state) {
  std::vector<Row *> order;
  for (Row &r : rows()) order.push_back(&r);
  bool forward = true;
  for (auto _ : state) {
    // The comparison is strict in both directions, as std::stable_sort requires: equal texts
    // return false either way and keep their present order. The direction is captured by value, so
    // each iteration builds its own comparison.
    std::stable_sort(order.begin(), order.end(), [forward](const Row *a, const Row *b) {
      int c = strcasecmp(a->text, b->text);
      return forward ? c < 0 : c > 0;
    });
    forward = !forward;
  }
  bench_check::each(state, "rows", (double)order.size());
}
BENCHMARK(BM_stable_sort_text)->Unit(benchmark::kMillisecond);

void BM_dataview_sort_numeric(benchmark::State &state) {
  Table t;
  bool forward = true;
  for (auto _ : state) {
    jdataview_sort(t.dv, gensym("value"), forward);
    forward = !forward;
  }
  bench_check::each(state, "rows", (double)jdataview_getnumrows(t.dv));
}
BENCHMARK(BM_dataview_sort_numeric)->Unit(benchmark::kMillisecond);

void BM_stable_sort_numeric(benchmark::State &state) {
  std::vector<Row *> order;
  for (Row &r : rows()) order.push_back(&r);
  bool forward = true;
  for (auto _ : state) {
    // The same strict form on floats. It is a valid ordering because the generated values are
    // whole numbers and never NaN.
    std::stable_sort(order.begin(), order.end(), [forward](const Row *a, const Row *b) {
      return forward ? a->value < b->value : a->value > b->value;
    });
    forward = !forward;
  }
  bench_check::each(state, "rows", (double)order.size());
}

BENCHMARK(BM_stable_sort_numeric)->Unit(benchmark::kMillisecond);

// The first key of a typing run builds the cache; the empty text drops it.
void BM_dataview_typeahead_cache(benchmark::State &state) {
  Table t;
  const long before = s_selected;
  for (auto _ : state) {
    jdataview_keynavigate(t.dv, "m");
    // Dropping the cache inside the timed loop makes the next "m" build it again, so every
    // iteration includes one full build.
    jdataview_keynavigate(t.dv, "");
  }
  bench_check::done(state, "found", (double)(s_selected - before));
}
BENCHMARK(BM_dataview_typeahead_cache)->Unit(benchmark::kMillisecond);

void BM_dataview_typeahead_key(benchmark::State &state) {
  Table t;
  // Builds the cache before timing starts. None of the five keys below is empty, so the loop works
  // on that cache throughout, and it is dropped only afterwards.
  jdataview_keynavigate(t.dv, "m");
  const char *keys[] = {"mq", "B", "zz", "abc", "J"};
  size_t i = 0;
  // Read after the warm-up key, so the selection made by that key is not counted among those found
  // in the loop.
  const long before = s_selected;
  for (auto _ : state) jdataview_keynavigate(t.dv, keys[i++ % 5]);
  jdataview_keynavigate(t.dv, "");
  bench_check::done(state, "found", (double)(s_selected - before));
}
BENCHMARK(BM_dataview_typeahead_key)->Unit(benchmark::kMicrosecond);

}  // namespace
