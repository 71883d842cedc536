// seq: recording with its timing, printing, and both file forms, written
// and read back and read from hand-made bytes.
#include <gtest/gtest.h>

#include <string.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/atom_build.h"
#include "core/files/filedialogs.h"
#include "core/files/filetype.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/scheduler.h"
#include "internals/follow.h"
#include "internals/seq.h"
#include "toolwindows/jed.h"
#include "patcher/ui_services.h"
#include "midi_fixture.h"

using namespace midi_test;
using V = std::vector<std::string>;
using Bytes = std::vector<unsigned char>;

namespace {

void set_time(double ms) {
  double now = 0;
  scheduler_settime(scheduler_gettime(nullptr, &now), ms);
}

void send_int(t_object *o, t_qor_int v) { object_method(o, gensym("int"), (void *)(intptr_t)v); }

std::vector<t_seqevent> &events_of(t_object *seq) { return *seq_events(seq); }

std::string text_of(const std::vector<t_seqevent> &ev) {
  std::string s;
  for (const t_seqevent &e : ev)
    s += "(" + std::to_string(e.time) + " " + std::to_string(e.status) + " " + std::to_string(e.data[0]) + " " +
         std::to_string(e.data[1]) + " " + std::to_string(e.data[2]) + ")";
  return s;
}

TEST(Seq, RecordsRunningStatusAndLongGaps) {
  t_object *seq = (t_object *)seq_new(gensym("seq"), 0, nullptr);
  ASSERT_NE(seq, nullptr);
  set_time(1000);
  object_method(seq, gensym("record"));
  for (t_qor_int b : {144, 60, 100}) send_int(seq, b);
  set_time(1250);
  for (t_qor_int b : {62, 0xF8, 90}) send_int(seq, b);  // a clock byte inside the message
  set_time(71250);
  for (t_qor_int b : {0xC1, 5}) send_int(seq, b);
  object_method(seq, gensym("stop"));
  EXPECT_EQ(text_of(events_of(seq)),
            "(0 144 60 100 0)(250 248 0 0 0)(0 144 62 90 0)(65535 254 0 0 0)(4465 193 5 0 0)");
  object_free(seq);
}

TEST(Seq, RecordsSysexInChunksOfFour) {
  t_object *seq = (t_object *)seq_new(gensym("seq"), 0, nullptr);
  set_time(0);
  object_method(seq, gensym("record"));
  for (t_qor_int b : {0xF0, 1, 2, 3, 4, 5, 0xF7}) send_int(seq, b);
  EXPECT_EQ(text_of(events_of(seq)), "(0 240 1 2 3)(0 4 5 247 0)");
  object_free(seq);
}

TEST(Seq, PrintShowsTheFirstSixteenOfSeventeen) {
  std::vector<t_seqevent> ev;
  for (int i = 0; i < 17; ++i) ev.push_back({(uint16_t)i, 0x90, {60, 100, 0}});
  t_object *seq = (t_object *)seq_new(gensym("seq"), 0, nullptr);
  events_of(seq) = ev;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  object_method(seq, gensym("print"));
  const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("midiseq:"), std::string::npos);
  EXPECT_NE(out.find("(15) 144 60 100"), std::string::npos);
  EXPECT_EQ(out.find("(16) 144 60 100"), std::string::npos);
  EXPECT_NE(out.find("..."), std::string::npos);
  object_free(seq);
}

TEST(SeqFiles, WriterHeaderDeltasSysexAndEnd) {
  std::vector<t_seqevent> ev = {{0, 0x90, {60, 100, 0}}, {1000, 0xC0, {5, 0, 0}}, {0, 0xF0, {1, 2, 3}},
                                {0, 4, {0xF7, 0, 0}}};
  const Bytes f = seq_writemidi(ev);
  const Bytes head = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
  ASSERT_GE(f.size(), 22u);
  EXPECT_EQ(Bytes(f.begin(), f.begin() + 18), head);
  const Bytes track = {0, 0x90, 60, 100,           // delta 0
                       0x81, 0x40, 0xC0, 5,        // 192 ticks after 1000 ms
                       0, 0xF0, 3, 1, 2, 3,        // first chunk
                       0, 0xF7, 2, 4, 0xF7,        // the rest, to 0xF7
                       0, 0xFF, 0x2F, 0};
  EXPECT_EQ(Bytes(f.begin() + 22, f.end()), track);
  EXPECT_EQ(f[18] << 24 | f[19] << 16 | f[20] << 8 | f[21], (int)track.size());

  std::vector<t_seqevent> back;
  EXPECT_EQ(seq_readmidi(f.data(), f.size(), false, back), "");
  EXPECT_EQ(text_of(back), text_of(ev));
}

