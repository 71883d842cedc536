// The patcher-event objects: closebang, freebang, active, opened,
// thispatcher and pcontrol.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bus_fixture.h"
#include "core/objects/binbuf.h"
#include "core/console_capture.h"
#include "core/runtime/defer.h"
#include "core/objects/inlet.h"
#include "core/objects/legacy_install.h"
#include "core/files/path.h"
#include "core/sched_fixture.h"
#include "core/temp_folder.h"
#include "internals/builtin_bus.h"
#include "internals/patcherevents.h"

using namespace bus_test;
using console_capture::console_texts;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// Base for the tests below. made_ owns what goes through keep, and TearDown frees it before the
// scheduler fixture is taken down, so an object a test frees itself must not stay in made_.
class PatcherEvents : public SchedFixture {
 protected:
  void SetUp() override {
    SchedFixture::SetUp();
    console_texts();
  }
  void TearDown() override {
    for (t_object *o : made_) object_free(o);
    SchedFixture::TearDown();
  }
  void *keep(void *o) {
    // Null passes through unrecorded, so a constructor's result can be wrapped directly and
    // checked by the caller afterwards.
    if (o) made_.push_back(static_cast<t_object *>(o));
    return o;
  }
  t_object *keep_obj(void *o) { return static_cast<t_object *>(keep(o)); }
  t_sink *sink_on(void *outlet) {
    t_sink *s = sink_new();
    outlet_add(outlet, s);
    // Only a list of the sinks; ownership lies with made_ through keep.
    sinks_.push_back(s);
    keep(s);
    return s;
  }
  // Runs the main thread's queues.
  void run_queues() { tick_at(t0_ + ++ticks_); }
  // As used here, m is 1 for an inlet and 2 for an outlet, and a is its index from the left. Both
  // are cast to pointers because object_method passes pointer-sized arguments.
  std::string assist(t_object *x, long m, long a) {
    char text[512] = "";
    object_method(x, gensym("assist"), nullptr, (void *)m, (void *)a, text);
    return text;
  }
  std::vector<t_object *> made_;
  std::vector<t_sink *> sinks_;
  // Raised before each run of the queues, so the time handed to tick_at moves forward: t0_ + 1,
  // t0_ + 2 and so on.
  int ticks_ = 0;
};

// ---- closebang, freebang, active --------------------------------------------

TEST_F(PatcherEvents, EventObjectsSendWhatTheirPatcherTellsThem) {
  // The selector is what the patcher would send. The last two rows show that active reduces a
  // number to a flag: 5 comes out as 1.
  struct Case {
    void *(*make)();
    const char *sel;
    std::vector<t_atom> atoms;
    std::vector<std::string> out;
  } const cases[] = {
      {closebang_new, "closebang", {}, {"bang"}},
      {closebang_new, "bang", {}, {"bang"}},
      {freebang_new, "freebang", {}, {"bang"}},
      {active_new, "int", {num(5)}, {"int 1"}},
      {active_new, "int", {num(0)}, {"int 0"}},
  };
  for (const Case &c : cases) {
    t_object *x = keep_obj(c.make());
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(object_class(x)->c_noinlet, 1);
    t_sink *s = sink_on(x->o_outlet);
    std::vector<t_atom> atoms = c.atoms;
    // The selectors are compared as text, since comparing two char pointers would compare
    // addresses. These two are called directly with a symbol argument; the other rows go through
    // the typed message path with atoms.
    if (c.sel == std::string("closebang") || c.sel == std::string("freebang"))
      object_method(x, gensym(c.sel), gensym("bang"));
    else
      typedmess(x, gensym(c.sel), (long)atoms.size(), atoms.data());
    EXPECT_EQ(heard(s), c.out) << c.sel;
  }
  EXPECT_EQ(assist(keep_obj(closebang_new()), 2, 0), " Sends bang When Patcher Window Is Closed");
  EXPECT_EQ(assist(keep_obj(freebang_new()), 2, 0), " Sends bang When Patcher Is Freed");
  EXPECT_EQ(assist(keep_obj(active_new()), 2, 0), " 1 When Window Active, O When Window Inactive");
}

// ---- opened ------------------------------------------------------------------

