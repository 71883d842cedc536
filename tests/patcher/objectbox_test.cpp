// The object box: objects made from the text through the built-in object
// table, placeholders for texts that make nothing, and rebuilding from a
// changed text with the cords that still fit.
#include "objectbox_fixture.h"
#include "patcher/patcher_connect.h"

namespace objectbox_test {
namespace {

using console_capture::console_texts;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

TEST_F(ObjectBoxTest, TextMakesAWorkingObject) {
  ASSERT_NE(load(patcher_json({newobj("obj-1", "+ 5")})), nullptr);
  t_jbox *b = box("obj-1");
  ASSERT_NE(b, nullptr);
  ASSERT_NE(b->b_firstin, nullptr);
  EXPECT_EQ(b->b_bogus, 0);
  EXPECT_STREQ(object_classname(b->b_firstin)->s_name, "+");
  EXPECT_EQ(jbox_numinlets(b), 2);
  EXPECT_EQ(jbox_numoutlets(b), 1);
  t_object *inbox = nullptr;
  object_obex_lookup(b->b_firstin, gensym("#B"), &inbox);
  EXPECT_EQ(inbox, &b->b_ob);

  std::vector<t_qor_int> got;
  receiver *r = make_receiver(&got);
  ASSERT_EQ(outlet_add(jbox_getoutlet(b, 0), r), 0);
  send_int(b->b_firstin, 3);
  send_int((t_object *)jbox_getinlet(b, 1), 10);
  send_int(b->b_firstin, 3);
  EXPECT_THAT(got, ElementsAre(8, 13));
  outlet_rm(jbox_getoutlet(b, 0), r);
  object_free(r);
}

TEST_F(ObjectBoxTest, TextsThatMakeNothingGiveAPlaceholder) {
  struct {
    const char *text;
    const char *posted;
    const char *postname;
    const char *qorclass = nullptr;
  } cases[] = {
      {"nosuchclass 1 2", "No such object", "nosuchclass"},
      // A semicolon that ends a word before the last starts a second message.
      {"print a; print b", "object box has comma or semicolon", "print"},
      // A box entry of the old class name is not read as object-box text, so
      // its semicolon and comma are separators.
      {"print a; print b", "object box has comma or semicolon", "print", "newex"},
      {"print a, b", "object box has comma or semicolon", "print", "newex"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    std::string entry = newobj("obj-1", c.text);
    if (c.qorclass) entry.replace(entry.find("\"newobj\""), 8, std::string("\"") + c.qorclass + "\"");
    ASSERT_NE(load(patcher_json({entry})), nullptr);
    t_jbox *b = box("obj-1");
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->b_firstin, nullptr);
    EXPECT_EQ(b->b_bogus, 1);
    EXPECT_STREQ(object_classname(b->b_firstin)->s_name, "jbogus");
    EXPECT_EQ(jbox_numinlets(b), 0);
    EXPECT_THAT(console_texts(), Contains(HasSubstr(c.posted)));
    t_symbol *name = nullptr;
    jnewobj_postname((t_jnewobj *)b, &name);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name->s_name, c.postname);
    t_jboxdrawparams params = {};
    jnewobj_getdrawparams((t_jnewobj *)b, nullptr, &params);
    t_jrgba bogus;
    jbox_get_boguscolor(b, &bogus);
    EXPECT_DOUBLE_EQ(params.d_boxfillcolor.red, bogus.red);
    EXPECT_DOUBLE_EQ(params.d_boxfillcolor.alpha, bogus.alpha);
    EXPECT_EQ(params.d_borderthickness, 3);
    // The message hands over the buffer alone.
    char help[256];
    object_method(b->b_firstin, gensym("helpname"), help);
    EXPECT_STREQ(help, c.postname);
    object_free(p_);
    p_ = nullptr;
  }
}

// Object-box text takes commas as ordinary characters, and a semicolon that
// ends the text: they stay in the words, which reach the object as its
// arguments.
TEST_F(ObjectBoxTest, CommasAndAFinalSemicolonInWordsReachTheObject) {
  ASSERT_NE(load(patcher_json({newobj("obj-1", "expr max(3, 2.5)"), newobj("obj-2", "print a;"),
                               newobj("obj-3", "if $i1 > 0 then out1 1, out2 2")})),
            nullptr);
  EXPECT_THAT(console_texts(), ::testing::Not(Contains(HasSubstr("comma or semicolon"))));
  struct {
    const char *id, *classname, *atoms;
  } cases[] = {
      {"obj-1", "expr", "expr max(3, 2.5)"},
      {"obj-2", "print", "print a;"},
      {"obj-3", "if", "if $i1 > 0 then out1 1, out2 2"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    t_jbox *b = box(c.id);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->b_bogus, 0);
    ASSERT_NE(b->b_firstin, nullptr);
    EXPECT_STREQ(object_classname(b->b_firstin)->s_name, c.classname);
    EXPECT_EQ(atombuf_misc(b->b_binbuf) & 2, 0);
    t_handle h = sysmem_newhandle(0);
    t_qor_int size = 0;
    ASSERT_EQ(atombuf_totext_flags(b->b_binbuf, h, &size, 3), 0);
    EXPECT_EQ(std::string(*h, (size_t)size), c.atoms);  // printed back as the object box prints
    sysmem_freehandle(h);
  }
  std::vector<t_qor_int> got;
  receiver *r = make_receiver(&got);
  ASSERT_EQ(outlet_add(jbox_getoutlet(box("obj-1"), 0), r), 0);
  typedmess(box("obj-1")->b_firstin, gensym("bang"), 0, nullptr);
  EXPECT_THAT(got, ElementsAre(3));
  outlet_rm(jbox_getoutlet(box("obj-1"), 0), r);
  object_free(r);
}

// Two cords between one outlet and one inlet are two links: a message
// arrives twice, and freeing one cord leaves the other connected.
TEST_F(ObjectBoxTest, TwoIdenticalCordsDeliverTwiceAndEachCanGoAlone) {
  ASSERT_NE(load(patcher_json({newobj("obj-1", "+ 0", 10, 10), newobj("obj-2", "+ 0", 10, 60)},
                              {line("obj-1", 0, "obj-2", 0), line("obj-1", 0, "obj-2", 0),
                               line("obj-1", 0, "obj-2", 1), line("obj-1", 0, "obj-2", 1)})),
            nullptr);
  ASSERT_THAT(cords(), ElementsAre("obj-1:0->obj-2:1", "obj-1:0->obj-2:1", "obj-1:0->obj-2:0", "obj-1:0->obj-2:0"));
  // The second cord into the object itself, then into its inlet object.
  EXPECT_THAT(console_capture::console_kind_texts(),
              ElementsAre("2:outlet_add: already in table", "2:outlet_add: already in table",
                          "3:inlet_notify: already in table"));
  void *out = jbox_getoutlet(box("obj-1"), 0);
  EXPECT_EQ(outlet_canadd(out, box("obj-2")->b_firstin), 0);
  std::vector<t_qor_int> got;
  receiver *r = make_receiver(&got);
  ASSERT_EQ(outlet_add(jbox_getoutlet(box("obj-2"), 0), r), 0);
  send_int(box("obj-1")->b_firstin, 5);  // 5 + 5 each time it arrives
  EXPECT_THAT(got, ElementsAre(10, 10));
  got.clear();

  // Freeing the cords one by one: each time one link less.
  for (t_qor_int inlet : {0, 1}) {
    t_atom av[4];
    atom_setobj(&av[0], box("obj-1"));
    atom_setlong(&av[1], 0);
    atom_setobj(&av[2], box("obj-2"));
    atom_setlong(&av[3], inlet);
    ASSERT_EQ(jpatcher_disconnect(p_, gensym("disconnect"), 4, av), QOR_ERR_NONE);
  }
  EXPECT_THAT(cords(), ElementsAre("obj-1:0->obj-2:1", "obj-1:0->obj-2:0"));
  send_int(box("obj-1")->b_firstin, 6);
  EXPECT_THAT(got, ElementsAre(12));
  EXPECT_TRUE(console_capture::console_lines().empty());
  outlet_rm(jbox_getoutlet(box("obj-2"), 0), r);
  object_free(r);
}

TEST_F(ObjectBoxTest, EmptyTextOrNoEvalMakesNoObject) {
  ASSERT_NE(load(patcher_json({newobj("obj-1", ""),
                               "{\"box\":{\"qorclass\":\"newobj\",\"id\":\"obj-2\",\"text\":\"+ 5\",\"noeval\":1}}"})),
            nullptr);
  for (const char *id : {"obj-1", "obj-2"}) {
    SCOPED_TRACE(id);
    t_jbox *b = box(id);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->b_firstin, nullptr);
    EXPECT_EQ(b->b_bogus, 0);
    EXPECT_EQ(jbox_numinlets(b), 0);
  }
  // Ending an edit of an empty box with an empty text changes nothing.
  EXPECT_EQ(retype("obj-1", ""), box("obj-1"));
  EXPECT_EQ(box("obj-1")->b_firstin, nullptr);
}