Bytes smf(uint16_t format, int16_t division, Bytes track) {
  Bytes f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, (unsigned char)format, 0, 1, (unsigned char)(division >> 8),
             (unsigned char)division, 'M', 'T', 'r', 'k', 0, 0, 0, (unsigned char)track.size()};
  for (unsigned char b : track) f.push_back(b);  // an insert of the range warns falsely on g++ 12
  return f;
}

TEST(SeqFiles, SysexChunksKeepTheTimeBetweenThemThroughAFile) {
  // Recorded as the bytes came: the second chunk 500 ms after the first.
  const std::vector<t_seqevent> ev = {{0, 0xF0, {1, 2, 3}}, {500, 4, {5, 6, 7}}, {250, 8, {0xF7, 0, 0}},
                                      {125, 0x90, {60, 100, 0}}};
  const Bytes f = seq_writemidi(ev);
  std::vector<t_seqevent> back;
  EXPECT_EQ(seq_readmidi(f.data(), f.size(), false, back), "");
  EXPECT_EQ(text_of(back), text_of(ev));
  // An escape packet after a gap continues the open message at that time.
  const Bytes hand = smf(0, 96, {0, 0xF0, 3, 1, 2, 3, 0x60, 0xF7, 2, 4, 0xF7, 0, 0xFF, 0x2F, 0});
  EXPECT_EQ(seq_readmidi(hand.data(), hand.size(), false, back), "");
  EXPECT_EQ(text_of(back), "(0 240 1 2 3)(500 4 247 0 0)");
}

TEST(SeqFiles, AGapLongerThanADeltaHoldsIsWrittenInPartsAndReadsBack) {
  // 21,400 gaps of 65,535 ms: about 269 million ticks, past the 28 bits of
  // one delta time.
  std::vector<t_seqevent> ev(21400, t_seqevent{65535, SEQ_TIMEONLY, {0, 0, 0}});
  ev.push_back({0, 0x90, {60, 100, 0}});
  ev.push_back({1000, 0x80, {60, 0, 0}});
  const Bytes f = seq_writemidi(ev);
  std::vector<t_seqevent> back;
  ASSERT_EQ(seq_readmidi(f.data(), f.size(), false, back), "");
  auto total_ms = [](const std::vector<t_seqevent> &v) {
    uint64_t t = 0;
    for (const t_seqevent &e : v) t += e.time;
    return t;
  };
  ASSERT_GE(back.size(), 2u);
  EXPECT_EQ(back[back.size() - 2].status, 0x90);
  EXPECT_EQ(back.back().status, 0x80);
  EXPECT_EQ(back.back().time, 1000);
  // Gaps over a minute convert at a coarser step: a few parts in a million.
  EXPECT_NEAR((double)total_ms(back), (double)total_ms(ev), 1e-5 * (double)total_ms(ev));
}

TEST(SeqFiles, ReaderTakesTempoMetaEventsAndRunningStatus) {
  // Tempo 1,000,000 us at division 96: 96 ticks a second.
  const Bytes f = smf(0, 96, {0, 0xFF, 0x51, 3, 0x0F, 0x42, 0x40,  // tempo
                              0, 0xFF, 0x03, 2, 'h', 'i',          // a track name
                              0x60, 0x90, 60, 100,                 // 96 ticks: 1000 ms
                              0x30, 62, 90,                        // running status, 500 ms
                              0, 0xFF, 0x2F, 0});
  std::vector<t_seqevent> ev;
  EXPECT_EQ(seq_readmidi(f.data(), f.size(), false, ev), "");
  EXPECT_EQ(text_of(ev), "(1000 144 60 100 0)(500 144 62 90 0)");
}

