// The MIDI box objects over the loopback driver: what output objects send
// arrives on the input of the same number and reaches the input objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/atom_build.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "internals/midiports.h"
#include "internals/timecode.h"
#include "midi_fixture.h"

using namespace midi_test;
using V = std::vector<std::string>;

namespace {

// The atoms are taken by value, so callers can write them in braces and they stay alive for the
// whole constructor call.
t_object *make(void *(*fn)(t_symbol *, long, t_atom *), const char *name, std::vector<t_atom> av) {
  return (t_object *)fn(gensym(name), (long)av.size(), av.data());
}

// The channel classes share one constructor, which is told by the name symbol which of them to
// make.
t_object *chan(const char *name, std::vector<t_atom> av) { return make(midi_channel_new, name, av); }

// Puts the port manager and the outputs into a known state before each test, because the ports and
// the loopback are shared by the whole program and tests here add and delete ports.
class MidiObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    typedmess(&sysmidi_getinstance()->m_ob, gensym("autosetup"), 0, nullptr);
    // Every output starts outside any message: a tune request ends running status.
    for (t_qor_int i = 0; i < sysmidi_numoutports(); ++i) sysmidi_sendbytes(sysmidi_indextoport(i, 0), 1, 0xF6, 0, 0);
    // Drains the ring before the test makes its inputs, so nothing left over can show up in their
    // logs.
    pump();
  }
};

using atom_build::L;
using atom_build::S;

TEST_F(MidiObjects, MidiOutListReachesMidiInOnTheSamePort) {
  Log in(make(midiin_new, "midiin", {S("a")}));
  Log other(make(midiin_new, "midiin", {S("b")}));
  t_object *out = make(midiout_new, "midiout", {S("a")});
  ASSERT_NE(out, nullptr);
  // The float is skipped, not truncated: three bytes arrive from four atoms.
  std::vector<t_atom> list = {L(144), L(60), atom_build::F(64.5), L(100)};
  typedmess(out, gensym("list"), (t_qor_int)list.size(), list.data());
  pump();
  EXPECT_EQ(in.lines, (V{"0:144", "0:60", "0:100"}));
  EXPECT_TRUE(other.lines.empty());
  object_free(out);
}

