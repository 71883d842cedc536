// A data view test bench: a recording fake of the views, a stand-in patcher
// view that takes contained components, and a client object answering cell
// questions from rows that carry their texts and values.
#pragma once

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sched.h"
#include "core/runtime/tick.h"
#include "kernel_fixture.h"
#include "toolwindows/dataview_interface.h"
#include "toolwindows/jdataview.h"

// A row: its texts by column name and its value.
struct TestRow {
  // A data view is given a row's address as its identity, so a vector of rows must not grow or be
  // moved after its rows have been added.
  std::map<std::string, std::string> texts;
  float value = 0;
};

// One notification as a view heard it.
struct Heard {
  std::string msg;
  // The pointer as it was passed. It may be stale once the notification returns, so later checks
  // should read the copied cell.
  void *data;
  t_celldesc cell;  // a copy when the data is a cell description
};

// Stands in for a real view: it stores each notification in order, answers selection, sort column
// and viewport questions from public fields that a test sets, and notes what it was asked to do in
// others. It has no component of its own.
class RecordingView : public DataViewInterface {
 public:
  explicit RecordingView(t_object *pv = nullptr) : patcherview(pv) {}

  void handleNotification(t_jdataview *, t_symbol *msg, void *data) override {
    // The -2 presets mark an entry that carried no cell description, so they cannot be mistaken
    // for a real row 0.
    Heard h{msg->s_name, data, {-2, -2, nullptr, 0}};
    // Only for these messages is the data read as a cell description; for others it may point to
    // something else, and the cast would be wrong. A new message that carries a cell has to be
    // added here to be copied.
    static const char *cells[] = {"rowchanged", "1cellchanged", "rowenabled", "cellenabled", "selectcell", "editcell"};
    for (const char *c : cells)
      if (h.msg == c && data) h.cell = *(t_celldesc *)data;
    heard.push_back(h);
    // Runs after the entry is stored, so the callback finds it in the list. It receives the local
    // copy, which stays valid even if the callback clears that list.
    if (onHeard) onHeard(h);
  }
  void patchervis(t_object *pv) override { patcherview = pv; }
  // Sets a flag only; the patcher view pointer is kept.
  void patcherinvis(t_object *) override { invised = true; }
  t_object *getPatcherView() override { return patcherview; }
  juce::Component *getComponent() override { return nullptr; }
  void dataviewFreed() override { freed = true; }
  void deferredInitHack() override { inits++; }
  void deselect() override { selection.clear(); }
  void getSelection(std::vector<void *> &rows) override { rows = selection; }
  int selectedRowCount() override { return (int)selection.size(); }
  void getRowsForSection(t_jdataview_section *s, std::vector<void *> &rows) override {
    rows.clear();
    // Passes no data view, so the lookup has to work from the section alone; a null row ends the
    // walk.
    for (t_qor_int i = 0; void *r = jdataview_id2row(nullptr, s, i); i++) rows.push_back(r);
  }
  int getSortColumn() override { return sortColumn; }
  void selectRowInSection(t_jdataview_section *s, int index, bool, bool) override {
    selectedIn = s;
    selectedIndex = index;
  }
  bool setScrollBarsShown(bool v, bool h) override {
    // Remembers the request and answers whether a viewport exists, which a test can turn off
    // through hasViewport.
    scrollShown = {v, h};
    return hasViewport;
  }

  // The messages heard, in order, as one text.
  std::string messages() const {
    std::string out;
    for (const Heard &h : heard) out += (out.empty() ? "" : " ") + h.msg;
    return out;
  }
  int count(const char *msg) const {
    int n = 0;
    for (const Heard &h : heard) n += h.msg == msg;
    return n;
  }

  t_object *patcherview;
  std::vector<Heard> heard;
  std::function<void(const Heard &)> onHeard;  // runs as each message is heard
  std::vector<void *> selection;
  bool invised = false, freed = false, hasViewport = true;
  // The index -9 means that no row has been selected through the view yet.
  int inits = 0, sortColumn = 0, selectedIndex = -9;
  t_jdataview_section *selectedIn = nullptr;
  std::pair<bool, bool> scrollShown{false, false};
};

// A client object whose cell questions read TestRow pointers.
struct TestClient {
  // Has to stay first, because pointers to the struct are cast to t_object and back.
  t_object ob;
  std::vector<std::string> *log;
};

// One log shared by all tests and test clients in the program. SetUp empties it, so a test sees
// only its own entries.
inline std::vector<std::string> &dataview_log() {
  static std::vector<std::string> log;
  return log;
}

