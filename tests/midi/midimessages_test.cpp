// midiparse, midiformat, stripnote and sustain as tables of bytes in and
// numbers out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/atom_build.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "internals/midimessages.h"
#include "midi_fixture.h"

using namespace midi_test;
using V = std::vector<std::string>;

namespace {

// The t_object comes first, so a pointer to a sink is also a pointer to its object. The log
// pointer is borrowed from the AnyLog that made the sink, and the tag is the number of the outlet
// it listens to.
struct t_listlog {
  t_object ob;
  std::vector<std::string> *log;
  int tag;
};

// Records lists and ints out of every outlet, as "outlet:values".
class AnyLog {
 public:
  // Takes over the object and connects each outlet to a sink of its own. The sinks share one
  // vector, so the order of its lines is the order of output across outlets. The static builds and
  // registers the class on the first construction only.
  explicit AnyLog(t_object *o) : o_(o) {
    static t_class *c = [] {
      t_class *k = class_new("miditest_anylog", nullptr, nullptr, sizeof(t_listlog), nullptr, A_CANT, 0);
      class_addmethod(k, QOR_METHOD(+[](t_listlog *x, t_qor_int n) {
        x->log->push_back(std::to_string(x->tag) + ":" + std::to_string(n));
      }), "int", A_INT, 0);
      class_addmethod(k, QOR_METHOD(+[](t_listlog *x, t_symbol *, long ac, t_atom *av) {
        std::string t = std::to_string(x->tag) + ":";
        // Joins the values with spaces into a single line: 60 and 100 sent as a list from outlet 0
        // read "0:60 100", while two ints would make two lines.
        for (long i = 0; i < ac; ++i) t += (i ? " " : "") + std::to_string(atom_getlong(av + i));
        x->log->push_back(t);
      }), "list", A_GIMME, 0);
      class_register(gensym("nobox"), k);
      return k;
    }();
    for (t_qor_int i = 0, n = outlet_count(o); i < n; ++i) {
      t_listlog *l = (t_listlog *)object_alloc(c);
      l->log = &lines;
      l->tag = (int)i;
      outlet_add(outlet_nth(o, i), l);
      sinks_.push_back(&l->ob);
    }
  }
  ~AnyLog() {
    // The source goes before the sinks its outlets point at. A test must not free the object
    // itself.
    object_free(o_);
    for (t_object *s : sinks_) object_free(s);
  }
  t_object *obj() const { return o_; }
  std::vector<std::string> lines;

