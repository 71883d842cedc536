// Placeholder boxes: a box of a missing interface class keeps its entry and
// writes it back; placeholders grow inlets and outlets for cords, up to a
// limit.
#include "objectbox_fixture.h"

#include "patcher/patcher_read.h"

namespace objectbox_test {
namespace {

using console_capture::console_texts;
using ::testing::Contains;
using ::testing::HasSubstr;

// The class does not exist. "patching_rect" and "varname" are keys the box has attributes for;
// "mystery", "note" and "ratio" are unknown ones holding a list, a string and a fraction, so the
// round trip covers several kinds of value.
const char *const k_uibox =
    "{\"box\":{\"qorclass\":\"nosuchui\",\"id\":\"obj-1\",\"patching_rect\":[30.0,40.0,80.0,25.0],"
    "\"varname\":\"keeper\",\"mystery\":[1,2,3],\"note\":\"some words\",\"ratio\":0.25}}";

TEST_F(ObjectBoxTest, MissingInterfaceClassKeepsItsEntry) {
  ASSERT_NE(load(patcher_json({k_uibox})), nullptr);
  EXPECT_THAT(console_texts(), Contains(HasSubstr("nosuchui: no such object")));
  t_jbox *b = box("obj-1");
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(object_classname(b)->s_name, "juibogus");
  EXPECT_EQ(b->b_bogus, 1);
  // The box is its own first inlet object, which means it holds no other object.
  EXPECT_EQ(b->b_firstin, &b->b_ob);
  // Messages to the user have to name the class that was asked for, not the placeholder's own
  // class "juibogus".
  t_symbol *name = nullptr;
  object_method(b, gensym("postname"), &name);
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name->s_name, "nosuchui");
  // Keys the box has attributes for are not taken as unknown keys.
  EXPECT_EQ(object_attr_attr_getlong(&b->b_ob, gensym("patching_rect"), gensym("bogus")), 0);
  EXPECT_EQ(object_attr_attr_getlong(&b->b_ob, gensym("varname"), gensym("bogus")), 0);
  EXPECT_EQ(object_attr_attr_getlong(&b->b_ob, gensym("mystery"), gensym("bogus")), 1);

  // Parsing the same text again gives an entry to compare with that does not depend on what
  // reading did to the first one.
  t_dictionary *read = from_json(std::string("{\"entry\":") + k_uibox + "}");
  t_object *inner = nullptr;
  // Both dictionaries fetched here remain part of read, so read alone is freed at the end.
  ASSERT_EQ(dictionary_getdictionary(read, gensym("entry"), &inner), QOR_ERR_NONE);
  t_object *original = nullptr;
  ASSERT_EQ(dictionary_getdictionary((t_dictionary *)inner, gensym("box"), &original), QOR_ERR_NONE);
  t_dictionary *written = dictionary_new();
  jbox_appendtodictionary(b, written);
  // "qorclass" matters most: the entry must go back out under the missing class's name, or a
  // system that has the class could not restore the box.
  for (const char *key : {"qorclass", "id", "patching_rect", "varname", "mystery", "note", "ratio"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(entry_text(written, key), entry_text((t_dictionary *)original, key));
  }
  // A key that the original entry lacks must not turn up in the written one.
  EXPECT_FALSE(dictionary_hasentry(written, gensym("realclass")));
  object_free(written);
  object_free(read);
}

TEST_F(ObjectBoxTest, PlaceholderInletsAndOutletsOnDemand) {
  std::string ui = k_uibox;
  // "obj-1" is taken by the "+ 1" box in this patcher, so the placeholder's text gets another id
  // of the same 5 characters.
  ui.replace(ui.find("obj-1"), 5, "obj-9");
  ASSERT_NE(load(patcher_json({newobj("obj-1", "+ 1"), newobj("obj-2", "nosuchclass", 10, 60), ui})), nullptr);
  t_jbox *src = box("obj-1");
  // The object box holding a jbogus, and the interface placeholder.
  for (const char *id : {"obj-2", "obj-9"}) {
    t_jbox *ph = box(id);
    ASSERT_NE(ph, nullptr);
    SCOPED_TRACE(object_classname(ph)->s_name);
    ASSERT_EQ(jbox_numinlets(ph), 0);
    ASSERT_EQ(jbox_numoutlets(ph), 0);
    // Inlets count from 0, so a cord to number 3 makes 0, 1, 2 and 3, four in all. The later cord
    // to number 1 finds its inlet there and adds none.
    t_jpatchline *c3 = cord(src, 0, ph, 3);
    ASSERT_NE(c3, nullptr);
    EXPECT_EQ(jbox_numinlets(ph), 4);
    EXPECT_EQ(c3->l_inlet, jbox_getinlet(ph, 3));
    ASSERT_NE(cord(src, 0, ph, 1), nullptr);
    EXPECT_EQ(jbox_numinlets(ph), 4);
    // Outlets grow by the same rule: number 2 makes three.
    ASSERT_NE(cord(ph, 2, src, 0), nullptr);
    EXPECT_EQ(jbox_numoutlets(ph), 3);

    // A number past the limit makes nothing and is reported.
    console_texts();
    EXPECT_EQ(jbogus_makeinlet(&ph->b_ob, 100000), nullptr);
    // With numbers from 0 the limit itself is the first one refused; one less is accepted below.
    EXPECT_EQ(jbogus_makeoutlet(&ph->b_ob, JPATCHER_MAXPLACEHOLDERIOLETS), nullptr);
    EXPECT_EQ(jbogus_makeinlet(&ph->b_ob, -1), nullptr);
    // When an end of the cord cannot be made, no cord is made either, and the counts stay at 4 and
    // 3.
    EXPECT_EQ(cord(src, 0, ph, 5000), nullptr);
    EXPECT_THAT(console_texts(), Contains(HasSubstr("limit")));
    EXPECT_EQ(jbox_numinlets(ph), 4);
    EXPECT_EQ(jbox_numoutlets(ph), 3);
    // A single request fills every gap below it: the count jumps from 4 straight to the limit.
    EXPECT_NE(jbogus_makeinlet(&ph->b_ob, JPATCHER_MAXPLACEHOLDERIOLETS - 1), nullptr);
    EXPECT_EQ(jbox_numinlets(ph), JPATCHER_MAXPLACEHOLDERIOLETS);
  }
}

TEST_F(ObjectBoxTest, ReadCordsReachPlaceholderInlets) {
  // The cords of a read document go through the same growth: inlet 3 makes four inlets, and outlet
  // 1 makes two outlets.
  ASSERT_NE(load(patcher_json({newobj("obj-1", "+ 1"), newobj("obj-2", "nosuchclass", 10, 60)},
                              {line("obj-1", 0, "obj-2", 3), line("obj-2", 1, "obj-1", 1)})),
            nullptr);
  t_jbox *ph = box("obj-2");
  EXPECT_EQ(jbox_numinlets(ph), 4);
  EXPECT_EQ(jbox_numoutlets(ph), 2);
  EXPECT_EQ(cords().size(), 2u);
}

}  // namespace
}  // namespace objectbox_test