namespace dataview_test {

// A row without a text for the column answers with empty text. A longer text is cut to fit the
// size, terminator included.
inline void *getcelltext(TestClient *, t_symbol *col, TestRow *row, char *text, t_qor_int size) {
  auto it = row->texts.find(col->s_name);
  snprintf(text, (size_t)size, "%s", it == row->texts.end() ? "" : it->second.c_str());
  return nullptr;
}

inline void *getcellvalue(TestClient *, t_symbol *, TestRow *row, t_qor_int *count, t_atom *values) {
  *count = 1;
  // Every column gets the same value. One atom is written without looking at the incoming count,
  // so the caller must offer room for at least one.
  atom_setfloat(values, row->value);
  return nullptr;
}

inline void *record2(TestClient *, t_symbol *col, void *row, const char *what) {
  char line[128];
  // Writes a dash for a null column. The row appears as its address, so an expected line has to be
  // formatted from the same pointer.
  snprintf(line, sizeof line, "%s %s %p", what, col ? col->s_name : "-", row);
  dataview_log().push_back(line);
  return nullptr;
}

inline void *selected(TestClient *x, t_symbol *col, void *row) { return record2(x, col, row, "selected"); }
// Leaves out its third argument, so the logged line does not depend on where the sort data lies in
// memory.
inline void *sortdata(TestClient *x, t_symbol *col, void *) { return record2(x, col, nullptr, "sortdata"); }

// A stand-in patcher view: it records the boxes given contained components.
struct TestPatcherView {
  t_object ob;
  int contained;
};

inline void *setcontainedcomponent(TestPatcherView *x, t_object *, void *) {
  x->contained++;
  return nullptr;
}

// Built and registered on the first call only. The missing methods matter too: the test of a
// silent client relies on this class having no answer for tooltips, cell components or colouring
// by cell.
inline t_class *client_class() {
  static t_class *c = [] {
    t_class *k = class_new("dvtestclient", nullptr, nullptr, sizeof(TestClient), nullptr, 0);
    class_addmethod(k, QOR_METHOD(getcelltext), "getcelltext", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(getcellvalue), "getcellvalue", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(selected), "selected", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(sortdata), "sortdata", A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

inline t_class *patcherview_class() {
  static t_class *c = [] {
    t_class *k = class_new("dvtestpatcherview", nullptr, nullptr, sizeof(TestPatcherView), nullptr, 0);
    class_addmethod(k, QOR_METHOD(setcontainedcomponent), "setcontainedcomponent", A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

// Holds every view the factory has made, newest last, and owns them until TearDown deletes them.
inline std::vector<RecordingView *> &made() {
  static std::vector<RecordingView *> views;
  return views;
}

inline DataViewInterface *make_view(t_jdataview *) {
  made().push_back(new RecordingView());
  return made().back();
}

}  // namespace dataview_test

// Gives each test a fresh data view with a logging client and a factory that produces recording
// views. Tests attach views through view(), add rows they own themselves, and call tick() to
// deliver queued work.
class DataViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    jdataview_initclass();
    jdataview_setviewfactory(dataview_test::make_view);
    dataview_log().clear();
    dv = jdataview_new();
    client = (TestClient *)object_alloc(dataview_test::client_class());
    jdataview_setclient(dv, (t_object *)client);
  }
  void TearDown() override {
    // Queued work may still refer to the data view, its views or its client, so it runs while all
    // of them exist.
    tick();
    // The data view goes first, since it can still reach its views, client and patcher views while
    // being freed. The null check lets a test free it early and clear the member.
    if (dv) object_free(dv);
    for (t_object *o : objects) object_free(o);
    for (RecordingView *v : dataview_test::made()) delete v;
    dataview_test::made().clear();
    jdataview_setviewfactory(nullptr);
    object_free(client);
  }

  // Runs the queued main-thread work, all of it.
  static void tick() {
    t_qor_int old = 0;
    // Raises the throttle for a single tick so that the queue can drain, then puts the old setting
    // back for whatever runs next.
    sched_setqueuethrottle(30000, &old);
    qor_tick();
    sched_setqueuethrottle(old, nullptr);
  }

  // A new view over a fresh stand-in patcher view.
  RecordingView *view() {
    auto *pv = (t_object *)object_alloc(dataview_test::patcherview_class());
    objects.push_back(pv);
    jdataview_patchervis(dv, pv, nullptr);
    // Relies on the call above having made a view through the factory, which puts it at the end of
    // the list.
    RecordingView *v = dataview_test::made().back();
    // Drops what was sent while the view was being attached, so tests count only messages they
    // cause.
    v->heard.clear();
    return v;
  }

  // Rows with the given texts in column "name".
  std::vector<TestRow> rowsNamed(std::initializer_list<const char *> names) {
    std::vector<TestRow> out;
    for (const char *n : names) {
      TestRow r;
      r.texts["name"] = n;
      out.push_back(r);
    }
    return out;
  }

  // Takes the rows by reference because their addresses are stored; the caller's vector has to
  // stay in place while the data view uses them.
  void addAll(std::vector<TestRow> &rows, t_jdataview_section *s = nullptr) {
    for (TestRow &r : rows) {
      if (s)
        jdataview_addrowtosection(dv, s, &r);
      else
        jdataview_addrow(dv, &r);
    }
  }

  // The column "name"'s texts of a section's rows in order.
  std::string order(t_jdataview_section *s = nullptr) {
    // Without a section the first one is read, which is where the tests find rows added with no
    // section named.
    if (!s) s = jdataview_getnthsection(dv, 0);
    std::string out;
    for (t_qor_int i = 0; auto *r = (TestRow *)jdataview_id2row(dv, s, i); i++)
      out += (i ? " " : "") + r->texts["name"];
    return out;
  }

  t_jdataview *dv = nullptr;
  TestClient *client = nullptr;
  // Extra objects a test allocates; TearDown frees them after the data view.
  std::vector<t_object *> objects;
};
