// Reading patcher documents: boxes and cords in order, attributes, bad
// entries and cords reported and skipped, nesting stopped, file keys checked.
#include "core/objects/atomarray.h"
#include "patcher_read_fixture.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "core/files/path.h"
#include "patcher/boxids.h"

using namespace doc_test;

TEST_F(DocTest, BoxesAndCordsOfADocumentAreMadeInOrderWithDefaults) {
  t_jpatcher *p = patcher_from_json(document(
      {box("doc_node", "obj-1", 10, "\"test_outlets\":1,\"test_add\":1"),
       box("doc_node", "obj-2", 10, "\"test_outlets\":1,\"test_add\":10"), box("doc_node", "obj-3", 10)},
      {line("obj-1", 0, "obj-2", 0), line("obj-2", 0, "obj-3", 0)}));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(jpatcher_getcount(p), 3);
  EXPECT_EQ(cords(p), 2);
  EXPECT_EQ(p->p_fileversion, 1);
  EXPECT_EQ(p->p_classnamespace, gensym("box"));
  EXPECT_DOUBLE_EQ(p->p_defrect.width, 640);
  EXPECT_EQ(p->p_namechangelog, nullptr);  // the reader's own log is gone
  console_capture::console_lines();
  node_int((node *)box_by_id(p, "obj-1"), 5);
  EXPECT_EQ(console_capture::console_texts(), (std::vector<std::string>{"obj-1: 5", "obj-2: 6", "obj-3: 16"}));
  object_free(p);
}

TEST_F(DocTest, AMessageReachesTheRightmostDestinationFirst) {
  t_jpatcher *p = patcher_from_json(document(
      {box("doc_node", "src", 10, "\"test_outlets\":1"), box("doc_node", "left", 10),
       box("doc_node", "right", 300), box("doc_node", "middle", 150)},
      {line("src", 0, "left", 0), line("src", 0, "right", 0), line("src", 0, "middle", 0)}));
  ASSERT_NE(p, nullptr);
  node_int((node *)box_by_id(p, "src"), 1);
  EXPECT_EQ(received(), (std::vector<std::string>{"src", "right", "middle", "left"}));
  object_free(p);
}

TEST_F(DocTest, PatcherAttributesAndRectangles) {
  struct row {
    const char *extra;
    double defrect[4];
    double grid[2];
  };
  double gx = 0, gy = 0;
  jpatcher_getdefaultgridsize(&gx, &gy);
  const row rows[] = {
      {"\"openrect\":[0,0,500,300]", {0, 0, 500, 300}, {gx, gy}},
      {"\"openrect\":[100,0,0,0]", {0, 0, 640, 480}, {gx, gy}},
      {"\"openrect\":[100,50,0,0],\"gridsize\":[8,9]", {100, 50, 640, 480}, {8, 9}},
      {"\"gridsize\":[8,9,10]", {0, 0, 640, 480}, {gx, gy}},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.extra);
    t_jpatcher *p = patcher_from_json(document({}, {}, r.extra));
    ASSERT_NE(p, nullptr);
    EXPECT_DOUBLE_EQ(p->p_defrect.x, r.defrect[0]);
    EXPECT_DOUBLE_EQ(p->p_defrect.y, r.defrect[1]);
    EXPECT_DOUBLE_EQ(p->p_defrect.width, r.defrect[2]);
    EXPECT_DOUBLE_EQ(p->p_defrect.height, r.defrect[3]);
    EXPECT_DOUBLE_EQ(p->p_gridsize[0], r.grid[0]);
    EXPECT_DOUBLE_EQ(p->p_gridsize[1], r.grid[1]);
    object_free(p);
  }
}

