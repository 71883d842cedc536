// The interface box bundles loaded from the application's "externals"
// folder on the search path: what the tool windows rely on of each.
#include <string>
#include <vector>

#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "graphics/jkeyboard.h"
#include "docs_fixture.h"
#include "notice_client.h"

namespace {

using docs_test::free_notice_client;
using docs_test::new_notice_client;
using docs_test::NoticeClient;

// Makes boxes by class name from a text of attributes, plays mouse and key input into them, and
// checks the attributes they answer to and the notices they send. Each box is made in the
// fixture's patcher. Where notices matter, a client is attached to the box before the input,
// collects what it is told as strings in the order it came, and is freed at the end of the test
// while the box still exists.
class ExternalsTest : public docs_test::DocsTest {
 protected:
  docs_test::ExternalsOnThePath path_;
  // The method is looked up and called through its real signature because the point goes by value,
  // not as a pointer-sized argument. A missing method fails the test and leaves this helper before
  // the null function is called; the calling test itself goes on.
  void mouse(t_object *box, const char *message) {
    using mouse_fn = void (*)(t_object *, t_object *, t_pt, t_qor_int);
    auto fn = (mouse_fn)zgetfn(box, gensym(message));
    ASSERT_TRUE(fn) << message;
    fn(box, nullptr, t_pt{5, 5}, 0);
  }
  // Integers are widened through intptr_t and passed as pointers, the form in which object_method
  // takes its arguments.
  void key(t_object *box, t_qor_int code, t_qor_int character) {
    object_method(box, gensym("key"), nullptr, (void *)(intptr_t)code, (void *)0, (void *)(intptr_t)character);
  }
};

TEST_F(ExternalsTest, EveryClassLoadsWithTheAttributesTheWindowsSet) {
  const struct {
    const char *text;
    std::vector<const char *> attributes;
  } cases[] = {
      {"@qorclass comment @patching_rect 0 0 100 20 @text hello @fontname Arial @fontsize 12 @textcolor 0 0 0 1",
       {"text", "fontname", "fontsize", "fontface", "textcolor", "hidden"}},
      {"@qorclass textbutton @patching_rect 0 0 60 20 @text Go @texton Stop @mode 1 @border 0",
       {"text", "texton", "mode", "state", "border", "textcolor", "annotation"}},
      {"@qorclass searchentry @patching_rect 0 0 100 20 @emptytext Search @output_on_keypress 1",
       {"emptytext", "deboss", "indent", "output_on_keypress", "repetitious", "fontname", "fontsize"}},
      {"@qorclass panel @patching_rect 0 0 100 100 @border 1 @rounded 8 @bordercolor 0 0 0 1",
       {"border", "bordercolor", "rounded"}},
      {"@qorclass pirl.line @patching_rect 0 0 100 4", {"patching_rect", "hidden"}},
      {"@qorclass pirl.button @patching_rect 0 0 20 20 @hint Options @activebgcolor 1 0 0 1",
       {"hint", "activebgcolor"}},
  };
  for (const auto &k : cases) {
    // The text goes through "%s" so that nothing in it is read as a format.
    t_object *box = newobject_sprintf(patcher_, "%s", k.text);
    ASSERT_TRUE(box) << k.text;
    // This asks whether the attribute exists, not what it holds, so one left at its default passes
    // too.
    for (const char *a : k.attributes) EXPECT_TRUE(object_attr_get(box, gensym(a))) << k.text << ": " << a;
  }
}

TEST_F(ExternalsTest, ACommentShowsTheTextSetGives) {
  t_object *box = newobject_sprintf(patcher_, "@qorclass comment @patching_rect 0 0 100 20 @text first");
  ASSERT_TRUE(box);
  // gensym gives one pointer per string, so comparing the pointers compares the texts.
  EXPECT_EQ(object_attr_getsym(box, gensym("text")), gensym("first"));
  t_atom a;
  atom_setsym(&a, gensym("two words"));
  object_method_typed(box, gensym("set"), 1, &a, nullptr);
  EXPECT_EQ(object_attr_getsym(box, gensym("text")), gensym("two words"));
}

TEST_F(ExternalsTest, ATextButtonTellsPressesAndInModeOneAReleaseToggles) {
  t_object *box = newobject_sprintf(patcher_, "@qorclass textbutton @patching_rect 0 0 60 20 @mode 1");
  ASSERT_TRUE(box);
  NoticeClient *client = new_notice_client(box);
  mouse(box, "mousedown");
  mouse(box, "mouseup");
  mouse(box, "mousedown");
  mouse(box, "mouseup");
  EXPECT_EQ(client->heard, (std::vector<std::string>{"mousedown", "state 1", "mouseup", "mousedown", "state 0",
                                                     "mouseup"}));
  // The list is cleared after the mode changes, so the next check counts only the click that
  // follows it.
  object_attr_setlong(box, gensym("mode"), 0);
  client->heard.clear();
  mouse(box, "mousedown");
  mouse(box, "mouseup");
  EXPECT_EQ(client->heard, (std::vector<std::string>{"mousedown", "mouseup"}));
  free_notice_client(client);
}

TEST_F(ExternalsTest, ASearchEntryTellsItsTextOnEveryKeyOrOnReturn) {
  t_object *box = newobject_sprintf(patcher_, "@qorclass searchentry @patching_rect 0 0 100 20");
  ASSERT_TRUE(box);
  NoticeClient *client = new_notice_client(box);
  key(box, 'a', 'a');
  key(box, QOR_KEY_RETURN, 13);
  // The "a" typed above stays in the entry through the return key, so the first text told below is
  // "ab" and not "b".
  object_attr_setlong(box, gensym("output_on_keypress"), 1);
  client->heard.clear();
  key(box, 'b', 'b');
  key(box, QOR_KEY_SPACE, ' ');
  key(box, 0xe9, 0xe9);  // two bytes in UTF-8
  key(box, QOR_KEY_BACKSPACE, 8);
  key(box, QOR_KEY_BACKSPACE, 8);
  // Five keys give five texts. One backspace takes away both bytes of the accented letter, the
  // next one the space.
  EXPECT_EQ(client->heard, (std::vector<std::string>{"searchtext ab", "searchtext ab ", "searchtext ab \xc3\xa9",
                                                     "searchtext ab ", "searchtext ab"}));
  free_notice_client(client);
}

TEST_F(ExternalsTest, APirlButtonTellsModifiedWhenClicked) {
  t_object *box = newobject_sprintf(patcher_, "@qorclass pirl.button @patching_rect 0 0 20 20");
  ASSERT_TRUE(box);
  NoticeClient *client = new_notice_client(box);
  mouse(box, "mousedown");
  EXPECT_TRUE(client->heard.empty());
  // The notice comes with the release; the check above shows that the press alone tells nothing.
  mouse(box, "mouseup");
  EXPECT_EQ(client->heard, (std::vector<std::string>{"modified"}));
  free_notice_client(client);
}

}  // namespace
