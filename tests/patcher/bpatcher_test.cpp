// The bpatcher box: documents holding one, loaded by name from a folder or
// embedded, run through it; its attributes, menu and old text form.
#include "objectbox_fixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "../core/temp_folder.h"
#include "app/startup/startup_hooks.h"
#include "document_folder_fixture.h"
#include "core/files/path.h"
#include "core/objects/loader.h"
#include "core/objects/attr_typed.h"
#include "core/objects/dispatch.h"
#include "patcher/clue.h"
#include "patcher/bpatcher.h"
#include "patcher/bpatcher_hooks.h"
#include "patcher/bpatcher_module.h"
#include "patcher/patcher_boxcommands.h"
#include "patcher/patcher_connect.h"
#include "patcher/accessors.h"
#include "tag_objects_fixture.h"

using namespace objectbox_test;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Runs the bpatcher box inside whole documents, written as JSON to a temporary folder and opened
// from there. The string helpers build boxes and cords, the fixture opens the result as p_, and a
// test that goes through several documents frees p_ and sets it to null between them. Results show
// in the console, the cords, the box's fields and its attributes; tests call tick() before they
// check load bangs or deleted boxes. The later tests cover module mode: tab positions, tag
// matching and mouse drags, the last with a view added by a subclass.
std::string bpatcher(const std::string &id, const std::string &extra, int x = 20) {
  return "{\"box\":{\"qorclass\":\"bpatcher\",\"id\":\"" + id + "\",\"patching_rect\":[" + std::to_string(x) +
         ",100,128,128]" + (extra.empty() ? "" : "," + extra) + "}}";
}

std::string iobox(const char *cls, const std::string &id, int x) {
  return "{\"box\":{\"qorclass\":\"" + std::string(cls) + "\",\"id\":\"" + id + "\",\"patching_rect\":[" +
         std::to_string(x) + ",10,25,25]}}";
}

// inlet -> + #2 -> outlet, and inlet -> + #3 -> second outlet when two.
std::string adder_file(int inlets = 1) {
  // The #2 is filled in from the second argument of the box that loads the file: with args 5 and 7
  // this becomes + 7.
  std::vector<std::string> boxes = {iobox("inlet", "in-1", 10), newobj("add", "+ #2", 10, 60),
                                    iobox("outlet", "out-1", 10)};
  std::vector<std::string> lines = {line("in-1", 0, "add", 0), line("add", 0, "out-1", 0)};
  // The second inlet gets no cord; it is there to raise the box's inlet count to two.
  if (inlets > 1) boxes.push_back(iobox("inlet", "in-2", 80));
  return "{\"patcher\":" + patcher_json(boxes, lines) + "}";
}

class BpatcherTest : public DocumentFolderTest {
 protected:
  BpatcherTest() : DocumentFolderTest("qor-bpatcher-") {}
  // A top document of the given boxes and lines, opened from the folder.
  t_jpatcher *open_document(const std::vector<std::string> &boxes, const std::vector<std::string> &lines = {}) {
    // Each call overwrites the same file, so one test can open several documents in turn.
    write("bp_top.qorpat", "{\"patcher\":" + patcher_json(boxes, lines) + "}");
    return open("bp_top.qorpat");
  }
  t_jbpatcher *bp(const char *id) { return (t_jbpatcher *)box(id); }
  static t_jpatcher *inner(t_jbpatcher *x) { return (t_jpatcher *)jbpatcher_getpatcher(x); }
  // Gives each argument as text. Index 0 is a value the box makes itself, so the first argument
  // the user gave is at index 1. The getter allocates the atoms, which are freed here; a failed
  // read gives an empty list.
  static std::vector<std::string> arguments(t_jpatcher *p) {
    std::vector<std::string> out;
    t_qor_int ac = 0;
    t_atom *av = nullptr;
    if (object_attr_getvalueof(p, gensym("arguments"), &ac, &av) == QOR_ERR_NONE) {
      for (t_qor_int i = 0; i < ac; i++) out.push_back(atoms_text(1, av + i));
      sysmem_freeptr(av);
    }
    return out;
  }

  // Reads the "disabled" attribute that belongs to the attribute itself, not to the box. An error
  // or an empty answer counts as not disabled.
  static t_qor_int disabled(t_jbpatcher *x, const char *attr) {
    t_qor_int ac = 0;
    t_atom *av = nullptr;
    if (object_attr_attr_getvalueof(&x->b_box.b_ob, gensym(attr), gensym("disabled"), &ac, &av) || ac < 1) return 0;
    t_qor_int v = atom_getlong(av);
    sysmem_freeptr(av);
    return v;
  }

};

TEST_F(BpatcherTest, LoadedByNameWithTwoArgumentsANumberPassesThrough) {
  write("bp_adder.qorpat", adder_file());
  ASSERT_NE(open_document({newobj("lb", "loadbang"), newobj("three", "t 3", 20, 50),
                           bpatcher("bp", "\"name\":\"bp_adder.qorpat\",\"args\":[5,7]"),
                           newobj("show", "print result", 20, 260)},
                          {line("lb", 0, "three", 0), line("three", 0, "bp", 0), line("bp", 0, "show", 0)}),
            nullptr);
  // The load bang has to run first; it sends the 3 that passes through the box.
  tick();
  // "#1" and "#2" inside are the two arguments: 3 + 7.
  EXPECT_THAT(console_capture::console_texts(), Contains("10"));
  t_jbpatcher *x = bp("bp");
  ASSERT_NE(inner(x), nullptr);
  std::vector<std::string> args = arguments(inner(x));
  // The two given arguments come back as ten: a value in front, then 5, 7 and the padding.
  ASSERT_EQ(args.size(), 10u);
  EXPECT_EQ(args[1], "5");
  EXPECT_EQ(args[2], "7");
  EXPECT_EQ(x->b_fromfile, 1);
  EXPECT_EQ(x->b_box.b_bogus, 0);
  EXPECT_EQ(jbox_numinlets(&x->b_box), 1);
  EXPECT_EQ(jbox_numoutlets(&x->b_box), 1);
  EXPECT_EQ(inner(x)->p_abstraction, 1);
  EXPECT_EQ(x->b_path, path_);
}

TEST_F(BpatcherTest, EmbeddedRunsItsOwnLoadBang) {
  const std::string inside = patcher_json({newobj("lb", "loadbang"), newobj("two", "t 42", 10, 40),
                                           newobj("show", "print inner", 10, 80)},
                                          {line("lb", 0, "two", 0), line("two", 0, "show", 0)});
  ASSERT_NE(open_document({bpatcher("bp", "\"embed\":1,\"patcher\":" + inside)}), nullptr);
  tick();
  EXPECT_THAT(console_capture::console_texts(), Contains("42"));
  t_jbpatcher *x = bp("bp");
  ASSERT_NE(inner(x), nullptr);
  // An embedded patcher is neither read from a file nor an abstraction, the reverse of a box
  // loaded by name.
  EXPECT_EQ(x->b_fromfile, 0);
  EXPECT_EQ(inner(x)->p_abstraction, 0);
  EXPECT_EQ(gensym("#BP")->s_thing == &x->b_box.b_ob, true);  // pushed until freed
}