TEST(SeqFiles, ReaderSkipsEveryOtherSystemLeadByteAsAMetaEvent) {
  // Lead bytes 0xF1 to 0xFE carry a type and a length like 0xFF; their delta carries on.
  for (unsigned char lead : {0xF1, 0xF3, 0xF8, 0xFE}) {
    SCOPED_TRACE(lead);
    const Bytes f = smf(0, 96, {0x60, lead, 0x01, 2, 'h', 'i',  // 96 ticks: 500 ms
                                0x60, 0x90, 60, 100,            // another 500 ms
                                0, 0xFF, 0x2F, 0});
    std::vector<t_seqevent> ev;
    EXPECT_EQ(seq_readmidi(f.data(), f.size(), false, ev), "");
    EXPECT_EQ(text_of(ev), "(1000 144 60 100 0)");
  }
}

TEST(SeqFiles, ReaderRefusesDamagedFilesAndKeepsWhatItRead) {
  struct Case {
    const char *what;
    Bytes file;
    std::string error;
  };
  const Case cases[] = {
      {"not a midi file", {'R', 'I', 'F', 'F', 0, 0, 0, 6}, "bad midi file"},
      {"format 1", smf(1, 96, {0, 0xFF, 0x2F, 0}), "sorry, I take single-track files only"},
      {"division 0", smf(0, 0, {0, 0x90, 60, 100}), "bad midi file"},
      {"tempo 0", smf(0, 96, {0, 0xFF, 0x51, 3, 0, 0, 0, 0, 0x90, 60, 100}), "bad midi file"},
      {"a delta longer than four bytes", smf(0, 96, {0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 100}), "bad midi file"},
      {"a sysex length past the end", smf(0, 96, {0, 0x90, 60, 100, 0, 0xF0, 0x7F, 1, 2}), "bad midi file"},
      {"a meta length past the end", smf(0, 96, {0, 0xFF, 0x01, 0x40, 'a'}), "bad midi file"},
      {"a short header", {'M', 'T', 'h', 'd', 0, 0}, "bad midi file"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<t_seqevent> ev;
    EXPECT_EQ(seq_readmidi(c.file.data(), c.file.size(), false, ev), c.error);
  }
  std::vector<t_seqevent> ev;
  const Bytes cut = smf(0, 96, {0, 0x90, 60, 100, 0, 0xF0, 0x7F, 1, 2});
  seq_readmidi(cut.data(), cut.size(), false, ev);
  EXPECT_EQ(text_of(ev), "(0 144 60 100 0)") << "the note before the damage stays";
  const Bytes open = smf(0, 96, {0, 0xF0, 2, 1, 2, 0, 0xF7, 5, 3});  // its continuation runs past the end
  EXPECT_EQ(seq_readmidi(open.data(), open.size(), false, ev), "bad midi file");
  EXPECT_EQ(text_of(ev), "(0 240 1 2 247)") << "the message read so far is kept, closed";
}

TEST(SeqFiles, TextFormRoundTrip) {
  std::vector<t_seqevent> ev = {{10, 0x90, {60, 100, 0}}, {65535, SEQ_TIMEONLY, {0, 0, 0}},
                                {5, 0xC0, {5, 0, 0}},    {0, 0xF0, {1, 2, 3}},
                                {0, 4, {0xF7, 0, 0}}};
  const std::string text = seq_writetext(ev);
  EXPECT_EQ(text, "10 144 60 100;\n65550 192 5;\n65550 240 1 2 3;\n65550 4 247;\n");
  std::vector<t_seqevent> back;
  EXPECT_EQ(seq_readtext(text.data(), text.size(), back), "");
  EXPECT_EQ(text_of(back), text_of(ev));

  const std::string pgm = "0 192 5;";
  EXPECT_EQ(seq_readtext(pgm.data(), pgm.size(), back), "");
  EXPECT_EQ(text_of(back), "(0 192 5 0 0)");
  for (const char *bad : {"0 144 60", "0 254 1 2;", "0 144 60;", "0 240 1 2 3;\n0 144 1 2;"}) {
    EXPECT_EQ(seq_readtext(bad, strlen(bad), back), "bad MIDI file (truncated)") << bad;
  }
}

// A number of more than nine digits is one number (its digits went on as the
// next number); times past the largest integer of message text are written as
// it, so that what is written reads back to the same text.
TEST(SeqFiles, TextFormReadsLongNumbersWhole) {
  const struct {
    const char *text;
    const char *written;
  } cases[] = {
      {"1000000000 144 60 100;", "1000000000 144 60 100;\n"},
      {"0000000000012 192 5;", "12 192 5;\n"},
      {"99999999999 144 60 100;", "2147483647 144 60 100;\n"},
      {"2147483647 144 1 1;\n0 144 2 2;\n2147483647 144 3 3;",
       "2147483647 144 1 1;\n2147483647 144 2 2;\n2147483647 144 3 3;\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<t_seqevent> ev;
    EXPECT_EQ(seq_readtext(c.text, strlen(c.text), ev), "");
    const std::string text = seq_writetext(ev);
    EXPECT_EQ(text, c.written);
    std::vector<t_seqevent> back;
    EXPECT_EQ(seq_readtext(text.data(), text.size(), back), "");
    EXPECT_EQ(seq_writetext(back), text);
  }
  // The fuzzer's find: a line holding one long number lacks its status.
  const char *found = "1 240 ;1  \n23;12  23;777777777777777777;12  23;7777777777777777777777 24 27;\n";
  std::vector<t_seqevent> ev;
  EXPECT_EQ(seq_readtext(found, strlen(found), ev), "bad MIDI file (truncated)");
}

TEST(Seq, WritesAndReadsFilesThroughMessages) {
  t_object *seq = (t_object *)seq_new(gensym("seq"), 0, nullptr);
  events_of(seq) = {{0, 0x90, {60, 100, 0}}, {1000, 0x80, {60, 0, 0}}};
  const std::string dir = prefs_home();
  short folder = folder_id(dir.c_str());
  ASSERT_NE(folder, 0);
  const short before = path_getdefault();
  path_setdefault(folder, 0);
  const std::vector<t_seqevent> take = events_of(seq);
  for (const char *name : {"take.mid", "take.txt"}) {
    SCOPED_TRACE(name);
    events_of(seq) = take;
    object_method(seq, gensym("write"), gensym(name));
    for (int i = 0; i < 5; ++i) sched_dequeue();  // file operations wait for the main thread's queue
    EXPECT_TRUE(std::filesystem::exists(dir + "/" + name));
    events_of(seq).clear();
    object_method(seq, gensym("read"), gensym(name));
    for (int i = 0; i < 5; ++i) sched_dequeue();
    EXPECT_EQ(text_of(events_of(seq)), "(0 144 60 100 0)(1000 128 60 0 0)");
  }
  path_setdefault(before, 0);
  object_free(seq);
}

// A name with folders is written there; a folder that is missing is
// reported and nothing is written.
TEST(Seq, WriteWithAPathWritesThereOrCannotCreate) {
  t_object *seq = (t_object *)seq_new(gensym("seq"), 0, nullptr);
  events_of(seq) = {{0, 0x90, {60, 100, 0}}, {1000, 0x80, {60, 0, 0}}};
  const std::string dir = prefs_home() + "/written";
  std::filesystem::create_directories(dir);
  const struct {
    std::string name;
    const char *says;
    bool made;
  } cases[] = {
      {dir + "/path.mid", "seq: writing: path.mid", true},
      {dir + "/path.txt", "seq: writing: path.txt", true},
      {dir + "/missing/path.mid", "/written/missing/path.mid: can't create", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStdout();
    object_method(seq, gensym("write"), gensym(c.name.c_str()));
    for (int i = 0; i < 5; ++i) sched_dequeue();  // file operations wait for the main thread's queue
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
    EXPECT_EQ(std::filesystem::exists(c.name), c.made);
    if (c.made) EXPECT_GT(std::filesystem::file_size(c.name), 0u);
  }
  object_free(seq);
}

// The file dialogs answered by a script: what they were offered, and the
// file chosen (an empty name cancels).
struct DialogScript {
  std::string choose;
  t_qor_uint type = 0;
  short folder = 0;
  // What the last dialog was shown.
  int shown = 0;
  e_qor_filedialog_kind kind = QOR_FILEDIALOG_FOLDER;
  std::string proposed;
  t_qor_uint initial = 0;
  std::vector<t_qor_uint> offered;
};
DialogScript s_dialog;

short scripted_dialog(e_qor_filedialog_kind kind, short, const char *, char *name, short *path, t_qor_uint *type,
                      const t_qor_uint *types, short count) {
  DialogScript &d = s_dialog;
  ++d.shown;
  d.kind = kind;
  d.proposed = name ? name : "";
  d.initial = type ? *type : 0;
  d.offered.assign(types, types + (count > 0 ? count : 0));
  if (d.choose.empty()) return 1;
  strcpy(name, d.choose.c_str());
  *path = d.folder;
  if (type) *type = d.type;
  return 0;
}

std::string file_text(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

constexpr t_qor_uint kMidi = FILETYPE_MIDI, kText = FILETYPE_TEXT, kHeaderless = FILETYPE_SEQTEXT;

TEST(SeqDumpText, DecimalBytesEightToALine) {
  const struct {
    Bytes bytes;
    const char *text;
  } cases[] = {
      {{}, ""},
      {{0, 255, 7}, "0 255 7 "},
      {{77, 84, 104, 100, 0, 0, 0, 6}, "77 84 104 100 0 0 0 6 \n"},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9}, "1 2 3 4 5 6 7 8 \n9 "},
  };
  for (const auto &c : cases) EXPECT_EQ(seq_dumptext(c.bytes.data(), c.bytes.size()), c.text);
}

class SeqDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = prefs_home() + "/dialogs";
    std::filesystem::create_directories(dir_);
    s_dialog = DialogScript();
    s_dialog.folder = folder_id(dir_.c_str());
    ASSERT_NE(s_dialog.folder, 0);
    previous_ = filedialog_sethandler(scripted_dialog);
    seq_ = (t_object *)seq_new(gensym("seq"), 0, nullptr);
    events_of(seq_) = {{0, 0x90, {60, 100, 0}}, {1000, 0xC0, {5, 0, 0}}};
  }
  void TearDown() override {
    object_free(seq_);
    filedialog_sethandler(previous_);
  }
  void send(const char *sel) {
    object_method(seq_, gensym(sel), gensym(""));
    for (int i = 0; i < 5; ++i) sched_dequeue();  // dialogs wait for the main thread's queue
  }
  std::string dir_;
  qor_filedialog_handler previous_ = nullptr;
  t_object *seq_ = nullptr;
};