// A patcher names no toolbar unless its document does; a tool window's ""
// names the empty one, which keeps the status bar off.
TEST_F(DocTest, APatcherNamesNoToolbarUnlessItsDocumentDoes) {
  struct row {
    const char *extra;
    const char *toolbarid;  // null: none named
    int statusbarvisible;
  };
  const row rows[] = {
      {"", nullptr, 2},
      {"\"toolbarid\":\"\"", "", 0},
      {"\"toolbarid\":\"patchertoolbar\"", "patchertoolbar", 2},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.extra);
    t_jpatcher *p = patcher_from_json(document({}, {}, r.extra));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->p_toolbarid, r.toolbarid ? gensym(r.toolbarid) : nullptr);
    EXPECT_EQ(object_attr_getsym(p, gensym("toolbarid")), p->p_toolbarid);
    EXPECT_EQ(p->p_savetoolbarid, nullptr);
    EXPECT_EQ(p->p_statusbarvisible, r.statusbarvisible);
    object_free(p);
  }
  t_jpatcher *bare = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->p_toolbarid, nullptr);
  object_free(bare);
}

// A version-0 document gives its font size in points: it becomes the
// character height of the default font; a version-1 size is kept. Either
// document is version 1 once read.
TEST_F(DocTest, OlderDocumentsFontSizeIsConverted) {
  t_jfont *f = jfont_create("DejaVu Sans", 0, 0, 12);
  ASSERT_NE(f, nullptr);
  const double ratio = jfont_get_heighttocharheightratio(f);
  jfont_destroy(f);
  ASSERT_GT(ratio, 1.0);  // a real typeface: line height above its em size
  struct {
    int version;
    double size;
  } cases[] = {{0, 12 * 1.333333333333 / ratio}, {-1, 12 * 1.333333333333 / ratio}, {1, 12}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.version);
    t_jpatcher *p = patcher_from_json("{\"patcher\":{\"fileversion\":" + std::to_string(c.version) +
                                      ",\"default_fontname\":\"DejaVu Sans\",\"default_fontsize\":12,"
                                      "\"name\":\"n\"}}");
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(p->p_default_fontsize, c.size, 1e-9);
    EXPECT_EQ(p->p_fileversion, 1);
    EXPECT_EQ(p->p_name, gensym("n"));
    object_free(p);
  }
}

// In a patcher of the old format (fileversion 0) a box's font size is
// converted through the box's font; in the current format it is kept.
TEST_F(DocTest, OlderFormatBoxFontSizesAreConverted) {
  t_jfont *f = jfont_create("DejaVu Sans", 0, 0, 12);
  ASSERT_NE(f, nullptr);
  const double ratio = jfont_get_heighttocharheightratio(f);
  jfont_destroy(f);
  ASSERT_GT(ratio, 1.0);
  t_jpatcher *p = patcher_from_json("{\"patcher\":{\"default_fontname\":\"DejaVu Sans\",\"boxes\":[" +
                                    box("doc_node", "obj-1", 10) + "]}}");
  ASSERT_NE(p, nullptr);
  t_jbox *b = (t_jbox *)box_by_id(p, "obj-1");
  ASSERT_NE(b, nullptr);
  jbox_setfontname(b, gensym("DejaVu Sans"));
  struct {
    t_qor_int version;
    double size;
  } cases[] = {{0, 12 * 1.333333333333 / ratio}, {1, 12}};
  for (const auto &c : cases) {
    SCOPED_TRACE((int)c.version);
    p->p_fileversion = c.version;
    jbox_setfontsize(b, 12);
    EXPECT_NEAR(b->b_fontsize, c.size, 1e-6);
  }
  object_free(p);
}