TEST_F(BpatcherTest, FreedEmbeddedBoxesLeaveNoStaleStackEntry) {
  const std::string inside = patcher_json({});
  ASSERT_NE(open_document({bpatcher("one", "\"embed\":1,\"patcher\":" + inside),
                           bpatcher("two", "\"embed\":1,\"patcher\":" + inside, 200)}),
            nullptr);
  t_jbpatcher *one = bp("one"), *two = bp("two");
  // Embedded boxes form a linked stack: the symbol #BP points to the newest and b_nextembedded to
  // the one below. Box two was made last, so it lies on top of one.
  ASSERT_EQ(gensym("#BP")->s_thing, &two->b_box.b_ob);
  ASSERT_EQ(two->b_nextembedded, &one->b_box.b_ob);
  jpatcher_deleteobj(p_, &one->b_box.b_ob);  // the lower entry goes first
  tick();
  // Taking out an entry from the middle or the bottom has to mend the link above it, or two would
  // point to a freed box.
  EXPECT_EQ(two->b_nextembedded, nullptr);
  object_free(p_);
  // Cleared so that nothing uses or frees the document a second time.
  p_ = nullptr;
  // Freeing the document frees box two as well, and with it the last entry leaves the stack.
  EXPECT_EQ(gensym("#BP")->s_thing, nullptr);
}

TEST_F(BpatcherTest, PopTakesTheNewestPatcherAndPopsTheStack) {
  const std::string inside = patcher_json({});
  ASSERT_NE(open_document({bpatcher("bp", "\"embed\":1,\"patcher\":" + inside)}), nullptr);
  t_jbpatcher *x = bp("bp");
  // Read before the pop, which clears this link in the box.
  t_object *below = x->b_nextembedded;
  t_dictionary *d = from_json("{\"patcher\":" + patcher_json({newobj("a", "+ 1"), newobj("b", "+ 2", 80)}) + "}");
  t_atom a;
  atom_setobj(&a, d);
  // The pop message carries only a 0 and not this patcher: the box takes the newest one made. No
  // other patcher may be made between this line and the pop.
  t_object *made = (t_object *)object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a);
  object_free(d);
  ASSERT_NE(made, nullptr);
  t_atom zero;
  atom_setlong(&zero, 0);
  object_method_typed(x, gensym("pop"), 1, &zero, nullptr);
  EXPECT_EQ(jbpatcher_getpatcher(x), made);
  EXPECT_EQ(gensym("#BP")->s_thing, below);
  EXPECT_EQ(x->b_nextembedded, nullptr);
}

TEST_F(BpatcherTest, MissingFilePostsItsErrorWhileTheRestRunsAndCordsStay) {
  ASSERT_NE(open_document({newobj("lb", "loadbang"), newobj("one", "t 77", 20, 50),
                           bpatcher("bp", "\"name\":\"bp_nowhere\""), newobj("show", "print rest", 200, 50),
                           newobj("after", "print after", 20, 260)},
                          {line("lb", 0, "one", 0), line("one", 0, "bp", 0), line("one", 0, "show", 0),
                           line("bp", 0, "after", 0)}),
            nullptr);
  tick();
  std::vector<std::string> texts = console_capture::console_texts();
  EXPECT_THAT(texts, Contains("bpatcher: error loading patcher bp_nowhere"));
  EXPECT_THAT(texts, Contains("77"));
  t_jbpatcher *x = bp("bp");
  EXPECT_EQ(inner(x), nullptr);
  // A box without contents is marked as bogus, yet the cords on both sides of it stay, and the
  // rest of the document runs.
  EXPECT_EQ(x->b_box.b_bogus, 1);
  EXPECT_THAT(cords(), Contains("bp:0->after:0"));
  EXPECT_THAT(cords(), Contains("one:0->bp:0"));
}

// A file written after the document loaded: once the name is replaced the
// cords that waited on the box reach the inner patcher, each message arrives
// once, and a further replace keeps every cord once.
TEST_F(BpatcherTest, AFileWrittenAfterLoadGetsTheCordsThatWaited) {
  ASSERT_NE(open_document({newobj("five", "t 5", 20, 50), bpatcher("bp", "\"name\":\"bp_later\",\"args\":[0,1]"),
                           newobj("after", "print after", 20, 260)},
                          {line("five", 0, "bp", 0), line("bp", 0, "after", 0)}),
            nullptr);
  // The file is written only on the next line, so the box has to start empty.
  ASSERT_EQ(inner(bp("bp")), nullptr);
  write("bp_later.qorpat", adder_file());
  // The first round fills an empty box, the next two replace contents that are already there. With
  // args 0 and 1 the inner adder adds 1, so each bang must post 5 + 1 = 6 exactly once; a doubled
  // cord would post it twice.
  for (int replace = 1; replace <= 3; replace++) {
    SCOPED_TRACE(replace);
    object_method(bp("bp"), gensym("replace"), gensym("bp_later"));
    ASSERT_NE(inner(bp("bp")), nullptr);
    EXPECT_THAT(cords(), ::testing::UnorderedElementsAre("five:0->bp:0", "bp:0->after:0"));
    // Empties the console, so that the count below covers this round alone.
    console_capture::console_lines();
    // The document has no load bang, so the test bangs the "t 5" box at its first inlet itself.
    typedmess(box("five")->b_firstin, gensym("bang"), 0, nullptr);
    std::vector<std::string> texts = console_capture::console_texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "6"), 1) << ::testing::PrintToString(texts);
    EXPECT_THAT(texts, ::testing::Not(Contains(HasSubstr("doesn't understand"))));
  }
}

// A box that never set its background keeps the default, which its entry
// leaves out.
TEST_F(BpatcherTest, TheDefaultBackgroundIsWhiteAndNotWritten) {
  ASSERT_NE(open_document({bpatcher("bp", "\"name\":\"bp_nowhere\"")}), nullptr);
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  ASSERT_EQ(object_attr_getvalueof(bp("bp"), gensym("bgcolor"), &ac, &av), QOR_ERR_NONE);
  EXPECT_EQ(atoms_text(ac, av), "1. 1. 1. 1.");
  sysmem_freeptr(av);
  // Saving leaves out a value equal to the default, so the colour can be read from the box and
  // still be missing here.
  t_dictionary *d = dictionary_new();
  jbox_appendtodictionary(&bp("bp")->b_box, d);
  EXPECT_FALSE(dictionary_hasentry(d, gensym("bgcolor")));
  object_free(d);
}

TEST_F(BpatcherTest, NameFromTheBoxTextUnlessNameIsGiven) {
  write("bp_foo.qorpat", adder_file());
  write("bp_bar.qorpat", adder_file());
  struct {
    const char *extra;
    const char *name;
  } cases[] = {
      {"\"boxtext\":\"bpatcher bp_foo.qorpat 1 2\"", "bp_foo.qorpat"},
      {"\"boxtext\":\"bpatcher   bp_foo.qorpat\"", "bp_foo.qorpat"},
      {"\"boxtext\":\"bpatcher bp_foo.qorpat 1 2\",\"name\":\"bp_bar.qorpat\"", "bp_bar.qorpat"},
      {"\"boxtext\":\"bpatcher\"", "<none>"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.extra);
    ASSERT_NE(open_document({bpatcher("bp", c.extra)}), nullptr);
    EXPECT_EQ(bp("bp")->b_name, gensym(c.name));
    object_free(p_);
    p_ = nullptr;
  }
}

TEST_F(BpatcherTest, APatcherFileBesideADocumentOfTheSameNameWins) {
  write("bp_sib.qorpat", adder_file(2));
  write("bp_sib.txt", "max v2;\n");
  write("bp_only.qorpat", adder_file(1));
  // In the first case both files exist, and the inlet count of 2 shows that the patcher file was
  // the one loaded. In the second the .txt file does not exist at all, and the patcher file of the
  // same base name is still found.
  struct {
    const char *asked, *found;
    t_qor_int inlets;
  } cases[] = {{"bp_sib.txt", "bp_sib.qorpat", 2}, {"bp_only.txt", "bp_only.qorpat", 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.asked);
    ASSERT_NE(open_document({bpatcher("bp", std::string("\"name\":\"") + c.asked + "\"")}), nullptr);
    t_jbpatcher *x = bp("bp");
    // The box keeps the name of the file that was found, not the one that was asked for.
    EXPECT_EQ(x->b_name, gensym(c.found));
    ASSERT_NE(inner(x), nullptr);
    EXPECT_EQ(jbox_numinlets(&x->b_box), c.inlets);
    object_free(p_);
    p_ = nullptr;
  }
}