TEST_F(ObjectBoxTest, ChangedTextRebuildsAndKeepsTheCordsThatFit) {
  ASSERT_NE(load(patcher_json({newobj("obj-1", "+ 1", 10, 10), newobj("obj-2", "+ 5", 10, 60),
                               newobj("obj-3", "+ 2", 10, 110)},
                              {line("obj-1", 0, "obj-2", 0), line("obj-1", 0, "obj-2", 1),
                               line("obj-2", 0, "obj-3", 0)})),
            nullptr);
  ASSERT_THAT(cords(), UnorderedElementsAre("obj-1:0->obj-2:0", "obj-1:0->obj-2:1", "obj-2:0->obj-3:0"));
  std::vector<t_qor_int> got;
  receiver *r = make_receiver(&got);
  outlet_add(jbox_getoutlet(box("obj-3"), 0), r);

  // Same inlets and outlets: every cord comes back on the new box.
  t_jbox *b = retype("obj-2", "- 1");
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(object_classname(b->b_firstin)->s_name, "-");
  EXPECT_EQ(b->b_patching_rect.y, 60);
  EXPECT_THAT(cords(), UnorderedElementsAre("obj-1:0->obj-2:0", "obj-1:0->obj-2:1", "obj-2:0->obj-3:0"));
  send_int(box("obj-1")->b_firstin, 10);  // 11 into both inlets of "- 1": 11 - 11, then + 2
  EXPECT_THAT(got, ElementsAre(2));

  // One inlet and no outlet: only the cord into inlet 0 fits.
  b = retype("obj-2", "print z");
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(object_classname(b->b_firstin)->s_name, "print");
  EXPECT_THAT(cords(), ElementsAre("obj-1:0->obj-2:0"));

  // A text that names nothing keeps the cords through the placeholder.
  b = retype("obj-2", "nosuchclass");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->b_bogus, 1);
  EXPECT_THAT(cords(), ElementsAre("obj-1:0->obj-2:0"));
  outlet_rm(jbox_getoutlet(box("obj-3"), 0), r);
  object_free(r);
}