// Declared dependencies become the patcher's entries (types padded to four
// characters); elements that are not entries are skipped.
TEST_F(DocTest, DependenciesAreRead) {
  t_jpatcher *p = patcher_from_json(document(
      {}, {},
      "\"dependencies\":[{\"name\":\"a.txt\",\"type\":\"TEXT\"},{\"name\":\"media\",\"type\":\"fold\"},"
      "{\"name\":\"x.js\",\"type\":\"JS\"},5,{\"type\":\"TEXT\"},{\"name\":\"a.txt\",\"type\":\"TEXT\"}]"));
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(jpatcher_getnumdependencies(p), 3);
  struct {
    const char *name, *type;
  } want[] = {{"a.txt", "TEXT"}, {"media", "fold"}, {"x.js", "JS  "}};
  for (t_qor_int i = 0; i < 3; i++) {
    t_symbol *name = nullptr;
    t_qor_int type = 0;
    ASSERT_EQ(jpatcher_getdependencyat(p, i, &name, &type), QOR_ERR_NONE);
    EXPECT_EQ(name, gensym(want[i].name));
    const char *t = want[i].type;
    EXPECT_EQ(type, (t_qor_int)((uint32_t)t[0] << 24 | (uint32_t)t[1] << 16 | (uint32_t)t[2] << 8 | (uint32_t)t[3]));
  }
  EXPECT_EQ(jpatcher_adddependency(p, gensym("media"), 0), QOR_ERR_GENERIC);  // type 0 matches any
  EXPECT_EQ(jpatcher_getdependencyindex(p, gensym("x.js"), 0), 2);
  object_free(p);
  p = patcher_from_json(document({}, {}));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(jpatcher_getnumdependencies(p), 0);
  object_free(p);
}

// Parameter values go to the top-level patcher's parameter hub before the
// boxes are made, with the patcher's "#n" arguments replaced; the hub writes
// them back under "parameters".
TEST_F(DocTest, ParametersGoToTheHubWithArgumentsReplaced) {
  t_jpatcher *p = patcher_from_json(document(
      {}, {}, "\"arguments\":[1000,5,7],\"parameters\":{\"gain\":\"#1\",\"pan\":[\"#2\",3],\"name\":\"x\"}"));
  ASSERT_NE(p, nullptr);
  t_object *hub = parameter_get_hub_for_patcher(&p->p_ob, 0);
  ASSERT_NE(hub, nullptr);
  // The hub keeps the entries as saved names, each handed out once.
  auto *gain = (t_atomarray *)object_method(hub, gensym("getnamesforboxpath"), gensym("gain"));
  ASSERT_NE(gain, nullptr);
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  atomarray_getatoms(gain, &ac, &av);
  ASSERT_EQ(ac, 1);
  EXPECT_EQ(atom_getlong(av), 5);
  object_free(gain);
  EXPECT_EQ(object_method(hub, gensym("getnamesforboxpath"), gensym("gain")), nullptr);
  auto *pan = (t_atomarray *)object_method(hub, gensym("getnamesforboxpath"), gensym("pan"));
  ASSERT_NE(pan, nullptr);
  atomarray_getatoms(pan, &ac, &av);
  ASSERT_EQ(ac, 2);
  EXPECT_EQ(atom_getlong(av), 7);
  object_free(pan);
  object_free(p);
  // Without "parameters" no hub is made.
  p = patcher_from_json(document({}, {}));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(parameter_get_hub_for_patcher(&p->p_ob, 0), nullptr);
  object_free(p);
}

TEST_F(DocTest, BadEntriesAndCordsAreReportedAndSkipped) {
  struct row {
    const char *what;
    std::string boxes_extra;  // one more box entry, or empty
    std::string line;         // the cord under test
    const char *message;
  };
  const row rows[] = {
      {"box without class", "{\"box\":{\"id\":\"obj-9\",\"patching_rect\":[0,0,10,10]}}", "",
       "without \"qorclass\""},
      {"cord to a missing box", "", line("a", 0, "ghost", 0), "no box ghost"},
      {"outlet out of range", "", line("a", 3, "b", 0), "box a has no outlet number 3"},
      {"inlet out of range", "", line("a", 0, "b", 7), "box b has no inlet number 7"},
      {"negative outlet", "", line("a", -1, "b", 0), "is negative"},
      {"cord without destination", "", "{\"patchline\":{\"source\":[\"a\",0]}}", "needs a \"source\""},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<std::string> boxes = {box("doc_node", "a", 10, "\"test_outlets\":1"), box("doc_node", "b", 50)};
    if (!r.boxes_extra.empty()) boxes.push_back(r.boxes_extra);
    std::vector<std::string> lines = {line("a", 0, "b", 0)};
    if (!r.line.empty()) lines.insert(lines.begin(), r.line);
    console_capture::console_lines();
    t_jpatcher *p = patcher_from_json(document(boxes, lines));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(has_line(console_capture::console_texts(), r.message));
    EXPECT_EQ(jpatcher_getcount(p), 2);
    EXPECT_EQ(cords(p), 1);  // the good cord is still made
    object_free(p);
  }
}

