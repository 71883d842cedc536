// The qor receiver: its attributes, settings and their getters, overdrive
// lock, diagnostics, URL launching and the quit sequence.
#include <math.h>

#include <string>
#include <thread>
#include <vector>

#include "core/console_capture.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/legacy_install.h"
#include "core/runtime/legacy_points.h"
#include "core/objects/msgstack.h"
#include "core/runtime/qelem.h"
#include "core/runtime/qor_receiver.h"
#include "app/receiver/qor_receiver_app.h"
#include "core/runtime/sched.h"
#include "core/runtime/sched_atomic.h"
#include "core/qor_receiver_fixture.h"
#include "timing/systimer.h"

using console_capture::console_texts;

namespace {

// Taken from the live receiver, so the checks see the class that is actually bound to the name
// qor.
t_class *qor_class() { return object_class(qor_receiver()); }

// Gives -1 for a selector the class does not have, so a missing message cannot pass for a
// documented one, whose flag reads as 0.
t_qor_int method_flag(const char *selector) {
  t_object *mo = class_getmethod_object(qor_class(), gensym(selector));
  return mo ? object_attr_getlong(mo, gensym("undocumented")) : -1;
}

}  // namespace

TEST_F(QorReceiverFixture, IsBoundToQorWithTheConstructorDefaults) {
  EXPECT_EQ(gensym("qor")->s_thing, (t_object *)qor_);
  EXPECT_EQ(object_classname(qor_), gensym("qor"));
  struct {
    const char *attr;
    double value;
  } const rows[] = {{"eventinterval", 2},  {"mixerlatency", 30.0}, {"mixerramptime", 10.0}, {"mixerparallel", 0},
                    {"mixerasyncmode", 0}, {"mixergbitmode", 0},   {"usedynamicdocs", 1},   {"openqorzip", 1},
                    {"scrollbarmode", 2},  {"quitting", 0}};
  // Integer and float attributes are both read as floats, so one table can hold all the defaults.
  for (const auto &r : rows) EXPECT_DOUBLE_EQ(object_attr_getfloat(qor_, gensym(r.attr)), r.value) << r.attr;
  EXPECT_EQ(gensym("#N")->s_thing, &g_qor_qnewobj);
  // This name is bound to the address of the variable itself, not to the object the variable may
  // point to.
  EXPECT_EQ(gensym("g_qor_newest")->s_thing, (t_object *)&g_qor_newest);
  // Both names share one placeholder object.
  EXPECT_EQ(gensym("glimra")->s_thing, gensym("vyx")->s_thing);
  EXPECT_NE(gensym("glimra")->s_thing, nullptr);
  // Once a placeholder exists, asking for one gives it back.
  EXPECT_EQ(glimradummy_new(), (void *)gensym("glimra")->s_thing);
}

TEST_F(QorReceiverFixture, AttributesAreInvisibleAndWindowFieldsAreNotUserSettable) {
  const char *const names[] = {"activewindow", "activenonfloatingwindow", "eventinterval", "fontpanelfontname",
                               "fontpanelfontsize", "mixerlatency", "mixerramptime", "mixerparallel",
                               "mixerasyncmode", "mixergbitmode", "usedynamicdocs", "openqorzip", "scrollbarmode",
                               "fontpanelfontface", "fontpanelfontcolor", "quitting"};
  for (const char *name : names) {
    // An attribute is itself an object with attributes, so invisible is read from it and not from
    // the receiver.
    t_object *a = class_attr_get(qor_class(), gensym(name));
    ASSERT_NE(a, nullptr) << name;
    EXPECT_EQ(object_attr_getlong(a, gensym("invisible")), 1) << name;
  }
  // The two checks form a pair: quitting is closed to the user while eventinterval stays open, so
  // the flag is not simply the same for the whole class.
  EXPECT_EQ(attr_usercanset(class_attr_get(qor_class(), gensym("quitting"))), 0);
  EXPECT_EQ(attr_usercanset(class_attr_get(qor_class(), gensym("eventinterval"))), 1);
  EXPECT_EQ(object_attr_getsym(class_attr_get(qor_class(), gensym("fontpanelfontname")), gensym("default")),
            gensym("Arial"));
}