TEST_F(SeqDialogs, WriteWithoutANameSavesByTheChosenType) {
  const struct {
    const char *choose;
    t_qor_uint type;
    const char *file;  // what appears in the folder
    bool text;
  } cases[] = {
      {"song", kMidi, "song.mid", false},
      {"take.mid", kMidi, "take.mid", false},
      {"notes", kText, "notes.txt", true},
      {"notes2.txt", kText, "notes2.txt", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.choose);
    s_dialog.choose = c.choose;
    s_dialog.type = c.type;
    send("write");
    EXPECT_EQ(s_dialog.kind, QOR_FILEDIALOG_SAVE);
    EXPECT_EQ(s_dialog.proposed, "Untitled.mid");
    EXPECT_EQ(s_dialog.initial, kMidi);
    EXPECT_EQ(s_dialog.offered, (std::vector<t_qor_uint>{kMidi, kText}));
    const std::string written = file_text(dir_ + "/" + c.file);
    if (c.text)
      EXPECT_EQ(written, "0 144 60 100;\n1000 192 5;\n");
    else
      EXPECT_EQ(written.substr(0, 4), "MThd");
  }
  s_dialog.choose.clear();  // cancelled: nothing is written
  const auto before = std::distance(std::filesystem::directory_iterator(dir_), {});
  send("write");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), before);
}