TEST_F(DocTest, ElementsThatAreNotEntriesAreSkipped) {
  t_jpatcher *p = patcher_from_json(
      "{\"patcher\":{\"boxes\":[1,\"x\"," + box("doc_node", "a", 10, "\"test_outlets\":1") + "," +
      box("doc_node", "b", 10) + "],\"lines\":[2,{\"other\":{}}," + line("a", 0, "b", 0) + "]}}");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(jpatcher_getcount(p), 2);
  EXPECT_EQ(cords(p), 1);
  object_free(p);
}

TEST_F(DocTest, ATakenIdIsRenamedAndItsCordsFollow) {
  t_jpatcher *p = patcher_from_json(document(
      {box("doc_node", "a", 10, "\"test_outlets\":1"), box("doc_node", "b", 10)}, {line("a", 0, "b", 0)}));
  ASSERT_NE(p, nullptr);
  // Pasting the same document again: its ids are taken, its cord follows.
  t_dictionary *again = from_json(document(
      {box("doc_node", "a", 10, "\"test_outlets\":1"), box("doc_node", "b", 10)}, {line("a", 0, "b", 0)}));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(jpatcher_pastefromdictionary(p, again), QOR_ERR_NONE);
  object_free(again);
  EXPECT_EQ(jpatcher_getcount(p), 4);
  EXPECT_EQ(cords(p), 2);
  received().clear();
  node_int((node *)box_by_id(p, "a"), 1);
  EXPECT_EQ(received().size(), 2u);  // a and its own b only
  object_free(p);
}

// The ends the contents reader found for a cord serve only the cord it makes
// then: a cord made again from the same entry, after its source changed,
// connects where the entry now says.
TEST_F(DocTest, ACordEntryMadeAgainReadsItsEndsAnew) {
  t_jpatcher *p = patcher_from_json(document({box("doc_node", "a", 10, "\"test_outlets\":1"),
                                              box("doc_node", "c", 90, "\"test_outlets\":1"), box("doc_node", "b", 50)},
                                             {}));
  ASSERT_NE(p, nullptr);
  t_dictionary *again = from_json(document({}, {line("a", 0, "b", 0)}));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(jpatcher_pastefromdictionary(p, again), QOR_ERR_NONE);
  EXPECT_EQ(cords(p), 1);

  t_dictionary *patcher = nullptr, *entry = nullptr;
  t_atom *lines = nullptr;
  t_qor_int n = 0;
  dictionary_getdictionary(again, gensym("patcher"), (t_object **)&patcher);
  ASSERT_NE(patcher, nullptr);
  ASSERT_EQ(dictionary_getatoms(patcher, gensym("lines"), &n, &lines), QOR_ERR_NONE);
  ASSERT_EQ(n, 1);
  dictionary_getdictionary((t_dictionary *)atom_getobj(lines), gensym("patchline"), (t_object **)&entry);
  ASSERT_NE(entry, nullptr);
  t_atom source[2];
  atom_setsym(source, gensym("c"));
  atom_setlong(source + 1, 0);
  dictionary_appendatoms(entry, gensym("source"), 2, source);
  t_atom args[2];
  atom_setobj(args, p);
  atom_setobj(args + 1, entry);
  EXPECT_NE(object_new_typed(gensym("nobox"), gensym("jpatchline"), 2, args), nullptr);
  object_free(again);
  EXPECT_EQ(cords(p), 2);

  received().clear();
  node_int((node *)box_by_id(p, "c"), 1);
  EXPECT_EQ(received(), (std::vector<std::string>{"c", "b"}));
  object_free(p);
}