 private:
  t_object *o_;
  std::vector<t_object *> sinks_;
};

void send_int(t_object *o, t_qor_int v) { object_method(o, gensym("int"), (void *)(intptr_t)v); }

TEST(Midiparse, BytesToNumbers) {
  struct Case {
    const char *what;
    std::vector<t_qor_int> bytes;
    V out;
  };
  // Outlet 6 gives the channel ahead of each message, the low four bits of the status plus one:
  // 0xC3 gives 4, 0xBF gives 16. In the pending-byte case 60 arrives under 144, the status changes
  // to 128, and 64 then completes a note-off for pitch 60, reported with velocity 0.
  const Case cases[] = {
      {"running status", {144, 60, 100, 62, 90}, {"6:1", "0:60 100", "6:1", "0:62 90"}},
      {"note-off", {128, 60, 64}, {"6:1", "0:60 0"}},
      {"pitch bend", {224, 0, 64}, {"6:1", "5:64"}},
      {"a new status keeps the pending byte", {144, 60, 128, 64}, {"6:1", "0:60 0"}},
      {"program and aftertouch", {0xC3, 5, 6, 0xD0, 7}, {"6:4", "3:5", "6:4", "3:6", "6:1", "4:7"}},
      {"key pressure and control", {0xA1, 1, 2, 0xBF, 7, 99}, {"6:2", "1:1 2", "6:16", "2:7 99"}},
      {"real-time bytes pass the message", {144, 0xF8, 60, 0xFE, 100, 0xFA, 61, 0xFF, 101},
       {"6:1", "0:60 100", "6:1", "0:61 101"}},
      {"system status ends running status", {144, 60, 100, 0xF0, 1, 2, 0xF7, 3}, {"6:1", "0:60 100"}},
      {"data before any status", {1, 2, 3}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A new parser for each case, so no running status carries over from the one before.
    AnyLog p((t_object *)midiparse_new());
    for (t_qor_int b : c.bytes) send_int(p.obj(), b);
    EXPECT_EQ(p.lines, c.out);
  }
  AnyLog p((t_object *)midiparse_new());
  send_int(p.obj(), 144);
  send_int(p.obj(), 60);
  object_method(p.obj(), gensym("bang"));
  // With 144 and 60 still held, this 100 would complete a note.
  send_int(p.obj(), 100);
  EXPECT_TRUE(p.lines.empty()) << "bang clears the status and the pending byte";
}

TEST(Midiformat, NumbersToBytes) {
  struct Case {
    const char *inlet;
    std::vector<t_atom> in;
    V out;
  };
  using atom_build::F;
  using atom_build::L;
  using atom_build::S;
  // A float is truncated (2.7 goes out as 2), a symbol counts as 0, and a list one value short
  // sends nothing. For in6 the value is the second data byte; the first is 0 at 64 and 126 at 127.
  const Case cases[] = {
      {"in1", {L(60), L(100)}, {"0:144", "0:60", "0:100"}},
      {"in2", {L(1), F(2.7)}, {"0:160", "0:1", "0:2"}},
      {"in3", {L(7), S("x")}, {"0:176", "0:7", "0:0"}},
      {"in3", {L(7)}, {}},
      {"in4", {L(5)}, {"0:192", "0:5"}},
      {"in5", {L(9)}, {"0:208", "0:9"}},
      {"in6", {L(127)}, {"0:224", "0:126", "0:127"}},
      {"in6", {L(64)}, {"0:224", "0:0", "0:64"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.inlet);
    AnyLog f((t_object *)midiformat_new(0));
    typedmess(f.obj(), gensym(c.inlet), (t_qor_int)c.in.size(), const_cast<t_atom *>(c.in.data()));
    EXPECT_EQ(f.lines, c.out);
  }
  struct Channel {
    t_qor_int set;
    const char *status;
  };
  // The channel wraps into 1 to 16: 0 becomes 16 (144 + 15 = 159) and 17 becomes 1 (144). A 0
  // given to the constructor means channel 1 instead, as the statuses in the table above show.
  for (Channel c : {Channel{0, "0:159"}, Channel{17, "0:144"}, Channel{3, "0:146"}}) {
    AnyLog f((t_object *)midiformat_new(0));
    object_method(f.obj(), gensym("in7"), (void *)(intptr_t)c.set);
    EXPECT_TRUE(f.lines.empty());
    std::vector<t_atom> note = {L(60), L(1)};
    typedmess(f.obj(), gensym("in1"), 2, note.data());
    ASSERT_FALSE(f.lines.empty());
    EXPECT_EQ(f.lines[0], c.status) << c.set;
  }
}

TEST(Stripnote, DropsNoteOffs) {
  // No velocity has been set when 60 arrives, so it counts as a note-off and is dropped, as 62 is
  // after the 0.
  AnyLog s((t_object *)stripnote_new());
  send_int(s.obj(), 60);
  object_method(s.obj(), gensym("in1"), (void *)(intptr_t)90);
  send_int(s.obj(), 61);
  object_method(s.obj(), gensym("in1"), (void *)(intptr_t)0);
  send_int(s.obj(), 62);
  EXPECT_EQ(s.lines, (V{"1:90", "0:61"}));
}

TEST(Sustain, HoldsNoteOffsUntilReleasedNewestFirst) {
  // Starts out sustaining with velocity 0, so both pitches below are held as note-offs until in2
  // gets 0.
  AnyLog s((t_object *)sustain_new(0, 1));
  send_int(s.obj(), 60);
  send_int(s.obj(), 62);
  EXPECT_TRUE(s.lines.empty());
  object_method(s.obj(), gensym("in2"), (void *)(intptr_t)0);
  EXPECT_EQ(s.lines, (V{"1:0", "0:62", "1:0", "0:60"}));
  s.lines.clear();
  object_method(s.obj(), gensym("in1"), (void *)(intptr_t)80);
  object_method(s.obj(), gensym("in2"), (void *)(intptr_t)1);
  send_int(s.obj(), 64);
  EXPECT_EQ(s.lines, (V{"1:80", "0:64"})) << "a note-on passes while sustaining";
  s.lines.clear();
  object_method(s.obj(), gensym("in1"), (void *)(intptr_t)0);
  send_int(s.obj(), 64);
  object_method(s.obj(), gensym("clear"));
  object_method(s.obj(), gensym("in2"), (void *)(intptr_t)0);
  EXPECT_TRUE(s.lines.empty()) << "clear empties the held notes without sending";
}

}  // namespace
