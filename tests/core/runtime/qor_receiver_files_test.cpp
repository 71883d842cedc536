// Patchers opened under a name: "openfile", "openfilefront" and "closefile",
// and the placeholder of the matrix library.
#include <algorithm>
#include <string>
#include <vector>

#include "app/startup/patcher_api_init.h"
#include "core/console_capture.h"
#include "core/objects/attr_typed.h"
#include "core/files/filetype.h"
#include "core/objects/object.h"
#include "patcher/jpatcher.h"
#include "core/path_fixture.h"
#include "core/qor_receiver_fixture.h"
#include "app/receiver/qor_receiver_app.h"

using console_capture::console_texts;

namespace {

// Each test gets its own tree with one empty patcher in it. The object kernel, the file types and
// the patcher class are set up before any message is sent, because openfile needs them to
// recognise the file and build a jpatcher from it.
class QorOpenFile : public PathTempTree {
 protected:
  void SetUp() override {
    PathTempTree::SetUp();
    m_obj_init();
    fileformat_init();
    jpatcher_api_init();
    put("qor_front.qorpat", "{\"patcher\":{\"boxes\":[],\"lines\":[]}}");
    // With the temporary root in the lists, the bare name qor_front.qorpat in the messages is
    // found there. TearDown restores the lists before the base class runs its own teardown.
    lists_.swap_in(root_id_, root_id_);
    console_texts();
  }
  void TearDown() override {
    lists_.restore();
    PathTempTree::TearDown();
  }
  // Compares whole lines, so the text must match exactly, but other lines may stand before or
  // after it.
  static bool said(const std::vector<std::string> &lines, const std::string &text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  }
  SwappedPathLists lists_;
};

}  // namespace

TEST_F(QorOpenFile, OpenFileBindsTheNameAndCloseFileFreesThePatcher) {
  t_symbol *name = gensym("qor_test_openfile");
  qor_send_text("openfile qor_test_openfile qor_front.qorpat");
  ASSERT_NE(name->s_thing, nullptr);
  EXPECT_EQ(object_classname(name->s_thing), gensym("jpatcher"));
  console_texts();
  // The name is still bound to the first patcher, so a second open is refused and the binding is
  // not replaced.
  qor_send_text("openfile qor_test_openfile qor_front.qorpat");
  EXPECT_TRUE(said(console_texts(), "openfile: qor_test_openfile: symbol in use"));
  qor_send_text("closefile qor_test_openfile");
  EXPECT_EQ(name->s_thing, nullptr);
  qor_send_text("closefile qor_test_openfile");
  EXPECT_TRUE(said(console_texts(), "closefile: no patcher associated with qor_test_openfile"));
}

TEST_F(QorOpenFile, OpenFileFrontOpensOnceAndAgainAfterThePatcherIsFreed) {
  t_symbol *name = gensym("qor_test_front");
  qor_send_text("openfilefront qor_test_front qor_front.qorpat");
  // Looks the patcher up by its opening name and gives null when there is none. The test needs
  // this lookup because openfilefront leaves s_thing empty.
  t_object *opened = qor_openfrontpatcher(name);
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(name->s_thing, nullptr);  // the name is free again
  qor_send_text("openfilefront qor_test_front qor_front.qorpat");
  EXPECT_EQ(qor_openfrontpatcher(name), opened);  // brought forward, not opened again
  // The name is not bound, so closefile does not find it.
  qor_send_text("closefile qor_test_front");
  EXPECT_TRUE(said(console_texts(), "closefile: no patcher associated with qor_test_front"));
  // Freeing the patcher removes it from the table: the name opens it again.
  t_object *patcher = qor_openfrontpatcher(name);
  ASSERT_NE(patcher, nullptr);
  EXPECT_EQ(object_attr_getsym(patcher, gensym("openfrontname")), name);
  // Freed directly, since closefile goes by the binding and cannot reach this patcher.
  object_free(patcher);
  EXPECT_EQ(qor_openfrontpatcher(name), nullptr);
  qor_send_text("openfilefront qor_test_front qor_front.qorpat");
  t_object *again = qor_openfrontpatcher(name);
  ASSERT_NE(again, nullptr);
  // Takes the name out of the table again, so no later test finds it open.
  object_free(again);
}

TEST_F(QorOpenFile, ShowTingeNeedsAPatcherOpenedInFront) {
  // Too few arguments, a number first or an unknown name do nothing.
  for (const char *text : {"showtinge qor_test_nobody", "tinge 3 box", "showtinge qor_test_nobody box"}) {
    qor_send_text(text);
    EXPECT_TRUE(console_texts().empty()) << text;
  }
}

TEST(QorPlaceholder, AFailedLoadIsTriedAgainAtTheNextMessage) {
  m_obj_init();
  t_object *placeholder = gensym("glimra")->s_thing;
  ASSERT_NE(placeholder, nullptr);
  console_texts();
  // The second pass shows that the first failure is not remembered: the same line must be posted
  // again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    typedmess(placeholder, gensym("anything_at_all"), 0, nullptr);
    std::vector<std::string> lines = console_texts();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "glimradummy: could not initialize Glimra"), lines.end())
        << attempt;
  }
}