TEST_F(QorReceiverFixture, FontPanelColourTakesFourComponents) {
  t_atom rgba[4];
  // The components become 0.25, 0.5, 0.75 and 1.0, each different so that a swapped position would
  // show.
  for (int i = 0; i < 4; ++i) atom_setfloat(rgba + i, 0.25 * (i + 1));
  ASSERT_EQ(object_attr_setvalueof(qor_, gensym("fontpanelfontcolor"), 4, rgba), QOR_ERR_NONE);
  EXPECT_DOUBLE_EQ(qor_->fontpanelfontcolor[0], 0.25);
  EXPECT_DOUBLE_EQ(qor_->fontpanelfontcolor[3], 1.0);
  // Missing components take black's.
  ASSERT_EQ(object_attr_setvalueof(qor_, gensym("fontpanelfontcolor"), 1, rgba), QOR_ERR_NONE);
  EXPECT_DOUBLE_EQ(qor_->fontpanelfontcolor[0], 0.25);
  // The first call left 0.5 here, so 0 shows that a missing component is reset and not kept. The
  // fourth falls back to 1, because black is opaque.
  EXPECT_DOUBLE_EQ(qor_->fontpanelfontcolor[1], 0.0);
  EXPECT_DOUBLE_EQ(qor_->fontpanelfontcolor[3], 1.0);
  // Writes the fields directly, so all four, alpha included, end as 0.
  for (double &c : qor_->fontpanelfontcolor) c = 0.0;
}

TEST_F(QorReceiverFixture, MessagesCarryTheirDocumentationFlag) {
  struct {
    const char *selector;
    t_qor_int undocumented;
  } const rows[] = {{"seteventinterval", 0}, {"geteventinterval", 0}, {"quit", 0},       {"openfile", 0},
                    {"launchbrowser", 0},    {"debug", 0},            {"quitnow", 1},    {"makepqdv", 1},
                    {"takedump", 1},         {"launch_browser", 1},   {"lockoverdrive", 1}, {"v2", 1}};
  // The selector is part of the failure text, because the values alone would not tell which row
  // failed.
  for (const auto &r : rows) EXPECT_EQ(method_flag(r.selector), r.undocumented) << r.selector;
}

TEST_F(QorReceiverFixture, SettersIgnoreValuesOutOfRangeAndGettersReply) {
  // The refresh rows change this global, and the rate they end on need not be the one the program
  // started with.
  const double flushrate = g_qor_flushrate;
  // Order matters here, since each value stays set for the next row. A setter is typically first
  // given a value it must ignore, then one it must keep, and then its default again: setslop 0.5
  // leaves 25, setslop 30 gives 30 and setslop 25 restores it. The limits differ, too: 0 is
  // refused as an event interval but is a valid sleep time.
  struct {
    const char *set;
    const char *get;
    const char *reply;
  } const rows[] = {
      {"seteventinterval 0", "geteventinterval", "int 2"},   {"seteventinterval -3", "geteventinterval", "int 2"},
      {"seteventinterval 5", "geteventinterval", "int 5"},   {"seteventinterval 2", "geteventinterval", "int 2"},
      {"setsleep -1", "getsleep", "int 0"},                  {"setsleep 7", "getsleep", "int 7"},
      {"setsleep 0", "getsleep", "int 0"},                   {"setslop 0.5", "getslop", "float 25"},
      {"setslop 30", "getslop", "float 30"},                 {"setslop 25", "getslop", "float 25"},
      {"setpollthrottle 0", "getpollthrottle", "int 20"},    {"setpollthrottle 7", "getpollthrottle", "int 7"},
      {"setpollthrottle 20", "getpollthrottle", "int 20"},   {"setqueuethrottle 0", "getqueuethrottle", "int 10"},
      {"setqueuethrottle 3", "getqueuethrottle", "int 3"},   {"setqueuethrottle 10", "getqueuethrottle", "int 10"},
      {"setsysqelemthrottle 0", "getsysqelemthrottle", "int 1000"},
      {"setsysqelemthrottle 5", "getsysqelemthrottle", "int 5"},
      {"setsysqelemthrottle 1000", "getsysqelemthrottle", "int 1000"},
      {"refreshrate 60", "getrefreshrate", "float 60"},      {"refreshrate 0", "getrefreshrate", "float 60"},
      {"refreshrate 30", "getrefreshrate", "float 30"},      {"enablerefresh 0", "getenablerefresh", "int 0"},
      {"enablerefresh 1", "getenablerefresh", "int 1"},
  };
  for (const auto &r : rows) {
    send_text(r.set);
    EXPECT_EQ(ask(r.get), std::vector<std::string>{r.reply}) << r.set;
  }
  g_qor_flushrate = flushrate;
}