class Opened : public PatcherEvents {
 protected:
  // Writes a real file and turns its folder into the path number opened_load takes. The temporary
  // stream closes at the end of its statement, so the text is on disk before any test loads it.
  void SetUp() override {
    PatcherEvents::SetUp();
    folder_ = make_temp_folder("qor_opened_");
    ASSERT_FALSE(folder_.empty());
    std::ofstream(folder_ + "/song.txt") << "text";
    char name[QOR_FILENAME_CHARS];
    ASSERT_EQ(path_frompathname(folder_.c_str(), &path_, name, sizeof name), 0);
  }
  // The objects go first, so that none is still alive when the folder is removed.
  void TearDown() override {
    PatcherEvents::TearDown();
    remove_folder(folder_);
  }
  // An opened object and one sink per outlet, left to right.
  std::vector<t_sink *> opened(const char *type, const char *patcher = "") {
    // Recorded in creation order, so objects_[0] belongs to the first call of opened. The outlets
    // carry the full path, the name and the type, in that order from the left.
    t_opened *x = static_cast<t_opened *>(keep(opened_new(gensym(type), gensym(patcher))));
    objects_.push_back(x);
    return {sink_on(x->o_outs[0]), sink_on(x->o_outs[1]), sink_on(x->o_outs[2])};
  }
  std::string folder_;
  short path_ = 0;
  std::vector<t_opened *> objects_;
};

// Type codes hold four characters, the first in the highest byte: 0x54, 0x45, 0x58, 0x54 spell
// TEXT.
constexpr t_qor_uint kText = 0x54455854u;  // TEXT
constexpr t_qor_uint kJson = 0x4A534F4Eu;  // JSON

TEST_F(Opened, MatchingObjectsTakeTheFileNewestFirstOnTheMainThread) {
  std::vector<t_sink *> any = opened("");
  std::vector<t_sink *> text = opened("TEXT");
  // The result is 1 although two objects take the file: it tells whether there was a taker, not
  // how many.
  EXPECT_EQ(opened_load("song.txt", path_, kText), 1);
  EXPECT_THAT(heard(any[0]), IsEmpty());  // sent from the queue element
  run_queues();
  char full_name[QOR_PATH_CHARS];
  ASSERT_EQ(path_topathname(path_, "song.txt", full_name), 0);
  std::string full = full_name;
  for (auto *s : {&any, &text}) {
    EXPECT_THAT(heard((*s)[0]), ElementsAre("symbol " + full));
    EXPECT_THAT(heard((*s)[1]), ElementsAre("symbol song.txt"));
    EXPECT_THAT(heard((*s)[2]), ElementsAre("symbol TEXT"));
  }
  // Another type reaches only the object without a filter.
  EXPECT_EQ(opened_load("song.txt", path_, kJson), 1);
  run_queues();
  EXPECT_EQ(heard(any[2]).back(), "symbol JSON");
  // The sinks keep their history between calls of heard, so a count still at 1 shows that the JSON
  // file didn't reach the TEXT object.
  EXPECT_EQ(heard(text[2]).size(), 1u);
  // bang sends the remembered file again: type, then name, then path.
  typedmess(&objects_[1]->o_ob, gensym("bang"), 0, nullptr);
  EXPECT_EQ(heard(text[2]).size(), 2u);
  EXPECT_EQ(heard(text[0]).back(), "symbol " + full);
  EXPECT_EQ(assist(&objects_[0]->o_ob, 1, 0), " bang Reports Opened Filename and Type");
  EXPECT_EQ(assist(&objects_[0]->o_ob, 2, 2), " Four-character Type Code");
}

// Records its id into a log shared with others on every message.
struct t_tagger {
  // Must stay the first member, because the object functions treat a pointer to the struct as a
  // pointer to its header.
  t_object ob;
  std::vector<int> *log;
  int id;
};