TEST_F(SeqDialogs, ReadWithoutANameReadsTheChosenFileByItsType) {
  const std::vector<t_seqevent> take = events_of(seq_);
  const std::vector<unsigned char> smf = seq_writemidi(take);
  std::ofstream(dir_ + "/in.mid", std::ios::binary).write((const char *)smf.data(), (std::streamsize)smf.size());
  std::ofstream(dir_ + "/in.txt") << seq_writetext(take);
  // The track alone, as a headerless file holds it.
  std::ofstream(dir_ + "/in.trk", std::ios::binary).write((const char *)smf.data() + 22, (std::streamsize)smf.size() - 22);
  const struct {
    const char *choose;
    t_qor_uint type;
  } cases[] = {{"in.mid", kMidi}, {"in.txt", kText}, {"in.trk", kHeaderless}};
  std::string named;  // the object's file name, proposed by the next dialog
  for (const auto &c : cases) {
    SCOPED_TRACE(c.choose);
    events_of(seq_).clear();
    s_dialog.choose = c.choose;
    s_dialog.type = c.type;
    send("read");
    EXPECT_EQ(s_dialog.kind, QOR_FILEDIALOG_OPEN);
    EXPECT_EQ(s_dialog.proposed, named);
    named = c.choose;
    EXPECT_EQ(s_dialog.offered, (std::vector<t_qor_uint>{kHeaderless, kMidi, kText}));
    EXPECT_EQ(text_of(events_of(seq_)), "(0 144 60 100 0)(1000 192 5 0 0)");
  }
  s_dialog.choose.clear();
  send("read");
  EXPECT_EQ(text_of(events_of(seq_)), "(0 144 60 100 0)(1000 192 5 0 0)") << "a cancelled dialog reads nothing";

  // A name the search path does not find asks too, proposing that name.
  events_of(seq_).clear();
  s_dialog.choose = "in.mid";
  s_dialog.type = kMidi;
  object_method(seq_, gensym("read"), gensym("nowhere.mid"));
  for (int i = 0; i < 5; ++i) sched_dequeue();
  EXPECT_EQ(s_dialog.proposed, "nowhere.mid");
  EXPECT_EQ(text_of(events_of(seq_)), "(0 144 60 100 0)(1000 192 5 0 0)");
}