TEST_F(QorReceiverFixture, RefreshRateIsKeptAsAPeriod) {
  const double saved = g_qor_flushrate;
  send_text("refreshrate 60");
  // The period is 1000 divided by the rate: 1000 / 60 = 16.666667 milliseconds.
  EXPECT_NEAR(g_qor_flushrate, 16.666667, 1e-6);
  send_text("refreshrate -50");
  // A negative rate is converted as well, 1000 / -50 = -20, while the table above shows a rate of
  // 0 being ignored.
  EXPECT_NEAR(g_qor_flushrate, -20.0, 1e-9);
  g_qor_flushrate = saved;
}

TEST_F(QorReceiverFixture, GettersWithoutABoundThingDoNothing) {
  // The getters find their destination through this binding. With nothing bound they must return
  // without sending, and the probe must record nothing.
  reply_->s_thing = nullptr;
  for (const char *getter : {"geteventinterval", "getslop", "getrefreshrate", "getversion", "checkpreempt"})
    EXPECT_TRUE(ask(getter).empty()) << getter;
  // Rebinds the probe, so the fixture gets the name back as it set it up.
  reply_->s_thing = probe_;
}

TEST_F(QorReceiverFixture, SchedulerIntervalAcceptsOneToTwenty) {
  // The increment is read and stored through the scheduler's own load and store calls, not by
  // plain access to the variable.
  const double saved = sched_load_double(&g_timer_increment);
  // Starts from 1, so a rejected value shows as an unchanged reply. Neither 0.5 nor 25 may replace
  // it, while 20, the upper limit itself, is accepted.
  systimer_setinterval(1.0);
  for (const char *rejected : {"interval 0.5", "interval 25"}) {
    send_text(rejected);
    EXPECT_EQ(ask("sendinterval"), std::vector<std::string>{"float 1"}) << rejected;
  }
  send_text("interval 20");
  EXPECT_EQ(ask("sendinterval"), std::vector<std::string>{"float 20"});
  sched_store_double(&g_timer_increment, saved);
}

TEST_F(QorReceiverFixture, GetVersionRepliesThePackedVersion) {
  // The expected number is computed from the running version, so the test does not need changing
  // when the version does.
  EXPECT_EQ(ask("getversion"), std::vector<std::string>{"int " + std::to_string(qorversion())});
}

TEST_F(QorReceiverFixture, OverdriveLockRestoresTheStateOfTheFirstLock) {
  // Run once from each state: a lock that forgot the earlier setting and ended on a fixed value
  // would pass from one of them but not from both.
  for (char start : {(char)0, (char)1}) {
    send_text(std::string("preempt ") + (start ? "1" : "0"));
    EXPECT_EQ(sched_load(&qor_preempt), start);
    EXPECT_EQ(ask("checkpreempt"), std::vector<std::string>{start ? "int 1" : "int 0"});
    qor_lockoverdrive(qor_, 0);
    EXPECT_EQ(sched_load(&qor_preempt), 0);
    qor_lockoverdrive(qor_, 0);
    qor_unlockoverdrive(qor_, 0);
    EXPECT_EQ(sched_load(&qor_preempt), 1);  // still locked: pre-emption stays off only when asked
    qor_unlockoverdrive(qor_, 0);
    // After as many unlocks as locks the flag is back at the value it had before the first lock.
    EXPECT_EQ(sched_load(&qor_preempt), start) << (int)start;
  }
  // Leaves pre-emption off whichever pass ran last.
  send_text("preempt 0");
}

