// Watchpoints: their ids, what the monitor records from a watched cord, the
// history ring, tracing following the watchpoints, and the lock shared by the
// monitor and the readers.
#include <string.h>

#include <algorithm>
#include <thread>

#include "core/objects/msgstack.h"
#include "jpatchline_fixture.h"
#include "patcher/history.h"
#include "patcher/wiretap.h"

using namespace cord_test;

namespace {

// Copies the text out of a stack buffer, so the string outlives the call. The buffer's 256 bytes
// are a bound: a longer value could not come back whole, so tests keep their values short.
std::string value_of(t_object *w) {
  char text[256];
  wiretap_valuetext(w, sizeof text, text);
  return text;
}

std::string recent_of(t_object *w) {
  char text[256];
  wiretap_historytext(w, sizeof text, text);
  return text;
}

// Reaches into the watchpoint's struct for its ring, so that tests can count atoms as well as
// messages. The ring belongs to the watchpoint; callers must not free it.
t_history *history_of(t_object *w) { return ((t_wiretap *)w)->w_history; }

// history_totext hands over a block that the caller frees with sysmem_freeptr, hence the copy
// before the release. A null text counts as empty, so an empty ring gives "" whether or not a
// block was made.
std::string whole_text(t_history *h) {
  t_qor_int length = 0;
  char *text = nullptr;
  history_totext(h, 0, 0, &length, &text);
  std::string out = text ? text : "";
  if (text) sysmem_freeptr(text);
  return out;
}

// All six pointers are null, so there is no cord behind it: it only takes an id and counts as a
// watchpoint. Id 0 asks for the lowest free id. The result is null when no id is left.
t_object *bare_watchpoint(t_qor_int id = 0) {
  return wiretap_new(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, id, 0);
}

}  // namespace

class WiretapTest : public CordTest {
 protected:
  // A cord with a watchpoint of the given action.
  t_jpatchline *watched(t_qor_int flags) {
    t_jpatchline *x = connected();
    if (!x) return nullptr;
    std::vector<t_atom> info = atoms_of({9, (double)flags});  // an id, so that action none still makes one
    object_attr_setvalueof(x, gensym("wiretap_info"), 2, info.data());
    return x;
  }
};

// The rows depend on their order, because each id stays taken for the rows after it. With 7 held,
// asking for 7 gives 1; 2000, 0 and -4 are out of range and give 2, 3 and 4; 1000 is still free
// and is kept; asking for it again gives 5.
TEST_F(WiretapTest, IdsKeepTheRequestedOneWhenFreeElseTakeTheLowestFree) {
  EXPECT_EQ(wiretap_newid(7), 7);
  struct {
    t_qor_int requested, expected;
  } cases[] = {{7, 1}, {2000, 2}, {0, 3}, {-4, 4}, {1000, 1000}, {1000, 5}};
  for (const auto &k : cases) EXPECT_EQ(wiretap_newid(k.requested), k.expected) << k.requested;
  // Ids are shared by the whole process, so every id taken above is given back; otherwise later
  // tests would start from a different lowest free one.
  for (t_qor_int id : {1, 2, 3, 4, 5, 7, 1000}) wiretap_freeid(id);
  EXPECT_EQ(wiretap_newid(7), 7);
  wiretap_freeid(7);
}

TEST_F(WiretapTest, AThousandAndFirstWatchpointIsRefusedWithAnErrorLine) {
  std::vector<t_object *> all;
  for (int i = 0; i < QOR_WIRETAP_MAXID; i++) all.push_back(bare_watchpoint());
  EXPECT_EQ(wiretap_count(), QOR_WIRETAP_MAXID);
  // With the table full, 0 means "no id", which is why valid ids start at 1.
  EXPECT_EQ(wiretap_newid(0), 0);
  // Empties the captured console first, so that the single line counted below can only come from
  // the refused watchpoint.
  console_capture::console_lines();
  EXPECT_EQ(bare_watchpoint(), nullptr);
  std::vector<console_capture::Line> lines = console_capture::console_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].kind, 1);
  EXPECT_NE(lines[0].text.find("watchpoint ids"), std::string::npos) << lines[0].text;
  EXPECT_EQ(wiretap_count(), QOR_WIRETAP_MAXID);
  for (t_object *w : all) object_free(w);
  EXPECT_EQ(wiretap_count(), 0);
}