TEST_F(BpatcherTest, ArgumentsArePaddedToTenWithAUniqueFirst) {
  write("bp_args.qorpat", adder_file());
  // The tail covers arguments 1 to 9. The first one is checked apart because its value is not
  // fixed, only that it is not 0.
  struct {
    const char *args;
    std::vector<std::string> tail;
  } cases[] = {
      {"[]", {"0", "0", "0", "0", "0", "0", "0", "0", "0"}},
      {"[5,\"x\"]", {"5", "x", "0", "0", "0", "0", "0", "0", "0"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args);
    ASSERT_NE(open_document({bpatcher("bp", std::string("\"name\":\"bp_args\",\"args\":") + c.args)}), nullptr);
    t_jpatcher *p = inner(bp("bp"));
    ASSERT_NE(p, nullptr);
    std::vector<std::string> got = arguments(p);
    ASSERT_EQ(got.size(), 10u);
    EXPECT_NE(got[0], "0");
    EXPECT_EQ(std::vector<std::string>(got.begin() + 1, got.end()), c.tail);
    object_free(p_);
    p_ = nullptr;
  }
  // One empty atom counts as none: changing args reloads with ten atoms.
  ASSERT_NE(open_document({bpatcher("bp", "\"name\":\"bp_args\",\"args\":[4]")}), nullptr);
  t_atom empty;
  empty.a_type = A_NOTHING;
  empty.a_w.w_long = 0;
  // The box had a 4 as its argument. After this, nine zeros have to follow the first value, so the
  // old 4 must be gone too.
  object_attr_setvalueof(bp("bp"), gensym("args"), 1, &empty);
  ASSERT_NE(inner(bp("bp")), nullptr);
  std::vector<std::string> got = arguments(inner(bp("bp")));
  ASSERT_EQ(got.size(), 10u);
  EXPECT_EQ(std::vector<std::string>(got.begin() + 1, got.end()),
            std::vector<std::string>(9, "0"));
}

TEST_F(BpatcherTest, ReplacingWithOneInletKeepsTheCordIntoTheFirst) {
  write("bp_two.qorpat", adder_file(2));
  write("bp_one.qorpat", adder_file(1));
  ASSERT_NE(open_document({newobj("a", "t 1"), newobj("b", "t 2", 200), bpatcher("bp", "\"name\":\"bp_two\"")},
                          {line("a", 0, "bp", 0), line("b", 0, "bp", 1)}),
            nullptr);
  ASSERT_THAT(cords(), Contains("b:0->bp:1"));
  // The new file has a single inlet, so the cord into inlet 1 has nowhere to go and is dropped,
  // while the one into inlet 0 stays.
  object_method(bp("bp"), gensym("replace"), gensym("bp_one"));
  EXPECT_EQ(jbox_numinlets(&bp("bp")->b_box), 1);
  EXPECT_THAT(cords(), ElementsAre("a:0->bp:0"));
}

TEST_F(BpatcherTest, AFailedReloadKeepsTheContentsAndTheCords) {
  write("bp_keep.qorpat", adder_file(1));
  ASSERT_NE(open_document({newobj("a", "t 1"), bpatcher("bp", "\"name\":\"bp_keep\"")}, {line("a", 0, "bp", 0)}),
            nullptr);
  t_jbpatcher *x = bp("bp");
  t_jpatcher *before = inner(x);
  ASSERT_NE(before, nullptr);
  // With the file gone, the reload fails at a moment when the box still has good contents.
  std::filesystem::remove(folder_ + "/bp_keep.qorpat");
  console_capture::console_lines();
  object_method(x, gensym("pupdate"), nullptr, nullptr);
  // The box asked for "bp_keep", but the message has the extension: after the first load it holds
  // the name of the file found.
  EXPECT_THAT(console_capture::console_texts(), Contains("bpatcher: error loading patcher bp_keep.qorpat"));
  // The same pointer as before, so the patcher was kept and not made again.
  EXPECT_EQ(inner(x), before);
  EXPECT_THAT(cords(), ElementsAre("a:0->bp:0"));
}

TEST_F(BpatcherTest, AFileOutsideTheSearchPathLoadsWithAWarning) {
  // The canonical path has its symbolic links resolved, so the box is given the real place of the
  // file.
  const std::string far = std::filesystem::canonical(make_temp_folder("qor-bpatcher-far-")).string();
  std::ofstream(far + "/bp_far.qorpat") << adder_file();
  write("bp_near.qorpat", adder_file());
  struct {
    std::string name;
    bool warned;
  } cases[] = {{far + "/bp_far.qorpat", true}, {"bp_near.qorpat", false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    console_capture::console_lines();
    ASSERT_NE(open_document({bpatcher("bp", "\"name\":\"" + c.name + "\"")}), nullptr);
    EXPECT_NE(jbpatcher_getpatcher(bp("bp")), nullptr);
    std::vector<std::string> texts = console_capture::console_texts();
    // The warning shows the file name alone, although the box was given a full path.
    const std::string file = std::filesystem::path(c.name).filename().string();
    bool warned = std::find(texts.begin(), texts.end(), file + ": patcher is not in the search path") != texts.end();
    EXPECT_EQ(warned, c.warned) << ::testing::PrintToString(texts);
    object_free(p_);
    p_ = nullptr;
  }
  // This folder was made by the test and not by the fixture, so the test removes it.
  remove_folder(far);
}

TEST_F(BpatcherTest, ArgsReloadUnlessTheContentsAreEditable) {
  write("bp_argsed.qorpat", adder_file());
  ASSERT_NE(open_document({bpatcher("bp", "\"name\":\"bp_argsed\",\"args\":[1]")}), nullptr);
  t_jbpatcher *x = bp("bp");
  t_atom v;
  atom_setlong(&v, 9);
  object_attr_setvalueof(x, gensym("args"), 1, &v);
  ASSERT_NE(inner(x), nullptr);
  EXPECT_EQ(arguments(inner(x))[1], "9");
  // Embedding turns the loaded contents into the box's own. From here on a reload would throw away
  // changes made in them, so setting args must leave the patcher alone.
  object_attr_setlong(x, gensym("embed"), 1);
  t_jpatcher *kept = inner(x);
  console_capture::console_lines();
  atom_setlong(&v, 4);
  object_attr_setvalueof(x, gensym("args"), 1, &v);
  EXPECT_EQ(inner(x), kept);
  EXPECT_EQ(arguments(inner(x))[1], "9");
  EXPECT_THAT(console_capture::console_texts(), Contains("args will be updated when patcher is reloaded"));
  // The new value is stored at once, while the inner patcher goes on with 9 until it is reloaded.
  EXPECT_EQ(atom_getlong(x->b_args), 4);
}

TEST_F(BpatcherTest, NoscrollIsTheInverseOfLockedDragScroll) {
  ASSERT_NE(open_document({bpatcher("bp", "")}), nullptr);
  t_jbpatcher *x = bp("bp");
  // The last case shows that a value other than 0 or 1 is reduced: 5 gives a b_lockeddragscroll of
  // 0, and noscroll reads back as 1.
  struct {
    t_qor_int noscroll, locked;
  } cases[] = {{1, 0}, {0, 1}, {5, 0}};
  for (const auto &c : cases) {
    object_attr_setlong(x, gensym("noscroll"), c.noscroll);
    EXPECT_EQ(x->b_lockeddragscroll, c.locked);
    EXPECT_EQ(object_attr_getlong(x, gensym("noscroll")), c.locked ? 0 : 1);
  }
}

TEST_F(BpatcherTest, BackgroundModeSetsTheInnerBackground) {
  const std::string inside = patcher_json({});
  ASSERT_NE(open_document({bpatcher("bp", "\"embed\":1,\"bgcolor\":[0.2,0.4,0.6,1.0],\"patcher\":" + inside)}),
            nullptr);
  t_jbpatcher *x = bp("bp");
  ASSERT_NE(inner(x), nullptr);
  // The patcher's own colour, copied before the loop changes modes, so that mode 1 can be checked
  // against it.
  const t_jrgba own = x->b_patchercolor;
  // Mode 0 gives the inner patcher the box's colour with an alpha of 0, mode 1 the patcher's own
  // colour, and mode 2 the box's colour in full. The box's bgcolor can be edited in mode 2 alone,
  // since the other two do not show it as set.
  struct {
    t_qor_int mode;
    t_jrgba want;
    t_qor_int disabled;
  } cases[] = {{0, {0.2, 0.4, 0.6, 0}, 1}, {1, own, 1}, {2, {0.2, 0.4, 0.6, 1}, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.mode);
    object_attr_setlong(x, gensym("bgmode"), c.mode);
    t_jrgba got = inner(x)->p_bgcolor;
    EXPECT_NEAR(got.red, c.want.red, 1e-6);
    EXPECT_NEAR(got.green, c.want.green, 1e-6);
    EXPECT_NEAR(got.blue, c.want.blue, 1e-6);
    EXPECT_NEAR(got.alpha, c.want.alpha, 1e-6);
    EXPECT_EQ(disabled(x, "bgcolor"), c.disabled);
  }
}

TEST_F(BpatcherTest, ContextMenuWithoutWithAndEmbedded) {
  write("bp_menu.qorpat", adder_file());
  // A box without contents has no menu items. Contents from a file offer to open the original,
  // while embedded ones offer a new patcher with the same contents; a new view is offered for
  // both.
  struct {
    const char *extra;
    std::vector<std::string> items;
  } cases[] = {
      {"\"name\":\"bp_missing\"", {}},
      {"\"name\":\"bp_menu\"", {"Open Original bp_menu.qorpat", "New View of bp_menu.qorpat"}},
      {"\"name\":\"bp_menu.qorpat\",\"embed\":1,\"patcher\":{\"boxes\":[],\"lines\":[]}",
       {"New Patcher With Contents of bp_menu.qorpat", "New View of bp_menu.qorpat"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.extra);
    ASSERT_NE(open_document({bpatcher("bp", c.extra)}), nullptr);
    t_qor_int count = 0;
    // The menu method is not told how large this array is. Four places are enough for the two
    // items expected, and only the first count entries are read.
    t_symbol *items[4] = {};
    object_method(bp("bp"), gensym("contextmenu"), &count, items);
    std::vector<std::string> got;
    for (t_qor_int i = 0; i < count; i++) got.push_back(items[i]->s_name);
    EXPECT_EQ(got, c.items);
    object_free(p_);
    p_ = nullptr;
  }
}

TEST_F(BpatcherTest, AnEmbeddedBoxSavesItsPatcherAndReadsBackRunning) {
  const std::string inside = patcher_json({iobox("inlet", "in-1", 10), newobj("add", "+ 100", 10, 50),
                                           iobox("outlet", "out-1", 10)},
                                          {line("in-1", 0, "add", 0), line("add", 0, "out-1", 0)});
  ASSERT_NE(open_document({bpatcher("bp", "\"embed\":1,\"patcher\":" + inside)}), nullptr);
  t_dictionary *d = dictionary_new();
  jbox_appendtodictionary(&bp("bp")->b_box, d);
  EXPECT_TRUE(dictionary_hasentry(d, gensym("patcher")));
  EXPECT_EQ(entry_text(d, "embed"), "1");
  EXPECT_EQ(entry_text(d, "noscroll"), "(none)");  // computed, not saved
  t_object *saved = nullptr;
  ASSERT_EQ(dictionary_getdictionary(d, gensym("patcher"), &saved), QOR_ERR_NONE);
  // The saved contents make a box that runs the same.
  ASSERT_NE(open_document({newobj("lb", "loadbang"), newobj("five", "t 5", 20, 50),
                           bpatcher("bp", "\"embed\":1,\"patcher\":" + inside),
                           newobj("show", "print sum", 20, 260)},
                          {line("lb", 0, "five", 0), line("five", 0, "bp", 0), line("bp", 0, "show", 0)}),
            nullptr);
  // The load bang sends 5 into the inner "+ 100", which gives the 105 looked for below.
  tick();
  EXPECT_THAT(console_capture::console_texts(), Contains("105"));
  object_free(d);
}

TEST_F(BpatcherTest, EmbedOnKeepsTheContentsEditableAndOffReloadsTheFile) {
  write("bp_emb.qorpat", adder_file(2));
  ASSERT_NE(open_document({bpatcher("bp", "\"name\":\"bp_emb\"")}), nullptr);
  t_jbpatcher *x = bp("bp");
  t_jpatcher *loaded = inner(x);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->p_abstraction, 1);
  // The same patcher object stays, but its ties to the file are cut: p_abstraction, p_path and
  // b_fromfile all go to 0. The name no longer decides the contents, so it is disabled.
  object_attr_setlong(x, gensym("embed"), 1);
  EXPECT_EQ(inner(x), loaded);
  EXPECT_EQ(loaded->p_abstraction, 0);
  EXPECT_EQ(loaded->p_path, 0);
  EXPECT_EQ(x->b_fromfile, 0);
  EXPECT_EQ(disabled(x, "name"), 1);
  // Turning embed off reads the file again and enables the name. The inner patcher is asked for
  // anew below, since the pointer from before may no longer be valid.
  object_attr_setlong(x, gensym("embed"), 0);
  ASSERT_NE(inner(x), nullptr);
  EXPECT_EQ(inner(x)->p_abstraction, 1);
  EXPECT_EQ(x->b_fromfile, 1);
  EXPECT_EQ(disabled(x, "name"), 0);
  EXPECT_EQ(jbox_numinlets(&x->b_box), 2);
}

TEST_F(BpatcherTest, EmbedOnWithoutPatcherMakesAnEmptyOne) {
  ASSERT_NE(open_document({bpatcher("bp", "")}), nullptr);
  t_jbpatcher *x = bp("bp");
  EXPECT_EQ(inner(x), nullptr);
  object_attr_setlong(x, gensym("embed"), 1);
  ASSERT_NE(inner(x), nullptr);
  EXPECT_EQ(jpatcher_getcount(inner(x)), 0);
  // Contents without a single box in them are enough for the box not to count as bogus.
  EXPECT_EQ(x->b_box.b_bogus, 0);
}

TEST_F(BpatcherTest, PatcherDictionaryTakesOnlyADictionary) {
  const std::string inside = patcher_json({newobj("add", "+ 1")});
  ASSERT_NE(open_document({bpatcher("bp", "\"embed\":1,\"patcher\":" + inside)}), nullptr);
  t_jbpatcher *x = bp("bp");
  t_jpatcher *before = inner(x);
  t_atom bad;
  atom_setlong(&bad, 3);
  // A number is refused with an error, and the contents stay the same object.
  EXPECT_NE(object_attr_setvalueof(x, gensym("patcherdictionary"), 1, &bad), QOR_ERR_NONE);
  EXPECT_EQ(inner(x), before);
  t_dictionary *other = from_json("{\"patcher\":" + patcher_json({newobj("a", "+ 1"), newobj("b", "+ 2", 80)}) + "}");
  ASSERT_NE(other, nullptr);
  t_atom good;
  atom_setobj(&good, other);
  EXPECT_EQ(object_attr_setvalueof(x, gensym("patcherdictionary"), 1, &good), QOR_ERR_NONE);
  ASSERT_NE(inner(x), nullptr);
  EXPECT_EQ(jpatcher_getcount(inner(x)), 2);
  // The dictionary still belongs to the caller after the set, so it is freed here; the contents no
  // longer need it.
  object_free(other);
  // The getter hands out a new dictionary of the contents.
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  ASSERT_EQ(object_attr_getvalueof(x, gensym("patcherdictionary"), &ac, &av), QOR_ERR_NONE);
  ASSERT_EQ(ac, 1);
  t_dictionary *got = (t_dictionary *)atom_getobj(av);
  EXPECT_TRUE(dictionary_hasentry(got, gensym("patcher")));
  // The caller owns both the dictionary and the atoms around it. Freeing the atoms does not free
  // the object they point to, so both calls are needed.
  object_free(got);
  sysmem_freeptr(av);
}

TEST_F(BpatcherTest, DragScrollingMovesTheOffset) {
  const std::string inside = patcher_json({});
  ASSERT_NE(open_document({bpatcher("bp", "\"embed\":1,\"lockeddragscroll\":1,\"patcher\":" + inside)}),
            nullptr);
  t_jbpatcher *x = bp("bp");
  // Calls the box's mouse method with its exact argument types, as the point is passed by value.
  // The view is null, so scrolling has to work without one.
  auto call = [&](const char *msg, double px, double py, t_qor_int mods) {
    dispatch_call<void, t_object *, t_object *, t_pt, t_qor_int>(zgetfn(&x->b_box.b_ob, gensym(msg)),
                                                                     &x->b_box.b_ob, nullptr, t_pt{px, py}, mods);
  };
  call("mousedown", 5, 5, 1);  // command alone: no drag-scroll
  call("mousedrag", 15, 25, 1);
  EXPECT_EQ(x->b_offset[0], 0);
  call("mouseup", 15, 25, 1);
  call("mousedown", 5, 5, 3);
  call("mousedrag", 15, 25, 3);
  // The offset is the whole way from the mousedown at 5, 5: 16 - 5 = 11 and 20 - 5 = 15. The drag
  // back from y 25 to y 20 counts as well.
  call("mousedrag", 16, 20, 3);
  EXPECT_STREQ(jclue_getheading(), "Move bpatcher Contents");
  EXPECT_STREQ(jclue_gettext(), "X Offset 11, Y Offset 15");
  call("mouseup", 16, 20, 3);
  EXPECT_EQ(x->b_offset[0], 11);
  EXPECT_EQ(x->b_offset[1], 15);
  EXPECT_EQ(x->b_dragscrolling, 0);
}

// Without a patcher view to make its components a box still runs, takes its
// attributes and scrolls.
TEST_F(BpatcherTest, WithoutTheComponentHooksTheBoxRunsAndScrolls) {
  // The hooks are global. The destructor fills them again on every way out, also when an ASSERT
  // returns early, or later tests would run without them.
  struct Refill {
    ~Refill() { startup_fillhooks(); }
  } refill;
  qor_setbpatcherhooks(nullptr);
  ASSERT_NE(open_document({bpatcher("bp", "\"embed\":1,\"patcher\":" + patcher_json({}))}), nullptr);
  t_jbpatcher *x = bp("bp");
  ASSERT_NE(inner(x), nullptr);
  jbpatcher_setoffset(x, 7, 9);
  EXPECT_EQ(x->b_offset[0], 7);
  EXPECT_EQ(x->b_offset[1], 9);
  EXPECT_EQ(object_attr_setchar(&x->b_box.b_ob, gensym("enablehscroll"), 0), QOR_ERR_NONE);
  EXPECT_EQ(object_attr_setchar(&x->b_box.b_ob, gensym("border"), 1), QOR_ERR_NONE);
}

TEST(BpatcherModule, TabsSpreadAlongTheStrips) {
  const t_rect box = {0, 0, 200, 120};
  // Tabs are 10 wide and keep 4 from the edges, so in a box 200 wide the first is at x 4 and the
  // last at 200 - 14 = 186. The rest are spread evenly: with 5 tabs the step is 182 / 4 = 45.5,
  // which puts tab 2 at 95. A single tab sits at the left. Outlets lie at y 120 - 14 = 106, inlets
  // at y 4.
  struct {
    t_qor_int count, index;
    char outlet;
    double x, y;
  } cases[] = {{3, 0, 1, 4, 106}, {3, 1, 1, 95, 106}, {3, 2, 1, 186, 106}, {1, 0, 0, 4, 4}, {2, 1, 0, 186, 4},
               {5, 2, 0, 2 * (182.0 / 4) + 4, 4}};
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.count << " tabs, tab " << c.index);
    t_rect r;
    module_calcpos(&box, c.count, c.index, c.outlet, &r);
    EXPECT_DOUBLE_EQ(r.x, c.x);
    EXPECT_DOUBLE_EQ(r.y, c.y);
    EXPECT_EQ(r.width, 10);
    EXPECT_EQ(r.height, 10);
  }
  t_rect del, exp;
  jbpatcher_module_deletebutton(&box, &del);
  jbpatcher_module_expandbutton(&box, &exp);
  // The delete button is 12 wide and ends 4 from the right edge, at 196; the expand button starts
  // 14 to its left.
  EXPECT_EQ(del.x, 184);
  EXPECT_EQ(exp.x, 170);
  EXPECT_EQ(del.width, 12);
}