TEST_F(ObjectBoxTest, SubpatcherTextMakesAPatcherKeptWhenRetyped) {
  ASSERT_NE(load(patcher_json({newobj("obj-1", "p foo"), newobj("obj-2", "+ 1", 10, 60)},
                              {line("obj-2", 0, "obj-1", 0)})),
            nullptr);
  t_jbox *b = box("obj-1");
  ASSERT_NE(b, nullptr);
  ASSERT_NE(b->b_firstin, nullptr);
  ASSERT_TRUE(ispatcher(b->b_firstin));
  t_jpatcher *sub = (t_jpatcher *)b->b_firstin;
  EXPECT_EQ(sub->p_box, &b->b_ob);
  EXPECT_EQ(b->b_bogus, 0);
  EXPECT_EQ(jbox_numinlets(b), 0);  // no inlet boxes inside: the cord has nowhere to go
  EXPECT_TRUE(cords().empty());
  // Another subpatcher word edits in place: the same box and patcher.
  EXPECT_EQ(retype("obj-1", "p bar"), b);
  EXPECT_EQ(b->b_firstin, &sub->p_ob);
  ASSERT_NE(b->b_binbuf, nullptr);
  ASSERT_EQ(b->b_binbuf->a_argc, 2);
  EXPECT_STREQ(atom_getsym(&b->b_binbuf->a_argv[1])->s_name, "bar");
  // Any other text makes the box again without the patcher.
  t_jbox *other = retype("obj-1", "+ 3");
  ASSERT_NE(other, nullptr);
  EXPECT_STREQ(object_classname(other->b_firstin)->s_name, "+");
}

