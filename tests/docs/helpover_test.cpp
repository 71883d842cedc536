// The operator pop-over: its size and place below the box, its patcher and
// markup text, the reference it opens and when
// it frees itself (the view on the virtual screen: tests/gui).
#include "docs/helpover.h"

#include <cmath>
#include <string>
#include <vector>

#include "core/objects/attr_typed.h"
#include "core/objects/obex.h"
#include "core/runtime/sched.h"
#include "core/runtime/sysmem.h"
#include "docs/docs_fixture.h"
#include "docs/helpover_fixture.h"
#include "docs/showdoc_receiver.h"
#include "patcher/accessors.h"
#include "patcher/refpage.h"

namespace {

using docs_test::Helpover;
using docs_test::markup_text;

// Checks the pop-over's arithmetic through its free functions, then whole pop-overs made by the
// fixture for a comment box. A pop-over answers being hidden, its link or its button by deferring
// the work, so the tests send the message, run sched_dequeue and only then look at the result.
// helpover_latest shows whether the pop-over still lives: it is null once the last one has freed
// itself.
TEST(HelpoverGeometry, HeightFromLinesAndPlaceCentredBelowTheBox) {
  const struct {
    t_qor_int lines;
    double lineheight, height;
  } heights[] = {{3, 13, 84}, {1, 13, 58}, {0, 14, 46}};
  // The height is one line more than the description has, plus 32: three lines of 13 give 4 * 13 +
  // 32 = 84, and no lines of 14 give 14 + 32 = 46.
  for (const auto &k : heights) EXPECT_EQ(helpover_height(k.lines, k.lineheight), k.height) << k.lines;
  const t_rect box{100, 50, 40, 20};
  // The box's centre is at 100 + 40 / 2 = 120, so a width of 200 starts at 20. The top lies 4
  // below the box's lower edge: 50 + 20 + 4 = 74.
  const t_pt at = helpover_position(&box, 200);
  EXPECT_EQ(at.x, 20);
  EXPECT_EQ(at.y, 74);
}

TEST(HelpoverGeometry, TheDomainChoosesTheReference) {
  const struct {
    const char *domain, *document;
  } cases[] = {{"vyx", "brov_glimra_operators.qorvig.xml"},
               {"dsp", "brov~_operators.qorvig.xml"},
               {"common", "brov_common_operators.qorvig.xml"},
               {"other", "brov_common_operators.qorvig.xml"}};
  // A domain without a reference of its own, here "other", falls back to the common one.
  for (const auto &k : cases) EXPECT_STREQ(helpover_document(gensym(k.domain)), k.document) << k.domain;
}

TEST_F(Helpover, ItsPatcherHoldsTheBubbleTheTextAndTheButtonSizedByTheText) {
  t_helpover *x = make("the sine of the input, in radians, for every sample");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->domain, gensym("common")) << "no class information";
  ASSERT_NE(x->patcher, nullptr);
  ASSERT_NE(x->markup, nullptr);
  ASSERT_NE(x->button, nullptr);
  EXPECT_EQ(x->view, nullptr);
  const t_rect r = rect_of(x->patcher, "rect");
  EXPECT_EQ(r.width, 200);
  // One line of description at a line height of 13 gives 2 * 13 + 32 = 58.
  EXPECT_GE(r.height, 58) << "at least one line";
  EXPECT_EQ(std::fmod(r.height - 32, 1.0), 0.0) << "whole line heights";
  const t_rect m = rect_of(x->markup, "patching_rect");
  EXPECT_EQ(m.x, 0);
  EXPECT_EQ(m.y, 16);
  EXPECT_EQ(m.width, 200);
  // The text starts 16 down and reaches the patcher's lower edge.
  EXPECT_EQ(m.height, r.height - 16);
  const t_rect b = rect_of(x->button, "patching_rect");
  EXPECT_EQ(b.x, 182);
  EXPECT_EQ(b.y, 20);
  const std::string text = markup_text(x->markup);
  // The linked name takes a line of its own above the description, which is the extra line in the
  // height.
  EXPECT_NE(text.find("<a href=\"doc\" title=\"Open Operator Documentation\">cycle</a><br />"
                                           "the sine of the input"),
            std::string::npos)
      << text;
  EXPECT_EQ(object_attr_getobj(x->markup, gensym("listener")), &x->ob);
  const t_object *bubble = nullptr;
  // The class is asked of the object inside each box, not of the box.
  for (t_object *b2 = jpatcher_get_firstobject(x->patcher); b2; b2 = jbox_get_nextobject(b2))
    if (object_classname(jbox_get_object(b2)) == gensym("helpoverui")) bubble = b2;
  EXPECT_NE(bubble, nullptr);
}

