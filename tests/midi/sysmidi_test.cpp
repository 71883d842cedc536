// The port manager with the loopback driver: port lists and look-ups, the
// packet ring under a producer thread and when full, and the preference
// files written and read.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/atom_build.h"
#include "core/files/appbuilder.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "core/runtime/critical.h"
#include "core/runtime/scheduler.h"
#include "core/runtime/sysmem.h"
#include "internals/midiports.h"
#include "internals/sysmidi.h"
#include "midi_fixture.h"

using namespace midi_test;

namespace {

// Exercises the one port manager that the tests share, mostly by messages to it. Ports are looked
// up or made by message; bytes go into the packet ring through sysmidi_enqbigpacket, from a test
// or from the loopback's thread, and come out through sysmidi_rcvpacket, or through pump_once,
// which hands them on to objects. Ports, ring and preference files carry over from test to test,
// so tests that count packets first call drain, changed settings are put back, often with
// autosetup, and ports made on request are deleted.
t_sysmidi *manager() { return sysmidi_getinstance(); }

// A return of 0 means a packet was taken, anything else that the ring is empty. Passing null for
// all four results throws the packets away.
void drain() {
  while (sysmidi_rcvpacket(nullptr, nullptr, nullptr, nullptr) == 0) {
  }
}

// Goes through the manager's object at m_ob, so the selector is looked up by the message system as
// for any object, and no method is called directly.
void send_sm(const char *sel, std::vector<t_atom> av) {
  typedmess(&manager()->m_ob, gensym(sel), (t_qor_int)av.size(), av.data());
}

// A file that cannot be opened gives an empty string, so a failed save shows up as a missing line
// in the test that searches the text.
std::string read_file(const std::string &path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string prefs_file(const char *name) {
  std::filesystem::create_directories(prefs_home() + "/Qor");
  return prefs_home() + "/Qor/" + name;
}

TEST(SysmidiPorts, LoopbackPortsInOrderAndLookUps) {
  ASSERT_GE(sysmidi_numinports(), 2);
  ASSERT_GE(sysmidi_numoutports(), 2);
  EXPECT_STREQ(sysmidi_indextoname(0, 1)->s_name, "loop1");
  EXPECT_STREQ(sysmidi_indextoname(1, 1)->s_name, "loop2");
  EXPECT_STREQ(sysmidi_indextoname(0, 0)->s_name, "loop1");
  EXPECT_STREQ(sysmidi_indextoname(1, 0)->s_name, "loop2");
  t_sysmidi_port *in1 = sysmidi_indextoport(0, 1);
  EXPECT_TRUE(in1->p_enabled);
  EXPECT_TRUE(in1->p_saved);
  EXPECT_FALSE(in1->p_requested);

  // Numbers the ports afresh: abbreviations count from 1 and channel offsets go in steps of 16, so
  // loop1 gets 1 and 0, loop2 gets 2 and 16. The look-ups below rely on these values.
  send_sm("autosetup", {});
  for (t_qor_int isinput = 0; isinput < 2; ++isinput)
    for (t_qor_int i = 0; i < 2; ++i) {
      t_sysmidi_port *p = sysmidi_indextoport(i, isinput);
      EXPECT_EQ(p->p_abbrev, i + 1);
      EXPECT_EQ(p->p_chanoffset, 16 * i);
    }
  EXPECT_EQ(sysmidi_inchans(), 16 * sysmidi_numinports());

  t_qor_int abbrev = 0, found = 0;
  t_sysmidi_port *in2 = sysmidi_indextoport(1, 1);
  EXPECT_EQ(sysmidi_parseport(gensym("b"), 1, &abbrev, &found), in2->p_id);
  EXPECT_EQ(abbrev, 2);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(sysmidi_parseport(gensym("loop2"), 1, &abbrev, &found), in2->p_id);
  // An unknown name falls back to the first input, so it is found, now 0, that tells the caller
  // nothing matched.
  EXPECT_EQ(sysmidi_parseport(gensym("nowhere"), 1, &abbrev, &found), in1->p_id);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(abbrev, 0);

  // With offsets 0 and 16, channel 19 is 16 + 3 and lands in the second port's block of 16.
  EXPECT_EQ(sysmidi_chantoid(19, 1), in2->p_id);
  EXPECT_EQ(sysmidi_rawport(1, 1), in2->p_id);
  EXPECT_EQ(sysmidi_idtoindex(in2->p_id, 1), 1);
  EXPECT_EQ(sysmidi_offsettoport(16, 0), sysmidi_indextoport(1, 0));
  EXPECT_EQ(sysmidi_porttoindex(nullptr, 1), -1);
  const t_qor_int first = sysmidi_uniqueid();
  EXPECT_LT(first, sysmidi_uniqueid());
}

TEST(SysmidiPorts, EnableMessagesAddressTheRightList) {
  t_sysmidi_port *in2 = sysmidi_indextoport(1, 1), *out2 = sysmidi_indextoport(1, 0);
  send_sm("portenable", {atom_build::S("loop2"), atom_build::L(0)});
  EXPECT_EQ(in2->p_enabled, 0) << "no list argument: the inputs";
  EXPECT_EQ(out2->p_enabled, 1);
  send_sm("portenable", {atom_build::S("loop2"), atom_build::L(0), atom_build::L(1)});
  EXPECT_EQ(out2->p_enabled, 0);
  // These two take a position in place of the name, loop2 being 1, and also switch both ports on
  // again for the later tests.
  send_sm("enable", {atom_build::L(1), atom_build::L(1)});
  send_sm("outenable", {atom_build::L(1), atom_build::L(1)});
  EXPECT_EQ(in2->p_enabled, 1);
  EXPECT_EQ(out2->p_enabled, 1);
  send_sm("portenable", {atom_build::S("nothere"), atom_build::L(0)});  // ignored
}

TEST(SysmidiPorts, CreateAndDeleteOnRequestReportErrors) {
  testing::internal::CaptureStderr();
  // None of the five can work: no name, a number for a name, a name already listed, an unknown
  // driver, a port that is not there. Capturing the output keeps the expected complaints out of
  // the test log.
  send_sm("createinport", {});
  send_sm("createinport", {atom_build::L(3)});
  send_sm("createinport", {atom_build::S("loop1"), atom_build::S("loopback")});
  send_sm("createinport", {atom_build::S("fresh"), atom_build::S("nodriver")});
  send_sm("deleteinport", {atom_build::S("nothere")});
  testing::internal::GetCapturedStderr();

  send_sm("createinport", {atom_build::S("extra"), atom_build::S("LoopBack")});
  t_sysmidi_port *extra = sysmidi_nametoport(manager(), gensym("extra"), 1);
  ASSERT_NE(extra, nullptr) << "the driver's name matches without regard to case";
  EXPECT_TRUE(extra->p_requested);
  const t_qor_int before = sysmidi_numinports();
  send_sm("deleteinport", {atom_build::S("extra")});
  EXPECT_EQ(sysmidi_nametoport(manager(), gensym("extra"), 1), nullptr);
  EXPECT_EQ(sysmidi_numinports(), before - 1);
  EXPECT_EQ(sysmidi_inchans(), 16 * (before - 1));
}

TEST(SysmidiPorts, DriverMessageReachesOnlyMethodsTakingTypedArguments) {
  const t_qor_int ins = sysmidi_numinports(), outs = sysmidi_numoutports();
  testing::internal::CaptureStdout();
  send_sm("driver", {atom_build::S("setup")});  // a method code calls with the manager
  send_sm("driver", {atom_build::S("portenable"), atom_build::L(1)});
  send_sm("driver", {atom_build::S("deleteinport"), atom_build::S("loop1")});
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(sysmidi_numinports(), ins);
  EXPECT_EQ(sysmidi_numoutports(), outs);
  send_sm("driver", {atom_build::S("createinport"), atom_build::S("viadriver")});
  EXPECT_NE(sysmidi_nametoport(manager(), gensym("viadriver"), 1), nullptr) << "a typed method is reached";
  send_sm("deleteinport", {atom_build::S("viadriver")});
}

TEST(SysmidiPorts, ListingAndInspectorItems) {
  t_qor_int count = 0;
  t_symbol **items = nullptr;
  t_sysmidi_port *in2 = sysmidi_indextoport(1, 1);
  // With 0 as the first argument three entries come before the ports: a separator, the entry for
  // all devices and another separator. The port passed in is marked with a leading exclamation
  // mark.
  sysmidi_listportitems(0, in2, 1, &count, &items);
  ASSERT_EQ(count, sysmidi_numinports() + 3);
  EXPECT_STREQ(items[0]->s_name, "-");
  EXPECT_STREQ(items[1]->s_name, "All Devices by Channel");
  EXPECT_STREQ(items[2]->s_name, "-");
  EXPECT_STREQ(items[3]->s_name, "loop1");
  EXPECT_STREQ(items[4]->s_name, "!loop2");
  sysmem_freeptr(items);
  sysmidi_listportitems(1, nullptr, 1, &count, &items);
  ASSERT_EQ(count, sysmidi_numinports() + 1);
  EXPECT_STREQ(items[1]->s_name, "loop1");
  sysmem_freeptr(items);
}

// ---- The ring ---------------------------------------------------------------

struct Sent {
  t_sysmidi_port *port;
  std::vector<unsigned char> bytes;
};

// About one packet in ten is a system-exclusive dump of 3 to 3002 bytes, the rest are 3-byte
// note-ons. Data bytes stay at 127 or below, so none can be taken for a status byte, and the
// remainder by 16 fills the channel half of the 0x90 status.
std::vector<unsigned char> random_packet(std::mt19937 &rng) {
  std::uniform_int_distribution<int> kind(0, 9), byte(0, 127), len(1, 3000);
  std::vector<unsigned char> b;
  if (kind(rng) == 0) {  // a long system-exclusive dump
    b.push_back(0xF0);
    for (int i = len(rng); i > 0; --i) b.push_back((unsigned char)byte(rng));
    b.push_back(0xF7);
  } else {
    b = {(unsigned char)(0x90 | byte(rng) % 16), (unsigned char)byte(rng), (unsigned char)byte(rng)};
  }
  return b;
}

TEST(SysmidiRing, ProducerThreadPacketsArriveIntactInOrder) {
  drain();
  t_sysmidi_port *a = sysmidi_indextoport(0, 1), *b = sysmidi_indextoport(1, 1);
  std::mt19937 rng(7);
  std::vector<Sent> sent;
  for (int i = 0; i < 4000; ++i) sent.push_back({i % 3 ? a : b, random_packet(rng)});
  const t_qor_int dropped = sysmidi_droppedpackets();
  std::thread producer([&] {
    for (size_t i = 0; i < sent.size(); ++i) {
      // Waits while the ring is short of room, so that nothing is dropped.
      while (true) {
        // This thread is the only one queueing here, so a counter unchanged by the call proves
        // that this very packet went in. Otherwise the same packet is tried again before the next
        // one, which keeps the order.
        const t_qor_int before = sysmidi_droppedpackets();
        sysmidi_enqbigpacket(sent[i].port, sent[i].bytes.data(), 1000.0 + (double)i, (t_qor_int)sent[i].bytes.size(),
                             0);
        if (sysmidi_droppedpackets() == before) break;
        std::this_thread::yield();
      }
    }
  });
  size_t got = 0;
  // A mismatch is remembered rather than asserted on the spot: returning from the test with the
  // producer still joinable would end the process.
  bool intact = true;
  while (got < sent.size()) {
    t_sysmidi_port *port = nullptr;
    unsigned char *data = nullptr;
    double stamp = 0;
    t_qor_int length = 0;
    // Non-zero means the ring is empty at the moment, not that the producer is done, so the loop
    // ends on the count alone.
    if (sysmidi_rcvpacket(&port, &data, &stamp, &length)) {
      std::this_thread::yield();
      continue;
    }
    const Sent &s = sent[got];
    if (port != s.port || stamp != 1000.0 + (double)got || length != (t_qor_int)s.bytes.size() ||
        memcmp(data, s.bytes.data(), s.bytes.size()) != 0)
      intact = false;
    ++got;
  }
  producer.join();
  EXPECT_TRUE(intact);
  EXPECT_EQ(sysmidi_rcvpacket(nullptr, nullptr, nullptr, nullptr), -1);
  (void)dropped;
}

TEST(SysmidiRing, OverfullRingDropsAndCountsWholePackets) {
  drain();
  t_sysmidi_port *a = sysmidi_indextoport(0, 1);
  std::vector<unsigned char> dump(1000, 0x11);
  dump.front() = 0xF0;
  dump.back() = 0xF7;
  const t_qor_int dropped = sysmidi_droppedpackets();
  for (int i = 0; i < 400; ++i) {
    // Byte 1 carries the running number, kept below 128 so that it stays a data byte: packet 130
    // carries 2.
    dump[1] = (unsigned char)(i % 128);
    sysmidi_enqbigpacket(a, dump.data(), 0, (t_qor_int)dump.size(), 1);
  }
  const t_qor_int lost = sysmidi_droppedpackets() - dropped;
  EXPECT_GT(lost, 0);
  int read = 0;
  unsigned char *data = nullptr;
  t_qor_int length = 0;
  t_sysmidi_port *port = nullptr;
  while (sysmidi_rcvpacket(&port, &data, nullptr, &length) == 0) {
    ASSERT_EQ(length, 1000);
    EXPECT_EQ(port, a);
    EXPECT_EQ(data[1], read % 128) << "the packets kept are the first ones, whole";
    EXPECT_EQ(data[999], 0xF7);
    ++read;
  }
  EXPECT_EQ(read + lost, 400);

  // One byte over the capacity cannot fit even in an empty ring, so it counts as one more loss and
  // leaves nothing to read.
  std::vector<unsigned char> huge(SYSMIDI_RING_CAPACITY + 1, 0);
  sysmidi_enqbigpacket(a, huge.data(), 0, (t_qor_int)huge.size(), 1);
  EXPECT_EQ(sysmidi_droppedpackets() - dropped, lost + 1) << "a record longer than the ring is refused";
  EXPECT_EQ(sysmidi_rcvpacket(nullptr, nullptr, nullptr, nullptr), -1);
}

TEST(SysmidiRing, RecordsCrossTheWrapInOnePieceAndNowTakesSchedulerTime) {
  drain();
  t_sysmidi *x = manager();
  t_sysmidi_port *a = sysmidi_indextoport(0, 1);
  // Moves the offsets close to the wrap limit.
  std::vector<unsigned char> fill(500, 0x22);
  const int32_t target = SYSMIDI_RING_CAPACITY - 250, head = 13;  // a "now" record's bytes before its data
  // The last fill is cut to land on the target: with 300 bytes to go, 287 of data and 13 of head
  // make 300. If 13 or fewer are left, an empty packet still moves the offset on, so the loop
  // ends.
  while (x->m_write < target) {
    const int32_t room = target - x->m_write;
    const t_qor_int n = room >= 500 + head ? 500 : (room > head ? room - head : 0);
    sysmidi_enqbigpacket(a, fill.data(), 0, n, 1);
    drain();
  }
  std::vector<unsigned char> sysex(250, 0x33);
  sysex.front() = 0xF0;
  sysex.back() = 0xF7;
  // The write offset is now 250 bytes before the limit or a little nearer, so 250 bytes of data
  // and their head must run over it. The last argument, 0, keeps the stamp of 5.0.
  sysmidi_enqbigpacket(a, sysex.data(), 5.0, 250, 0);
  EXPECT_EQ(x->m_write, 0) << "the record ends past the wrap limit, so the next one starts at 0";
  unsigned char note[3] = {0x90, 60, 100};
  sysmidi_enqbigpacket(a, note, 0, 3, 1);
  unsigned char *data = nullptr;
  t_qor_int length = 0;
  double stamp = 0;
  ASSERT_EQ(sysmidi_rcvpacket(nullptr, &data, &stamp, &length), 0);
  EXPECT_EQ(length, 250);
  EXPECT_EQ(stamp, 5.0);
  // Copies 250 bytes from one pointer, which works only because the record was not split at the
  // wrap.
  EXPECT_EQ(std::vector<unsigned char>(data, data + 250), sysex);
  ASSERT_EQ(sysmidi_rcvpacket(nullptr, &data, &stamp, &length), 0);
  EXPECT_EQ(length, 3);
  double now = -1;
  scheduler_gettime(nullptr, &now);
  EXPECT_EQ(stamp, now) << "a packet sent now gets the scheduler's time";
}

// The loopback's thread looks the input up and queues for it while the main
// thread deletes that input: no packet may name the port once it is gone.
TEST(SysmidiRing, AnInputDeletedWhileTheDriverDeliversGetsNoLaterPacket) {
  drain();
  // The output shares its name with the inputs made below, so that what the sender puts into it
  // reaches the input of the current round.
  send_sm("createoutport", {atom_build::S("race"), atom_build::S("loopback")});
  t_sysmidi_port *out = sysmidi_nametoport(manager(), gensym("race"), 0);
  ASSERT_NE(out, nullptr);
  std::atomic<bool> stop{false};
  std::thread sender([&] {
    while (!stop.load()) sysmidi_sendbytes(out, 3, 0x90, 60, 100);
  });
  // Empties the ring and counts packets for the deleted port or for one no longer listed. The
  // pointer is only compared and passed to a look-up here, not read through, since its record may
  // be freed.
  auto stale = [](t_sysmidi_port *gone) {
    int n = 0;
    t_sysmidi_port *port = nullptr;
    while (sysmidi_rcvpacket(&port, nullptr, nullptr, nullptr) == 0)
      if (port && (port == gone || sysmidi_porttoindex(port, 1) < 0)) ++n;
    return n;
  };
  int late = 0, delivered = 0;
  for (int round = 0; round < 200; ++round) {
    send_sm("createinport", {atom_build::S("race"), atom_build::S("loopback")});
    t_sysmidi_port *in = sysmidi_nametoport(manager(), gensym("race"), 1);
    ASSERT_NE(in, nullptr);
    // Until a first packet came through, a round waits for one (a loaded machine).
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(delivered ? 0 : 50);
    t_sysmidi_port *port = nullptr;
    do {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      while (sysmidi_rcvpacket(&port, nullptr, nullptr, nullptr) == 0) delivered += port == in;
    } while (!delivered && std::chrono::steady_clock::now() < until);
    send_sm("deleteinport", {atom_build::S("race")});
    // Checked twice: at once for packets already in the ring, and 50 microseconds later for one
    // the loopback's thread was still about to queue when the port went.
    late += stale(in);
    std::this_thread::sleep_for(std::chrono::microseconds(50));
    late += stale(in);
  }
  // The order matters: the sender uses out, so it is joined before the output is deleted. The 20
  // ms give the loopback's thread time to deliver what it still holds, and drain removes it.
  stop = true;
  sender.join();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  drain();
  send_sm("deleteoutport", {atom_build::S("race")});
  EXPECT_GT(delivered, 0) << "the loopback delivered to the input while it was there";
  EXPECT_EQ(late, 0) << "packets queued for a deleted input";
}

// The scheduler's poll holds the timer's critical region while it dispatches a
// packet to the objects of its port: a deletion on another thread waits, so
// that the objects do not move off the port in the middle of a dispatch.
TEST(SysmidiRing, APortIsDeletedOnlyOnceTheDispatchHoldingTheTimerRegionIsThrough) {
  send_sm("createinport", {atom_build::S("held"), atom_build::S("loopback")});
  ASSERT_NE(sysmidi_nametoport(manager(), gensym("held"), 1), nullptr);
  std::atomic<bool> entered{false}, released{false};
  std::thread dispatch([&] {
    critical_enter(g_timer_critical);
    // Set only once the region is held, so the main thread cannot start its deletion too early and
    // find the region free.
    entered = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Set before the exit: a deletion that waited sees true on its return, while one that did not
    // wait returns within the 100 ms and sees false.
    released = true;
    critical_exit(g_timer_critical);
  });
  while (!entered.load()) std::this_thread::yield();
  send_sm("deleteinport", {atom_build::S("held")});
  EXPECT_TRUE(released.load()) << "the port was deleted while a dispatch held the region";
  dispatch.join();
  EXPECT_EQ(sysmidi_nametoport(manager(), gensym("held"), 1), nullptr);
}

// An object reached by a packet deletes the packet's port; the dispatch goes
// on writing its state into the record, which must outlive it. A port made
// at once would otherwise be handed the freed record and that state.
struct t_portkiller {
  t_object ob;
  // Null until the first number arrives; the callback checks it so as to act only once.
  t_sysmidi_port *made;
};

// Runs in the middle of the dispatch. Making a port straight after the deletion gives the
// allocator the chance to hand out the same memory, which is what would expose a record freed too
// early.
void portkiller_int(t_portkiller *x, t_qor_int) {
  if (x->made) return;
  send_sm("deleteinport", {atom_build::S("doomed")});
  send_sm("createinport", {atom_build::S("fresh"), atom_build::S("loopback")});
  x->made = sysmidi_nametoport(manager(), gensym("fresh"), 1);
}

TEST(SysmidiPorts, APortDeletedByTheObjectItsPacketReachesOutlivesTheDispatch) {
  static t_class *killer = [] {
    t_class *c = class_new("miditest_portkiller", nullptr, nullptr, sizeof(t_portkiller), nullptr, A_CANT, 0);
    class_addmethod(c, QOR_METHOD(portkiller_int), "int", A_INT, 0);
    class_register(gensym("nobox"), c);
    return c;
  }();
  drain();
  send_sm("createinport", {atom_build::S("doomed"), atom_build::S("loopback")});
  t_sysmidi_port *doomed = sysmidi_nametoport(manager(), gensym("doomed"), 1);
  ASSERT_NE(doomed, nullptr);
  t_atom name = atom_build::S("doomed");
  t_object *in = (t_object *)midiin_new(gensym("midiin"), 1, &name);
  ASSERT_NE(in, nullptr);
  t_portkiller *k = (t_portkiller *)object_alloc(killer);
  k->made = nullptr;
  outlet_add(outlet_nth(in, 0), k);
  // Status 0x93 has a channel part of 3, so neither value checked below would stay 0 if the
  // dispatch wrote its state into the new port's record.
  unsigned char note[3] = {0x93, 60, 100};
  sysmidi_enqbigpacket(doomed, note, 0, 3, 1);
  ASSERT_EQ(pump_once(), 1);
  ASSERT_NE(k->made, nullptr);
  EXPECT_EQ(k->made->p_running, 0) << "the new port got the deleted one's running status";
  EXPECT_EQ(k->made->p_channel, 0);
  object_free(in);
  object_free(&k->ob);
  send_sm("deleteinport", {atom_build::S("fresh")});
  drain();
}

// ---- Built applications ----------------------------------------------------------

TEST(SysmidiSupport, MidisupportCopiesTheDriverBundlesBesideABuiltApplication) {
  t_appbuilder_supportfn copy = appbuilder_getsupport("midisupport");
  ASSERT_EQ(copy, sysmidi_copysupport);
  const std::string app = prefs_home() + "/built";
  std::filesystem::create_directories(app);
  ASSERT_EQ(copy(folder_id(app.c_str())), 0);
  const std::string from = std::string(QOR_MIDIDRIVERS_DIR) + "/loopback.qvo";
  for (const auto &entry : std::filesystem::recursive_directory_iterator(from)) {
    const std::string rel = entry.path().string().substr(from.size());
    EXPECT_TRUE(std::filesystem::exists(app + "/mididrivers/loopback.qvo" + rel)) << rel;
  }
  EXPECT_EQ(copy(folder_id(app.c_str())), 0) << "a second copy replaces the first";

  // A file where the folder should go.
  const std::string blocked = prefs_home() + "/blocked";
  std::filesystem::create_directories(blocked);
  // The unnamed stream closes at the end of the statement, so a plain file already holds the name
  // mididrivers when the copy needs a folder there.
  std::ofstream(blocked + "/mididrivers") << "not a folder";
  testing::internal::CaptureStdout();
  EXPECT_NE(copy(folder_id(blocked.c_str())), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("sysmidi_copysupport: unable to copy midi driver."),
            std::string::npos);
}

TEST(SysmidiSupport, CopypatcherFindsOnlyPatcherFilesByName) {
  const std::string folder = prefs_home() + "/patchers";
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/song.qorpat") << "{}";
  path_setdefault(folder_id(folder.c_str()), 0);
  EXPECT_EQ(sysmidi_copypatcher("song.qorpat"), 0);
  EXPECT_EQ(sysmidi_copypatcher("absent.qorpat"), -1);
  EXPECT_EQ(sysmidi_copypatcher(""), -1);
  EXPECT_EQ(sysmidi_copypatcher(nullptr), -1);
}

// ---- Preference files ----------------------------------------------------------

t_sysmidi_driver *loopback() {
  // Symbols of the same name are one object, so comparing pointers compares names. The result is
  // null when the driver is not loaded.
  for (t_qor_int i = 0, n = linklist_getsize(manager()->m_drivers); i < n; ++i) {
    t_sysmidi_driver *d = (t_sysmidi_driver *)linklist_getindex(manager()->m_drivers, i);
    if (d->d_name == gensym("loopback")) return d;
  }
  return nullptr;
}

TEST(SysmidiPrefs, WrittenInTableOrderAndReadBack) {
  send_sm("autosetup", {});
  send_sm("createoutport", {atom_build::S("made"), atom_build::S("loopback")});
  sysmidi_saveprefs(manager());
  const std::string text = read_file(prefs_file("midi@loopback.txt"));
  const char *order[] = {"qor midi driverselect",
                         "#SM portabbrev innum loop1 1;", "#SM portoffset innum loop1 0;", "#SM portenable loop1 1 0;",
                         "#SM portabbrev innum loop2 2;", "#SM portoffset innum loop2 16;", "#SM portenable loop2 1 0;",
                         "#SM portabbrev outnum loop1 1;", "#SM portoffset outnum loop1 0;", "#SM portenable loop1 1 1;",
                         "#SM createport outnum made;", "#SM portabbrev outnum made 0;"};
  size_t at = 0;
  // The search goes on from where the last line was found, so lines in the wrong order fail too.
  // The createport line has to come before the settings for made, which need the port to exist
  // when the file is read.
  for (const char *line : order) {
    const size_t found = text.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\nin:\n" << text;
    at = found;
  }

  // The next start: the settings change, then the file is read again.
  send_sm("deleteoutport", {atom_build::S("made")});
  // Moves loop2 from 16 to 48, so the 16 found afterwards can only come from the file.
  send_sm("portoffset", {atom_build::S("innum"), atom_build::S("loop2"), atom_build::L(48)});
  sysmidi_restoreprefs(manager(), loopback());
  EXPECT_EQ(sysmidi_indextoport(1, 1)->p_chanoffset, 16);
  t_sysmidi_port *made = sysmidi_nametoport(manager(), gensym("made"), 0);
  ASSERT_NE(made, nullptr) << "a port made on request is made again through its driver";
  EXPECT_TRUE(made->p_requested);
  send_sm("deleteoutport", {atom_build::S("made")});
}

TEST(SysmidiPrefs, HandEditedFileRunsOnlyItsPortLines) {
  // Lines to anything else than "#SM" and "#MD" stay unread.
  send_sm("autosetup", {});
  {
    // The inner block closes the stream, which writes the text out before sysmidi_restoreprefs
    // reads the file.
    std::ofstream out(prefs_file("midi@loopback.txt"));
    out << "qor midi driverselect \"\";\n"
           "#SM portoffset innum loop1 32;\n"
           "qor midi portoffset innum loop2 80;\n"
           "#X portoffset innum loop2 96;\n"
           "#MD nosuchsetting 1;\n";
  }
  testing::internal::CaptureStderr();
  sysmidi_restoreprefs(manager(), loopback());
  testing::internal::GetCapturedStderr();
  // The 16 is still the one from autosetup: neither 80 nor 96 was taken, while the #SM line moved
  // loop1 from 0 to 32.
  EXPECT_EQ(sysmidi_indextoport(1, 1)->p_chanoffset, 16);
  EXPECT_EQ(sysmidi_indextoport(0, 1)->p_chanoffset, 32);
  {
    std::ofstream out(prefs_file("midi@loopback.txt"));
    // Here the foreign line names the same port after the valid one, so it would win with 64 if it
    // were run.
    out << "#SM portoffset innum loop1 32;\nqor midi portoffset innum loop1 64;\n";
  }
  testing::internal::CaptureStderr();
  sysmidi_restoreprefs(manager(), loopback());
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(sysmidi_indextoport(0, 1)->p_chanoffset, 32);
  send_sm("autosetup", {});
}

TEST(SysmidiPrefs, DriverNamesOutsideTheSafeSetNameNoFile) {
  t_sysmidi_driver fake{};
  char name[64];
  fake.d_name = gensym("loopback");
  EXPECT_EQ(sysmidi_driverprefname(&fake, name, sizeof name), 0);
  EXPECT_STREQ(name, "midi@loopback.txt");
  // The driver's name becomes part of a file name, so a slash in it would lead to another folder;
  // such names are refused with -1.
  for (const char *bad : {"../evil", "a/b", "", "sp ace"}) {
    fake.d_name = gensym(bad);
    EXPECT_EQ(sysmidi_driverprefname(&fake, name, sizeof name), -1) << bad;
  }
}

}  // namespace

namespace {

// The sequencer driver sits in the drivers' folder beside the loopback. With
// a sequencer device it is loaded as client "Qor"; without, it is left out
// and makes no port.
TEST(SysmidiAlsa, LoadedOnlyWhereTheSequencerOpens) {
  t_symbol *alsa = gensym("alsaseq");
  bool loaded = false;
  for (t_qor_int i = 0, n = linklist_getsize(manager()->m_drivers); i < n; ++i)
    loaded |= ((t_sysmidi_driver *)linklist_getindex(manager()->m_drivers, i))->d_name == alsa;
  // An existing device node is taken as the sign that the sequencer opens, so driver and node must
  // be both there or both absent.
  const bool device = std::filesystem::exists("/dev/snd/seq");
  EXPECT_EQ(loaded, device);
  if (!device) {
    EXPECT_EQ(sysmidi_nametoport(manager(), gensym("Qor in"), 1), nullptr);
    EXPECT_EQ(sysmidi_nametoport(manager(), gensym("Qor out"), 0), nullptr);
    GTEST_SKIP() << "no /dev/snd/seq here: the sequencer driver is left out, its client cannot be checked";
  }
  ASSERT_NE(sysmidi_nametoport(manager(), gensym("Qor in"), 1), nullptr);
  // Standard error is joined to the listing, so if aconnect is missing, the shell's message
  // appears in the failure text; popen itself still succeeds then.
  FILE *p = popen("aconnect -l 2>&1", "r");
  ASSERT_NE(p, nullptr);
  std::string listing;
  char line[256];
  while (fgets(line, sizeof line, p)) listing += line;
  pclose(p);
  EXPECT_NE(listing.find("'Qor'"), std::string::npos) << listing;
}

}  // namespace