TEST_F(Opened, TheNewerObjectSendsFirst) {
  // The static makes the class once per process, however often the test runs.
  static t_class *k = [] {
    t_class *c = class_new("eventtest_tagger", nullptr, nullptr, sizeof(t_tagger), nullptr, A_CANT, 0);
    // The unary plus turns the lambda into a plain function pointer, which as_method can convert.
    class_addmethod(c, as_method(+[](t_tagger *x, t_symbol *, long, t_atom *) { x->log->push_back(x->id); }),
                    "anything", A_GIMME, 0);
    class_register(gensym("nobox"), c);
    return c;
  }();
  std::vector<int> log;
  t_opened *older = static_cast<t_opened *>(keep(opened_new(gensym("TEXT"), ps_)));
  t_opened *newer = static_cast<t_opened *>(keep(opened_new(ps_, ps_)));
  t_tagger *a = static_cast<t_tagger *>(keep(object_alloc(k)));
  t_tagger *b = static_cast<t_tagger *>(keep(object_alloc(k)));
  // The log and ids are set before the cords are added, because the handler dereferences the log
  // on the first message.
  a->log = b->log = &log;
  a->id = 1;
  b->id = 2;
  // Each tagger listens to the name outlet alone, so a load adds one id per object, and the order
  // of ids is the order of the objects.
  outlet_add(older->o_outs[1], a);
  outlet_add(newer->o_outs[1], b);
  EXPECT_EQ(opened_load("song.txt", path_, kText), 1);
  run_queues();
  EXPECT_THAT(log, ElementsAre(2, 1));
  // Without a match nothing takes the file.
  t_opened *json_only = static_cast<t_opened *>(keep(opened_new(gensym("JSON"), ps_)));
  // The newer object has no filter and would take any type, so it has to go before the check for
  // no match. It leaves made_ as well, or TearDown would free it twice.
  object_free(newer);
  made_.erase(std::find(made_.begin(), made_.end(), &newer->o_ob));
  // The remaining filters are TEXT and JSON, and this type is neither.
  EXPECT_EQ(opened_load("song.txt", path_, 0x41424344u), 0);
  (void)json_only;
}

TEST_F(Opened, AMissingPatcherIsReportedAndTheFileStillReported) {
  std::vector<t_sink *> out = opened("TEXT", "no_such_patcher_file");
  EXPECT_EQ(opened_load("song.txt", path_, kText), 1);
  // The error appears during the load itself, before the queues run, and doesn't change the result
  // of 1.
  EXPECT_THAT(console_texts(), ElementsAre(HasSubstr("can't open no_such_patcher_file")));
  run_queues();
  EXPECT_THAT(heard(out[1]), ElementsAre("symbol song.txt"));
}

TEST_F(Opened, AFreedObjectLeavesTheChain) {
  std::vector<t_sink *> stays = opened("");
  // Not passed to keep, since the test frees it while its report is still pending.
  t_opened *goes = static_cast<t_opened *>(opened_new(ps_, ps_));
  opened_load("song.txt", path_, kText);  // its queue element is set
  object_free(goes);
  run_queues();  // and purged with it
  EXPECT_EQ(opened_load("song.txt", path_, kText), 1);
  run_queues();
  // Both loads arrive here, one from before the free and one from after, so removing an object
  // breaks neither the chain nor the other object's pending report.
  EXPECT_EQ(heard(stays[1]).size(), 2u);
}

// ---- thispatcher ---------------------------------------------------------------

// A patcher that records what it is told and answers "info" out of the
// thispatcher's left outlet.
struct t_recorder {
  t_object ob;
  struct hashtab *obex;
  std::vector<std::string> *log;
  t_object *inlet_owner;
};

// Logs the message before answering. The global outlet is tested because it is set just while a
// thispatcher forwards; a direct "info" has nowhere to send the answer.
void recorder_anything(t_recorder *x, t_symbol *s, long ac, t_atom *av) {
  x->log->push_back(message_text(s, ac, av));
  if (s == gensym("info") && g_thispatcher_out) outlet_anything(g_thispatcher_out, gensym("size"), 0, nullptr);
}
// Adds the line's receiver, as passed in by the caller, and two words, so the saved text shows
// where the patcher's own part lands.
void recorder_savewindow(t_recorder *x, t_binbuf *b, t_symbol *to) {
  x->log->push_back("savewindow");
  binbuf_vinsert(b, "sss", to, gensym("window"), gensym("flags"));
}
// The numbers arrive in pointer-sized arguments and go through intptr_t to be printed as integers.
void recorder_setrock(t_recorder *x, void *n, void *m) {
  x->log->push_back("setrock " + std::to_string((intptr_t)n) + " " + std::to_string((intptr_t)m));
}
void recorder_dblclick(t_recorder *x) { x->log->push_back("dblclick"); }
void recorder_wclose(t_recorder *x) { x->log->push_back("wclose"); }