TEST_F(WiretapTest, TheFirstWatchpointStartsTracingAndTheLastEndsIt) {
  // Starts from a known state, since the flag is global and an earlier test may have left it on.
  g_qor_trace = 0;
  t_object *a = bare_watchpoint(), *b = bare_watchpoint();
  EXPECT_EQ(g_qor_trace, 1);
  object_free(a);
  EXPECT_EQ(g_qor_trace, 1);
  object_free(b);
  EXPECT_EQ(g_qor_trace, 0);
}

TEST_F(WiretapTest, WatchedIntsGiveTheLastValueAndTheRecentHistoryNewestFirst) {
  std::vector<std::string> seen;
  make_view(p_, &seen);
  t_jpatchline *x = watched(QOR_WIRETAP_WATCH);
  ASSERT_NE(x, nullptr);
  ASSERT_NE(x->l_wiretap, nullptr);
  // Drops what the view heard while the watchpoint was being made, leaving only the notices of the
  // five ints.
  seen.clear();
  for (t_qor_int i = 1; i <= 5; i++) outlet_int(x->l_outlet, i);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "watchpoint_gotmessage"), 5);
  EXPECT_EQ(wiretap_getcount(x->l_wiretap), 5);
  EXPECT_EQ(value_of(x->l_wiretap), "5");
  // The recent text leaves out the newest value, which the value text already shows, and stops
  // after three: of 1 to 5, 5 is the value, 4 3 2 are recent and 1 is not shown.
  EXPECT_EQ(recent_of(x->l_wiretap), "4 3 2");
  std::vector<double> last = doubles_of(x->l_wiretap, "lastmessage");
  EXPECT_EQ(last, std::vector<double>({5}));
}

TEST_F(WiretapTest, OnlyTheWatchActionTellsTheMonitor) {
  struct {
    t_qor_int flags, count;
  } cases[] = {{0, 0}, {QOR_WIRETAP_BREAK, 0}, {QOR_WIRETAP_WATCH, 2}};
  for (const auto &k : cases) {
    t_jpatchline *x = watched(k.flags);
    ASSERT_NE(x, nullptr);
    ASSERT_NE(x->l_wiretap, nullptr) << k.flags;
    outlet_int(x->l_outlet, 1);
    outlet_int(x->l_outlet, 2);
    EXPECT_EQ(wiretap_getcount(x->l_wiretap), k.count) << k.flags;
    object_free(x);
  }
}

TEST_F(WiretapTest, ChangingTheActionReattachesTheMonitor) {
  t_jpatchline *x = watched(0);
  ASSERT_NE(x->l_wiretap, nullptr);
  outlet_int(x->l_outlet, 1);
  EXPECT_EQ(wiretap_getcount(x->l_wiretap), 0);
  wiretap_setflags(x->l_wiretap, QOR_WIRETAP_WATCH | QOR_WIRETAP_BREAK);
  // The two actions are separate bits that can be set together, and 3 is both of them.
  EXPECT_EQ(wiretap_get_flags(x->l_wiretap), 3);
  outlet_int(x->l_outlet, 1);
  // One, not two: the int sent while the action was 0 is not counted afterwards.
  EXPECT_EQ(wiretap_getcount(x->l_wiretap), 1);
}

TEST_F(WiretapTest, MessagesAreRecordedBySelector) {
  t_jpatchline *x = watched(QOR_WIRETAP_WATCH);
  ASSERT_NE(x->l_wiretap, nullptr);
  t_atom args[2];
  atom_setlong(&args[0], 1);
  atom_setlong(&args[1], 2);
  outlet_anything(x->l_outlet, gensym("foo"), 2, args);
  EXPECT_EQ(value_of(x->l_wiretap), "foo 1 2");
  EXPECT_EQ(whole_text(history_of(x->l_wiretap)), "foo 1 2");
  // The ring counts atoms, not messages: the selector foo and its two arguments make 3.
  EXPECT_EQ(history_getcount(history_of(x->l_wiretap)), 3);
  outlet_list(x->l_outlet, nullptr, 2, args);
  EXPECT_EQ(value_of(x->l_wiretap), "1 2");
  outlet_bang(x->l_outlet);
  EXPECT_EQ(value_of(x->l_wiretap), "bang");
  // Here 3 is the number of messages: foo, the list and the bang. It matches the atom count above
  // only by chance.
  EXPECT_EQ(wiretap_getcount(x->l_wiretap), 3);
}