TEST_F(BpatcherTest, ModuleTabStatesFollowTheBoxsCounts) {
  std::vector<std::string> outs;
  for (int i = 0; i < 20; i++) outs.push_back(iobox("outlet", "out-" + std::to_string(i), 10 + 30 * i));
  ASSERT_NE(open_document({bpatcher("bp", "\"embed\":1,\"modulemode\":1,\"patcher\":" + patcher_json(outs))}),
            nullptr);
  t_jbpatcher *x = bp("bp");
  ASSERT_EQ(jbox_numoutlets(&x->b_box), 20);
  // The second argument picks the side, 1 for outlets and 0 for inlets.
  jbpatcher_module_settabstate(x, 1, 19, JBPATCHER_TAB_HOVER);
  // The box has no inlets, yet the state of inlet 17 can be set and is read back below.
  jbpatcher_module_settabstate(x, 0, 17, JBPATCHER_TAB_ACTIVE);
  t_rect r = {0, 0, 600, 128};
  t_jbpatcher_module_positions p = {};
  // Fills the zeroed struct with the places and colours of the tabs; what it holds is released by
  // jbpatcher_module_freepositions at the end.
  object_method(x, gensym("module_calcpositions"), &r, &p);
  ASSERT_EQ(p.p_numoutlets, 20);
  EXPECT_EQ(p.p_numinlets, 0);
  // The last of 20 tabs in a width of 600: 600 - 14 = 586.
  EXPECT_DOUBLE_EQ(p.p_outlets[19].t_rect.x, 586);
  EXPECT_DOUBLE_EQ(p.p_outlets[19].t_color.red, 0.68);
  // The tab beside it was not set to hover and has another shade, so the state reached the one tab
  // it was meant for.
  EXPECT_DOUBLE_EQ(p.p_outlets[18].t_color.red, 0.69);
  EXPECT_EQ(jbpatcher_module_tabstate(x, 0, 17), JBPATCHER_TAB_ACTIVE);
  // An inlet whose state was never set reads as hidden.
  EXPECT_EQ(jbpatcher_module_tabstate(x, 0, 3), JBPATCHER_TAB_HIDDEN);
  EXPECT_EQ(p.p_topbottom, 18);
  EXPECT_EQ(p.p_leftright, 6);
  jbpatcher_module_freepositions(&p);
}