TEST_F(DocTest, DocumentsNestedTooDeepAreStopped) {
  std::string inner = document({box("doc_node", "leaf", 10)}, {});
  for (int i = 0; i < JPATCHER_MAXDOCUMENTDEPTH + 5; i++)
    inner = document({box("doc_sub", "s", 10, "\"embedded\":" + inner)}, {});
  t_jpatcher *p = patcher_from_json(inner);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(has_line(console_capture::console_texts(), "nested more than"));
  object_free(p);
}

TEST_F(DocTest, TheDocumentsOwnFileKeysDoNotPlaceThePatcher) {
  t_jpatcher *p = patcher_from_json(
      "{\"patcher\":{\"filename\":\"../../etc/passwd\",\"vol\":" + std::to_string((int)path_getapppath()) + "}}");
  ASSERT_NE(p, nullptr);
  EXPECT_STRNE(p->p_filename->s_name, "../../etc/passwd");
  EXPECT_EQ(p->p_path, 0);
  object_free(p);
  p = patcher_from_json("{\"patcher\":{\"filename\":\"nothere.qorpat\",\"vol\":9999}}");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->p_path, 0);
  object_free(p);
}

// Every box of a top-level patcher is made with the default path at the
// patcher's folder, else at the application's folder; the default path is
// given back after the document.
TEST_F(DocTest, BoxesAreMadeWithTheirPatchersDefaultPath) {
  const short app = path_getapppath();
  ASSERT_NE(app, 0);
  const short tmp = path_tempfolder();
  ASSERT_NE(tmp, 0);
  ASSERT_NE(tmp, app);
  // A document file in the temporary folder places its patcher there.
  const char *tmpdir = getenv("TMPDIR");
  const std::string file = "patcher_read_defaultpath_" + std::to_string((long)getpid()) + ".qorpat";
  const std::string native = std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/" + file;
  FILE *f = fopen(native.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fclose(f);
  const std::string placed = "\"filename\":\"" + file + "\",\"vol\":" + std::to_string((int)tmp);
  const std::string two = box("doc_node", "a", 10) + "," + box("doc_node", "b", 60);
  // A subpatcher read between two boxes: its own boxes keep the default
  // path of the patcher around it, and the boxes after it are made as before.
  const std::string nested = box("doc_node", "a", 10) + "," +
                             box("doc_sub", "s", 60, "\"embedded\":" + document({box("doc_node", "c", 10)}, {})) +
                             "," + box("doc_node", "b", 110);
  struct row {
    const char *name;
    std::string text;
    std::vector<short> seen;
  };
  const row rows[] = {
      {"root without folder", document({two}, {}), {app, app}},
      {"root in a folder", document({two}, {}, placed), {tmp, tmp}},
      {"root without folder, a subpatcher between", document({nested}, {}), {app, app, app}},
      {"root in a folder, a subpatcher between", document({nested}, {}, placed), {tmp, tmp, tmp}},
  };
  path_setdefault(tmp, 0);
  const short before = path_getdefault();
  ASSERT_EQ(before, tmp);
  for (const row &r : rows) {
    SCOPED_TRACE(r.name);
    paths_seen().clear();
    t_jpatcher *p = patcher_from_json(r.text);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(paths_seen(), r.seen);
    EXPECT_EQ(path_getdefault(), before);
    object_free(p);
  }
  // A box made by message, outside any document, finds the folder too.
  paths_seen().clear();
  t_dictionary *e = from_json(box("doc_node", "late", 10));
  t_atom a, rv;
  atom_setobj(&a, e);
  t_jpatcher *q = patcher_from_json(document({}, {}));
  ASSERT_NE(q, nullptr);
  object_method_typed(&q->p_ob, gensym("newobject"), 1, &a, &rv);
  EXPECT_EQ(paths_seen(), std::vector<short>{app});
  object_free(q);
  object_free(e);
  path_setdefault(app, 0);  // where any earlier document left it
  remove(native.c_str());
}

TEST_F(DocTest, NewobjectAndNewpatchlineMessages) {
  t_jpatcher *p = patcher_from_json(document({}, {}));
  ASSERT_NE(p, nullptr);
  t_dictionary *e1 = from_json(box("doc_node", "m1", 10, "\"test_outlets\":1"));
  t_dictionary *e2 = from_json(box("doc_node", "m2", 10));
  t_atom a, rv;
  atom_setobj(&a, e1);
  EXPECT_EQ(object_method_typed(&p->p_ob, gensym("newobject"), 1, &a, &rv), QOR_ERR_NONE);
  EXPECT_EQ(atom_getobj(&rv), box_by_id(p, "m1"));
  EXPECT_EQ(p->p_lastnewobject, box_by_id(p, "m1"));
  atom_setobj(&a, e2);
  object_method_typed(&p->p_ob, gensym("newobject"), 1, &a, &rv);
  t_dictionary *l = from_json(line("m1", 0, "m2", 0));
  atom_setobj(&a, l);
  EXPECT_EQ(object_method_typed(&p->p_ob, gensym("newpatchline"), 1, &a, &rv), QOR_ERR_NONE);
  EXPECT_NE(atom_getobj(&rv), nullptr);
  EXPECT_EQ(jpatcher_restorelines(p, 0, nullptr), QOR_ERR_GENERIC);
  // An entry without class: failure and no object back.
  t_dictionary *bad = from_json("{\"box\":{\"id\":\"z\"}}");
  atom_setobj(&a, bad);
  EXPECT_NE(jpatcher_newobject(p, gensym("newobject"), 1, &a, &rv), QOR_ERR_NONE);
  EXPECT_EQ(atom_getobj(&rv), nullptr);
  for (t_dictionary *d : {e1, e2, l, bad}) object_free(d);
  object_free(p);
}

TEST_F(DocTest, AMissingClassBecomesAPlaceholderThatGrowsInletsForCords) {
  if (!class_findbyname(gensym("box"), gensym("juibogus"))) GTEST_SKIP() << "placeholder class not linked";
  const std::string entry = "{\"box\":{\"qorclass\":\"doc_nosuchclass\",\"id\":\"ghost\","
                            "\"patching_position\":[10,20],\"custom\":[1,2,3]}}";
  t_jpatcher *p = patcher_from_json(document({box("doc_node", "a", 10, "\"test_outlets\":1"), entry},
                                             {line("a", 0, "ghost", 3)}));
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(has_line(console_capture::console_texts(), "doc_nosuchclass: no such object"));
  t_object *g = box_by_id(p, "ghost");
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(jbox_get_bogus((t_jbox *)g));
  t_rect r;
  jbox_getrect((t_jbox *)g, gensym("patching_rect"), &r);
  EXPECT_DOUBLE_EQ(r.x, 10);
  EXPECT_DOUBLE_EQ(r.y, 20);
  EXPECT_DOUBLE_EQ(r.width, 100);
  EXPECT_EQ(jbox_numinlets((t_jbox *)g), 4);
  EXPECT_EQ(cords(p), 1);
  object_free(p);

  // A cord asking for thousands of inlets is capped and reported.
  p = patcher_from_json(document({box("doc_node", "a", 10, "\"test_outlets\":1"), entry},
                                 {line("a", 0, "ghost", 5000)}));
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(has_line(console_capture::console_texts(), "above the limit"));
  EXPECT_LT(jbox_numinlets((t_jbox *)box_by_id(p, "ghost")), JPATCHER_MAXPLACEHOLDERIOLETS);
  EXPECT_EQ(cords(p), 0);
  object_free(p);
}