TEST_F(WiretapTest, NothingIsRecordedWhileTracingIsOff) {
  t_jpatchline *x = watched(QOR_WIRETAP_WATCH);
  ASSERT_NE(x->l_wiretap, nullptr);
  g_qor_trace = 0;
  outlet_int(x->l_outlet, 1);
  EXPECT_EQ(wiretap_getcount(x->l_wiretap), 0);
  // Put back on because the watchpoint still exists at this point and tracing should be on as long
  // as one does.
  g_qor_trace = 1;
}

TEST(HistoryTest, TheRingKeepsTheNewestAtomsOldestFirst) {
  t_history *h = history_new(0);
  ASSERT_NE(h, nullptr);
  // A requested size of 0 selects the default size.
  EXPECT_EQ(h->h_size, QOR_HISTORY_DEFAULT_SIZE);
  for (t_qor_int i = 0; i < 2100; i++) {
    t_atom a;
    atom_setlong(&a, i);
    history_appendatom(h, &a);
  }
  // Of 2100 atoms the ring holds the last 2048, so the first 52 (0 to 51) are overwritten. Index 0
  // is then the value 52 and index 2047 the value 2099.
  EXPECT_EQ(history_getcount(h), 2048);
  t_atom a;
  ASSERT_EQ(history_getatom(h, 0, &a), QOR_ERR_NONE);
  EXPECT_EQ(atom_getlong(&a), 52);
  ASSERT_EQ(history_getatom(h, 2047, &a), QOR_ERR_NONE);
  EXPECT_EQ(atom_getlong(&a), 2099);
  EXPECT_EQ(history_getatom(h, 2048, &a), QOR_ERR_GENERIC);
  EXPECT_EQ(history_getatom(h, -1, &a), QOR_ERR_GENERIC);
  std::string text = whole_text(h);
  EXPECT_EQ(text.rfind("52 53 54 ", 0), 0u) << text.substr(0, 20);
  EXPECT_EQ(text.substr(text.size() - 10), " 2098 2099");
  char recent[256];
  history_textrecent(h, 0, sizeof recent, recent);
  // Again the newest atom, 2099, is skipped and the three before it are listed.
  EXPECT_STREQ(recent, "2098 2097 2096");
  history_clear(h);
  EXPECT_EQ(history_getcount(h), 0);
  history_textrecent(h, 0, sizeof recent, recent);
  EXPECT_STREQ(recent, "");
  EXPECT_EQ(whole_text(h), "");
  object_free(h);
}

TEST(HistoryTest, RecentTextIsBoundedByCountAndBuffer) {
  t_history *h = history_new(8);
  ASSERT_NE(h, nullptr);
  for (t_qor_int i = 1; i <= 2; i++) {
    t_atom a;
    atom_setlong(&a, i);
    history_appendatom(h, &a);
  }
  char text[4];
  history_textrecent(h, 0, sizeof text, text);
  // With only 1 and 2 stored, skipping the newest leaves a single atom to list.
  EXPECT_STREQ(text, "1");
  for (t_qor_int i = 3; i <= 8; i++) {
    t_atom a;
    atom_setlong(&a, i * 1000);
    history_appendatom(h, &a);
  }
  history_textrecent(h, 0, sizeof text, text);
  // The full text would be "7000 6000 5000"; four bytes leave room for three characters and the
  // terminating zero.
  EXPECT_STREQ(text, "700");  // cut to the buffer
  object_free(h);
}

// The scheduler thread records while the main thread reads the cells.
TEST_F(WiretapTest, RecordingAndReadingShareTheWatchpointsLock) {
  t_jpatchline *x = watched(QOR_WIRETAP_WATCH);
  ASSERT_NE(x->l_wiretap, nullptr);
  t_object *w = x->l_wiretap;
  std::thread sender([&] {
    t_atom a;
    for (t_qor_int i = 0; i < 20000; i++) {
      atom_setlong(&a, i);
      // Calls the monitor method directly instead of sending through the cord, so the two threads
      // meet only in the watchpoint. The 1 is the atom count, passed as a pointer-sized argument.
      object_method(w, gensym("monitor"), gensym("int"), (void *)(intptr_t)1, &a);
    }
  });
  // The texts are discarded because their content depends on timing; the loop is there to read
  // while the other thread writes.
  for (int i = 0; i < 2000; i++) {
    value_of(w);
    recent_of(w);
  }
  sender.join();
  // Read after the join, so the count is final; a lost update would make it less than 20000.
  EXPECT_EQ(wiretap_getcount(w), 20000);
}