TEST_F(SeqDialogs, AChosenFileThatWillNotOpenIsReportedByItsForm) {
  const struct {
    const char *choose;
    t_qor_uint type;
    const char *says;
  } cases[] = {
      {"gone.mid", kMidi, "seq: gone.mid: can't open"},
      {"gone.trk", kHeaderless, "seq: gone.trk: can't open"},
      {"gone.txt", kText, "seq: gone.txt: read failed"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.choose);
    s_dialog.choose = c.choose;
    s_dialog.type = c.type;
    testing::internal::CaptureStdout();
    send("read");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
    EXPECT_EQ(text_of(events_of(seq_)), "(0 144 60 100 0)(1000 192 5 0 0)") << "the sequence is kept";
  }
}

std::vector<std::string> s_alerts;
t_qor_int record_alert(const char *text, const char *, const char *, const char *) {
  s_alerts.push_back(text);
  return 1;
}

// A file that is not a MIDI file is reported on the console; a damaged one
// (and a text form cut short) raises an alert.
TEST_F(SeqDialogs, ReadingIsAnnouncedOnlyOnceTheHeaderPassesAndDamageAlerts) {
  const Bytes good = seq_writemidi(events_of(seq_));
  Bytes format1 = good;
  format1[9] = 1;
  Bytes badlength = good;
  badlength[7] = 7;
  Bytes cut = good;
  cut.resize(cut.size() - 4);
  cut.insert(cut.end(), {0, 0xF0, 0x7F});  // a sysex longer than the file
  const std::string truncated = "0 144 60 100;\n10 144 62;\n";
  const struct {
    const char *name;
    Bytes file;
    t_qor_uint type;
    const char *posted;
    const char *alert;
    bool announced;
  } cases[] = {
      {"good.mid", good, kMidi, nullptr, nullptr, true},
      {"format1.mid", format1, kMidi, nullptr, "format1.mid: sorry, I take single-track files only", false},
      {"badlength.mid", badlength, kMidi, nullptr, "badlength.mid: bad midi file", false},
      {"cut.mid", cut, kMidi, nullptr, "cut.mid: bad midi file", true},
      {"nothing.mid", Bytes{'M', 'T'}, kMidi, "seq: nothing.mid: bad midi file", nullptr, false},
      {"cut.txt", Bytes(truncated.begin(), truncated.end()), kText, nullptr, "bad MIDI file (truncated)", false},
  };
  cocoa_utils_setalertresponder(record_alert);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(dir_ + "/" + c.name, std::ios::binary).write((const char *)c.file.data(), (std::streamsize)c.file.size());
    s_dialog.choose = c.name;
    s_dialog.type = c.type;
    s_alerts.clear();
    testing::internal::CaptureStdout();
    send("read");
    const std::string out = testing::internal::GetCapturedStdout();
    if (c.type == kMidi) EXPECT_EQ(out.find(std::string("reading: ") + c.name) != std::string::npos, c.announced) << out;
    if (c.posted) EXPECT_NE(out.find(c.posted), std::string::npos) << out;
    EXPECT_EQ(s_alerts, c.alert ? std::vector<std::string>{c.alert} : std::vector<std::string>{});
  }
  cocoa_utils_setalertresponder(nullptr);
  EXPECT_EQ(text_of(events_of(seq_)), "(0 144 60 100 0)") << "what was read before the damage stays";
}