TEST_F(QorReceiverFixture, DiagnosticsPostTheirLines) {
  // Empties the console first, because the rows below compare the complete output of each message.
  console_texts();
  struct {
    const char *text;
    std::vector<std::string> lines;
  } const rows[] = {
      {"goto 1 1 1904", {"0"}},
      {"goto 1 2 1904", {"15180"}},
      {"test2floats 1.5 2", {"f1=1.500000, f2=2.000000"}},
      {"test5floats 1 2 3 4 5", {"f1=1.000000, f2=2.000000, f3=3.000000, f4=4.000000, f5=5.000000"}},
      {"debug 1", {"turning on debugging"}},
      {"debug 0", {"turning off debugging"}},
      {"printsymvalue qor_receiver_unbound_name", {"qor_receiver_unbound_name value 0 (0)"}},
  };
  for (const auto &r : rows) {
    send_text(r.text);
    EXPECT_EQ(console_texts(), r.lines) << r.text;
  }
  // The debug 0 row comes after debug 1, so the switch itself must be off again, not just the text
  // posted.
  EXPECT_EQ(g_qor_debug, 0);
}

TEST_F(QorReceiverFixture, DebuggerBreaksLeaveTheProcessRunningWithoutADebugger) {
  // Under a debugger these would stop here, which is what they are for.
  send_text("debugbreak");
  send_text("crash");
  send_text("mempagetest");
  const std::vector<std::string> lines = console_texts();
  // This line is posted by the last of the three messages, so finding it shows that the program
  // ran on past the two before it.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "mempagetest: ok"), lines.end());
}

TEST_F(QorReceiverFixture, SwitchesStoreZeroOrOne) {
  // Any value other than zero is stored as 1, so 5 reads back as 1 and not as 5.
  for (const char *v : {"5", "0", "1"}) {
    send_text(std::string("notypeinfo ") + v);
    EXPECT_EQ(g_qor_notypeinfo, v[0] == '0' ? 0 : 1) << v;
  }
  send_text("notypeinfo 0");
}

namespace {

// Holds one inner list for each launch, with the program name first. It lasts for the whole run,
// so tests clear it before they count launches.
std::vector<std::vector<std::string>> &spawned() {
  static std::vector<std::vector<std::string>> calls;
  return calls;
}

// Stands in for the real launcher. The argument array ends with a null pointer, and its strings
// are copied because the caller's array need not outlive the call. Returning 0 reports success.
int fake_spawner(const char *const *argv) {
  std::vector<std::string> call;
  for (const char *const *a = argv; *a; ++a) call.push_back(*a);
  spawned().push_back(call);
  return 0;
}

// Starts nothing and reports error 2, the number expected in the console message.
int failing_spawner(const char *const *) { return 2; }

}  // namespace

