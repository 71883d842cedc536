// Loading patcher files: the JSON cache of one load, the arguments of
// abstractions and documents, patchers that load themselves, the load log
// and the load-bang suspension.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/loader.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/loader_fixture.h"

namespace {

using console_capture::console_texts;
using loader_test::g_record;

// Turns an argument list into strings so that lists mixing longs and symbols can be compared in
// one step. An atom of another type, a float for instance, becomes "?" rather than being dropped,
// so positions stay true and a wrong type shows up as a mismatch.
std::vector<std::string> texts_of(const std::vector<t_atom> &args) {
  std::vector<std::string> out;
  for (const t_atom &a : args) {
    if (a.a_type == A_INT) out.push_back(std::to_string((long)a.a_w.w_long));
    else if (a.a_type == A_SYM) out.push_back(a.a_w.w_sym->s_name);
    else out.push_back("?");
  }
  return out;
}

// Matches whole lines only, and lets other console lines stand around the wanted one.
bool contains(const std::vector<std::string> &lines, const std::string &line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

using PatcherLoad = loader_test::LoaderTest;

// The record is not reset between the two loads, so the counts add up: ten abstractions and one
// parse after the first load, twenty and two after the second. One parse for ten boxes shows the
// sharing within a load, and the second parse shows that nothing is kept for the next.
TEST_F(PatcherLoad, AbstractionUsedTenTimesIsParsedOncePerLoad) {
  put("lib/ldr_tenabs.qorpat", patcher_json({}));
  put("home/ldr_ten.qorpat", patcher_json(std::vector<std::string>(10, "ldr_tenabs")));
  ready();
  for (int load = 1; load <= 2; load++) {
    SCOPED_TRACE(load);
    t_object *p = (t_object *)fileload("ldr_ten.qorpat", home_);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(count_events("new ldr_tenabs.qorpat"), 10 * load);
    // A separate load reads and parses the file again.
    EXPECT_EQ(g_record.parses["ldr_tenabs.qorpat"], load);
    EXPECT_EQ(g_record.parses["ldr_ten.qorpat"], load);
    object_free(p);
  }
}

// Each abstraction sees ten arguments whatever its box gives: a unique number, then the box's own
// arguments, then zeros as filling.
TEST_F(PatcherLoad, AbstractionsGetTenArgumentsWithAUniqueNumberFirst) {
  put("lib/ldr_argabs.qorpat", patcher_json({}));
  put("home/ldr_args.qorpat", patcher_json({"ldr_argabs 7 foo", "ldr_argabs", "ldr_argabs 1 2 3 4 5 6 7 8 9 10"}));
  ready();
  t_object *p = (t_object *)fileload("ldr_args.qorpat", home_);
  ASSERT_NE(p, nullptr);
  // Entry 0 holds the arguments of the document itself, so the three abstractions are entries 1 to
  // 3, in box order.
  ASSERT_EQ(g_record.args.size(), 4u);
  std::vector<std::vector<std::string>> args;
  for (size_t i = 1; i < 4; i++) args.push_back(texts_of(g_record.args[i]));
  for (const auto &a : args) ASSERT_EQ(a.size(), 10u);
  const long first = std::stol(args[0][0]);
  EXPECT_GE(first, 1000);
  // The numbers are handed out one after another, so if the first box gets 1000 the next two get
  // 1001 and 1002.
  for (size_t i = 0; i < 3; i++) EXPECT_EQ(std::stol(args[i][0]), first + (long)i);
  // Nine places are left after the number. "7 foo" is followed by seven zeros, and of the ten
  // arguments 1 to 10 the last one falls away.
  const std::vector<std::string> rest[3] = {
      {"7", "foo", "0", "0", "0", "0", "0", "0", "0"},
      {"0", "0", "0", "0", "0", "0", "0", "0", "0"},
      {"1", "2", "3", "4", "5", "6", "7", "8", "9"},
  };
  for (size_t i = 0; i < 3; i++)
    EXPECT_EQ(std::vector<std::string>(args[i].begin() + 1, args[i].end()), rest[i]) << "abstraction " << i;
  object_free(p);
}

// A document opened with fileload has no real arguments and receives the symbols #0 to #9 in their
// place. Replacing #1 in a box therefore gives "#1" again, and the abstraction receives the text
// unchanged. Its first argument is still the number put in front, which is why the box's own two
// are found at 1 and 2.
TEST_F(PatcherLoad, DocumentSeesPoundZeroToNineAsItsArgumentsAndPassesThemOn) {
  put("lib/ldr_passabs.qorpat", patcher_json({}));
  put("home/ldr_doc.qorpat", patcher_json({"ldr_passabs #1 #0"}));
  ready();
  t_object *p = (t_object *)fileload("ldr_doc.qorpat", home_);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(g_record.args.size(), 2u);
  EXPECT_EQ(texts_of(g_record.args[0]),
            (std::vector<std::string>{"#0", "#1", "#2", "#3", "#4", "#5", "#6", "#7", "#8", "#9"}));
  std::vector<std::string> inner = texts_of(g_record.args[1]);
  ASSERT_EQ(inner.size(), 10u);
  EXPECT_EQ(inner[1], "#1");
  EXPECT_EQ(inner[2], "#0");
  object_free(p);
}

TEST_F(PatcherLoad, PatcherThatLoadsItselfStopsAtTheSecondLevel) {
  put("lib/ldr_self.qorpat", patcher_json({"ldr_self", "ldr_Made_never"}));
  ready();
  // The file is opened from the folder that the search path also covers, so the box named ldr_self
  // finds this same file again.
  t_object *p = (t_object *)fileload("ldr_self.qorpat", lib_);
  ASSERT_NE(p, nullptr);  // the outer patcher still loads
  EXPECT_EQ(count_events("new ldr_self.qorpat"), 1);
  std::vector<std::string> lines = console_texts();
  EXPECT_TRUE(contains(lines, "patcher attempting to load itself: " + root_ + "/lib/ldr_self.qorpat"));
  EXPECT_TRUE(contains(lines, "perhaps you have mistakenly named a patcher file the same name as an object it "
                              "contains. this is not permitted."));
  object_free(p);
}

// The chain is a, b, then a again. The check must look at every file still being loaded and not
// just the direct parent, because b itself never names b.
TEST_F(PatcherLoad, SelfLoadThroughAnAbstractionIsStoppedToo) {
  put("lib/ldr_ring_a.qorpat", patcher_json({"ldr_ring_b"}));
  put("lib/ldr_ring_b.qorpat", patcher_json({"ldr_ring_a"}));
  ready();
  t_object *p = (t_object *)fileload("ldr_ring_a.qorpat", lib_);
  ASSERT_NE(p, nullptr);
  // The size test keeps events[0] from being read when too little was recorded. The outer patcher
  // is made before the one inside it.
  EXPECT_EQ(g_record.events.size() >= 2 ? g_record.events[0] : "", "new ldr_ring_a.qorpat");
  EXPECT_EQ(count_events("new ldr_ring_b.qorpat"), 1);
  EXPECT_EQ(count_events("new ldr_ring_a.qorpat"), 1);
  EXPECT_TRUE(contains(console_texts(), "patcher attempting to load itself: " + root_ + "/lib/ldr_ring_a.qorpat"));
  object_free(p);
}

// The self-load check has to go by folder and name together. The document in doc holds a box of
// its own name, which the search path resolves to the file in lib, and that is no recursion.
TEST_F(PatcherLoad, FilesOfOneNameInTwoFoldersAreDifferentFiles) {
  dir("doc");
  put("doc/ldr_twin.qorpat", patcher_json({"ldr_twin"}));
  put("lib/ldr_twin.qorpat", patcher_json({}));
  ready();
  short doc = id_of(at("doc"));
  t_object *p = (t_object *)lowload_type("ldr_twin.qorpat", doc, LOADER_TYPE_JSON, 0, nullptr, 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(count_events("new ldr_twin.qorpat"), 2);  // the document and the search path's file
  std::vector<std::string> lines = console_texts();
  for (const std::string &l : lines) EXPECT_EQ(l.find("attempting to load itself"), std::string::npos) << l;
  object_free(p);
}

TEST_F(PatcherLoad, LoadsPostNothing) {
  put("lib/ldr_logabs.qorpat", patcher_json({}));
  put("home/ldr_log.qorpat", patcher_json({"ldr_logabs"}));
  ready();
  // Empties the capture, so that only lines posted by the load itself are compared.
  console_texts();
  t_object *p = (t_object *)fileload("ldr_log.qorpat", home_);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(console_texts(), std::vector<std::string>{});
  object_free(p);
}

TEST_F(PatcherLoad, ReadErrorsAreReportedAndYieldNothing) {
  ready();
  struct Case {
    const char *file;
    const char *text;
    std::string line;
  };
  // The first text breaks off in the middle of the JSON. The second parses well but has no
  // "patcher" key, which gets a message of its own.
  const Case cases[] = {
      {"ldr_broken.qorpat", "{\"patcher\": {", "error parsing patcher file ldr_broken.qorpat"},
      {"ldr_nopatcher.qorpat", "{\"other\": 1}", "patcher file ldr_nopatcher.qorpat missing patcher!"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    put(std::string("home/") + c.file, c.text);
    EXPECT_EQ(fileload(c.file, home_), nullptr);
    EXPECT_TRUE(contains(console_texts(), c.line));
  }
  EXPECT_EQ(lowload_type("ldr_absent.qorpat", home_, LOADER_TYPE_JSON, 0, nullptr, 0), nullptr);
  std::vector<std::string> lines = console_texts();
  // Only the start and the end of the line are compared, so the error number between them may
  // vary. A match of rfind at position 0 means that the line begins with the text.
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string &l) {
    return l.rfind("can't load patcher: error ", 0) == 0 && l.find(" opening ldr_absent.qorpat") != std::string::npos;
  }));
  // No failed load got as far as making a patcher, not even one that was freed again.
  EXPECT_EQ(g_record.events, std::vector<std::string>{});
  EXPECT_EQ(lowload_type("ldr_any.qorpat", home_, 0x3F3F3F3F, 0, nullptr, 0), nullptr);  // no reader
}

TEST_F(PatcherLoad, LoadBangsAreHeldBackWhileSuspended) {
  put("lib/ldr_lbabs.qorpat", patcher_json({}));
  put("home/ldr_lb.qorpat", patcher_json({"ldr_lbabs"}));
  ready();
  t_object *plain = (t_object *)fileload("ldr_lb.qorpat", home_);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(count_events("loadbang ldr_lb.qorpat"), 1);
  object_free(plain);
  // Forgets the load bang of the plain load, so the counts below belong to the held patcher alone.
  g_record.events.clear();

  // Suspensions nest. Two calls need two resumes: the first leaves one suspension in force and
  // sends nothing, the second ends it and delivers the bangs of both the document and its
  // abstraction. The patcher must still exist at that moment, so it is freed at the end.
  loadbang_suspend();
  loadbang_suspend();
  t_object *held = (t_object *)fileload("ldr_lb.qorpat", home_);
  ASSERT_NE(held, nullptr);
  loadbang_resume();
  EXPECT_EQ(count_events("loadbang ldr_lb.qorpat"), 0);
  EXPECT_EQ(count_events("loadbang ldr_lbabs.qorpat"), 0);
  loadbang_resume();
  EXPECT_EQ(loadbang_suspended(), 0);
  EXPECT_EQ(count_events("loadbang ldr_lb.qorpat"), 1);
  EXPECT_EQ(count_events("loadbang ldr_lbabs.qorpat"), 1);
  loadbang_resume();  // unbalanced: stays at 0
  EXPECT_EQ(loadbang_suspended(), 0);
  object_free(held);
}

// Text from memory has no file name, so the patcher is recorded as "(buffer)".
TEST_F(PatcherLoad, JsonTextLoadsAsATopLevelPatcher) {
  ready();
  const std::string text = patcher_json({"ldr_Made_nothing"});
  t_object *p = (t_object *)lowload_jpatcher_frombuffer(text.c_str(), (t_qor_int)text.size());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(count_events("loadbang (buffer)"), 1);
  object_free(p);
  // No text at all still gives a patcher, not null.
  t_object *empty = (t_object *)jpatcher_load_frombuffer(nullptr, 0, nullptr, 0, 0, nullptr);
  ASSERT_NE(empty, nullptr);
  object_free(empty);
  // The key joins name and number with a plus sign, and a negative number keeps its minus. Equal
  // names with different numbers thus get different keys.
  EXPECT_EQ(jpatcher_jsonhash_getkey("a.qorpat", -3), gensym("a.qorpat+-3"));
}

}  // namespace