TEST_F(SeqDialogs, DumpShowsTheChosenFilesBytesInATextWindow) {
  const Bytes smf = seq_writemidi(events_of(seq_));
  std::ofstream(dir_ + "/dump.mid", std::ios::binary).write((const char *)smf.data(), (std::streamsize)smf.size());
  s_dialog.choose = "dump.mid";
  s_dialog.type = kMidi;
  t_object *window = seq_dumpfile(seq_);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(s_dialog.kind, QOR_FILEDIALOG_OPEN);
  EXPECT_EQ(s_dialog.offered, (std::vector<t_qor_uint>{kHeaderless, kMidi}));
  EXPECT_EQ(jed_gettext(window), seq_dumptext(smf.data(), smf.size()));
  EXPECT_EQ(std::string(jed_gettext(window)).substr(0, 25), "77 84 104 100 0 0 0 6 \n0 ");
  object_free(window);

  // A file that will not open makes no window.
  s_dialog.choose = "gone.mid";
  testing::internal::CaptureStdout();
  EXPECT_EQ(seq_dumpfile(seq_), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("seq: gone.mid: can't open"), std::string::npos);
  s_dialog.choose.clear();
  EXPECT_EQ(seq_dumpfile(seq_), nullptr);

  const int shown = s_dialog.shown;
  send("dump");  // the message asks on the main thread
  EXPECT_EQ(s_dialog.shown, shown + 1);
}

}  // namespace

namespace {

struct FollowRun {
  t_object *f;
  Log log;
  explicit FollowRun(std::vector<t_atom> args)
      : f((t_object *)follow_new(gensym("follow"), (long)args.size(), args.data())), log(f) {}
};

// Score 60 62 64, 100 ms apart.
void score(t_object *f) {
  *seq_events(f) = {{0, 0x90, {60, 100, 0}}, {100, 0x90, {62, 100, 0}}, {100, 0x90, {64, 100, 0}}};
}

TEST(Follow, MatchesPlayedPitchesAndPassesOverMissedOnes) {
  FollowRun r({});
  score(r.f);
  object_method(r.f, gensym("follow"), (void *)(intptr_t)0);
  send_int(r.f, 60);
  send_int(r.f, 64);
  send_int(r.f, 62);  // late: 62 lies 100 ms before 64, inside the time window
  EXPECT_EQ(r.log.lines, (V{"0:0", "0:1", "0:2", "0:3"}));
}

TEST(Follow, OctaveToleranceAndNextAtTheEnd) {
  FollowRun r({atom_build::S("-o")});
  score(r.f);
  object_method(r.f, gensym("follow"), (void *)(intptr_t)0);
  send_int(r.f, 72);
  EXPECT_EQ(r.log.lines, (V{"0:0", "0:1"}));
  r.log.lines.clear();
  object_method(r.f, gensym("next"));
  EXPECT_EQ(r.log.lines, (V{"1:62", "0:2"})) << "next plays the current note's pitch and steps";
  object_method(r.f, gensym("next"));
  r.log.lines.clear();
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  object_method(r.f, gensym("next"));
  const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("end of score"), std::string::npos);
  EXPECT_EQ(r.log.lines, (V{"0:3"})) << "the unchanged index";
}

}  // namespace

