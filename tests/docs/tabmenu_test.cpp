// The tab action menu on a fixture menu and a view that offers records: its
// lines and their texts, and what the chosen line sends to the view.
#include "docs/tabmenu.h"

#include <string>
#include <vector>

#include "core/runtime/sysmem.h"
#include "docs/docs_fixture.h"
#include "docs/objectinfo.h"
#include "graphics/jpopupmenu_juce.h"
#include "patcherview/patcherview_hooks.h"
#include "ui/jmenu.h"

namespace {

// What the fake view offers and what it heard.
struct Offer {
  // `kind` and `digest` may be null, which leaves the record's field null as well.
  const char *name, *kind, *digest;
};
std::vector<Offer> g_offers;
// Null means that the view offers no header.
const char *g_header = nullptr;
std::vector<std::string> g_heard;

struct FakeView {
  t_object ob;
};

// Answers the enumeration with one cleared record for each offer, so fields not set here stay
// zero.
void view_enumerate(FakeView *, long *count, t_objectinfo **records, t_symbol **header) {
  *count = (long)g_offers.size();
  *records = (t_objectinfo *)sysmem_newptrclear((t_qor_size)(sizeof(t_objectinfo) * g_offers.size()));
  for (size_t i = 0; i < g_offers.size(); ++i) {
    (*records)[i].name = gensym(g_offers[i].name);
    (*records)[i].dragrole = g_offers[i].kind ? gensym(g_offers[i].kind) : nullptr;
    (*records)[i].digest = g_offers[i].digest ? gensym(g_offers[i].digest) : nullptr;
  }
  // Without a header the caller's value is left as it was.
  if (g_header) *header = gensym(g_header);
}

// Writes a message as its name and arguments joined by spaces, such as "tabtest_open tut1
// tutorial". It reads each argument as a symbol.
void view_heard(FakeView *, t_symbol *s, long ac, t_atom *av) {
  std::string line = s->s_name;
  for (long i = 0; i < ac; ++i) line += std::string(" ") + atom_getsym(av + i)->s_name;
  g_heard.push_back(line);
}

FakeView *fake_view() {
  // The class is registered once and reused by later tests in the same process.
  static t_class *c = nullptr;
  if (!c) {
    c = class_new("tabmenu_test_view", nullptr, nullptr, sizeof(FakeView), nullptr, 0);
    // The enumeration takes raw pointers, so it is declared as untyped; the two commands receive
    // an atom list.
    class_addmethod(c, QOR_METHOD(view_enumerate), "tabtest_enumerate", A_CANT, 0);
    class_addmethod(c, QOR_METHOD(view_heard), "tabtest_plain", A_GIMME, 0);
    class_addmethod(c, QOR_METHOD(view_heard), "tabtest_open", A_GIMME, 0);
    class_register(gensym("nobox"), c);
  }
  return (FakeView *)object_alloc(c);
}

// The shown menu's lines ("-" for a separator, "#" before a header) and the
// id to choose.
struct Chooser {
  std::vector<std::string> lines;
  std::vector<int> ids;
  t_qor_int answer = 0;
  // Runs in place of showing the menu: it notes every line with its id and returns the prepared
  // answer at once. Lines are added to those already there, so a test that opens the menu twice
  // must reset the chooser in between.
  static t_qor_int choose(void *arg, t_jpopupmenu *menu, t_qor_int) {
    auto *c = (Chooser *)arg;
    for (juce::PopupMenu::MenuItemIterator it(menu->menu); it.next();) {
      const auto &item = it.getItem();
      c->lines.push_back(item.isSeparator ? "-" : (item.isSectionHeader ? "#" : "") + item.text.toStdString());
      c->ids.push_back(item.itemID);
    }
    return c->answer;
  }
};

class TabMenu : public docs_test::DocsTest {
 protected:
  void SetUp() override {
    DocsTest::SetUp();
    t_jcommand *plain = jcommand_new(gensym("tabtest_plain"), gensym("Plain"), gensym("window"));
    t_jcommand *open = jcommand_new(gensym("tabtest_open"), gensym("Open"), gensym("window"));
    // This message name is what makes the command expand into the view's records; "Plain" has none
    // and stays a single line.
    open->enummsg = gensym("tabtest_enumerate");
    t_jm *menu = jmenu_new(gensym("tab_actionmenu"), gensym("Tab"));
    jmenu_add(menu, plain);
    jmenu_addseparator(menu);
    jmenu_add(menu, open);
    fakeview_ = fake_view();
    g_heard.clear();
    g_header = "Documents";
    jpopupmenu_setchooser(&Chooser::choose, &chooser_);
  }
  void TearDown() override {
    // The chooser points into this fixture, so it is removed before anything is torn down.
    jpopupmenu_setchooser(nullptr, nullptr);
    object_free(fakeview_);
    DocsTest::TearDown();
  }
  Chooser chooser_;
  FakeView *fakeview_ = nullptr;
};

TEST_F(TabMenu, APlainCommandASeparatorAndAnExpansionWithAHeaderShowFiveLines) {
  g_offers = {{"cycle~", "object", "Sinusoidal oscillator"}, {"tut1", "tutorial", "Getting started"}};
  // Separator and header take up ids too: Plain 1, separator 2, header 3, cycle~ 4, tut1 5.
  chooser_.answer = 5;
  tabmenu_popup(&fakeview_->ob, "unused", 100, 100);
  // A record of kind "object" shows a leading space, its name and its digest; the tutorial shows
  // its digest alone.
  EXPECT_EQ(chooser_.lines, (std::vector<std::string>{"Plain", "-", "#Documents", " cycle~ - Sinusoidal oscillator",
                                                      "Getting started"}));
  EXPECT_EQ(chooser_.ids.back(), 5) << "an entry's id is its position plus one";
  EXPECT_EQ(g_heard, std::vector<std::string>{"tabtest_open tut1 tutorial"});
}

TEST_F(TabMenu, LineTextsAndWhatEachChoiceSends) {
  g_header = nullptr;
  g_offers = {{"noise~", "object", nullptr}, {"readme", "vignette", ""}, {"mtof", "object", "MIDI to frequency"}};
  // Without a header the records start at id 3. The separator (2), no choice (0) and an id past
  // the end (99) send nothing.
  const struct {
    t_qor_int choice;
    const char *sent;
  } cases[] = {{1, "tabtest_plain"}, {3, "tabtest_open noise~ object"}, {4, "tabtest_open readme vignette"},
               {2, nullptr}, {0, nullptr}, {99, nullptr}};
  for (const auto &k : cases) {
    // Clears lines, ids and answer from the previous pass. The object keeps its address, so the
    // installed chooser still points at it.
    chooser_ = {};
    chooser_.answer = k.choice;
    g_heard.clear();
    tabmenu_popup(&fakeview_->ob, "", 0, 0);
    // A null digest and an empty one are treated alike: the line is the bare name, without the
    // leading space.
    EXPECT_EQ(chooser_.lines, (std::vector<std::string>{"Plain", "-", "noise~", "readme", " mtof - MIDI to frequency"}))
        << "without a digest, the name; no header line";
    EXPECT_EQ(g_heard, k.sent ? std::vector<std::string>{k.sent} : std::vector<std::string>{}) << k.choice;
  }
}

TEST_F(TabMenu, AnEnumerationTheViewDoesNotAnswerExpandsIntoNothing) {
  t_jcommand *other = jcommand_new(gensym("tabtest_other"), gensym("Other"), gensym("window"));
  other->enummsg = gensym("tabtest_unanswered");
  jmenu_add(jmenu_lookup(gensym("tab_actionmenu")), other);
  // "Open" is answered with no records and "Other" is not answered at all; neither leaves a line
  // of its own.
  g_offers = {};
  g_header = nullptr;
  tabmenu_popup(&fakeview_->ob, "", 0, 0);
  EXPECT_EQ(chooser_.lines, (std::vector<std::string>{"Plain", "-"}));
}

TEST_F(TabMenu, MoreThan200LinesAndLongTextsAreKeptWhole) {
  // Static, because `g_offers` outlives the test and keeps only pointers into these strings.
  static std::vector<std::string> names;
  names.clear();
  for (int i = 0; i < 250; i++) names.push_back("doc" + std::to_string(i));
  static const std::string digest(700, 'd');
  g_offers.clear();
  // Pointers are taken only once `names` is complete, since a growing vector may move its strings.
  for (const auto &n : names) g_offers.push_back({n.c_str(), "object", digest.c_str()});
  g_header = nullptr;
  chooser_.answer = 252;  // Plain, a separator, then the 250th record
  tabmenu_popup(&fakeview_->ob, "", 0, 0);
  // Plain, the separator and 250 records make 252 lines.
  ASSERT_EQ(chooser_.lines.size(), 252u);
  EXPECT_EQ(chooser_.lines.back(), " doc249 - " + digest);
  EXPECT_EQ(g_heard, std::vector<std::string>{"tabtest_open doc249 object"});
}

TEST_F(TabMenu, ThePatcherViewsTabMenuMessageReachesItThroughTheHook) {
  // A copy of the hooks by value, so the earlier set can be put back at the end; the changed set
  // differs in one entry only.
  const t_qor_patcherviewhooks saved = *qor_patcherviewhooks();
  t_qor_patcherviewhooks hooks = saved;
  hooks.tabmenu_popup = tabmenu_popup;
  qor_setpatcherviewhooks(&hooks);
  t_atom av[2];
  atom_setobj(av, patcher_);
  atom_setsym(av + 1, gensym(""));
  auto *view = (t_object *)object_new_typed(gensym("nobox"), gensym("patcherview"), 2, av);
  ASSERT_NE(view, nullptr);
  g_offers = {};
  // The message goes to a real patcher view, so the lines recorded by the chooser prove that the
  // hook was called.
  object_method(view, gensym("tabmenu"), (void *)"tab", (void *)10, (void *)20);
  EXPECT_EQ(chooser_.lines, (std::vector<std::string>{"Plain", "-"}));
  object_free(view);
  qor_setpatcherviewhooks(&saved);
}

}  // namespace
