// Descriptions in the completion pop-up: marked-up text laid out by the
// documentation floor's "layout" object, links from the pop-up's "o"
// element; without the floor's hooks a plain label shows the text.
#include <gtest/gtest.h>

#include <string>

#include "app/startup/startup_hooks.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "docs/markup.h"
#include "kernel_fixture.h"
#include "patcherview/autocompletion_content.h"
#include "patcherview/markup_hooks.h"

namespace {

TEST(CompletionDescription, MarkupIsLaidOutWithTheLinksOfItsElements) {
  struct Case {
    const char *markup, *text, *link;
    int from, to;  // the link's tokens
  };
  const Case cases[] = {
      {"<o>metro</o> keeps time", "metro keeps time", "object metro", 0, 0},
      {"see <o>line</o>", "see line", "object line", 2, 2},
      // "word" after "<" is a new word, and gets its space.
      {"a <b>bold</b> &lt;word&gt; &amp; more", "a bold < word> & more", nullptr, 0, 0},
      {"two<br/>lines", "two\rlines", nullptr, 0, 0},
      {"no tags at all", "no tags at all", nullptr, 0, 0},
  };
  juce::Label list;
  qor_view::AutoCompletionContentComp content(list);
  auto *pane = dynamic_cast<MarkupComponent *>(content.getMarkupComponent());
  ASSERT_TRUE(pane);
  for (const Case &k : cases) {
    content.setDescriptionText(k.markup);
    HypertextComponent *h = pane->getLayout();
    EXPECT_EQ(h->getTokenLayout().getText(), k.text) << k.markup;
    if (!k.link) {
      EXPECT_EQ(h->getNumLinks(), 0) << k.markup;
      continue;
    }
    ASSERT_EQ(h->getNumLinks(), 1) << k.markup;
    EXPECT_EQ(h->getLink(0).actionText, k.link) << k.markup;
    EXPECT_EQ(h->getLink(0).firstToken, k.from) << k.markup;
    EXPECT_EQ(h->getLink(0).lastToken, k.to) << k.markup;
  }
}

TEST(CompletionDescription, WithoutTheDocumentationHooksAPlainLabelShowsTheText) {
  qor_setmarkuphooks(nullptr);
  {
    juce::Label list;
    qor_view::AutoCompletionContentComp content(list);
    auto *label = dynamic_cast<juce::Label *>(content.getMarkupComponent());
    ASSERT_TRUE(label);
    content.setDescriptionText("keeps time");
    EXPECT_EQ(label->getText(), "keeps time");
  }
  startup_fillhooks();
}

}  // namespace