using tag_objects::register_tag_classes;

// A module whose inlets feed tagin objects and whose outlet is fed by a
// tagout object, by tag lists ("" for an untagged inlet).
std::string module(const std::string &id, int x, const std::vector<std::string> &inlet_tags,
                   const std::string &outlet_tags) {
  std::vector<std::string> boxes, lines;
  for (size_t i = 0; i < inlet_tags.size(); i++) {
    const std::string n = std::to_string(i);
    boxes.push_back(iobox("inlet", "in-" + n, 10 + 40 * (int)i));
    // An untagged inlet still gets its own box and so keeps its index; only the tagin object and
    // its cord are left out.
    if (inlet_tags[i].empty()) continue;
    boxes.push_back(newobj("ti-" + n, "tagin " + inlet_tags[i], 10 + 40 * (int)i, 50));
    lines.push_back(line("in-" + n, 0, "ti-" + n, 0));
  }
  boxes.push_back(iobox("outlet", "out-0", 10));
  if (!outlet_tags.empty()) {
    boxes.push_back(newobj("to", "tagout " + outlet_tags, 10, 90));
    lines.push_back(line("to", 0, "out-0", 0));
  }
  // The mouse and distance tests below work out their points from this size of 200 by 120 and the
  // top at y 100.
  return "{\"box\":{\"qorclass\":\"bpatcher\",\"id\":\"" + id + "\",\"patching_rect\":[" + std::to_string(x) +
         ",100,200,120],\"embed\":1,\"modulemode\":1,\"patcher\":" + patcher_json(boxes, lines) + "}}";
}