TEST_F(QorReceiverFixture, BrowserOpensOnlyWebAndFileUrlsThroughAnArgumentVector) {
  // Keeps the previous spawner to put back at the end. While the fake one is installed no browser
  // is started.
  t_qor_urlspawner old = qor_set_urlspawner(fake_spawner);
  // The scheme is matched without regard to case, something must follow the two slashes, and other
  // schemes, plain paths and options are refused. An accepted URL is passed on unchanged as one
  // argument, so the spaces and the semicolon in the second row have no special meaning.
  struct {
    const char *url;
    bool opened;
  } const rows[] = {{"http://example.com/a b", true}, {"https://example.com/?q=1;rm -rf /", true},
                    {"file:///tmp/page.html", true},  {"HTTPS://EXAMPLE.COM", true},
                    {"javascript:alert(1)", false},   {"ftp://example.com", false},
                    {"--version", false},             {"http://", false},
                    {"/etc/passwd", false}};
  for (const auto &r : rows) {
    spawned().clear();
    console_texts();
    t_atom a;
    atom_setsym(&a, gensym(r.url));
    // The URL is sent as a ready-made symbol, because message text would be split at its spaces
    // into several arguments.
    typedmess((t_object *)qor_, gensym("launchbrowser"), 1, &a);
    if (r.opened) {
      EXPECT_EQ(spawned(), (std::vector<std::vector<std::string>>{{"xdg-open", r.url}})) << r.url;
    } else {
      EXPECT_TRUE(spawned().empty()) << r.url;
      // A refused URL posts exactly one line, so the user learns why nothing opened.
      EXPECT_EQ(console_texts().size(), 1u) << r.url;
    }
  }
  // A number as the URL is passed over.
  spawned().clear();
  t_atom n;
  atom_setlong(&n, 3);
  typedmess((t_object *)qor_, gensym("launchbrowser"), 1, &n);
  EXPECT_TRUE(spawned().empty());
  qor_set_urlspawner(failing_spawner);
  console_texts();
  // The launcher's error must reach the caller as a result as well as the console as text.
  EXPECT_NE(qor_launchurl("http://example.com"), QOR_ERR_NONE);
  EXPECT_EQ(console_texts(), std::vector<std::string>{"Qor could not launch URL. err = 2"});
  qor_set_urlspawner(old);
}

TEST_F(QorReceiverFixture, HtmlReferenceNotFoundSaysWhereToLook) {
  t_qor_urlspawner old = qor_set_urlspawner(fake_spawner);
  spawned().clear();
  console_texts();
  send_text("htmlref qor_no_such_reference_page");
  // When the page is not found nothing is launched. The first console line shows that .html is
  // added to the name that was given.
  EXPECT_TRUE(spawned().empty());
  EXPECT_EQ(console_texts(), (std::vector<std::string>{"Qor could not locate qor_no_such_reference_page.html",
                                                      "Please make sure that the html object ",
                                                      "reference is in the Qor search path."}));
  qor_set_urlspawner(old);
}

TEST_F(QorReceiverFixture, QuitRefusedWhileTheTracerHoldsAMessage) {
  // Makes the tracer appear to hold a message. The quit is then refused early, which also keeps
  // quitnow from ending the test program.
  g_msg_debug_intraceloop = 1;
  console_texts();
  send_text("quitnow");
  // Both the receiver's own field and the global flag must stay 0; otherwise a refused quit would
  // leave the program half way into quitting.
  EXPECT_EQ(qor_->quitting, 0);
  EXPECT_EQ(g_qor_quit, 0);
  EXPECT_EQ(console_texts(), std::vector<std::string>{
                                 "Quitting is not possible now: Before you can quit, you need to finish debugging"});
  // Reset, because while it is set every later quit would be refused.
  g_msg_debug_intraceloop = 0;
}

TEST_F(QorReceiverFixture, QuitnowFromAnotherThreadRunsOnTheMainThread) {
  g_msg_debug_intraceloop = 1;  // the quit sequence then only says why it refuses
  console_texts();
  // Joining at once means the other thread has finished sending before the console is read. The
  // console must still be empty, because the message was only queued.
  std::thread([] { send_text("quitnow"); }).join();
  EXPECT_TRUE(console_texts().empty());
  // Runs the queue on this thread, and only now does the refusal appear.
  sched_dequeue();
  EXPECT_EQ(console_texts(), std::vector<std::string>{
                                 "Quitting is not possible now: Before you can quit, you need to finish debugging"});
  g_msg_debug_intraceloop = 0;
}