// The loopback delivers what midiout sends in whole messages, so notein
// reports the notes the bytes form, while midiin still gets every byte but
// the real-time ones (rtin's).
TEST_F(MidiObjects, NoteinReportsTheNotesMidioutSendsThroughTheLoopback) {
  // Without arguments notein has three outlets, and they fire from right to left: channel,
  // velocity, pitch.
  Log note(chan("notein", {}));
  Log raw(make(midiin_new, "midiin", {S("a")}));
  t_object *out = make(midiout_new, "midiout", {S("a")});
  ASSERT_NE(out, nullptr);
  struct Case {
    const char *what;
    std::vector<t_qor_int> bytes;
    bool as_list;
    V notes;  // channel, velocity, pitch
  };
  // The cases share one midiout and their order matters. The running status case starts with a
  // data byte and relies on the 0x92 left by the case before it, hence channel 3. In the case cut
  // short, 0xB0 drops the unfinished note and then forms a control message, which notein does not
  // report.
  const Case cases[] = {
      {"a note as a list", {0x90, 60, 100}, true, {"2:1", "1:100", "0:60"}},
      {"byte by byte on channel 3", {0x92, 61, 70}, false, {"2:3", "1:70", "0:61"}},
      {"running status", {62, 71, 63, 72}, false, {"2:3", "1:71", "0:62", "2:3", "1:72", "0:63"}},
      {"a clock byte inside a note", {0x90, 64, 0xF8, 73}, false, {"2:1", "1:73", "0:64"}},
      {"note-off", {0x80, 65, 64}, false, {"2:1", "1:0", "0:65"}},
      {"cut short by a new status", {0x90, 66, 0xB0, 7, 1}, false, {}},
      {"after system exclusive", {0xF0, 1, 2, 0xF7, 0x91, 67, 74}, true, {"2:2", "1:74", "0:67"}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    note.lines.clear();
    raw.lines.clear();
    if (k.as_list) {
      std::vector<t_atom> list;
      for (t_qor_int b : k.bytes) list.push_back(L(b));
      typedmess(out, gensym("list"), (t_qor_int)list.size(), list.data());
    } else {
      for (t_qor_int b : k.bytes) object_method(out, gensym("int"), (void *)(intptr_t)b);
    }
    pump();
    EXPECT_EQ(note.lines, k.notes);
    // The clock case sends four bytes, one of them real-time, so midiin must log three. The
    // running status case must log exactly its four bytes, so no status byte is added on the way.
    const auto real_time = std::count_if(k.bytes.begin(), k.bytes.end(), [](t_qor_int b) { return b >= 0xF8; });
    EXPECT_EQ(raw.lines.size(), k.bytes.size() - real_time) << "every other byte reaches midiin";
  }
  object_free(out);
}

TEST_F(MidiObjects, NoteoutOnChannel20GoesToThePortOfOffset16) {
  Log a(make(midiin_new, "midiin", {}));
  Log b(make(midiin_new, "midiin", {L(1)}));  // the port of offset 16
  // Channel 20 is channel 4 of the second port (20 - 16), so the status is 144 + 3 = 147.
  t_object *out = chan("noteout", {L(20)});
  ASSERT_NE(out, nullptr);
  // The velocity is only stored; the pitch sent to the left inlet is what sends the note.
  object_method(out, gensym("in1"), (void *)(intptr_t)90);
  object_method(out, gensym("int"), (void *)(intptr_t)60);
  pump();
  EXPECT_EQ(b.lines, (V{"0:147", "0:60", "0:90"}));
  EXPECT_TRUE(a.lines.empty());
  object_free(out);
}

// Sends a note from a noteout made with those arguments.
void note(std::vector<t_atom> args, t_qor_int pitch, t_qor_int velocity) {
  t_object *out = chan("noteout", args);
  // A failed assertion here leaves only this helper, and the calling test goes on.
  ASSERT_NE(out, nullptr);
  object_method(out, gensym("in1"), (void *)(intptr_t)velocity);
  object_method(out, gensym("int"), (void *)(intptr_t)pitch);
  // Dispatches the note before the next call sends another, so the logs keep the order of the
  // calls.
  pump();
  object_free(out);
}

TEST_F(MidiObjects, NoteinOnALetteredPortAndChannel) {
  Log onb(chan("notein", {S("b"), L(3)}));
  // A number alone does not pick the second port here as it does for noteout: 17 folds back to
  // channel 1 of the first port.
  Log any(chan("notein", {L(17)}));
  ASSERT_NE(onb.obj(), nullptr);
  EXPECT_EQ(outlet_count(onb.obj()), 2) << "a channel filter: no channel outlet";
  EXPECT_EQ(outlet_count(any.obj()), 2);
  note({S("a"), L(3)}, 61, 70);
  note({S("b"), L(3)}, 61, 70);
  EXPECT_EQ(onb.lines, (V{"1:70", "0:61"})) << "only channel 3 of port b";
  note({S("a"), L(1)}, 62, 71);
  note({S("b"), L(1)}, 62, 72);
  EXPECT_EQ(any.lines, (V{"1:71", "0:62"})) << "17 listens to channel 1 of the first port only";
}

TEST_F(MidiObjects, NoportLeavesAChannelInputListeningToEveryPort) {
  Log onb(chan("notein", {S("b"), L(3)}));  // channel 3 + 16
  Log raw(make(midiin_new, "midiin", {S("b")}));
  note({S("a"), L(3)}, 61, 70);
  EXPECT_TRUE(onb.lines.empty());
  // From here the object follows the first port and no longer hears port b: of the next two notes
  // only 62, sent to port a, is logged.
  stdin_noport(onb.obj());
  stdin_noport(raw.obj());  // not a channel input: left alone
  note({S("a"), L(3)}, 62, 71);
  note({S("b"), L(3)}, 63, 72);
  EXPECT_EQ(onb.lines, (V{"1:71", "0:62"})) << "channel 19 - 1 mod 16: channel 3 of the first port";
  note({S("b"), L(1)}, 64, 73);
  // The input on port b logs the two notes sent there after noport, with statuses 144 + 2 and 144
  // + 0, and none of those sent to port a.
  EXPECT_EQ(raw.lines, (V{"0:146", "0:63", "0:72", "0:144", "0:64", "0:73"}));
}

TEST_F(MidiObjects, ChannelClassesAnswerInletinfoEveryInletButTheLeftCold) {
  for (const char *name : {"notein", "ctlin", "noteout", "ctlout", "pgmout", "bendout"}) {
    SCOPED_TRACE(name);
    t_object *o = chan(name, {});
    ASSERT_NE(o, nullptr);
    ASSERT_NE(zgetfn(o, gensym("inletinfo")), nullptr);
    for (long index : {0L, 1L, 2L}) {
      // Starts at a value that is neither answer, so a method that leaves it untouched fails for
      // every index.
      char cold = 7;
      object_method(o, gensym("inletinfo"), nullptr, (void *)index, &cold);
      EXPECT_EQ(cold, index ? 1 : 0) << index;
    }
    object_free(o);
  }
}

TEST_F(MidiObjects, CtlinMatchesControllerAndChannel) {
  Log c(chan("ctlin", {L(7), L(2)}));
  ASSERT_NE(c.obj(), nullptr);
  // With controller and channel both fixed by arguments, only the value outlet is left.
  EXPECT_EQ(outlet_count(c.obj()), 1);
  struct Case {
    t_qor_int controller, channel, value;
  };
  // The first case matches; each of the others differs from it in one number, so both filters are
  // tested separately.
  for (Case k : {Case{7, 2, 99}, Case{8, 2, 98}, Case{7, 3, 97}}) {
    t_object *out = chan("ctlout", {L(k.controller), L(k.channel)});
    object_method(out, gensym("int"), (void *)(intptr_t)k.value);
    pump();
    object_free(out);
  }
  EXPECT_EQ(c.lines, (V{"0:99"}));
}

TEST_F(MidiObjects, CtlinOnALetteredPortMatchesItsChannel) {
  Log c(chan("ctlin", {S("b"), L(7), L(2)}));
  ASSERT_NE(c.obj(), nullptr);
  struct Case {
    const char *port;
    t_qor_int channel, value;
  };
  // The last case has the right controller and channel but the wrong port, so the letter must
  // filter too.
  for (Case k : {Case{"b", 2, 99}, Case{"b", 3, 98}, Case{"a", 2, 97}}) {
    t_object *out = chan("ctlout", {S(k.port), L(7), L(k.channel)});
    object_method(out, gensym("int"), (void *)(intptr_t)k.value);
    pump();
    object_free(out);
  }
  EXPECT_EQ(c.lines, (V{"0:99"})) << "controller 7 on channel 2 of port b only";
}

TEST_F(MidiObjects, BendinReportsTheSecondByteAndPgmRoundTrips) {
  Log bend(chan("bendin", {}));
  Log pgm(chan("pgmin", {}));
  EXPECT_EQ(outlet_count(bend.obj()), 2) << "no channel: a channel outlet";
  t_object *bout = chan("bendout", {L(1)});
  t_object *pout = chan("pgmout", {L(1)});
  object_method(bout, gensym("int"), (void *)(intptr_t)100);
  // Pumped before the program change goes out, so each message is dispatched on its own.
  pump();
  object_method(pout, gensym("int"), (void *)(intptr_t)1);
  pump();
  EXPECT_EQ(bend.lines, (V{"1:1", "0:100"}));
  EXPECT_EQ(pgm.lines, (V{"1:1", "0:1"})) << "program 1 goes out as 0 and comes back as 1";
  object_free(bout);
  object_free(pout);
}

TEST_F(MidiObjects, SysexinAndRtinTakeTheirKinds) {
  Log sx(make(sysexin_new, "sysexin", {}));
  Log rt(make(rtin_new, "rtin", {}));
  t_object *out = make(midiout_new, "midiout", {});
  // One list carries three kinds of message. System exclusive arrives with both its 0xF0 and 0xF7,
  // the clock byte 0xF8 goes to rtin alone, and the note reaches neither log.
  std::vector<t_atom> bytes = {L(0xF0), L(1), L(2), L(0xF7), L(0xF8), L(0x90), L(60), L(1)};
  typedmess(out, gensym("list"), (t_qor_int)bytes.size(), bytes.data());
  pump();
  EXPECT_EQ(sx.lines, (V{"0:240", "0:1", "0:2", "0:247"}));
  EXPECT_EQ(rt.lines, (V{"0:248"}));
  object_free(out);
}

TEST_F(MidiObjects, BadArgumentsMakeNoObject) {
  // Holds back whatever the failing constructors print; the captured text is fetched below only to
  // end the capture and is not checked.
  testing::internal::CaptureStderr();
  EXPECT_EQ(chan("notein", {S("a"), S("x")}), nullptr);
  EXPECT_EQ(make(midiin_new, "midiin", {S("a"), atom_build::F(1.5)}), nullptr);
  testing::internal::GetCapturedStderr();
}

TEST_F(MidiObjects, DeletedPortMovesObjectsToTheRememberedLetter) {
  // The temporary vector lives until the end of the full expression, so its data stays valid
  // during the call.
  typedmess(&sysmidi_getinstance()->m_ob, gensym("createoutport"), 2,
            std::vector<t_atom>{S("temp"), S("loopback")}.data());
  t_sysmidi_port *temp = sysmidi_nametoport(sysmidi_getinstance(), gensym("temp"), 0);
  ASSERT_NE(temp, nullptr);
  t_object *out = make(midiout_new, "midiout", {S("temp")});
  // The message is sent by hand while the port still exists, which tests the object's own reaction
  // apart from the manager's. The name "temp" is no port letter, so there is none to fall back on.
  object_method(out, gensym("outportdeleted"), temp);
  // No letter remembered: the first output port.
  Log a(make(midiin_new, "midiin", {S("a")}));
  object_method(out, gensym("int"), (void *)(intptr_t)5);
  pump();
  EXPECT_EQ(a.lines, (V{"0:5"}));
  // Deletes the extra port for real, now that the object has moved off it.
  typedmess(&sysmidi_getinstance()->m_ob, gensym("deleteoutport"), 1, std::vector<t_atom>{S("temp")}.data());
  object_free(out);

  t_object *outb = make(midiout_new, "midiout", {S("b")});
  t_sysmidi_port *b = sysmidi_indextoport(1, 0);
  // A notice about a port the object does not use must leave it on port b.
  object_method(outb, gensym("outportdeleted"), sysmidi_indextoport(0, 0));  // not its port
  Log inb(make(midiin_new, "midiin", {S("b")}));
  // Port b is only reported as deleted and still exists, so looking up the remembered letter finds
  // it again.
  object_method(outb, gensym("outportdeleted"), b);
  object_method(outb, gensym("int"), (void *)(intptr_t)6);
  pump();
  EXPECT_EQ(inb.lines, (V{"0:6"})) << "the port with the remembered letter";
  object_free(outb);
}

// Objects in no patcher window (a run without a display, or none at all) are
// still told when their port is deleted.
TEST_F(MidiObjects, DeletingAPortThroughTheManagerTellsObjectsInNoWindow) {
  t_object *sm = &sysmidi_getinstance()->m_ob;
  typedmess(sm, gensym("createoutport"), 2, std::vector<t_atom>{S("gone_out"), S("loopback")}.data());
  typedmess(sm, gensym("createinport"), 2, std::vector<t_atom>{S("gone_in"), S("loopback")}.data());
  t_object *raw = make(midiout_new, "midiout", {S("gone_out")});
  t_object *note = chan("noteout", {S("gone_out"), L(1)});
  Log in(make(midiin_new, "midiin", {S("gone_in")}));
  // Unlike the test before, nothing sends the notices by hand: the manager's own deletion must
  // reach all three objects.
  typedmess(sm, gensym("deleteoutport"), 1, std::vector<t_atom>{S("gone_out")}.data());
  typedmess(sm, gensym("deleteinport"), 1, std::vector<t_atom>{S("gone_in")}.data());
  ASSERT_EQ(sysmidi_nametoport(sysmidi_getinstance(), gensym("gone_out"), 0), nullptr);

  Log a(make(midiin_new, "midiin", {S("a")}));
  object_method(raw, gensym("int"), (void *)(intptr_t)7);
  // No velocity was ever set, so the note goes out with velocity 0, the last byte expected below.
  object_method(note, gensym("int"), (void *)(intptr_t)60);
  pump();
  EXPECT_EQ(a.lines, (V{"0:7", "0:144", "0:60", "0:0"})) << "both moved to the first output port";
  // Both inputs now listen to the same port, so their logs must be equal.
  EXPECT_EQ(in.lines, a.lines) << "the input moved to the first input port";
  object_free(raw);
  object_free(note);
}

TEST_F(MidiObjects, TypedInputNamingNoHeldPortIsIgnored) {
  Log in(make(midiin_new, "midiin", {}));
  unsigned char bytes[2] = {1, 2};
  int fake = 0;
  std::vector<t_atom> av(3);
  // The hand-built message holds the port, the address of the bytes and their count. This first
  // one names an address that is no port.
  atom_setobj(&av[0], &fake);
  atom_setobj(&av[1], bytes);
  atom_setlong(&av[2], 2);
  typedmess(in.obj(), gensym("input"), 3, av.data());
  atom_setobj(&av[0], sysmidi_indextoport(0, 1));
  // Now the port is real but the count is far beyond the two bytes, and the message must again be
  // ignored.
  atom_setlong(&av[2], 1 << 30);
  typedmess(in.obj(), gensym("input"), 3, av.data());
  EXPECT_TRUE(in.lines.empty());
  // Only the count changes from the message before, so it was the count that had it refused.
  atom_setlong(&av[2], 2);
  typedmess(in.obj(), gensym("input"), 3, av.data());
  EXPECT_EQ(in.lines, (V{"0:1", "0:2"}));

  // A channel input listening to every port takes only ports the manager holds.
  Log note(chan("notein", {}));
  std::vector<t_atom> msg(4);
  // The atoms after the port are pitch, velocity and channel. Of the null, the false and the real
  // port only the last may report, so the log holds exactly one note.
  for (void *port : {(void *)nullptr, (void *)&fake, (void *)sysmidi_indextoport(0, 1)}) {
    atom_setobj(&msg[0], port);
    atom_setlong(&msg[1], 60);
    atom_setlong(&msg[2], 100);
    atom_setlong(&msg[3], 1);
    typedmess(note.obj(), gensym("input"), 4, msg.data());
  }
  EXPECT_EQ(note.lines, (V{"2:1", "1:100", "0:60"}));
}

}  // namespace

namespace {

// A plain test without the fixture's reset, since it sends no MIDI. Neither tcin, even with a port
// letter, nor timeout gives an object; timein exists with four outlets but stays silent.
TEST(TimeCode, TcinMakesNoObjectAndTimeinNeverSends) {
  std::vector<t_atom> port = {atom_build::S("a")};
  EXPECT_EQ(tcin_new(gensym("tcin"), 1, port.data()), nullptr);
  EXPECT_EQ(timeout_new(), nullptr);
  Log t((t_object *)timein_new(0));
  ASSERT_NE(t.obj(), nullptr);
  EXPECT_EQ(outlet_count(t.obj()), 4);
  object_method(t.obj(), gensym("in2"), (void *)(intptr_t)3);
  object_method(t.obj(), gensym("int"), (void *)(intptr_t)1);
  object_method(t.obj(), gensym("bang"));
  // Waits as the loopback tests do, so output that came late would still be caught.
  pump();
  EXPECT_TRUE(t.lines.empty());
  // Sent after the log was checked, so it takes no part in the result; the Log then frees the
  // object.
  object_method(t.obj(), gensym("int"), (void *)(intptr_t)0);
}

}  // namespace