TEST_F(BpatcherTest, ModuleTagsDecideWhichInletsMayConnect) {
  // The tag classes have to exist before a document that names them is opened.
  register_tag_classes();
  ASSERT_NE(open_document({module("src", 0, {}, "audio midi"), module("dst", 300, {"audio", "video", "", "midi audio"}, "")}),
            nullptr);
  t_jbpatcher *src = bp("src"), *dst = bp("dst");
  t_qor_int n = 0;
  t_symbol **tags = nullptr;
  // The tags come in the order of the text, in an array that the caller frees.
  jbpatcher_module_gettagsforoutlet(src, 0, &n, &tags);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(tags[0], gensym("audio"));
  EXPECT_EQ(tags[1], gensym("midi"));
  // One shared tag is enough, wherever it stands in the list: "audio" and "midi audio" match the
  // outlet's audio and midi. "video" does not, and neither does the inlet without tags.
  const t_qor_int want[] = {1, 0, 0, 1};
  for (t_qor_int i = 0; i < 4; i++)
    EXPECT_EQ(jbpatcher_module_isconnectableinlet(dst, src, 0, i, n, tags), want[i]) << "inlet " << i;
  EXPECT_EQ(jbpatcher_module_isconnectableinlet(dst, src, 0, 0, 0, nullptr), 0);  // no tags match nothing
  sysmem_freeptr(tags);
  // Starts at 5, so the 0 expected below must have been written by the call.
  t_qor_int none = 5;
  t_symbol **empty = nullptr;
  jbpatcher_module_gettagsforinlet(dst, 2, &none, &empty);
  EXPECT_EQ(none, 0);
  EXPECT_EQ(empty, nullptr);
}

TEST_F(BpatcherTest, ConnectedObjectsFollowTheCordsOfOneSideAndKeepRepeats) {
  ASSERT_NE(open_document({newobj("a", "t 1 2"), newobj("b", "+ 0", 20, 60), newobj("c", "+ 0", 120, 60),
                           newobj("d", "t 3", 200)},
                          {line("a", 0, "b", 0), line("a", 1, "c", 0), line("a", 0, "c", 1), line("d", 0, "a", 0)}),
            nullptr);
  // Direction 1 follows the cords that leave the box and 0 those that enter it; the index picks
  // one outlet or inlet, and -1 takes them all. Box a has two cords to c, one from each outlet, so
  // c is listed twice for -1 but once for outlet 0 and once for outlet 1.
  struct {
    const char *box;
    t_qor_int index, direction;
    std::vector<std::string> ids;
  } cases[] = {
      {"a", -1, 1, {"b", "c", "c"}}, {"a", 0, 1, {"b", "c"}}, {"a", 1, 1, {"c"}}, {"c", -1, 0, {"a", "a"}},
      {"c", 1, 0, {"a"}},            {"a", 0, 0, {"d"}},      {"b", -1, 1, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.box) + " " + std::to_string(c.index) + " " + std::to_string(c.direction));
    t_linklist *list = jpatcher_getconnectedobjects(&p_->p_ob, &box(c.box)->b_ob, c.index, c.direction);
    ASSERT_NE(list, nullptr);
    std::vector<std::string> got;
    for (t_qor_int i = 0; i < linklist_getsize(list); i++)
      got.push_back(((t_jbox *)linklist_getindex(list, i))->b_id->s_name);
    // Sorted because the test makes no demand on the order of the list.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.ids);
    object_free(list);  // the boxes stay
    EXPECT_NE(box(c.box), nullptr);
  }
  EXPECT_EQ(jpatcher_getconnectedobjects(nullptr, &box("a")->b_ob, -1, 1), nullptr);
}

TEST_F(BpatcherTest, NearestInletKeepsTheFirstOnEqualDistance) {
  register_tag_classes();
  // Two modules whose first inlets lie the same distance from the point.
  ASSERT_NE(open_document({module("src", 0, {}, "audio"), module("a", 300, {"audio"}, ""),
                           module("b", 300, {"audio"}, ""), module("c", 600, {"video"}, "")}),
            nullptr);
  t_jbpatcher *src = bp("src");
  // The middle of the first inlet tab of a module at 300, 100: 4 from the edge plus half of the
  // tab's 10, both across and down.
  const double tabx = 300 + 4 + 5, taby = 100 + 9;
  // Modules a and b lie on top of each other, so their tabs are equally far from this point, and
  // the first one has to win. Module c has only a video inlet, which does not match.
  jbpatcher_module_find_nearest(src, nullptr, 0, t_pt{tabx, taby - 50});
  // Neither an inlet nor the -1 that means no destination, so a value the call did not write would
  // be noticed.
  t_qor_int inlet = -2;
  EXPECT_EQ(jbpatcher_module_destination(&inlet), bp("a"));
  EXPECT_EQ(inlet, 0);
  // Inside its own rectangle there is no destination.
  jbpatcher_module_find_nearest(src, nullptr, 0, t_pt{50, 150});
  EXPECT_EQ(jbpatcher_module_destination(&inlet), nullptr);
  EXPECT_EQ(inlet, -1);
  // A module that goes takes the destination with it.
  jbpatcher_module_find_nearest(src, nullptr, 0, t_pt{tabx, taby - 50});
  ASSERT_EQ(jbpatcher_module_destination(nullptr), bp("a"));
  // The destination is remembered between calls, so it has to be forgotten when its module is
  // deleted, or it would point to a freed box.
  jpatcher_deleteobj(p_, &bp("a")->b_box.b_ob);
  tick();
  EXPECT_EQ(jbpatcher_module_destination(&inlet), nullptr);
}