namespace {

void run_to(double ms) { scheduler_run_flags(scheduler_getglobal(0), ms, SCHEDULER_RUN_MAINTHREAD); }

double now() {
  double t = 0;
  scheduler_gettime(nullptr, &t);
  return t;
}

TEST(SeqPlay, InternalClockPlaysAtEventTimesAndBangsWhenDone) {
  Log log((t_object *)seq_new(gensym("seq"), 0, nullptr));
  *seq_events(log.obj()) = {{100, 0x90, {60, 100, 0}}, {0, 0xC0, {5, 0, 0}}, {200, 0x80, {60, 0, 0}}};
  const double t0 = now();
  object_method(log.obj(), gensym("start"), (void *)(intptr_t)2048);  // twice as fast
  run_to(t0 + 49);
  EXPECT_TRUE(log.lines.empty());
  run_to(t0 + 50);
  EXPECT_EQ(log.lines, (V{"0:144", "0:60", "0:100", "0:192", "0:5"})) << "events of time 0 go with the one before";
  log.lines.clear();
  run_to(t0 + 150);
  EXPECT_EQ(log.lines, (V{"0:128", "0:60", "0:0", "1:bang"}));
}

TEST(SeqPlay, NegativeSpeedWaitsForTheSecondTick) {
  Log log((t_object *)seq_new(gensym("seq"), 0, nullptr));
  *seq_events(log.obj()) = {{0, 0x90, {60, 100, 0}}};
  double t = now();
  object_method(log.obj(), gensym("start"), (void *)(intptr_t)-1024);
  run_to(t += 100);
  object_method(log.obj(), gensym("tick"));
  run_to(t += 21);
  EXPECT_TRUE(log.lines.empty()) << "the first tick only counts";
  object_method(log.obj(), gensym("tick"));
  run_to(t += 21);
  EXPECT_EQ(log.lines, (V{"0:144", "0:60", "0:100", "1:bang"}));
}

TEST(SeqPlay, PutInsertsAtThePositionAndContinuePlaysOnFromIt) {
  Log log((t_object *)seq_new(gensym("seq"), 0, nullptr));
  *seq_events(log.obj()) = {{0, 0x90, {60, 100, 0}}, {0, 0x90, {64, 100, 0}}};
  const unsigned char pgm[4] = {0xC0, 7, 0, 0};
  midiseq_put(log.obj(), 0, pgm);  // at position 0
  EXPECT_EQ(text_of(events_of(log.obj())), "(0 192 7 0 0)(0 144 60 100 0)(0 144 64 100 0)");

  double t = now();
  object_method(log.obj(), gensym("start"), (void *)(intptr_t)-1024);
  object_method(log.obj(), gensym("stop"));
  object_method(log.obj(), gensym("tick"));
  object_method(log.obj(), gensym("tick"));
  run_to(t += 1);
  EXPECT_TRUE(log.lines.empty()) << "stopped";
  midiseq_continue(log.obj());  // from position 0, on the ticks
  object_method(log.obj(), gensym("tick"));
  object_method(log.obj(), gensym("tick"));
  run_to(t += 1);
  EXPECT_EQ(log.lines.size(), 2u + 3 + 3 + 1);
  log.lines.clear();

  midiseq_continue(log.obj());  // at the end: nothing to play on
  object_method(log.obj(), gensym("tick"));
  object_method(log.obj(), gensym("tick"));
  run_to(t += 1);
  EXPECT_TRUE(log.lines.empty());
}

}  // namespace