t_class *recorder_class() {
  // Messages with a method of their own are logged in a form chosen there; the others fall through
  // to "anything", which logs selector and arguments.
  static t_class *c = [] {
    t_class *k = class_new("eventtest_patcher", nullptr, nullptr, sizeof(t_recorder), nullptr, A_CANT, 0);
    // The class has to know where the struct keeps its obex pointer, so this offset must follow
    // any change to t_recorder.
    class_obexoffset_set(k, offsetof(t_recorder, obex));
    class_addmethod(k, as_method(recorder_anything), "anything", A_GIMME, 0);
    class_addmethod(k, as_method(recorder_savewindow), "savewindow", A_CANT, 0);
    class_addmethod(k, as_method(recorder_setrock), "setrock", A_CANT, 0);
    class_addmethod(k, as_method(recorder_dblclick), "dblclick", A_CANT, 0);
    class_addmethod(k, as_method(recorder_wclose), "wclose", A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

class ThisPatcher : public PatcherEvents {
 protected:
  // The log belongs to the test body and is gone by TearDown, so nothing may send to a recorder
  // once the body has returned.
  t_recorder *recorder(std::vector<std::string> *log) {
    t_recorder *r = static_cast<t_recorder *>(keep(object_alloc(recorder_class())));
    r->log = log;
    return r;
  }
  t_thispatcher *make(t_recorder *in) {
    // Makes the recorder the surrounding patcher for the constructor; the guard ends with this
    // function, so later objects don't inherit it.
    InPatcher p(&in->ob);
    return static_cast<t_thispatcher *>(keep(thispatcher_new(gensym("thispatcher"), 0, nullptr)));
  }
};

TEST_F(ThisPatcher, ForwardsToItsPatcherWithItsOutletsForAnswers) {
  std::vector<std::string> log;
  t_recorder *p = recorder(&log);
  t_thispatcher *x = make(p);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(gensym("#Q")->s_thing, &x->t_ob);
  t_sink *left = sink_on(x->t_out);
  typedmess(&x->t_ob, gensym("info"), 0, nullptr);
  typedmess(&x->t_ob, gensym("script"), 2, std::vector<t_atom>{sym("newobject"), num(3)}.data());
  EXPECT_THAT(log, ElementsAre("info", "script newobject 3"));
  EXPECT_THAT(heard(left), ElementsAre("size"));
  EXPECT_EQ(g_thispatcher_out, nullptr);
  // The symbol's thing is the address of the global variable, not its value, hence the extra
  // dereference. It too must read null once forwarding is over.
  EXPECT_EQ(*reinterpret_cast<void **>(gensym("g_thispatcher_out")->s_thing), nullptr);

  // These always wait for the low-priority queue.
  log.clear();
  // Creating it moves "#Q" away from x. That matters because the holder of "#Q" handles "window"
  // at once, while x must queue it.
  t_thispatcher *other = make(p);  // the newest is the thing of "#Q"
  for (const char *sel : {"window", "replace", "patcher"})
    typedmess(&x->t_ob, gensym(sel), 1, std::vector<t_atom>{num(1)}.data());
  EXPECT_THAT(log, IsEmpty());
  run_queues();
  EXPECT_THAT(log, ElementsAre("window 1", "replace 1", "patcher 1"));
  // The thing of "#Q" handles "window" lines of an old patcher text at once.
  log.clear();
  typedmess(&other->t_ob, gensym("window"), 1, std::vector<t_atom>{sym("flags")}.data());
  EXPECT_THAT(log, ElementsAre("window flags"));

  // From another thread a message waits for the main thread.
  log.clear();
  std::thread t([&] { typedmess(&x->t_ob, gensym("vis"), 0, nullptr); });
  // Joined before the check, so an empty log means the message was deferred and not merely late.
  t.join();
  EXPECT_THAT(log, IsEmpty());
  run_queues();
  EXPECT_THAT(log, ElementsAre("vis"));

  typedmess(&other->t_ob, gensym("end"), 0, nullptr);
  EXPECT_EQ(gensym("#Q")->s_thing, nullptr);
}

TEST_F(ThisPatcher, SavesItselfAndOptionallyItsWindow) {
  std::vector<std::string> log;
  t_recorder *p = recorder(&log);
  t_thispatcher *x = make(p);
  struct Case {
    t_qor_int savewindow;
    std::vector<std::string> text;
  } const cases[] = {
      {0, {"#N thispatcher", "#Q end"}},
      {1, {"#N thispatcher", "#Q window flags", "#Q savewindow 1", "#Q end"}},
  };
  for (const Case &c : cases) {
    // The flag is set on the same object for each row, so the second row adds the window lines to
    // what the first one saved.
    typedmess(&x->t_ob, gensym("savewindow"), 1, std::vector<t_atom>{num(c.savewindow)}.data());
    t_binbuf *b = binbuf_new();
    object_method(x, gensym("save"), b);
    std::vector<std::string> lines;
    std::string line;
    t_qor_int tp = 0, vp = 0;
    t_atom a;
    // The two positions are the reading cursor and start at 0; a nonzero result ends the loop. A
    // semicolon atom closes a line and is not part of its text.
    while (binbuf_getatom(b, &tp, &vp, &a) == 0) {
      if (a.a_type == A_SEMI) {
        lines.push_back(line);
        line.clear();
      } else {
        line += (line.empty() ? "" : " ") + atom_text(a);
      }
    }
    EXPECT_EQ(lines, c.text);
    object_free(b);
  }
}

TEST_F(ThisPatcher, AFreedThisPatcherIsNoLongerTheReceiverOfOldLines) {
  std::vector<std::string> log;
  t_recorder *p = recorder(&log);
  t_thispatcher *x = static_cast<t_thispatcher *>(thispatcher_new(gensym("thispatcher"), 0, nullptr));
  // Set by hand because the object was made without a surrounding patcher; without it the queued
  // "replace" would have no recorder to reach, and the empty log would prove nothing.
  x->t_patcher = &p->ob;
  typedmess(&x->t_ob, gensym("replace"), 0, nullptr);  // waits in the queue
  object_free(x);
  EXPECT_EQ(gensym("#Q")->s_thing, nullptr);
  run_queues();  // the waiting call went with it
  EXPECT_THAT(log, IsEmpty());
}

// ---- pcontrol ---------------------------------------------------------------------

TEST_F(ThisPatcher, PcontrolReachesOnlyTheSubpatchersOnItsOutlet) {
  std::vector<std::string> own_log, on_log, off_log, other_log;
  t_recorder *own = recorder(&own_log);
  t_recorder *connected = recorder(&on_log);
  t_recorder *unconnected = recorder(&off_log);
  t_sink *not_a_patcher = sink_new();
  keep(not_a_patcher);
  t_object *x;
  {
    InPatcher in(&own->ob);
    x = keep_obj(pcontrol_new(gensym("pcontrol"), 0, nullptr));
  }
  ASSERT_NE(x, nullptr);
  void *in1 = inlet_new(connected, nullptr);
  void *in2 = inlet_new(unconnected, nullptr);
  void *in3 = inlet_new(not_a_patcher, nullptr);
  // One cord leads to a patcher and one to an object that isn't a patcher. The second patcher has
  // an inlet but no cord, and the recorder pcontrol sits in isn't connected either.
  outlet_add(x->o_outlet, in1);
  outlet_add(x->o_outlet, in3);
  (void)in2;

  typedmess(x, gensym("enable"), 1, std::vector<t_atom>{num(0)}.data());
  typedmess(x, gensym("enable"), 2, std::vector<t_atom>{num(1), num(2)}.data());
  typedmess(x, gensym("open"), 0, nullptr);
  typedmess(x, gensym("close"), 0, nullptr);
  EXPECT_THAT(on_log, IsEmpty());  // everything waits for the low-priority queue
  run_queues();
  // Each message maps to one call on the patcher, in sending order: "enable 0" fills the missing
  // second number with 0, "open" becomes a double click and "close" a wclose.
  EXPECT_THAT(on_log, ElementsAre("setrock 0 0", "setrock 1 2", "dblclick", "wclose"));
  EXPECT_THAT(off_log, IsEmpty());
  EXPECT_THAT(own_log, IsEmpty());
  EXPECT_THAT(heard(not_a_patcher), IsEmpty());

  // A load without a name does nothing.
  typedmess(x, gensym("load"), 1, std::vector<t_atom>{num(3)}.data());
  run_queues();
  EXPECT_EQ(assist(x, 2, 0), " Connect to Inlet of Patcher to be Controlled");
}

}  // namespace