TEST_F(ObjectBoxTest, InterfaceClassTextBecomesABoxOfThatClass) {
  ASSERT_NE(load(patcher_json({newobj("obj-1", "+ 1")})), nullptr);
  t_jbox *b = box("obj-1");
  t_jbox *made = retype("obj-1", "Inlet");
  ASSERT_NE(made, nullptr);
  EXPECT_STREQ(object_classname(made)->s_name, "inlet");
  EXPECT_EQ(made->b_patching_rect.x, 10);
  EXPECT_EQ(made->b_patching_rect.y, 10);
  EXPECT_EQ(linklist_getsize(p_->p_boxes), 1);
  (void)b;
}

// A plain class with one saved attribute.
struct levelobj {
  t_object ob;
  void *obex;
  t_qor_int level;
};

void *levelobj_new(t_symbol *, long, t_atom *) {
  static t_class *c = class_findbyname(gensym("box"), gensym("objectbox_level"));
  return object_alloc(c);
}

void register_levelobj() {
  if (class_findbyname(gensym("box"), gensym("objectbox_level"))) return;
  t_class *c = class_new("objectbox_level", M(levelobj_new), nullptr, sizeof(levelobj), nullptr, A_GIMME, 0);
  class_obexoffset_set(c, offsetof(levelobj, obex));
  class_addattr(c, attr_offset_new("level", gensym("long"), 0, nullptr, nullptr, offsetof(levelobj, level)));
  class_attr_addattr_parse(c, "level", "save", gensym("long"), 0, "1");
  class_register(gensym("box"), c);
}

TEST_F(ObjectBoxTest, SavedObjectAttributesComeBackAndAreWrittenAgain) {
  register_levelobj();
  ASSERT_NE(load(patcher_json({"{\"box\":{\"qorclass\":\"newobj\",\"id\":\"obj-1\",\"text\":\"objectbox_level\","
                               "\"saved_object_attributes\":{\"level\":7}}}"})),
            nullptr);
  t_jbox *b = box("obj-1");
  ASSERT_NE(b, nullptr);
  ASSERT_NE(b->b_firstin, nullptr);
  EXPECT_EQ(((levelobj *)b->b_firstin)->level, 7);
  t_dictionary *d = dictionary_new();
  jnewobj_jsave((t_jnewobj *)b, d);
  t_object *saved = nullptr;
  ASSERT_EQ(dictionary_getdictionary(d, gensym("saved_object_attributes"), &saved), QOR_ERR_NONE);
  EXPECT_EQ(entry_text((t_dictionary *)saved, "level"), "7");
  object_free(d);
}

TEST_F(ObjectBoxTest, EnterWithoutTextFieldIsReported) {
  ASSERT_NE(load(patcher_json({newobj("obj-1", "+ 5")})), nullptr);
  t_jbox *b = box("obj-1");
  t_object *tf = b->b_textfield;
  b->b_textfield = nullptr;
  console_texts();
  jnewobj_enter((t_jnewobj *)b);
  EXPECT_THAT(console_texts(), Contains("jnewobj_enter: no textfield!"));
  b->b_textfield = tf;
  EXPECT_EQ(box("obj-1"), b);
}

TEST_F(ObjectBoxTest, ColourByPaletteIndex) {
  ASSERT_NE(load(patcher_json({newobj("obj-1", "+ 5")})), nullptr);
  t_jbox *b = box("obj-1");
  struct {
    t_qor_int index;
    double red, green, blue;
  } cases[] = {{3, 204 / 255., 140 / 255., 140 / 255.}, {99, 1, 1, 1}, {-1, 1, 1, 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.index);
    jnewobj_color((t_jnewobj *)b, c.index);
    EXPECT_NEAR(b->b_color.red, c.red, 1e-6);
    EXPECT_NEAR(b->b_color.green, c.green, 1e-6);
    EXPECT_NEAR(b->b_color.blue, c.blue, 1e-6);
  }
}

