// The tab box and the search field the inspector windows build, loaded from
// the application's "externals" folder: choosing a segment by index or
// name, the drag callback, and emptying the field without telling.
#include <algorithm>
#include <string>
#include <vector>

#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/runtime/sysmem.h"
#include "docs/docs_fixture.h"
#include "docs/notice_client.h"
#include "graphics/jkeyboard.h"

namespace {

using docs_test::free_notice_client;
using docs_test::new_notice_client;
using docs_test::NoticeClient;

// Boxes are built from attribute text in the fixture's patcher, driven by messages and direct
// method calls, then checked by reading attributes back and by what an attached NoticeClient
// heard. Drag reports take a separate route, through heard_drag into a DragHeard list. The path_
// member is constructed before a test body runs and lasts until after it, so the externals can be
// found while boxes are made. Each test frees its client at the end.
class TabBoxTest : public docs_test::DocsTest {
 protected:
  docs_test::ExternalsOnThePath path_;
  // The arguments travel untyped through object_method, so the integers are widened to pointer
  // size before the cast.
  void key(t_object *box, t_qor_int code, t_qor_int character) {
    object_method(box, gensym("key"), nullptr, (void *)(intptr_t)code, (void *)0, (void *)(intptr_t)character);
  }
};

struct DragHeard {
  std::vector<std::string> calls;
};

// A null tab is recorded as "end", and x is cut to a whole number, so a press at 170 on the last
// tab reads "All x 170".
void heard_drag(void *arg, t_symbol *tab, double x) {
  static_cast<DragHeard *>(arg)->calls.push_back(tab ? std::string(tab->s_name) + " " + std::to_string((int)x)
                                                     : std::string("end"));
}

}  // namespace

TEST_F(TabBoxTest, ATabChoosesBySegmentIndexOrNameAndTellsTheDragCallback) {
  t_object *box = newobject_sprintf(patcher_, "@qorclass tab @patching_rect 0 0 200 22 @tabs Basic Layout Recent "
                                              "\"All x\" @mode 1 @rounded 18 @tabcolor .8 .8 .8 1.");
  ASSERT_TRUE(box);
  t_qor_int n = 0;
  t_atom *tabs = nullptr;
  ASSERT_EQ(object_attr_getvalueof(box, gensym("tabs"), &n, &tabs), QOR_ERR_NONE);
  // The quoted name has to stay one tab; split at its space it would make five.
  ASSERT_EQ(n, 4);
  EXPECT_EQ(atom_getsym(tabs + 3), gensym("All x"));
  // The getter was given a null pointer and a zero count, so it supplied the array, and the caller
  // frees it.
  sysmem_freeptr(tabs);
  NoticeClient *client = new_notice_client(box);
  t_atom a;
  atom_setlong(&a, 2);
  typedmess(box, gensym("int"), 1, &a);
  EXPECT_EQ(object_attr_getlong(box, gensym("activetab")), 2);
  EXPECT_EQ(object_attr_getsym(box, gensym("activetabname")), gensym("Recent"));
  EXPECT_NE(std::find(client->heard.begin(), client->heard.end(), "activetab 2"), client->heard.end());
  atom_setsym(&a, gensym("Layout"));
  typedmess(box, gensym("symbol"), 1, &a);
  EXPECT_EQ(object_attr_getlong(box, gensym("activetab")), 1);
  // Valid indices run from 0 to 3, so 9 must leave the 1 that "Layout" chose.
  atom_setlong(&a, 9);
  typedmess(box, gensym("int"), 1, &a);
  EXPECT_EQ(object_attr_getlong(box, gensym("activetab")), 1) << "no such segment";

  // Clearing here makes the emptiness check below cover just the two set messages.
  client->heard.clear();
  typedmess(box, gensym("set"), 1, &a);  // 9: no such segment
  atom_setlong(&a, 0);
  typedmess(box, gensym("set"), 1, &a);
  EXPECT_EQ(object_attr_getlong(box, gensym("activetab")), 0);
  EXPECT_TRUE(client->heard.empty()) << "set tells nothing";
  // From 0, prev goes to 3, and next then returns to 0.
  object_method(box, gensym("prev"));
  EXPECT_EQ(object_attr_getlong(box, gensym("activetab")), 3) << "round the start";
  object_method(box, gensym("next"));
  EXPECT_EQ(object_attr_getlong(box, gensym("activetab")), 0) << "round the end";
  // Unlike 9, -1 is accepted and stored as the index, leaving no segment chosen.
  atom_setlong(&a, -1);
  typedmess(box, gensym("int"), 1, &a);
  EXPECT_EQ(object_attr_getlong(box, gensym("activetab")), -1);
  EXPECT_EQ(object_attr_getsym(box, gensym("activetabname")), gensym(""));

  DragHeard drag;
  // The address of drag comes back as heard_drag's first argument, which is how a plain function
  // reaches the list.
  object_method(box, gensym("setdragcallback"), (void *)heard_drag, &drag);
  using mouse_fn = void (*)(t_object *, t_object *, t_pt, t_qor_int);
  ((mouse_fn)zgetfn(box, gensym("mousedown")))(box, nullptr, t_pt{170, 5}, 0);  // the fourth of 50 points each
  ((mouse_fn)zgetfn(box, gensym("mouseup")))(box, nullptr, t_pt{170, 5}, 0);
  // The index was -1 before the press, so 3 can only come from the mouse: 170 / 50 is 3.4, inside
  // segment 3.
  EXPECT_EQ(object_attr_getlong(box, gensym("activetab")), 3);
  EXPECT_EQ(drag.calls, (std::vector<std::string>{"All x 170", "end"}));
  free_notice_client(client);
}

TEST_F(TabBoxTest, ASearchEntrysSafeclearEmptiesItWithoutTelling) {
  t_object *box = newobject_sprintf(patcher_, "@qorclass searchentry @patching_rect 0 0 100 20 @has_history_popup 2 "
                                              "@output_on_keypress 1");
  ASSERT_TRUE(box);
  EXPECT_EQ(object_attr_getlong(box, gensym("has_history_popup")), 2);
  NoticeClient *client = new_notice_client(box);
  // With output_on_keypress on, the typed letter is told at once, without waiting for Return.
  key(box, 'a', 'a');
  object_method(box, gensym("safeclear"));
  key(box, QOR_KEY_RETURN, 13);
  // Return reports the text as it then stands, which shows the field was emptied. Had safeclear
  // told anything, the list would hold a third entry.
  EXPECT_EQ(client->heard, (std::vector<std::string>{"searchtext a", "searchtext "})) << "emptied, nothing told";
  free_notice_client(client);
}
