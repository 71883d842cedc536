// The console: lines posted from any thread become rows in order, joined by
// their flags, batched into the data view; its commands and "saveto".
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/receiver/qor_receiver_app.h"
#include "app/startup/patcher_api_init.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/console_ring.h"
#include "core/runtime/qor_receiver.h"
#include "core/runtime/sched.h"
#include "core/runtime/sysmem.h"
#include "timing/systimer.h"
#include "core/runtime/tick.h"
#include "dataview_fixture.h"
#include "fake_clipboard.h"
#include "graphics/jfont_installed.h"
#include "patcher/toolwindows_services.h"
#include "kernel_fixture.h"
#include "toolwindows/jqorwindow.h"
#include "toolwindows/jqorwindow_private.h"

namespace {

// An object that posts under a name of its own, as a named print box does.
struct Poster {
  // First in the struct, so a Poster * can be passed wherever the tests need a t_object *.
  t_object ob;
  t_symbol *name;
};

// The name goes out through the parameter; the return value carries nothing. It becomes the name
// of the rows this object posts.
void *poster_postname(Poster *x, t_symbol **name) {
  *name = x->name;
  return nullptr;
}

// The class is built and registered on the first call. The caller frees the poster, and may do so
// while rows posted by it still exist.
Poster *new_poster(const char *name) {
  static t_class *c = [] {
    t_class *k = class_new("consoletestposter", nullptr, nullptr, sizeof(Poster), nullptr, 0);
    class_addmethod(k, QOR_METHOD(poster_postname), "postname", A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  auto *p = (Poster *)object_alloc(c);
  p->name = gensym(name);
  return p;
}

// Raises the queue throttle for a single tick, so that a large backlog is not spread over many,
// and then puts the old value back for the code that runs next.
void run_queue() {
  t_qor_int old = 0;
  sched_setqueuethrottle(30000, &old);
  qor_tick();
  sched_setqueuethrottle(old, nullptr);
}

t_qorviewer *viewer() { return jqorwindow_getinstance()->viewer; }

// The array from qorviewer_allrows ends with a null entry and belongs to the caller. The rows in
// it stay the viewer's, so the pointers returned here go stale once those rows are cleared or cut.
std::vector<t_postrow *> rows() {
  std::vector<t_postrow *> out;
  void **all = qorviewer_allrows(viewer());
  for (void **r = all; r && *r; r++) out.push_back((t_postrow *)*r);
  sysmem_freeptr(all);
  return out;
}

std::vector<std::string> row_texts() {
  std::vector<std::string> out;
  for (t_postrow *r : rows()) out.push_back(r->text);
  return out;
}

// Moves the scheduler's time on, as the running program's timer does.
void advance(double ms) { systimer_settime(systimer_gettime() + ms); }

// Runs the main thread until the console took every waiting line (its
// wake-up may be up to 200 ms away).
void drain_all() {
  // Each round moves the time on by 50 ms, so a wake-up 200 ms away comes within about four. The
  // limit of 1000 rounds ends the loop even if the ring never empties, and the test then fails on
  // its rows instead of hanging.
  for (int i = 0; i < 1000 && console_ring_count(console_ring_get()); i++) {
    run_queue();
    advance(50);
  }
  // An empty ring does not mean the work is over: this last run handles what taking the final
  // lines has put in the queue.
  run_queue();
}

void send_command(const char *name) {
  t_atom rv;
  object_method_typed(jqorwindow_getinstance(), gensym(name), 0, nullptr, &rv);
}

// A recording view of the console's data view, as a console window or
// sidebar view would hold.
struct ConsoleView {
  t_object *pv;
  RecordingView *view;
  ConsoleView() {
    // The factory must be in place before jdataview_patchervis, which makes the view through it;
    // the newest entry in made() is then this one.
    jdataview_setviewfactory(dataview_test::make_view);
    pv = (t_object *)object_alloc(dataview_test::patcherview_class());
    jdataview_patchervis(viewer()->dv, pv, nullptr);
    view = dataview_test::made().back();
    // Forgets what was heard while opening, so the tests count only messages caused by their own
    // posts and commands.
    view->heard.clear();
  }
  ~ConsoleView() {
    jdataview_patcherinvis(viewer()->dv, pv);
    jdataview_setviewfactory(nullptr);
    object_free(pv);
    // Deletes all recorded views, including one a test opened beside this one, so two ConsoleViews
    // must not be alive at the same time.
    for (RecordingView *v : dataview_test::made()) delete v;
    dataview_test::made().clear();
  }
};

// Two answers come back: handled says that the console knows the command, and the return value
// says whether it can be used now. An unknown command fails the test rather than passing for a
// disabled one.
t_qor_int enabled(const char *command) {
  t_qor_int handled = 0;
  auto answer = (t_qor_int)(intptr_t)object_method(jqorwindow_getinstance(), gensym("updatecommand"),
                                                   gensym(command), &handled);
  EXPECT_EQ(handled, 1) << command;
  return answer;
}

class ConsoleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    m_obj_init();
    jpatcher_api_init();
    console_ring_setecho(0);
  }
  // Later tests read their lines from the ring again.
  static void TearDownTestSuite() { jqorwindow_shutdown(); }
  void SetUp() override {
    jqorwindow_getinstance();
    // Lines left by an earlier test are taken in before the clear. The other way round they would
    // turn up as rows in the middle of this test.
    drain_all();
    send_command("qorclearall");
  }
};

// Runs first in the program: the console does not exist yet.
TEST(ConsoleBeforeTest, LinesPostedBeforeTheConsoleAppearInOrder) {
  jpatcher_api_init();
  console_ring_setecho(0);
  ASSERT_EQ(jqorwindow_current(), nullptr);
  // Each dequeued text belongs to the caller and is freed in the loop below, which runs until the
  // ring reports that it is empty; otherwise older lines would add to the 500 counted here.
  char *text;
  while (!console_ring_dequeue(console_ring_get(), nullptr, nullptr, nullptr, nullptr, &text)) sysmem_freeptr(text);
  for (int i = 0; i < 500; i++) post("early %d", i);
  // The first call creates the console, which then finds the 500 lines waiting in the ring.
  ASSERT_NE(jqorwindow_getinstance(), nullptr);
  drain_all();
  std::vector<std::string> texts = row_texts();
  ASSERT_EQ(texts.size(), 500u);
  for (int i = 0; i < 500; i++) EXPECT_EQ(texts[(size_t)i], "early " + std::to_string(i));
}

// The flags are bits: 1 starts a row, 2 adds the entry's text, and 8 keeps joining for as long as
// the poster stays the same. So 3, 2, 6 opens a row with "a", then adds "b" and "c", with a space
// between the pieces.
TEST_F(ConsoleTest, FlagsJoinAndSplitLines) {
  Poster *a = new_poster("A"), *b = new_poster("B");
  struct Entry {
    Poster *from;
    int flags;
    const char *text;
  };
  struct Case {
    const char *what;
    std::vector<Entry> entries;
    std::vector<std::string> rows;  // "name|text"
  } cases[] = {
      {"3, 2, 6 join into one new row", {{a, 3, "a"}, {a, 2, "b"}, {a, 6, "c"}}, {"A|a b c"}},
      {"10 from A, A, B then 4", {{a, 10, "a1"}, {a, 10, "a2"}, {b, 10, "b"}, {b, 4, ""}}, {"A|a1 a2", "B|b"}},
      {"6 after a post appends to its row", {{a, 7, "first"}, {b, 6, "more"}}, {"A|first more"}},
      {"an entry without 2 adds no text", {{a, 7, "one"}, {a, 5, "ignored"}}, {"A|one"}},
      {"an empty text makes no row", {{a, 7, ""}}, {}},
      {"one trailing newline is cut", {{a, 7, "x\n"}, {a, 7, "y\n\n"}}, {"A|x", "A|y\n"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Starts each case without rows, so the comparison covers the whole console and also catches
    // rows that should not have been made.
    send_command("qorclearall");
    for (const Entry &e : c.entries) object_poststring(e.from, 0, e.flags, e.text);
    object_poststring(nullptr, 0, 1, "");  // closes the open row
    drain_all();
    std::vector<std::string> got;
    for (t_postrow *r : rows()) got.push_back(std::string(r->name->s_name) + "|" + r->text);
    EXPECT_EQ(got, c.rows);
  }
  object_free(a);
  object_free(b);
}

TEST_F(ConsoleTest, KindsBecomeRowColours) {
  post("plain");
  error("bad");
  warn("careful");
  bug("odd");
  drain_all();
  std::vector<t_postrow *> r = rows();
  ASSERT_EQ(r.size(), 4u);
  t_qorviewer *v = viewer();
  t_jrgba c;
  // Asks for each row's colour as an even or an odd one, whatever its real position. An odd error
  // row has its red, green and blue divided by 1.07, so a red of 1 becomes about 0.935.
  struct {
    int row, odd;
    t_jrgba want;
  } cases[] = {
      {0, 0, v->brgba}, {0, 1, v->frgba}, {1, 0, v->frgba3}, {2, 0, v->frgba4}, {3, 0, v->frgba5},
      {1, 1, {v->frgba3.red / 1.07, v->frgba3.green / 1.07, v->frgba3.blue / 1.07, v->frgba3.alpha}},
  };
  for (const auto &k : cases) {
    jdataview_getrowcolor(v->dv, r[(size_t)k.row], k.odd, &c);
    EXPECT_NEAR(c.red, k.want.red, 1e-9) << k.row << " " << k.odd;
    EXPECT_NEAR(c.green, k.want.green, 1e-9);
    EXPECT_NEAR(c.blue, k.want.blue, 1e-9);
    // Compared exactly, unlike the three above, because the darker shade leaves alpha as it is.
    EXPECT_EQ(c.alpha, k.want.alpha);
  }
  EXPECT_EQ(v->frgba3.red, 1.);
  EXPECT_NEAR(v->frgba3.green, 0.75, 1e-9);
}

TEST_F(ConsoleTest, OverflowKeepsTenThousandAndReportsTheLoss) {
  for (int i = 0; i < 10001; i++) post("line %d", i);
  drain_all();
  std::vector<t_postrow *> r = rows();
  ASSERT_EQ(r.size(), 10001u);
  EXPECT_STREQ(r[9999]->text, "line 9999");
  EXPECT_EQ(r[10000]->kind, 1);
  EXPECT_STREQ(r[10000]->text,
               "Too many lines (more than 10000) were posted to the Qor Window at once; output truncated.");
  EXPECT_EQ(r[10000]->order - r[0]->order, 10000);
  // The ring takes lines again once emptied.
  post("after");
  drain_all();
  EXPECT_EQ(row_texts().back(), "after");
}

// 200 rows split into 128 and 72. Each batch announces the new row count once and then shows its
// last row, which gives indexes 127 and 199.
TEST_F(ConsoleTest, RowsReachTheDataViewInBatchesOf128) {
  ConsoleView cv;
  RecordingView *view = cv.view;
  for (int i = 0; i < 200; i++) post("row %d", i);
  drain_all();
  EXPECT_EQ(view->count("numrowschanged"), 2);
  ASSERT_EQ(view->count("showrow"), 2);
  std::vector<t_postrow *> r = rows();
  ASSERT_EQ(r.size(), 200u);
  std::vector<void *> shown;
  for (const Heard &h : view->heard)
    if (h.msg == "showrow") shown.push_back(h.data);
  EXPECT_EQ(shown[0], r[127]);
  EXPECT_EQ(shown[1], r[199]);
  EXPECT_EQ(jdataview_getnumrows(viewer()->dv), 200);
}

TEST_F(ConsoleTest, CommandsActOnTheSelectedRows) {
  ConsoleView cv;
  // Long enough to show that copying takes the whole text of a row.
  std::string long_text(600, 'm');
  post("first");
  post("%s", long_text.c_str());
  post("third");
  drain_all();
  std::vector<t_postrow *> r = rows();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(enabled("copy"), 0);
  EXPECT_EQ(enabled("selectall"), 1);
  // The console takes its selection from the view, so the recording view's list stands for what a
  // user would have marked.
  cv.view->selection = {r[0], r[1]};
  EXPECT_EQ(enabled("copy"), 1);
  EXPECT_EQ(enabled("reveal"), 0);  // two rows
  send_command("copy");
  // Copied rows each end in a carriage return, the last one included.
  EXPECT_EQ(fake_clipboard().text, juce::String("first\r" + long_text + "\r"));
  send_command("cut");
  EXPECT_EQ(row_texts(), std::vector<std::string>{"third"});
  EXPECT_EQ(jdataview_getnumrows(viewer()->dv), 1);
  // The two rows selected before have been cut, so their pointers must not stay in the selection
  // when the next command reads it.
  cv.view->selection = {rows()[0]};
  send_command("clr");
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(jdataview_getnumrows(viewer()->dv), 0);
}

TEST_F(ConsoleTest, RevealIsEnabledForARowWhoseObjectWasFreed) {
  ConsoleView cv;
  Poster *gone = new_poster("gone");
  object_post(gone, "last words");
  drain_all();
  // Freed after its line became a row. The row still records that it came from an object, and that
  // is what enables "reveal" and "dialog".
  object_free(gone);
  cv.view->selection = {rows()[0]};
  EXPECT_EQ(enabled("reveal"), 1);
  EXPECT_EQ(enabled("dialog"), 1);
  // The poster is gone by now, so both commands have to return without finding it; afterwards
  // there are no selected boxes to report.
  send_command("reveal");
  send_command("dialog");
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  EXPECT_NE(object_attr_getvalueof(jqorwindow_getinstance(), gensym("selectedboxes"), &ac, &av), QOR_ERR_NONE);
  sysmem_freeptr(av);
  post("plain");
  drain_all();
  // The row of the freed poster is still at index 0, so the new line is at 1.
  cv.view->selection = {rows()[1]};
  EXPECT_EQ(enabled("reveal"), 0);  // posted without an object
}

TEST_F(ConsoleTest, ClearAllEmptiesTheDataViewBeforeFreeingRows) {
  ConsoleView cv;
  for (int i = 0; i < 5; i++) post("r%d", i);
  drain_all();
  send_command("qorclearall");
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(jdataview_getnumrows(viewer()->dv), 0);
  // The number of notices is left open; what counts is that an attached view hears of the change
  // at all.
  EXPECT_GE(cv.view->count("numrowschanged"), 1);
}

// Four threads post while the main thread drains: every line arrives, each
// thread's in its order.
TEST_F(ConsoleTest, ThreadsPostingConcurrentlyArriveInOrder) {
  // 100,000 lines in all, ten times what the ring holds, so the test can pass only if the console
  // empties it while the threads are posting.
  constexpr int kThreads = 4, kPosts = 25000;
  std::vector<std::thread> threads;
  std::atomic<int> done{0};
  for (int t = 0; t < kThreads; t++)
    threads.emplace_back([t, &done] {
      for (int i = 0; i < kPosts; i++) {
        // The ring holds 10,000: posters wait while it is well filled.
        while (console_ring_count(console_ring_get()) > 4000) std::this_thread::yield();
        // One line follows each check, so four threads passing it together bring the count to
        // little more than 4,000, far from the 10,000 at which lines are dropped.
        post("t%d %d", t, i);
      }
      done++;
    });
  // The main thread must keep ticking and moving the time on until all posters finish: they wait
  // while the ring is well filled, so joining them first could block for good.
  while (done.load() < kThreads) {
    qor_tick();
    advance(1);
    usleep(100);
  }
  for (std::thread &th : threads) th.join();
  drain_all();
  std::vector<int> next(kThreads, 0);
  size_t count = 0;
  for (t_postrow *r : rows()) {
    int t = -1, i = -1;
    ASSERT_EQ(sscanf(r->text, "t%d %d", &t, &i), 2) << r->text;
    // Each thread's numbers must come without gap, repeat or swap, while lines of different
    // threads may mix freely. The total below also catches lines missing at the end of a thread's
    // run.
    ASSERT_EQ(i, next[(size_t)t]) << "thread " << t;
    next[(size_t)t]++;
    count++;
  }
  EXPECT_EQ(count, (size_t)(kThreads * kPosts));
}

// What "saveto" writes into a new file, read back.
std::string saved_text() {
  // A writable array, because mkdtemp replaces the X's in place with the name it made.
  char dir[] = "/tmp/qor_console_XXXXXX";
  if (!mkdtemp(dir)) return "(no folder)";
  std::string file = std::string(dir) + "/out.txt";
  t_atom av[2];
  atom_setsym(&av[0], gensym(file.c_str()));
  atom_setlong(&av[1], 0);
  t_atom rv;
  object_method_typed(jqorwindow_getinstance(), gensym("saveto"), 2, av, &rv);
  // Read as binary so that the carriage returns arrive unchanged.
  std::ifstream in(file, std::ios::binary);
  std::stringstream got;
  got << in.rdbuf();
  unlink(file.c_str());
  // Works only on an empty folder, hence after the file has been unlinked.
  rmdir(dir);
  return got.str();
}

TEST_F(ConsoleTest, SavetoWritesVisibleColumnsJoined) {
  Poster *foo = new_poster("foo");
  object_post(foo, "bar");
  post("baz");
  std::string long_text(600, 'x');
  post("%s", long_text.c_str());
  drain_all();
  // A row with a name is written as "name: text" and one without as the text alone; each ends in a
  // carriage return, and the 600 characters are not cut.
  EXPECT_EQ(saved_text(), "foo: bar\rbaz\r" + long_text + "\r");
  object_free(foo);
}

// The delete key takes the selected rows out of the data view; a save
// afterwards leaves them out too.
TEST_F(ConsoleTest, SavetoLeavesOutRowsTheDeleteKeyRemoved) {
  ConsoleView cv;
  post("keep 1");
  post("drop");
  post("keep 2");
  drain_all();
  cv.view->selection = {rows()[1]};
  // Works on the data view directly and not through a console command, so the save has to follow
  // what the data view still holds.
  jdataview_deleteselectedrows(viewer()->dv);
  EXPECT_EQ(jdataview_getnumrows(viewer()->dv), 2);
  EXPECT_EQ(saved_text(), "keep 1\rkeep 2\r");
}

TEST_F(ConsoleTest, SavetoReportsAFileItCannotCreate) {
  post("something");
  drain_all();
  send_command("qorclearall");  // the report itself becomes a row
  post("something");
  drain_all();
  t_atom av[2];
  atom_setsym(&av[0], gensym("/nonexistent_dir_qor/out.txt"));
  atom_setlong(&av[1], 0);
  t_atom rv;
  object_method_typed(jqorwindow_getinstance(), gensym("saveto"), 2, av, &rv);
  // The report goes through the ring like any other line, so it becomes a row only after another
  // drain. It is then the second row, behind "something".
  drain_all();
  std::vector<t_postrow *> r = rows();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[1]->kind, 1);
  EXPECT_NE(strstr(r[1]->text, "cannot create"), nullptr) << r[1]->text;
}

TEST_F(ConsoleTest, SortByTimeOrdersByPostingAcrossClears) {
  post("one");
  drain_all();
  // Copied as a number, since the clear takes away the row it came from.
  t_qor_int first = rows()[0]->order;
  send_command("qorclearall");
  post("two");
  post("three");
  drain_all();
  std::vector<t_postrow *> r = rows();
  ASSERT_EQ(r.size(), 2u);
  // Clearing does not restart the numbering, so orders can be compared across clears.
  EXPECT_GT(r[0]->order, first);
  EXPECT_EQ(r[1]->order, r[0]->order + 1);
  t_qor_int count = 1;
  t_atom value;
  jdataview_getcellvalue(viewer()->dv, gensym("order"), r[1], &count, &value);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(atom_getlong(&value), r[1]->order);
  send_command("sortbytime");
  // The data view's first row after sorting is the one posted earlier, "two".
  EXPECT_EQ(jdataview_id2row(viewer()->dv, jdataview_getnthsection(viewer()->dv, 0), 0), r[0]);
}

TEST_F(ConsoleTest, CellTextIsCutAtUtf8Boundaries) {
  post("ab\xc3\xa9");  // "abé": the last character takes two bytes
  drain_all();
  // Room for three bytes and the terminator. "ab" takes two and the next character needs two more,
  // so a plain cut would keep half of it; the text stops after "ab" instead.
  char text[4];
  jdataview_getcelltext(viewer()->dv, gensym("message"), rows()[0], text, sizeof text);
  EXPECT_STREQ(text, "ab");
  char whole[16];
  jdataview_getcelltext(viewer()->dv, gensym("message"), rows()[0], whole, sizeof whole);
  EXPECT_STREQ(whole, "ab\xc3\xa9");
}

TEST_F(ConsoleTest, GetposAnswersZero) {
  // Start values other than 0 show that the call really writes both.
  short x = 5, y = 7;
  post_getpos(&x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
}

}  // namespace

namespace {

// A null object and one that lives in no patcher both give null. object_inspect returns nothing to
// compare, so the test only requires that it comes back.
TEST_F(ConsoleTest, RevealFindsNoViewForObjectsOutsidePatchers) {
  Poster *loose = new_poster("loose");
  EXPECT_EQ(object_reveal(nullptr, 1), nullptr);
  EXPECT_EQ(object_reveal(&loose->ob, 1), nullptr);
  t_object *o = &loose->ob;
  EXPECT_EQ(object_show(1, &o, nullptr), nullptr);
  EXPECT_EQ(object_show_ifvisible(1, &o, nullptr), nullptr);
  object_inspect(1, &o);
  object_free(loose);
}

}  // namespace

namespace {

TEST_F(ConsoleTest, DropfilesTakesExistingFullPathsOnly) {
  struct {
    const char *path;
    const char *report;
  } cases[] = {
      {"relative/file.txt", "is not a full path"},
      {"/nonexistent_dir_qor/none.txt", "no such file"},
  };
  for (const auto &k : cases) {
    send_command("qorclearall");
    t_atom a;
    atom_setsym(&a, gensym(k.path));
    t_atom rv;
    object_method_typed(jqorwindow_getinstance(), gensym("dropfiles"), 1, &a, &rv);
    drain_all();
    // Each refused path leaves exactly one row, its report; the check also guards the access to
    // the first row below.
    ASSERT_EQ(rows().size(), 1u) << k.path;
    EXPECT_NE(strstr(rows()[0]->text, k.report), nullptr) << rows()[0]->text;
  }
}

TEST_F(ConsoleTest, RectanglePreferenceKeepsAtLeast100) {
  t_object *q = (t_object *)qor_receiver();
  ASSERT_EQ(object_attr_setparse(q, gensym("qorwindow_rect"), "10 10 50 50"), QOR_ERR_NONE);
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  ASSERT_EQ(object_attr_getvalueof(q, gensym("qorwindow_rect"), &ac, &av), QOR_ERR_NONE);
  ASSERT_EQ(ac, 4);
  // The position is kept, while the width and height of 50 are raised to 100.
  const double want[4] = {10, 10, 100, 100};
  for (int i = 0; i < 4; i++) EXPECT_EQ(atom_getfloat(av + i), want[i]);
  sysmem_freeptr(av);
  // The receiver outlives this test, so the small rectangle is replaced before others read it.
  object_attr_setparse(q, gensym("qorwindow_rect"), "730 100 575 480");
}

TEST_F(ConsoleTest, FontPreferencesChangeTheSettingsOnly) {
  t_object *q = (t_object *)qor_receiver();
  const double before = jdataview_getfontsize(viewer()->dv);
  object_attr_setlong(q, gensym("qorwindow_fontsize"), 16);
  object_attr_setsym(q, gensym("qorwindow_fontname"), gensym("DejaVu Sans"));
  EXPECT_EQ(jqorwindow_fontsize(), 16);
  EXPECT_EQ(jqorwindow_fontname(), gensym("DejaVu Sans"));
  EXPECT_EQ(object_attr_getlong(q, gensym("qorwindow_fontsize")), 16);
  // The preferences reach the stored settings but leave the data view already made with the size
  // it had.
  EXPECT_EQ(jdataview_getfontsize(viewer()->dv), before);
  object_attr_setlong(q, gensym("qorwindow_fontsize"), 0);  // not above 0: kept
  EXPECT_EQ(jqorwindow_fontsize(), 16);
  // A family that is not installed is kept as the one drawn in its place.
  jqorwindow_setfont(jqorwindow_getinstance(), gensym("Arial"), 12);
  EXPECT_EQ(jqorwindow_fontname(), jfont_installed_family("Arial"));
  EXPECT_EQ(jdataview_getfontname(viewer()->dv), jqorwindow_fontname());
  EXPECT_EQ(jdataview_getfontsize(viewer()->dv), 12);
  EXPECT_EQ(jdataview_getheight(viewer()->dv), qorviewer_rowheight(jqorwindow_fontname(), 12));
}

}  // namespace

namespace {

// The console window's view and a sidebar view show one data view: a clear
// in one empties both.
TEST_F(ConsoleTest, WindowAndSidebarViewsClearTogether) {
  ConsoleView window;
  auto *sidebar_pv = (t_object *)object_alloc(dataview_test::patcherview_class());
  jdataview_patchervis(viewer()->dv, sidebar_pv, nullptr);
  // The factory set by window is still in force, so this view records too and is the newest in
  // made(). Nothing here deletes it: window's destructor does.
  RecordingView *sidebar = dataview_test::made().back();
  sidebar->heard.clear();
  for (int i = 0; i < 3; i++) post("shared %d", i);
  drain_all();
  // Three rows fit in one batch of 128, so each view hears of them once.
  EXPECT_EQ(window.view->count("numrowschanged"), 1);
  EXPECT_EQ(sidebar->count("numrowschanged"), 1);
  window.view->heard.clear();
  sidebar->heard.clear();
  send_command("qorclearall");
  EXPECT_GE(window.view->count("numrowschanged"), 1);
  EXPECT_GE(sidebar->count("numrowschanged"), 1);
  EXPECT_EQ(jdataview_getnumrows(viewer()->dv), 0);
  // The sidebar is detached before its patcher view is freed, and both happen before window goes
  // out of scope and deletes the recording views.
  jdataview_patcherinvis(viewer()->dv, sidebar_pv);
  object_free(sidebar_pv);
}

}  // namespace

TEST_F(ConsoleTest, TheQueueHandsOutEntriesOldestFirst) {
  t_jqorwindow *x = jqorwindow_getinstance();
  Poster *a = new_poster("A");
  // No tick runs between here and the dequeues, so the console cannot take these entries first.
  // The trailing newline is cut on the way: "one\n" comes out as "one".
  jqorwindow_enqueue(x, (t_object *)a, gensym("A"), 1, 7, "one\n");
  jqorwindow_enqueue(x, nullptr, gensym(""), 2, 6, "two");
  struct Want {
    t_object *object;
    const char *name, *text;
    char kind, flags;
  } wants[] = {{(t_object *)a, "A", "one", 1, 7}, {nullptr, "", "two", 2, 6}};
  for (const Want &w : wants) {
    // Starts as a value no entry has, so the null object of the second entry shows that the call
    // wrote it; kind and flags start at -1 for the same reason.
    t_object *o = (t_object *)1;
    t_symbol *name = nullptr;
    char kind = -1, flags = -1, *text = nullptr;
    ASSERT_EQ(jqorwindow_dequeue(x, &o, &name, &kind, &flags, &text), 0) << w.text;
    EXPECT_EQ(o, w.object);
    EXPECT_STREQ(name->s_name, w.name);
    EXPECT_STREQ(text, w.text);
    EXPECT_EQ(kind, w.kind);
    EXPECT_EQ(flags, w.flags);
    // The text handed out belongs to the caller.
    sysmem_freeptr(text);
  }
  t_object *o = nullptr;
  t_symbol *name = nullptr;
  char kind = 0, flags = 0, *text = nullptr;
  // With both entries taken, the queue answers -1 instead of 0.
  EXPECT_EQ(jqorwindow_dequeue(x, &o, &name, &kind, &flags, &text), -1);
  // A line kept for the console reaches its rows once the store is emptied.
  prepost_new(a, 0, 7, "kept for later");
  prepost_empty();
  drain_all();
  std::vector<std::string> texts = row_texts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), "kept for later");
  object_free(a);
}