TEST(BpatcherStdargs, OldTextFormFillsTheDictionary) {
  // The old form needs at least six numbers, the rectangle and then the offset, so five are
  // refused. A name may follow, then a number of flags, then the args. Flags of 1 set border;
  // flags of 6 leave it at 0 and set embed and noscroll. A number in the name's place is read as
  // the flags, and without flags no border entry is written.
  struct {
    const char *text;
    t_qor_err result;
    std::vector<std::pair<const char *, const char *>> entries;
  } cases[] = {
      {"1 2 3 4 5", QOR_ERR_GENERIC, {}},
      {"10 20 100 80 3 4", QOR_ERR_NONE, {{"patching_rect", "10 20 100 80"}, {"offset", "3 4"}, {"name", "(none)"}}},
      {"10 20 100 80 0 0 foo 6 a 1",
       QOR_ERR_NONE,
       {{"name", "foo"}, {"border", "0"}, {"embed", "1"}, {"noscroll", "1"}, {"args", "a 1"}}},
      {"10 20 100 80 0 0 foo", QOR_ERR_NONE, {{"name", "foo"}, {"border", "(none)"}, {"args", "(none)"}}},
      {"10 20 100 80 0 0 1", QOR_ERR_NONE, {{"name", "(none)"}, {"border", "1"}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    t_qor_int ac = 0;
    t_atom *av = nullptr;
    ASSERT_EQ(atom_setparse(&ac, &av, c.text), QOR_ERR_NONE);
    t_dictionary *d = dictionary_new();
    EXPECT_EQ(jbpatcher_stdargs(d, gensym("bpatcher"), (long)ac, av), c.result);
    // A missing entry reads as "(none)", so entries that must be absent are checked in the same
    // way as the others.
    for (const auto &e : c.entries) EXPECT_EQ(entry_text(d, e.first), e.second) << e.first;
    object_free(d);
    sysmem_freeptr(av);
  }
  EXPECT_EQ(jbpatcher_stdargs(nullptr, gensym("bpatcher"), 0, nullptr), QOR_ERR_GENERIC);
}


// The module's mouse in a view without a window, through the box's own
// mouse messages; points are in box coordinates.
class ModuleMouseTest : public BpatcherTest {
 protected:
  void SetUp() override {
    BpatcherTest::SetUp();
    register_tag_classes();
  }
  void TearDown() override {
    // The view goes first, while the patcher it was made from still exists.
    if (view_) object_free(view_);
    view_ = nullptr;
    BpatcherTest::TearDown();
  }
  void open_modules(const std::vector<std::string> &boxes) {
    ASSERT_NE(open_document(boxes), nullptr);
    t_atom av[2];
    atom_setobj(&av[0], p_);
    atom_setsym(&av[1], gensym(""));
    view_ = (t_object *)object_new_typed(gensym("nobox"), gensym("patcherview"), 2, av);
    ASSERT_NE(view_, nullptr);
  }
  void mouse(t_jbpatcher *x, const char *msg, double px, double py) {
    dispatch_call<void, t_object *, t_object *, t_pt, t_qor_int>(zgetfn(&x->b_box.b_ob, gensym(msg)),
                                                                     &x->b_box.b_ob, view_, t_pt{px, py}, 0);
  }
  bool cord(t_jbpatcher *a, t_qor_int outlet, t_jbpatcher *b, t_qor_int inlet) {
    return jpatcher_getpatchline(p_, &a->b_box.b_ob, outlet, &b->b_box.b_ob, inlet) != nullptr;
  }
  t_object *view_ = nullptr;
};

// src at 0, 100 (200 x 120), its one outlet tab at 4, 106; dst at 300, 100.
TEST_F(ModuleMouseTest, ADragFromAnOutletTabConnectsTheNearestMatchingInlet) {
  open_modules({module("src", 0, {}, "audio"), module("dst", 300, {"audio", "video", "audio"}, "")});
  t_jbpatcher *src = bp("src"), *dst = bp("dst");
  // Counted before the drag, because the press adds a helper box to the same patcher.
  const t_qor_int boxes = jpatcher_getcount(p_);
  // This point is in the outlet tab, which covers x 4 to 14 and y 106 to 116. The press adds the
  // helper box, and the release takes it out again.
  mouse(src, "mousedown", 8, 110);
  ASSERT_NE(src->b_helper, nullptr);
  EXPECT_EQ(jpatcher_getcount(p_), boxes + 1);
  t_rect helper = ((t_jbox *)src->b_helper)->b_patching_rect, v;
  patcherview_get_rect(view_, &v);
  EXPECT_EQ(helper.x, 0);
  EXPECT_EQ(helper.width, v.width);
  EXPECT_EQ(jbpatcher_module_tabstate(src, 1, 0), JBPATCHER_TAB_ACTIVE);
  // Offered: the audio inlets; the video one stays hidden.
  EXPECT_EQ(jbpatcher_module_tabstate(dst, 0, 0), JBPATCHER_TAB_NORMAL);
  EXPECT_EQ(jbpatcher_module_tabstate(dst, 0, 1), JBPATCHER_TAB_HIDDEN);
  EXPECT_EQ(jbpatcher_module_tabstate(dst, 0, 2), JBPATCHER_TAB_NORMAL);
  // Over the third inlet's tab (x 186 of 200), in the source's coordinates.
  mouse(src, "mousedrag", 300 + 186 + 5, 9 - 60);
  EXPECT_EQ(jbpatcher_module_tabstate(dst, 0, 2), JBPATCHER_TAB_ACTIVE);
  EXPECT_EQ(jbpatcher_module_tabstate(dst, 0, 0), JBPATCHER_TAB_NORMAL);
  EXPECT_EQ(module_helper_endpoint(src->b_helper).x, 491);
  EXPECT_EQ(module_helper_endpoint(src->b_helper).y, 49);
  mouse(src, "mouseup", 300 + 186 + 5, 9 - 60);
  EXPECT_TRUE(cord(src, 0, dst, 2));
  EXPECT_FALSE(cord(src, 0, dst, 0));
  EXPECT_EQ(src->b_helper, nullptr);
  EXPECT_EQ(jpatcher_getcount(p_), boxes);
  // After the drag, outlet tabs go back to normal and inlet tabs to hidden.
  EXPECT_EQ(jbpatcher_module_tabstate(src, 1, 0), JBPATCHER_TAB_NORMAL);
  for (t_qor_int i = 0; i < 3; i++) EXPECT_EQ(jbpatcher_module_tabstate(dst, 0, i), JBPATCHER_TAB_HIDDEN);
}

TEST_F(ModuleMouseTest, NoCordFromADragThatEndsInsideItsModuleOrNeverMoves) {
  open_modules({module("src", 0, {}, "audio"), module("dst", 300, {"audio"}, "")});
  t_jbpatcher *src = bp("src"), *dst = bp("dst");
  mouse(src, "mousedown", 8, 110);
  // Straight above the middle of dst's inlet tab at x 309, level with the top edges of the
  // modules.
  mouse(src, "mousedrag", 309, 0);
  ASSERT_EQ(jbpatcher_module_destination(nullptr), dst);
  mouse(src, "mousedrag", 50, 60);  // back inside the source
  mouse(src, "mouseup", 50, 60);
  EXPECT_FALSE(cord(src, 0, dst, 0));
  // A drag that found dst, then one that never moves: the second must not
  // reuse the first one's destination.
  mouse(src, "mousedown", 8, 110);
  mouse(src, "mousedrag", 309, 0);
  mouse(src, "mouseup", 309, 0);
  ASSERT_TRUE(cord(src, 0, dst, 0));
  // Removes the cord the first drag made, so that the last check can only find one made by the
  // second.
  object_free(jpatcher_getpatchline(p_, &src->b_box.b_ob, 0, &dst->b_box.b_ob, 0));
  mouse(src, "mousedown", 8, 110);
  mouse(src, "mouseup", 8, 110);
  EXPECT_FALSE(cord(src, 0, dst, 0));
}

TEST_F(ModuleMouseTest, TheTopStripMovesTheModuleAndTheDeleteButtonActsOnRelease) {
  open_modules({module("m", 0, {}, "")});
  t_jbpatcher *m = bp("m");
  // In the top strip and clear of both buttons, so the press begins a move.
  mouse(m, "mousedown", 50, 5);
  EXPECT_EQ(m->b_moving, 1);
  mouse(m, "mousedrag", 70, 15);
  t_rect r;
  jbox_get_rect_for_view(&m->b_box.b_ob, view_, &r);
  // The box moved as far as the pointer: 70 - 50 = 20 across, and 15 - 5 = 10 down from 100.
  EXPECT_EQ(r.x, 20);
  EXPECT_EQ(r.y, 110);
  // Points follow the box: the pointer 25, 10 from where it went down, then
  // released there once the box has caught up.
  mouse(m, "mousedrag", 55, 5);
  mouse(m, "mouseup", 50, 5);
  jbox_get_rect_for_view(&m->b_box.b_ob, view_, &r);
  EXPECT_EQ(r.x, 25);
  EXPECT_EQ(r.y, 110);
  EXPECT_EQ(m->b_moving, 0);
  // Down on the delete button (184, 3, 12 x 12), up elsewhere: nothing.
  mouse(m, "mousedown", 190, 8);
  EXPECT_EQ(m->b_moving, 0);
  mouse(m, "mouseup", 100, 8);
  // Lets waiting work run, so that a delete queued by mistake would show here.
  tick();
  ASSERT_EQ(box("m"), &m->b_box);
  // Up over it: freed once the mouse handling is over.
  mouse(m, "mousedown", 190, 8);
  // The box may not be freed inside its own mouse method, which is still running on it. It is
  // therefore still there right after the release and gone after the tick.
  mouse(m, "mouseup", 190, 8);
  EXPECT_EQ(box("m"), &m->b_box);
  tick();
  EXPECT_EQ(box("m"), nullptr);
}

TEST_F(ModuleMouseTest, HoverMarksTheOutletAndTheButtonsAndLeavingClearsThem) {
  open_modules({module("m", 0, {}, "")});
  t_jbpatcher *m = bp("m");
  // Over the outlet tab, whose index 0 becomes the active outlet; -1 stands for none.
  mouse(m, "mousemove", 8, 110);
  EXPECT_EQ(m->b_activeoutlet, 0);
  EXPECT_EQ(jbpatcher_module_tabstate(m, 1, 0), JBPATCHER_TAB_HOVER);
  // Moving on to the delete button has to take the mark off the tab as well as light the button.
  mouse(m, "mousemove", 190, 8);
  EXPECT_EQ(m->b_activeoutlet, -1);
  EXPECT_EQ(jbpatcher_module_tabstate(m, 1, 0), JBPATCHER_TAB_NORMAL);
  EXPECT_EQ(m->b_deletehilite, 1);
  // No editor panel: the place of the expand button is part of the strip.
  mouse(m, "mousemove", 176, 8);
  EXPECT_EQ(m->b_expandhilite, 0);
  mouse(m, "mousedown", 176, 8);
  mouse(m, "mouseup", 176, 8);
  EXPECT_EQ(m->b_expanded, 0);
  // Puts the mark back on the outlet tab, so that leaving has something to clear.
  mouse(m, "mousemove", 8, 110);
  mouse(m, "mouseleave", 300, 300);
  EXPECT_EQ(m->b_activeoutlet, -1);
  EXPECT_EQ(m->b_deletehilite, 0);
  EXPECT_EQ(jbpatcher_module_tabstate(m, 1, 0), JBPATCHER_TAB_NORMAL);
}

TEST_F(ModuleMouseTest, TheExpandButtonTogglesWhenTheInnerPatcherHasAnEditorPanel) {
  // The panel box is found by its varname "editorpanel" and not by its class, so a plain "t 1" box
  // will do.
  const std::string panel = "{\"box\":{\"qorclass\":\"newobj\",\"id\":\"ep\",\"varname\":\"editorpanel\",\"text\":"
                            "\"t 1\",\"patching_rect\":[10,10,60,22]}}";
  open_modules({"{\"box\":{\"qorclass\":\"bpatcher\",\"id\":\"m\",\"patching_rect\":[0,100,200,120],\"embed\":1,"
                "\"modulemode\":1,\"patcher\":" + patcher_json({panel}) + "}}"});
  t_jbpatcher *m = bp("m");
  ASSERT_EQ(m->b_haspanel, 1);
  mouse(m, "mousemove", 176, 8);
  EXPECT_EQ(m->b_expandhilite, 1);
  mouse(m, "mousedown", 176, 8);
  // The button takes the press, so the strip around it does not begin a move.
  EXPECT_EQ(m->b_moving, 0);
  mouse(m, "mouseup", 176, 8);
  EXPECT_EQ(m->b_expanded, 1);
  // A second full click closes the panel again, and the box then holds no panel object.
  mouse(m, "mousedown", 176, 8);
  mouse(m, "mouseup", 176, 8);
  EXPECT_EQ(m->b_expanded, 0);
  EXPECT_EQ(m->b_panel, nullptr);
}


// The pop-over holder's settings: the border colour is its own entry (a
// description text once ran it into the previous value).
TEST(BpatcherModulePanel, HolderSettingsCarryTheBorderColour) {
  // A dictionary serves as the owner here because the settings only store a pointer to it, so a
  // plain object is enough.
  t_object *owner = (t_object *)dictionary_new();
  t_dictionary *d = jbpatcher_module_paneldictionary(owner);
  EXPECT_EQ(entry_text(d, "bordercolor"), "0.2 0.2 0.2 0.");
  EXPECT_EQ(entry_text(d, "borderthickness"), "0.");
  EXPECT_EQ(entry_text(d, "bordercornersize"), "2.");
  EXPECT_EQ(entry_text(d, "followownerview"), "1");
  EXPECT_EQ(entry_text(d, "autodismiss"), "0");
  t_object *got = nullptr;
  EXPECT_EQ(dictionary_getobject(d, gensym("ownerview"), &got), QOR_ERR_NONE);
  EXPECT_EQ(got, owner);
  // Must leave the owner alive, or the line after it would free the same object twice.
  object_free(d);
  object_free(owner);  // held by reference only
}


// The panel box belongs to the inner patcher: a new inner patcher closes the
// panel and brings its own (or none), never the freed one.
TEST_F(ModuleMouseTest, ANewInnerPatcherClosesThePanelAndLooksItsBoxUpAgain) {
  const std::string panel = "{\"box\":{\"qorclass\":\"newobj\",\"id\":\"ep\",\"varname\":\"editorpanel\",\"text\":"
                            "\"t 1\",\"patching_rect\":[10,10,60,22]}}";
  open_modules({"{\"box\":{\"qorclass\":\"bpatcher\",\"id\":\"m\",\"patching_rect\":[0,100,200,120],\"embed\":1,"
                "\"modulemode\":1,\"patcher\":" + patcher_json({panel}) + "}}"});
  t_jbpatcher *m = bp("m");
  mouse(m, "mousedown", 176, 8);
  mouse(m, "mouseup", 176, 8);
  ASSERT_EQ(m->b_expanded, 1);
  // Makes a patcher that stands on its own, to be handed to the box. The dictionary is needed only
  // while it is made and is freed straight after.
  auto make = [](const std::string &json) {
    t_dictionary *d = from_json("{\"patcher\":" + json + "}");
    t_atom a;
    atom_setobj(&a, d);
    t_object *p = (t_object *)object_new_typed(gensym("nobox"), gensym("jpatcher"), 1, &a);
    object_free(d);
    return p;
  };
  // The new patcher has no box named "editorpanel", so the open panel closes and both fields are
  // reset. The old b_editorpanel pointed into the patcher that is now replaced.
  jbpatcher_setpatcher(m, make(patcher_json({})));
  EXPECT_EQ(m->b_expanded, 0);
  EXPECT_EQ(m->b_haspanel, 0);
  EXPECT_EQ(m->b_editorpanel, nullptr);
  // Without a panel, a full click on the button's place has to change nothing.
  mouse(m, "mousedown", 176, 8);
  mouse(m, "mouseup", 176, 8);
  EXPECT_EQ(m->b_expanded, 0);
  t_object *next = make(patcher_json({panel}));
  jbpatcher_setpatcher(m, next);
  EXPECT_EQ(m->b_haspanel, 1);
  // Compared with a lookup in the new patcher, to show that the pointer leads to its box and not
  // to the one from before.
  EXPECT_EQ(m->b_editorpanel, jpatcher_getnamedbox(next, gensym("editorpanel")));
}

}  // namespace