// Each box made after the bubble is brought in front of it (a patcher puts a
// new box behind the others): the bubble, then the text, then the button.
TEST_F(Helpover, TheBubbleLiesBehindTheTextAndTheButton) {
  t_helpover *x = make("short");
  ASSERT_NE(x, nullptr);
  ASSERT_NE(x->button, nullptr);
  std::vector<t_object *> order;
  // The walk goes from the backmost box to the front one, so the bubble comes first.
  for (t_object *b = jpatcher_get_firstobject(x->patcher); b; b = jbox_get_nextobject(b)) order.push_back(b);
  ASSERT_GE(order.size(), 3u);
  EXPECT_EQ(object_classname(jbox_get_object(order[0])), gensym("helpoverui"));
  EXPECT_EQ(order[1], x->markup);
  EXPECT_EQ(order[2], x->button);
}

TEST_F(Helpover, ItFreesItselfWhenHiddenWhenTheLinkOpensAndWithItsBox) {
  t_helpover *hidden = make("a");
  object_method(hidden, gensym("patcherview_invis"), nullptr);
  // Hiding only queues the freeing; the pop-over lives until the queue runs.
  EXPECT_EQ(helpover_latest(), hidden) << "deferred";
  sched_dequeue();
  EXPECT_EQ(helpover_latest(), nullptr);

  t_helpover *linked = make("b");
  object_method(linked, gensym("linkaction"));
  sched_dequeue();
  EXPECT_EQ(helpover_latest(), nullptr);

  t_helpover *boxed = make("c");
  ASSERT_EQ(helpover_latest(), boxed);
  object_method(boxed, gensym("patcherview_invis"), nullptr);  // its deferred freeing goes with it
  object_free(box_);
  // The box was freed by hand above, so the fixture must not keep it in its list for the teardown.
  boxes_.clear();
  EXPECT_EQ(helpover_latest(), nullptr);
  // Running the queue once more shows that the freeing queued by hiding was cancelled; otherwise
  // it would reach an object already gone.
  sched_dequeue();
}

TEST_F(Helpover, TheLinkAndTheButtonOpenTheReferenceAfterTheCallReturns) {
  docs_test::ShowdocReceiver receiver;
  const std::vector<std::string> &sent = receiver.shown();
  t_helpover *linked = make("a");
  object_method(linked, gensym("linkaction"));
  EXPECT_TRUE(sent.empty()) << "deferred";
  sched_dequeue();
  EXPECT_EQ(sent, std::vector<std::string>{"brov_common_operators.qorvig.xml"}) << "no class information: common";
  EXPECT_EQ(helpover_latest(), nullptr);
  t_helpover *pressed = make("b");
  ASSERT_NE(pressed->button, nullptr);
  // This is the notice a pirl.button sends on release, sent here without a click.
  object_notify(pressed->button, gensym("modified"), nullptr);
  sched_dequeue();
  EXPECT_EQ(sent.size(), 2u) << "the button opens it too";
  EXPECT_EQ(helpover_latest(), nullptr);
  // The operator's domain from its class information.
  object_refpage_set_class_info_source([](t_symbol *name_space, t_symbol *name) -> t_dictionary * {
    // Made on the first call and kept for the rest of the process, so each later call returns the
    // same dictionary.
    static t_dictionary *dsp = [] {
      t_dictionary *d = dictionary_new();
      dictionary_appendsym(d, gensym("domain"), gensym("dsp"));
      return d;
    }();
    // Answers only for the two symbols the fixture's make passes.
    return name_space == gensym("box") && name == gensym("cycle") ? dsp : nullptr;
  });
  t_helpover *dsp = make("c");
  // The source is taken away before any check. The pop-over read its domain when it was made, so
  // the link still opens the dsp reference.
  object_refpage_set_class_info_source(nullptr);
  EXPECT_EQ(dsp->domain, gensym("dsp"));
  object_method(dsp, gensym("linkaction"));
  sched_dequeue();
  EXPECT_EQ(sent.back(), "brov~_operators.qorvig.xml");
}

TEST_F(Helpover, ADescriptionBeyondFourThousandBytesIsShownWhole) {
  const std::string longtext(5000, 'w');
  t_helpover *x = make(longtext.c_str());
  ASSERT_NE(x, nullptr);
  ASSERT_NE(x->markup, nullptr);
  const std::string text = markup_text(x->markup);
  // Finding the whole run with the line break right after it shows that neither the description
  // nor the markup behind it was cut.
  EXPECT_NE(text.find(longtext + "<br />"), std::string::npos) << text.size();
}

}  // namespace