// The object box's own attribute settings: a border colour named for the
// Object Defaults (so boxes start with it and do not write it), its message
// name "bordercolor", and the background and text colour defaults.
TEST_F(ObjectBoxTest, BorderColourDefaultsAndItsMessageName) {
  t_class *c = jnewobj_class();
  auto attrattr = [&](const char *attr, const char *key) {
    t_qor_int ac = 0;
    t_atom *av = nullptr;
    if (class_attr_attr_getvalueof(c, gensym(attr), gensym(key), &ac, &av)) return std::string("(none)");
    std::string t = atoms_text(ac, av);
    sysmem_freeptr(av);
    return t;
  };
  struct {
    const char *attr, *key, *value;
  } cases[] = {
      {"patching_rect", "default", "0. 0. 100. 0."},  {"color", "defaultname", "0.8 0.84 0.71 1."},
      {"color", "label", "\"Border Color\""},       {"color", "msgattrname", "bordercolor"},
      {"bordercolor", "alias", "color"},             {"bordercolor", "save", "0"},
      {"bordercolor", "nodefaultname", "1"},         {"bordercolor", "invisible", "1"},
      {"textcolor", "defaultname", "0. 0. 0. 1."},   {"bgcolor", "defaultname", "1. 1. 1. 1."},
      {"bgcolor", "save", "1"},                      {"bgcolor", "label", "\"Background Color\""},
  };
  for (const auto &k : cases) EXPECT_EQ(attrattr(k.attr, k.key), k.value) << k.attr << " " << k.key;
  EXPECT_EQ(attrattr("bgcolor", "default"), "(none)");

  ASSERT_NE(load(patcher_json({newobj("obj-1", "+ 5")})), nullptr);
  t_jbox *b = box("obj-1");
  EXPECT_NEAR(b->b_color.red, 0.8, 1e-6);
  EXPECT_NEAR(b->b_color.green, 0.84, 1e-6);
  EXPECT_NEAR(b->b_color.blue, 0.71, 1e-6);
  t_dictionary *d = dictionary_new();
  jbox_appendtodictionary(b, d);
  EXPECT_FALSE(dictionary_hasentry(d, gensym("color")));  // at its default
  object_free(d);

  // "bordercolor" sets the border colour, which is written as "color" only.
  t_atom rgb[3];
  for (int i = 0; i < 3; i++) atom_setfloat(&rgb[i], 0.25 * (i + 1));
  ASSERT_EQ(object_attr_setvalueof(b, gensym("bordercolor"), 3, rgb), QOR_ERR_NONE);
  EXPECT_DOUBLE_EQ(b->b_color.green, 0.5);
  EXPECT_DOUBLE_EQ(b->b_color.alpha, 1.0);
  d = dictionary_new();
  jbox_appendtodictionary(b, d);
  EXPECT_EQ(entry_text(d, "color"), "0.25 0.5 0.75 1.");
  EXPECT_FALSE(dictionary_hasentry(d, gensym("bordercolor")));
  object_free(d);
}

TEST_F(ObjectBoxTest, OldTextFormFillsTheDictionary) {
  t_atom av[7];
  atom_setlong(&av[0], 20);
  atom_setlong(&av[1], 0x1001e);  // only the low 16 bits count
  atom_setlong(&av[2], 70);
  atom_setlong(&av[3], 0);
  atom_setsym(&av[4], gensym("pack"));
  atom_setlong(&av[5], 1);
  atom_setlong(&av[6], 2);
  t_dictionary *d = dictionary_new();
  EXPECT_EQ(jnewobj_stdargs(d, gensym("newobj"), 7, av), QOR_ERR_NONE);
  EXPECT_EQ(entry_text(d, "patching_rect"), "20. 30. 70. 0.");
  const char *text = nullptr;
  ASSERT_EQ(dictionary_getstring(d, gensym("text"), &text), QOR_ERR_NONE);
  EXPECT_STREQ(text, "pack 1 2");
  EXPECT_EQ(entry_text(d, "donewobj"), "1");
  object_free(d);
  EXPECT_EQ(jnewobj_stdargs(nullptr, gensym("newex"), 7, av), QOR_ERR_NONE);
}

}  // namespace
}  // namespace objectbox_test
