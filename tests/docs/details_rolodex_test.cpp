// The details pane and the index tab strip: defaults, names, links and
// their font and spacing, "action" notices; tabs under the mouse, one
// "selectedtab" notice per new tab, and boxes without a component.
#include <string>
#include <vector>

#include "core/objects/attr_typed.h"
#include "docs/details.h"
#include "docs/rolodex.h"
#include "docs_fixture.h"
#include "notice_client.h"

namespace {

using docs_test::free_notice_client;
using docs_test::new_notice_client;
using docs_test::NoticeClient;

class DetailsTest : public docs_test::DocsTest {
 protected:
  void SetUp() override {
    DocsTest::SetUp();
    box_ = make_box("details",
                    "@patching_rect 0 0 400 120 @deftitle inspector @defdesc \"Nothing selected\" "
                    "@button1 makeone \"Make One\" @button2 \"\" \"No Action\" @button3 helpme Help "
                    "@bgcolor 1 1 1 1 @defaultbgcolor 0.8 0.8 0.8 1 @linkcolor 0 0 1 1 @textcolor 0 0 0 1");
    ASSERT_TRUE(box_);
    // The link row and the pixel probes at y 110 rely on this height of 120.
    pane_ = new_component<DetailsComponent>(box_, 400, 120);
    ASSERT_TRUE(pane_);
  }
  void TearDown() override {
    pane_.reset();
    DocsTest::TearDown();
  }
  void show(const char *name) {
    t_atom a;
    atom_setsym(&a, gensym(name));
    object_method_typed(box_, gensym("show"), name ? 1 : 0, &a, nullptr);
  }
  t_object *box_ = nullptr;
  std::unique_ptr<DetailsComponent> pane_;
};

TEST_F(DetailsTest, ShowWithoutANameShowsTheDefaultsWithoutLinks) {
  // These two checks have to come before the message: no title layout exists until a show, so
  // callers of getTitleLayout must allow for null.
  EXPECT_FALSE(pane_->isShowingDefaults()) << "until the first show";
  EXPECT_EQ(pane_->getTitleLayout(), nullptr);
  object_method_typed(box_, gensym("show"), 0, nullptr, nullptr);
  EXPECT_TRUE(pane_->isShowingDefaults());
  EXPECT_EQ(pane_->getTitleLayout()->getText(), "inspector - ") << "the dash without a digest";
  EXPECT_TRUE(pane_->getTitleLayout()->getToken(0).font.isBold());
  EXPECT_EQ(pane_->getDescription(), "Nothing selected");
  // A slot may hold no link at all, so a missing link passes here as well as a hidden one.
  for (int i = 0; i < 3; ++i)
    if (pane_->getLink(i)) EXPECT_FALSE(pane_->getLink(i)->isVisible()) << i;
  const juce::Image shot = pane_->createComponentSnapshot(pane_->getLocalBounds());
  // The default background is 0.8 in each channel, and 0.8 * 255 = 204.
  EXPECT_EQ(shot.getPixelAt(200, 110), juce::Colour(204, 204, 204)) << "default background";
}

TEST_F(DetailsTest, ANameShowsInBoldWithTheLinksTenUnitsApart) {
  show("metro");
  EXPECT_FALSE(pane_->isShowingDefaults());
  EXPECT_EQ(pane_->getTitleLayout()->getText(), "metro");
  EXPECT_TRUE(pane_->getDescription().isEmpty()) << "no class information in this edition";
  juce::HyperlinkButton *a = pane_->getLink(0), *c = pane_->getLink(2);
  ASSERT_TRUE(a && c);
  EXPECT_EQ(pane_->getLink(1), nullptr) << "an empty action makes no link";
  EXPECT_TRUE(a->isVisible() && c->isVisible());
  EXPECT_EQ(a->getButtonText(), "Make One");
  // The link row starts 5 from the left and 25 above the bottom, here at y 95. The missing link 1
  // takes up no room: link 2 follows link 0 directly.
  EXPECT_EQ(a->getX(), 5);
  EXPECT_EQ(a->getY(), 120 - 25);
  EXPECT_EQ(c->getX(), a->getRight() + 10);
  const juce::Image shot = pane_->createComponentSnapshot(pane_->getLocalBounds());
  EXPECT_EQ(shot.getPixelAt(200, 110), juce::Colours::white) << "the normal background";
}

TEST_F(DetailsTest, TheFirstShowMeasuresLinksInTheDefaultFontLaterOnesInArial13Underlined) {
  show("metro");
  // The first show measures its labels in the default font, though getLinkFont already reports
  // Arial once it has finished. A second show is needed to see widths in that font; both add 5 to
  // the label's width.
  const int label = juce::Font().getStringWidth("Make One");
  EXPECT_EQ(pane_->getLink(0)->getWidth(), label + 5);
  const juce::Font arial("Arial", 13, juce::Font::underlined);
  EXPECT_EQ(pane_->getLinkFont(), arial);
  show("line");
  EXPECT_EQ(pane_->getLink(0)->getWidth(), arial.getStringWidth("Make One") + 5);
}

TEST_F(DetailsTest, ALinkNotifiesItsActionAndKeepsTheColourItWasMadeIn) {
  NoticeClient *client = new_notice_client(box_);
  show("metro");
  object_attr_setparse(box_, gensym("linkcolor"), "1 0 0 1");
  show("line");
  // The shows and the colour change may have sent notices of their own; clearing them leaves just
  // the two clicks to compare.
  client->heard.clear();
  juce::HyperlinkButton *link = pane_->getLink(2);
  // Blue is the fixture's link colour. The change to red came after the first show had made the
  // links, and the second show does not recolour them.
  EXPECT_EQ(link->findColour(juce::HyperlinkButton::textColourId), juce::Colours::blue);
  pane_->buttonClicked(link);
  pane_->buttonClicked(pane_->getLink(0));
  EXPECT_EQ(client->heard, (std::vector<std::string>{"action helpme", "action makeone"}));
  t_symbol *name = nullptr;
  object_method(box_, gensym("getname"), &name);
  EXPECT_EQ(name, gensym("line"));
  free_notice_client(client);
}

// Without a component the show is not even remembered, so getname still answers the empty symbol.
// The tab strip's "int" differs: it stores its value with no component.
TEST_F(DetailsTest, ABoxWhoseComponentIsGoneTouchesNothing) {
  pane_.reset();
  show("metro");
  t_symbol *name = nullptr;
  object_method(box_, gensym("getname"), &name);
  EXPECT_EQ(name, gensym(""));
}

class RolodexTest : public docs_test::DocsTest {
 protected:
  void SetUp() override {
    DocsTest::SetUp();
    box_ = make_box("rolodex", "@patching_rect 0 0 20 280");
    ASSERT_TRUE(box_);
    strip_ = new_component<RolodexComponent>(box_, 20, 280);
    ASSERT_TRUE(strip_);
  }
  void TearDown() override {
    strip_.reset();
    DocsTest::TearDown();
  }
  void drag_to(float y) { strip_->mouseDrag(docs_test::mouse_event(strip_.get(), {10, y})); }
  t_object *box_ = nullptr;
  std::unique_ptr<RolodexComponent> strip_;
};

TEST_F(RolodexTest, TheTabUnderTheMouseIsItsHeightDividedByTheTabHeightWithinTheStrip) {
  EXPECT_DOUBLE_EQ(strip_->getTabHeight(), 10);
  // The quotient is cut to a whole number, then held within 0 to 27: 139 / 10 gives 13, while -15
  // / 10 would give -1 and 290 / 10 would give 29.
  const struct {
    float y;
    int tab;
  } cases[] = {{0, 0}, {9.9f, 0}, {10, 1}, {139, 13}, {279, 27}, {-5, 0}, {-15, 0}, {290, 27}, {5000, 27}};
  for (const auto &k : cases) {
    drag_to(k.y);
    EXPECT_EQ(strip_->getSelectedTab(), k.tab) << k.y;
    EXPECT_EQ(object_attr_getlong(box_, gensym("selectedtab")), k.tab) << k.y;
  }
  strip_->setSize(20, 250);
  EXPECT_NEAR(strip_->getTabHeight(), 250.0 / 28, 1e-12) << "fractional";
}

TEST_F(RolodexTest, ADragNotifiesOncePerNewTab) {
  NoticeClient *client = new_notice_client(box_);
  // The press lands in tab 0, which is already selected, so it sends nothing. The drag then
  // crosses into a new tab at y 10, 20 and 30, which makes three notices out of 33 drag events.
  strip_->mouseDown(docs_test::mouse_event(strip_.get(), {10, 2}));
  for (float y = 2; y <= 34; y += 1) drag_to(y);
  strip_->mouseUp(docs_test::mouse_event(strip_.get(), {10, 34}));
  EXPECT_EQ(client->heard, (std::vector<std::string>{"selectedtab 1", "selectedtab 2", "selectedtab 3"}));
  client->heard.clear();
  object_method(box_, gensym("int"), (void *)3);
  EXPECT_TRUE(client->heard.empty()) << "the same tab again";
  object_method(box_, gensym("int"), (void *)27);
  EXPECT_EQ(client->heard, (std::vector<std::string>{"selectedtab 27"}));
  free_notice_client(client);
}

// A tab height of 0 cannot be divided by, so the drag must leave the selection as it was.
TEST_F(RolodexTest, AStripWithoutHeightIgnoresTheMouse) {
  strip_->setSize(20, 0);
  EXPECT_EQ(strip_->getTabHeight(), 0);
  drag_to(50);
  EXPECT_EQ(strip_->getSelectedTab(), 0);
}

TEST_F(RolodexTest, WithoutAComponentTheIndexIsOnlyStored) {
  strip_.reset();
  object_method(box_, gensym("int"), (void *)5);
  EXPECT_EQ(object_attr_getlong(box_, gensym("selectedtab")), 5);
  strip_ = new_component<RolodexComponent>(box_, 20, 280);
  EXPECT_EQ(strip_->getSelectedTab(), 0) << "a new strip starts at its first tab";
}

}  // namespace