TEST_F(QorReceiverFixture, LegacyEntriesSetTheSeparatorAndAnswerTheDatabaseSwitch) {
  // The method returns a bare character pointer. Copying it into a string compares the text, not
  // the address.
  auto separator = [this] { return std::string((const char *)object_method(qor_, gensym("getpattr_separator"))); };
  EXPECT_EQ(separator(), "::");
  // The call both changes the separator and returns the new one; the getter is asked afterwards to
  // show that the change was kept.
  EXPECT_STREQ(qor_pattr_separator(qor_, gensym("osc")), "/");
  EXPECT_EQ(separator(), "/");
  // Also puts the default back, which the other tests of the getter expect.
  EXPECT_STREQ(qor_pattr_separator(qor_, gensym("max")), "::");
  EXPECT_EQ(separator(), "::");

  qor_getenabledatabase(qor_, reply_);
  send_text("db.enable 1");
  qor_getenabledatabase(qor_, reply_);
  send_text("db.enable 0");
  qor_getenabledatabase(qor_, reply_);
  qor_getenabledatabase(qor_, gensym("qor_test_nothing_bound"));  // no thing: nothing sent
  // Replies pile up in the probe and are checked together. Four calls give three replies, as the
  // name without a thing gets none.
  EXPECT_EQ(probe_replies(), (std::vector<std::string>{"int 0", "int 1", "int 0"}));
}

TEST_F(QorReceiverFixture, FileMessagesReportMissingPatchers) {
  console_texts();
  // Each row fails for a different reason and must post one line only. In the third, the name qor
  // is already bound to the receiver, so openfile will not take it.
  struct {
    const char *text;
    const char *line;
  } const rows[] = {
      {"closefile qor_test_nothing_bound", "closefile: no patcher associated with qor_test_nothing_bound"},
      {"openfile qor_test_name qor_no_such_file.qorpat", "openfile: qor_no_such_file.qorpat: file not found"},
      {"openfile qor symbolinuse.qorpat", "openfile: qor: symbol in use"},
      {"exportimage", "exportimage: missing arguments"},
      {"exportimage qor_test_nothing_bound", "exportimage: no patcher associated with qor_test_nothing_bound"},
  };
  for (const auto &r : rows) {
    send_text(r.text);
    EXPECT_EQ(console_texts(), std::vector<std::string>{r.line}) << r.text;
  }
  // A failed open must not leave its name bound, or the next attempt would report a symbol in use.
  EXPECT_EQ(gensym("qor_test_name")->s_thing, nullptr);
}

TEST_F(QorReceiverFixture, PatcherVersionWarningOnlyForNewerPatchers) {
  // The compared version number sits in bits 8 to 11 of the packed version: a packed value of
  // 0x0812 would give 8.
  const t_qor_int running = (qorversion() >> 8) & 0xf;
  console_texts();
  // object_method passes untyped arguments, so the number is widened to pointer size before the
  // cast. A patcher of the same version gives no warning.
  object_method(qor_, gensym("checkpatcherversion"), (void *)(intptr_t)running);
  EXPECT_TRUE(console_texts().empty());
  object_method(qor_, gensym("checkpatcherversion"), (void *)(intptr_t)(running + 1));
  const std::vector<std::string> lines = console_texts();
  // Stops the test here if the count is wrong, so that lines[0] below is never read from an empty
  // list.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "You are opening a patcher or device created with Qor " + std::to_string(running + 1) +
                          " in an older");
}

TEST_F(QorReceiverFixture, TracingRunsWithoutPreemptionAndGivesItBack) {
  // Starts with pre-emption on, since from off the test could not tell a restored setting from one
  // that was never changed.
  send_text("preempt 1");
  trace_enable(1);
  EXPECT_EQ(g_qor_trace, 1);
  EXPECT_EQ(sched_load(&qor_preempt), 0);
  trace_enable(0);
  EXPECT_EQ(g_qor_trace, 0);
  EXPECT_EQ(sched_load(&qor_preempt), 1);
  send_text("preempt 0");
}
