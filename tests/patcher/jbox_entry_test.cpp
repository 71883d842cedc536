// The box entry of a patcher document: what is written, what is left out at
// its default, and the entry read back into a box of another patcher.
#include "jbox_fixture.h"

#include <algorithm>
#include <map>

#include "core/objects/attr_typed.h"
#include "core/objects/hashtab.h"
#include "core/objects/loader.h"
#include "core/objects/string_object.h"
#include "patcher/patcher_write.h"

namespace jbox_test {
namespace {

t_symbol *S(const char *s) { return gensym(s); }

bool has(const std::vector<std::string> &keys, const char *k) {
  return std::find(keys.begin(), keys.end(), k) != keys.end();
}

TEST_F(BoxTest, EntryAtStartValuesLeavesDefaultsOut) {
  t_jpatcher *p = patcher();
  t_jbox *b = make_box(p, k_text, "@patching_rect 10 20 60 18.4 @test_outlets 1");
  t_dictionary *d = keep(entry_of(b));
  std::vector<std::string> keys = keys_of(d);
  EXPECT_EQ(keys.front(), "qorclass");
  for (const char *k : {"qorclass", "patching_rect", "fontname", "fontsize", "id", "numinlets", "numoutlets",
                        "outlettype", "textcolor", "color"})
    EXPECT_TRUE(has(keys, k)) << k << " in " << dict_text(d);
  for (const char *k : {"hidden", "presentation_rect", "fontface", "background", "ignoreclick", "presentation",
                        "varname", "hint", "text", "linecount", "frozen_box_attributes"})
    EXPECT_FALSE(has(keys, k)) << k << " in " << dict_text(d);
  EXPECT_EQ(value_text(d, S("qorclass")), "jbtest_text");
  // The height is one line of 12-point text as the text field measures it.
  double w = 60, h = 18.4, minh = 0;
  object_method(b->b_textfield, S("getlayoutinfo"), (void *)1, &w, &h, nullptr, nullptr, &minh);
  EXPECT_EQ(value_text(d, S("patching_rect")), "10 20 60 " + std::to_string((int)std::max(h, minh)));
  EXPECT_EQ(value_text(d, S("numinlets")), "1");

  // With imprint on, the default values are written too.
  p->p_imprint = 1;
  t_dictionary *all = keep(entry_of(b));
  EXPECT_EQ(value_text(all, S("hidden")), "0");
  EXPECT_EQ(value_text(all, S("presentation_rect")), "0 0 0 0");
  p->p_imprint = 0;
}

TEST_F(BoxTest, EntryReadBackInAnotherPatcherComparesEqual) {
  t_jpatcher *p = patcher();
  t_jbox *b = make_box(p, k_text,
                       "@patching_rect 10.5 20 80 22 @presentation 1 @presentation_rect 5 6 90 30 @hidden 1 "
                       "@background 1 @color 0.5 0.25 0.125 1 @fontface 1 @fontsize 14 @varname lfo "
                       "@hint \"slow wave\" @annotation note @text \"cycle 440\" @test_outlets 2");
  t_dictionary *first = keep(entry_of(b));
  t_jpatcher *q = patcher();
  t_jbox *copy = make_box(q, k_text, first);
  t_dictionary *second = keep(entry_of(copy));
  EXPECT_EQ(dict_text(first), dict_text(second));
  EXPECT_EQ(copy->b_id, b->b_id);  // the id is free in the other patcher
  EXPECT_EQ(value_text(first, S("text")), "\"cycle 440\"");
  EXPECT_EQ(value_text(first, S("varname")), "lfo");
  EXPECT_EQ(value_text(first, S("hint")), "slow wave");
}

TEST_F(BoxTest, LineCountsAreWrittenFromTwoLinesOn) {
  t_jpatcher *p = patcher();
  t_jbox *one = make_box(p, k_text, "@patching_rect 0 0 200 20 @text \"one line\"");
  EXPECT_FALSE(has(keys_of(keep(entry_of(one))), "linecount"));
  t_jbox *three = make_box(p, k_text, "@patching_rect 0 0 200 20 @text \"one two three\" @linecount 3");
  t_dictionary *d = keep(entry_of(three));
  EXPECT_EQ(value_text(d, S("linecount")), "3");
  // A field that is not saved writes neither its text nor its line counts.
  object_attr_setchar(three->b_textfield, S("dontsave"), 1);
  t_dictionary *quiet = keep(entry_of(three));
  EXPECT_FALSE(has(keys_of(quiet), "linecount"));
}

TEST_F(BoxTest, FrozenAttributeIsWrittenWithItsFreezeValueAndReadBackFrozen) {
  t_jpatcher *p = patcher();
  t_jbox *b = make_box(p, k_plain, "@patching_rect 0 0 40 40");
  t_atom one;
  atom_setlong(&one, 1);
  object_attr_addattr_atoms((t_object *)b, "hidden", "frozen", S("char"), 0, 1, &one);
  object_attr_addattr_atoms((t_object *)b, "hidden", "freezevalue", S("atom"), 0, 1, &one);
  t_dictionary *d = keep(entry_of(b));
  EXPECT_EQ(value_text(d, S("hidden")), "1");  // the running value is 0
  EXPECT_EQ(value_text(d, S("frozen_box_attributes")), "hidden");
  t_jpatcher *q = patcher();
  t_jbox *copy = make_box(q, k_plain, d);
  EXPECT_EQ(copy->b_hidden, 1);
  EXPECT_EQ(object_attr_attr_getlong((t_object *)copy, S("hidden"), S("frozen")), 1);
  t_dictionary *again = keep(entry_of(copy));
  EXPECT_EQ(value_text(again, S("frozen_box_attributes")), "hidden");
}

TEST_F(BoxTest, InstanceAttributesTravelWithTheEntry) {
  t_jpatcher *p = patcher();
  t_jbox *b = make_box(p, k_plain, "@patching_rect 0 0 40 40");
  t_dictionary *d = keep(entry_of(b));
  t_dictionary *inst = dictionary_new();
  dictionary_appendlong(inst, S("depth"), 3);
  dictionary_appenddictionary(d, S("instance_attributes"), (t_object *)inst);
  t_jbox *copy = make_box(p, k_plain, d);
  t_object *attr = object_attr_get(copy, S("depth"));
  ASSERT_NE(attr, nullptr);
  EXPECT_EQ(object_attr_getlong(copy, S("depth")), 3);
  EXPECT_EQ(object_attr_usercanget(copy, S("depth")), 0);
  t_dictionary *again = keep(entry_of(copy));
  EXPECT_EQ(value_text(again, S("instance_attributes")), "{depth=3;}");
}

// An attribute missing from the entry takes the value of the box's own
// class's prototype; one in the entry wins over it. Boxes of two classes
// whose prototypes differ are made in turn.
TEST_F(BoxTest, MissingEntriesTakeTheirOwnClassesPrototypeValues) {
  const box_kind k_clicky = {"jbtest_clicky", QOR_BOX_COLORATTR, QOR_BOX_FIRSTINLET, false};
  if (!class_findbyname(S("box"), S(k_clicky.name))) {
    t_class *c = class_new(k_clicky.name, M(testbox_new), M(testbox_free), sizeof(testbox), nullptr, A_GIMME, 0);
    jbox_initclass(c, k_clicky.classflags);
    class_attr_addattr_parse(c, "background", "default", S("long"), 0, "1");
    class_attr_addattr_parse(c, "ignoreclick", "default", S("long"), 0, "1");
    new_flags_of(c) = k_clicky.newflags;
    class_register(S("box"), c);
  }
  struct row {
    const box_kind *kind;
    const char *attrs;
    int background, ignoreclick;
  };
  const row rows[] = {
      {&k_plain, "@patching_rect 0 0 40 40", 0, 0},
      {&k_clicky, "@patching_rect 50 0 40 40", 1, 1},
      {&k_clicky, "@patching_rect 100 0 40 40 @background 0", 0, 1},
      {&k_plain, "@patching_rect 150 0 40 40 @ignoreclick 1", 0, 1},
      {&k_clicky, "@patching_rect 200 0 40 40", 1, 1},
      {&k_plain, "@patching_rect 250 0 40 40", 0, 0},
  };
  t_jpatcher *p = patcher();
  for (const row &r : rows) {
    SCOPED_TRACE(std::string(r.kind->name) + " " + r.attrs);
    t_jbox *b = make_box(p, *r.kind, r.attrs);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->b_background, r.background);
    EXPECT_EQ(b->b_ignoreclick, r.ignoreclick);
  }
}

// The patcher's arguments as the loader places them: the instance number
// replaces "#0", the abstraction's arguments "#1" on, missing ones are 0.
TEST_F(BoxTest, AbstractionArgumentsAreReplacedAndTheTextKeptFrozen) {
  t_jpatcher *p = patcher();
  t_atom given[2], args[10];
  atom_setlong(&given[0], 5);
  atom_setlong(&given[1], 7);
  argpad(2, given, args);
  const t_qor_int instance = atom_getlong(&args[0]);
  object_addattr_atoms(&p->p_ob, "arguments", S("atom"), 0, 10, args);
  t_jbox *b = make_box(p, k_text, "@qorclass newobj @text \"pack #0 #1 #2 #3 #1x\"");
  ASSERT_NE(b->b_binbuf, nullptr);
  ASSERT_EQ(atombuf_count(b->b_binbuf), 6);
  const t_atom *av = b->b_binbuf->a_argv;
  EXPECT_EQ(atom_getlong(&av[1]), instance);
  EXPECT_EQ(atom_getlong(&av[2]), 5);
  EXPECT_EQ(atom_getlong(&av[3]), 7);
  EXPECT_EQ(av[4].a_type, A_INT);
  EXPECT_EQ(atom_getlong(&av[4]), 0);
  EXPECT_EQ(atom_getsym(&av[5]), S("5x"));
  t_object *frozen = (t_object *)object_attr_getobj(b, S("frozen_text"));
  ASSERT_NE(frozen, nullptr);
  EXPECT_STREQ(string_getptr((t_string *)frozen), "pack #0 #1 #2 #3 #1x");
  EXPECT_EQ(object_attr_attr_getlong((t_object *)b, S("frozen_text"), S("invisible")), 1);
  EXPECT_EQ(value_text(keep(entry_of(b)), S("text")), "\"pack #0 #1 #2 #3 #1x\"");
  p->p_save_frozen_text = 0;
  EXPECT_EQ(value_text(keep(entry_of(b)), S("text")),
            "\"pack " + std::to_string(instance) + " 5 7 0 5x\"");
  // Without arguments nothing is frozen.
  t_jpatcher *plain = patcher();
  t_jbox *c = make_box(plain, k_text, "@qorclass newobj @text \"+ #1\"");
  EXPECT_EQ(object_attr_get(c, S("frozen_text")), nullptr);
}

TEST_F(BoxTest, DefaultTestComparesWithTheDefaultAttribute) {
  t_jpatcher *p = patcher();
  t_jbox *b = make_box(p, k_plain);
  EXPECT_EQ(jbox_isdefaultattribute(&b->b_ob, S("hidden")), 1);
  object_attr_setlong(b, S("hidden"), 1);
  EXPECT_EQ(jbox_isdefaultattribute(&b->b_ob, S("hidden")), 0);
  EXPECT_EQ(jbox_isdefaultattribute(&b->b_ob, S("patching_rect")), 0);  // no default: always written
  EXPECT_EQ(jbox_isdefaultattribute(&b->b_ob, S("nosuchattribute")), 0);
  t_dictionary *d = keep(dictionary_fromtext("@hidden 1 @background 0 @presentation 0"));
  jbox_removedefaultattributes(&b->b_ob, d);
  EXPECT_EQ(keys_of(d), (std::vector<std::string>{"hidden"}));
}

// Each box entry of the patcher's document, by box id, as text.
std::map<std::string, std::string> written_boxes(t_jpatcher *p) {
  std::map<std::string, std::string> out;
  t_dictionary *d = dictionary_new();
  jpatcher_appendtodictionary(p, d);
  t_object *patcher = nullptr;
  dictionary_getdictionary(d, S("patcher"), &patcher);
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  if (patcher) dictionary_getatoms((t_dictionary *)patcher, S("boxes"), &ac, &av);
  for (t_qor_int i = 0; i < ac; i++) {
    t_object *entry = nullptr;
    dictionary_getdictionary((t_dictionary *)atom_getobj(&av[i]), S("box"), &entry);
    if (entry) out[value_text((t_dictionary *)entry, S("id"))] = dict_text((t_dictionary *)entry);
  }
  object_free(d);
  return out;
}

// The patcher writes its boxes reading each class attribute's flags and
// default once: every entry is the one the box writes alone, and a change
// between two writes shows in the second.
TEST_F(BoxTest, BoxesWrittenWithTheirPatcherAreTheEntriesEachBoxWritesAlone) {
  t_jpatcher *p = patcher();
  std::vector<t_jbox *> boxes = {
      make_box(p, k_plain, "@patching_rect 0 0 40 40"),
      make_box(p, k_plain, "@patching_rect 50 0 40 40 @hidden 1 @background 1"),
      make_box(p, k_text, "@patching_rect 0 50 80 22 @fontsize 14 @fontface 1 @text \"cycle 440\" @test_outlets 2"),
      make_box(p, k_text, "@patching_rect 0 90 80 22 @color 0.5 0.25 0.125 1 @varname lfo"),
      make_box(p, k_plain, "@patching_rect 50 50 40 40"),
  };
  // One box's own copy of "hidden" is frozen; another's "ignoreclick" keeps
  // its own copy with a default of 1.
  t_atom one;
  atom_setlong(&one, 1);
  object_attr_addattr_atoms((t_object *)boxes[4], "hidden", "frozen", S("char"), 0, 1, &one);
  object_attr_addattr_atoms((t_object *)boxes[4], "hidden", "freezevalue", S("atom"), 0, 1, &one);
  object_attr_addattr_atoms((t_object *)boxes[0], "ignoreclick", "default", S("long"), 0, 1, &one);
  auto check = [&](const char *when) {
    std::map<std::string, std::string> written = written_boxes(p);
    ASSERT_EQ(written.size(), boxes.size()) << when;
    for (t_jbox *b : boxes) {
      t_dictionary *alone = keep(entry_of(b));
      EXPECT_EQ(written[b->b_id->s_name], dict_text(alone)) << when;
    }
  };
  check("first write");
  EXPECT_NE(written_boxes(p)[boxes[4]->b_id->s_name].find("frozen_box_attributes=hidden"), std::string::npos);
  EXPECT_NE(written_boxes(p)[boxes[0]->b_id->s_name].find("ignoreclick=0"), std::string::npos);
  object_attr_setlong(boxes[1], S("hidden"), 0);
  object_attr_setlong(boxes[0], S("ignoreclick"), 1);
  object_attr_addattr_atoms((t_object *)boxes[2], "fontsize", "frozen", S("char"), 0, 1, &one);
  object_attr_freeze((t_object *)boxes[4], S("hidden"), 0);  // its own copy, changed in place
  check("after changes");
  EXPECT_EQ(written_boxes(p)[boxes[4]->b_id->s_name].find("frozen_box_attributes"), std::string::npos);
  EXPECT_EQ(written_boxes(p)[boxes[1]->b_id->s_name].find("hidden="), std::string::npos);
  EXPECT_EQ(written_boxes(p)[boxes[0]->b_id->s_name].find("ignoreclick="), std::string::npos);
  p->p_imprint = 1;
  check("imprint");
  p->p_imprint = 0;
}

// A box's own attribute named like a class attribute is the one asked
// whether to write the value, in the patcher's write as in the box's alone.
TEST_F(BoxTest, OwnAttributeNamedLikeAClassAttributeDecidesWhetherItIsWritten) {
  t_jpatcher *p = patcher();
  t_jbox *shadowed = make_box(p, k_plain, "@patching_rect 0 0 40 40 @hidden 1");
  t_jbox *plain = make_box(p, k_plain, "@patching_rect 50 0 40 40 @hidden 1");
  auto written = [&](t_jbox *b) { return written_boxes(p)[b->b_id->s_name]; };
  ASSERT_NE(written(shadowed).find("hidden=1"), std::string::npos);
  // Its own "hidden", over the same field, carries no save flag.
  t_object *own = attr_offset_new("hidden", S("char"), 0, nullptr, nullptr, offsetof(t_jbox, b_hidden));
  ASSERT_EQ(object_addattr(shadowed, own), QOR_ERR_NONE);
  EXPECT_EQ(written(shadowed).find("hidden="), std::string::npos) << written(shadowed);
  EXPECT_EQ(dict_text(keep(entry_of(shadowed))).find("hidden="), std::string::npos);
  EXPECT_NE(written(plain).find("hidden=1"), std::string::npos);
  object_deleteattr(shadowed, S("hidden"));
  EXPECT_NE(written(shadowed).find("hidden=1"), std::string::npos) << written(shadowed);
}

// An attribute changed while the box's class attributes are being written
// (here by the getter of one written before it): the box is asked through
// the attribute it has under that name now, not the one the write started
// with. A replaced class attribute is kept alive here, so that asking the
// old one shows as a wrong entry rather than as a read of freed memory.
// In a patcher's write the changed box may come after another of its class.
// A class attribute after it that wrote nothing may be written from then on.
enum mid_write_change { NO_CHANGE, REPLACE_CLASS_ATTR, ADD_OWN_ATTR, SAVE_LATER_ATTR };
mid_write_change s_mid_write = NO_CHANGE;
t_jbox *s_mid_write_box = nullptr;  // the box whose write changes it
t_object *s_replaced_hidden = nullptr;

t_object *unsaved_hidden() {
  return attr_offset_new("hidden", S("char"), 0, nullptr, nullptr, offsetof(t_jbox, b_hidden));
}

// The box's entry as its patcher writes it, or as the box alone writes it.
std::string written_as(t_jpatcher *p, t_jbox *b, bool whole_patcher) {
  if (whole_patcher) return written_boxes(p)[b->b_id->s_name];
  t_dictionary *d = entry_of(b);
  std::string text = dict_text(d);
  object_free(d);
  return text;
}

// A getter's answer of one long.
t_qor_err read_long(t_qor_int value, t_qor_int *ac, t_atom **av) {
  *ac = 1;
  *av = (t_atom *)sysmem_newptr(sizeof(t_atom));
  atom_setlong(*av, value);
  return QOR_ERR_NONE;
}

t_qor_err nine_getter(t_jbox *, t_object *, t_qor_int *ac, t_atom **av) {
  return read_long(9, ac, av);
}

t_qor_err changing_getter(t_jbox *x, t_object *, t_qor_int *ac, t_atom **av) {
  t_class *c = object_class(x);
  if (x != s_mid_write_box) return read_long(7, ac, av);
  switch (s_mid_write) {
    case REPLACE_CLASS_ATTR:
      s_replaced_hidden = class_attr_get(c, S("hidden"));
      hashtab_chuckkey(c->c_attributes, S("hidden"));
      class_addattr(c, unsaved_hidden());
      break;
    case ADD_OWN_ATTR: object_addattr(x, unsaved_hidden()); break;
    case SAVE_LATER_ATTR: object_attr_setlong(class_attr_get(c, S("zzz_later")), S("save"), 1); break;
    case NO_CHANGE: break;
  }
  s_mid_write = NO_CHANGE;
  return read_long(7, ac, av);
}

TEST_F(BoxTest, AttributeChangedDuringTheBoxsWriteIsAskedAsItIsNow) {
  const box_kind kind = {"jbtest_midwrite", 0, QOR_BOX_FIRSTINLET, false};
  t_class *c = box_class(kind);
  // Sorted before "hidden", so asked for its value first.
  class_addattr(c, attr_offset_new("aaa_changer", S("long"), 0, M(changing_getter), nullptr, 0));
  class_attr_addattr_parse(c, "aaa_changer", "save", S("long"), 0, "1");
  class_addattr(c, attr_offset_new("zzz_later", S("long"), 0, M(nine_getter), nullptr, 0));
  class_attr_addattr_parse(c, "zzz_later", "save", S("long"), 0, "0");
  struct write_case {
    bool whole_patcher;
    int written_before;  // boxes of the class written before the changed one
  };
  for (mid_write_change change : {REPLACE_CLASS_ATTR, ADD_OWN_ATTR, SAVE_LATER_ATTR}) {
    // What the changed box writes, and the boxes written before it.
    const char *now_in = change == SAVE_LATER_ATTR ? "zzz_later=9" : nullptr;
    const char *now_out = change == SAVE_LATER_ATTR ? nullptr : "hidden=";
    for (write_case w : {write_case{false, 0}, write_case{true, 0}, write_case{true, 1}, write_case{true, 2}}) {
      t_jpatcher *p = patcher();
      std::vector<t_jbox *> before;
      for (int i = 0; i < w.written_before; i++) before.push_back(make_box(p, kind, "@hidden 1"));
      t_jbox *b = make_box(p, kind, "@hidden 1");
      s_mid_write_box = b;
      ASSERT_NE(written_as(p, b, w.whole_patcher).find("hidden=1"), std::string::npos);
      s_mid_write = change;
      std::map<std::string, std::string> all;
      if (w.whole_patcher) all = written_boxes(p);
      std::string text = w.whole_patcher ? all[b->b_id->s_name] : written_as(p, b, false);
      EXPECT_EQ(s_mid_write, NO_CHANGE);
      EXPECT_NE(text.find("aaa_changer=7"), std::string::npos) << text;
      if (now_out)
        EXPECT_EQ(text.find(now_out), std::string::npos)
            << change << " " << w.whole_patcher << " " << w.written_before << ": " << text;
      if (now_in)
        EXPECT_NE(text.find(now_in), std::string::npos)
            << change << " " << w.whole_patcher << " " << w.written_before << ": " << text;
      // The boxes written before the change, as they were.
      for (t_jbox *o : before) {
        const std::string &first = all[o->b_id->s_name];
        EXPECT_NE(first.find("hidden=1"), std::string::npos) << change << ": " << first;
        EXPECT_EQ(first.find("zzz_later="), std::string::npos) << change << ": " << first;
      }
      s_mid_write_box = nullptr;
      if (change == SAVE_LATER_ATTR) object_attr_setlong(class_attr_get(c, S("zzz_later")), S("save"), 0);
      if (change == REPLACE_CLASS_ATTR) {
        ASSERT_NE(s_replaced_hidden, nullptr);
        class_addattr(c, s_replaced_hidden);  // the class's own "hidden" back
        s_replaced_hidden = nullptr;
      }
    }
  }
}

// An attribute whose getter, asked whether the value is the default, gives
// the box an own attribute of its name (added, or in a table of own
// attributes stored in the box's extension): the entry is the own
// attribute's value, as the box answers after the question.
enum self_replace { SELF_KEPT, SELF_BY_ADDATTR, SELF_BY_TABLE };
self_replace s_self_replace = SELF_KEPT;
t_qor_err self_replacing_getter(t_jbox *x, t_object *, t_qor_int *ac, t_atom **av) {
  t_object *nine = s_self_replace == SELF_KEPT ? nullptr
                                               : attr_offset_new("aab_self", S("long"), 0, M(nine_getter), nullptr, 0);
  if (s_self_replace == SELF_BY_ADDATTR) object_addattr(x, nine);
  if (s_self_replace == SELF_BY_TABLE) {
    t_hashtab *own = hashtab_new(0);
    hashtab_store(own, S("aab_self"), nine);
    object_obex_store(x, S("attributes"), (t_object *)own);
  }
  s_self_replace = SELF_KEPT;
  return read_long(7, ac, av);
}

TEST_F(BoxTest, AttributeReplacedByItsOwnDefaultQuestionIsWrittenAsItIsNow) {
  const box_kind kind = {"jbtest_selfreplace", 0, QOR_BOX_FIRSTINLET, false};
  t_class *c = box_class(kind);
  class_addattr(c, attr_offset_new("aab_self", S("long"), 0, M(self_replacing_getter), nullptr, 0));
  class_attr_addattr_parse(c, "aab_self", "save", S("long"), 0, "1");
  class_attr_addattr_parse(c, "aab_self", "default", S("long"), 0, "0");
  for (self_replace how : {SELF_BY_ADDATTR, SELF_BY_TABLE}) {
    for (bool whole_patcher : {false, true}) {
      t_jpatcher *p = patcher();
      t_jbox *b = make_box(p, kind, "");
      auto written = [&] { return written_as(p, b, whole_patcher); };
      ASSERT_NE(written().find("aab_self=7"), std::string::npos);
      s_self_replace = how;
      std::string text = written();
      EXPECT_EQ(s_self_replace, SELF_KEPT);
      EXPECT_NE(text.find("aab_self=9"), std::string::npos) << how << " " << whole_patcher << ": " << text;
      object_deleteattr(b, S("aab_self"));
    }
  }
}

// A box's own save method that changes how a class attribute is written
// (its "save" flag turned off in place, or the attribute replaced by one
// without it): the boxes written after it in the same write see the change.
void unsave_hidden_in_place(t_jbox *x, t_dictionary *) {
  object_attr_setlong(class_attr_get(object_class(x), S("hidden")), S("save"), 0);
}
void replace_hidden_unsaved(t_jbox *x, t_dictionary *) {
  class_addattr(object_class(x), attr_offset_new("hidden", S("char"), 0, nullptr, nullptr, offsetof(t_jbox, b_hidden)));
}

TEST_F(BoxTest, SaveMethodChangingAClassAttributeShowsInTheBoxesWrittenAfterIt) {
  struct save_case {
    box_kind kind;
    void (*jsave)(t_jbox *, t_dictionary *);
  };
  const save_case cases[] = {{{"jbtest_unsave", 0, QOR_BOX_FIRSTINLET, false}, unsave_hidden_in_place},
                             {{"jbtest_replace", 0, QOR_BOX_FIRSTINLET, false}, replace_hidden_unsaved}};
  for (const save_case &k : cases) {
    class_addmethod(box_class(k.kind), M(k.jsave), "jsave", A_CANT, 0);
    t_jpatcher *p = patcher();
    std::vector<t_jbox *> boxes;
    for (int i = 0; i < 3; i++) boxes.push_back(make_box(p, k.kind, "@hidden 1"));
    std::map<std::string, std::string> written = written_boxes(p);
    // The first box made is written first (the box list is walked from its end).
    for (size_t i = 0; i < boxes.size(); i++)
      EXPECT_EQ(written[boxes[i]->b_id->s_name].find("hidden=1") != std::string::npos, i == 0)
          << k.kind.name << " box " << i << ": " << written[boxes[i]->b_id->s_name];
  }
}

}  // namespace
}  // namespace jbox_test
