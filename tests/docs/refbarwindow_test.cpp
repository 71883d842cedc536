// The documentation sidebar without a display: following one selected box of
// its owner's current tab (two or none ignored, a drag deferring to its end),
// the history, "showdetails" 0, a new tab in front, a class without
// information emptying it, and documents refused or not found.
#include "docs/refbarwindow.h"

#include <string>
#include <vector>

#include "app/receiver/qor_receiver_app.h"
#include "core/console_capture.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/command_table.h"
#include "core/objects/linklist.h"
#include "core/objects/obex.h"
#include "core/runtime/sysmem.h"
#include "docs/docs_fixture.h"
#include "docs/refbar_private.h"
#include "docs/showdoc_receiver.h"
#include "patcher/accessors.h"
#include "patcher/refpage.h"
#include "settings/preferences.h"

namespace {

// Knows three classes and builds each dictionary when it is first asked for. The static list hands
// the same one out again, so the window can ask repeatedly without new copies piling up. Other
// names, such as "pirl.line", get null.
t_dictionary *info_for(t_symbol *, t_symbol *name) {
  static std::vector<std::pair<t_symbol *, t_dictionary *>> made;
  for (const char *known : {"comment", "panel", "textbutton"}) {
    if (name != gensym(known)) continue;
    for (auto &m : made)
      if (m.first == name) return m.second;
    t_dictionary *d = dictionary_new();
    dictionary_appendsym(d, gensym("digest"), gensym((std::string("About ") + known).c_str()));
    dictionary_appendsym(d, gensym("description"), gensym((std::string("All of ") + known).c_str()));
    t_dictionary *bang = dictionary_new();
    dictionary_appendsym(bang, gensym("description"), gensym("Sends it on"));
    t_dictionary *methods = dictionary_new();
    dictionary_appenddictionary(methods, gensym("bang"), (t_object *)bang);
    dictionary_appenddictionary(d, gensym("methods"), (t_object *)methods);
    t_dictionary *seealsos = dictionary_new();
    // These see-also entries are plain symbols rather than dictionaries. "panel" is a class this
    // function knows and "sometutorial" is not, which gives the details pane one of each kind.
    dictionary_appendsym(seealsos, gensym("panel"), gensym(""));
    dictionary_appendsym(seealsos, gensym("sometutorial"), gensym(""));
    dictionary_appenddictionary(d, gensym("seealsos"), (t_object *)seealsos);
    made.push_back({name, d});
    return d;
  }
  return nullptr;
}

// A tracked view: its selected boxes, and drags told to its clients.
struct FakeTab {
  t_object ob;
  t_object *selected[4];
  long count;
};

t_qor_err tab_getselected(FakeTab *x, t_object *, t_qor_int *ac, t_atom **av) {
  char alloc = 0;
  // With nothing selected one atom is still allocated, and the count set at the end then reports
  // 0, so an empty selection is a successful answer and not an error.
  if (atom_alloc_array(x->count ? x->count : 1, ac, av, &alloc)) return QOR_ERR_GENERIC;
  for (long i = 0; i < x->count; i++) atom_setobj(*av + i, x->selected[i]);
  *ac = x->count;
  return QOR_ERR_NONE;
}

// The owner view: its current tab and its holder window.
struct FakeOwner {
  t_object ob;
  t_object *current, *holder, *docview;
};
void owner_currenttab(FakeOwner *x, t_object **out) { *out = x->current; }
void owner_getholder(FakeOwner *x, t_object **out) { *out = x->holder; }
void owner_setdocwindowview(FakeOwner *x, t_object *view) { x->docview = view; }

struct FakeHolder {
  t_object ob;
  t_object *assoc;
};
// Unlike the owner's methods, this one gives its answer as the return value, so the two can't be
// swapped.
void *holder_getassoc(FakeHolder *x) { return x->assoc; }

// Registers the class on first use and later only allocates from it. The add function runs just
// that once, so the name has to stay tied to one type T: the instance size comes from the first
// call.
template <class T>
T *fake(const char *name, void (*add)(t_class *)) {
  t_class *c = class_findbyname(gensym("nobox"), gensym(name));
  if (!c) {
    c = class_new(name, nullptr, nullptr, sizeof(T), nullptr, 0);
    add(c);
    class_register(gensym("nobox"), c);
  }
  return (T *)object_alloc(c);
}

class RefbarWindow : public docs_test::DocsTest {
 protected:
  // The order matters: the class information source, the fakes and the active window are all in
  // place before the window object is created, because it looks for its owner's current tab from
  // the start.
  void SetUp() override {
    DocsTest::SetUp();
    if (!preferences_class()) m_obj_init();
    object_refpage_set_class_info_source(info_for);
    tab_ = fake<FakeTab>("refbarwindow_test_tab", [](t_class *c) {
      class_addattr(c, attribute_new("selectedboxes", gensym("atom"), 0, QOR_METHOD(tab_getselected), nullptr));
    });
    // The empty function is enough here, since the class was registered with its selectedboxes
    // attribute by the call for tab_.
    other_ = fake<FakeTab>("refbarwindow_test_tab", [](t_class *) {});
    owner_ = fake<FakeOwner>("refbarwindow_test_owner", [](t_class *c) {
      class_addmethod(c, QOR_METHOD(owner_currenttab), "currenttabpatcherview", A_CANT, 0);
      class_addmethod(c, QOR_METHOD(owner_getholder), "getholder", A_CANT, 0);
      class_addmethod(c, QOR_METHOD(owner_setdocwindowview), "setdocwindowview", A_CANT, 0);
    });
    holder_ = fake<FakeHolder>("refbarwindow_test_holder", [](t_class *c) {
      class_addmethod(c, QOR_METHOD(holder_getassoc), "getassoc", A_CANT, 0);
    });
    // Links the fakes in a ring: the owner leads to its tab and its holder, and the holder leads
    // back to the owner. From the active window the sidebar can thus find out whether its own
    // owner is in front.
    owner_->current = &tab_->ob;
    owner_->holder = &holder_->ob;
    holder_->assoc = &owner_->ob;
    a_ = make_box("comment", "@patching_rect 10 10 50 20");
    b_ = make_box("panel", "@patching_rect 10 50 50 20");
    u_ = make_box("pirl.line", "@patching_rect 10 90 50 20");
    qor_ = gensym("qor")->s_thing;
    ASSERT_NE(qor_, nullptr);
    object_attr_setobj(qor_, gensym("activewindow"), &holder_->ob);
    // The third argument is the owner view. With it the sidebar is embedded, and hands its view to
    // that owner instead of having a window of its own.
    t_atom av[3];
    atom_setsym(av, gensym(""));
    atom_setlong(av + 1, 0);
    atom_setobj(av + 2, &owner_->ob);
    x_ = (t_refbarwindow *)object_new_typed(gensym("nobox"), gensym("refbarwindow"), 3, av);
    ASSERT_NE(x_, nullptr);
    ASSERT_NE(x_->view, nullptr);
    patcherview_set_visible(x_->view, 1);
  }
  // The window goes first, while the tab and owner it follows still exist. The active window is
  // cleared before the holder is freed, so no pointer to it stays behind. x_ is tested because an
  // assertion may end the setup early.
  void TearDown() override {
    if (x_) object_free(x_);
    object_attr_setobj(qor_, gensym("activewindow"), nullptr);
    for (t_object *o : {&tab_->ob, &other_->ob, &owner_->ob, &holder_->ob}) object_free(o);
    object_refpage_set_class_info_source(nullptr);
    DocsTest::TearDown();
  }
  // Stores the selection before notifying, because the sidebar reads the selectedboxes attribute
  // back while it handles the notice. The attribute object goes along as the notice's data.
  void select(FakeTab *tab, std::vector<t_object *> boxes) {
    tab->count = (long)boxes.size();
    for (size_t i = 0; i < boxes.size(); i++) tab->selected[i] = boxes[i];
    object_notify(tab, gensym("attr_modified"), object_attr_get(tab, gensym("selectedboxes")));
  }
  std::string shown() { return x_->name ? x_->name->s_name : "(none)"; }
  docs_test::ExternalsOnThePath externals_;
  FakeTab *tab_ = nullptr, *other_ = nullptr;
  FakeOwner *owner_ = nullptr;
  FakeHolder *holder_ = nullptr;
  t_object *a_ = nullptr, *b_ = nullptr, *u_ = nullptr, *qor_ = nullptr;
  t_refbarwindow *x_ = nullptr;
};

TEST_F(RefbarWindow, EmbeddedItHasNoWindowOfItsOwnAndHandsItsViewToTheOwner) {
  EXPECT_EQ(owner_->docview, x_->view);
  EXPECT_EQ(x_->trackedview, &tab_->ob) << "following the owner's current tab";
  // The view's owner is the sidebar object itself, not the owner view it was handed to.
  EXPECT_EQ(object_attr_getobj(x_->view, gensym("owner")), &x_->ob);
}

TEST_F(RefbarWindow, OneSelectedBoxIsFollowedTwoOrNoneAreIgnored) {
  select(tab_, {a_});
  EXPECT_EQ(shown(), "comment");
  ASSERT_NE(x_->listbox, nullptr);
  select(tab_, {a_, b_});
  EXPECT_EQ(shown(), "comment") << "two boxes";
  select(tab_, {});
  EXPECT_EQ(shown(), "comment") << "none";
  select(tab_, {b_});
  EXPECT_EQ(shown(), "panel");
  select(tab_, {b_});
  // The one record is "comment", stored when "panel" replaced it. Selecting "panel" again must not
  // push "panel" onto the history.
  EXPECT_EQ(linklist_getsize(x_->back), 1) << "the same object again records nothing";
}

TEST_F(RefbarWindow, ADragDefersToItsEnd) {
  select(tab_, {a_});
  object_notify(tab_, gensym("startdrag"), nullptr);
  select(tab_, {b_});
  EXPECT_EQ(shown(), "comment") << "while dragging";
  // No new selection is made here. The end of the drag alone makes the sidebar read the selection
  // that it passed over during the drag.
  object_notify(tab_, gensym("enddrag"), nullptr);
  EXPECT_EQ(shown(), "panel") << "examined once at the end";
}

// Going back moves the shown name to the forward list, and going forward returns it. After the
// second step back, "panel" waits in the forward list; showing "textbutton" directly drops it and
// records "comment", so only the back command stays enabled.
TEST_F(RefbarWindow, BackAndForwardAndANewObjectDropsTheForwardHistory) {
  select(tab_, {a_});
  select(tab_, {b_});
  refbarwindow_back(x_);
  EXPECT_EQ(shown(), "comment");
  EXPECT_EQ(linklist_getsize(x_->forward), 1);
  refbarwindow_forward(x_);
  EXPECT_EQ(shown(), "panel");
  EXPECT_EQ(linklist_getsize(x_->forward), 0);
  EXPECT_EQ(linklist_getsize(x_->back), 1);
  refbarwindow_back(x_);
  refbarwindow_makepatchercontents(x_, gensym("textbutton"));
  EXPECT_EQ(linklist_getsize(x_->forward), 0) << "a new object, not a forward step";
  EXPECT_EQ(object_commandenabled(&x_->ob, gensym("refbar_fwd")), 0);
  EXPECT_NE(object_commandenabled(&x_->ob, gensym("refbar_back")), 0);
}

TEST_F(RefbarWindow, WithoutDetailsTheListReachesTheBottomAndThePaneHides) {
  select(tab_, {a_});
  const t_rect r{0, 0, 250, 600};
  object_attr_set_rect(x_->view, gensym("rect"), &r);
  t_rect list{}, details{};
  jbox_get_rect_for_view(x_->listbox, x_->view, &list);
  jbox_get_rect_for_view(x_->detailsbox, x_->view, &details);
  // For a height of 600 the list starts at 52 and is 430 high, so it ends at 482, one above the
  // details pane at 483.
  EXPECT_EQ(list.y, 26 + 24 + 2) << "below the digest";
  EXPECT_EQ(list.height, 600 - 50 - 120);
  EXPECT_EQ(details.y, 600 - 117);
  object_attr_setchar(&x_->ob, gensym("showdetails"), 0);
  // The attribute is followed by an explicit layout call before the rectangles are read. The list
  // then gains the 120 reserved for the pane and is 550 high.
  refbarwindow_resized(x_);
  jbox_get_rect_for_view(x_->listbox, x_->view, &list);
  EXPECT_EQ(list.height, 600 - 50) << "down to the bottom";
  EXPECT_EQ(object_attr_getlong(x_->detailsbox, gensym("hidden")), 1);
  EXPECT_EQ(object_attr_getlong(x_->framebox, gensym("hidden")), 1);
}

TEST_F(RefbarWindow, TheOwnersWindowWithAnotherTabInFrontFollowsThatTab) {
  // This only changes a field of the fake owner, and nothing is told to the sidebar. It learns of
  // the new tab when the window becomes active again, so the active window is set to null first to
  // make that a real change.
  owner_->current = &other_->ob;
  object_attr_setobj(qor_, gensym("activewindow"), nullptr);
  object_attr_setobj(qor_, gensym("activewindow"), &holder_->ob);
  EXPECT_EQ(x_->trackedview, &other_->ob);
  select(tab_, {a_});
  EXPECT_NE(shown(), "comment") << "the old tab is no longer followed";
  select(other_, {b_});
  EXPECT_EQ(shown(), "panel");
}

TEST_F(RefbarWindow, AClassWithoutInformationEmptiesTheListAndDetails) {
  select(tab_, {a_});
  ASSERT_NE(x_->listbox, nullptr);
  // The source has no entry for this class. Its name is still shown, but the list box goes away
  // instead of keeping the rows of "comment".
  select(tab_, {u_});
  EXPECT_EQ(shown(), "pirl.line");
  EXPECT_EQ(x_->listbox, nullptr) << "no list of the class before";
  EXPECT_EQ(linklist_getsize(x_->back), 1);
  select(tab_, {b_});
  // The only record is "comment". Moving on from "pirl.line" adds none, so stepping back wouldn't
  // lead to an empty sidebar.
  EXPECT_EQ(linklist_getsize(x_->back), 1) << "the name without information is not recorded";
}

TEST_F(RefbarWindow, ShowdocRefusesPathsAndNamesTheMissingDocument) {
  const struct {
    // The type picks the file ending, .qortut.xml or .qorvig.xml. A name with a path in it gets
    // the same message as a missing document, so the refusal looks no different to the user.
    const char *type, *name, *error;
  } cases[] = {{"tutorial", "no_such_tutorial", "showdoc: can't find document no_such_tutorial.qortut.xml"},
               {"vignette", "../secret", "showdoc: can't find document ../secret.qorvig.xml"},
               {"vignette", "a/b", "showdoc: can't find document a/b.qorvig.xml"}};
  for (const auto &k : cases) {
    // Reading the console also empties it, so the check below sees only the lines of this case.
    console_capture::console_texts();
    t_atom av[4];
    atom_setsym(av, gensym("type"));
    atom_setsym(av + 1, gensym(k.type));
    atom_setsym(av + 2, gensym("name"));
    atom_setsym(av + 3, gensym(k.name));
    // No window is passed: finding and reporting a document works from the arguments alone.
    refbarwindow_showdoc(nullptr, 4, av);
    EXPECT_EQ(console_capture::console_texts(), std::vector<std::string>{k.error}) << k.name;
  }
  t_atom half[2];
  atom_setsym(half, gensym("type"));
  atom_setsym(half + 1, gensym("tutorial"));
  console_capture::console_texts();
  refbarwindow_showdoc(nullptr, 2, half);
  EXPECT_TRUE(console_capture::console_texts().empty()) << "without a name nothing happens";
}

using docs_test::markup_text;

TEST_F(RefbarWindow, ASelectedEntryShowsItsDescriptionOrADocumentLine) {
  select(tab_, {a_});
  ASSERT_NE(x_->listbox, nullptr);
  // Three kinds of details: a message shows its own description; a see-also entry with class
  // information becomes an object link with that class's description; one without becomes a line
  // about the document. Only the start of each text is fixed.
  const struct {
    const char *category, *entry, *starts;
  } cases[] = {{"methods", "bang", "<b>bang</b><br /> Sends it on"},
               {"seealsos", "panel", "<o>panel</o><br /> All of panel"},
               {"seealsos", "sometutorial", "<b>sometutorial</b><br />Double-click to view the document"}};
  for (const auto &k : cases) {
    t_symbol *item[2] = {gensym(k.category), gensym(k.entry)};
    // Setting the list's attribute stands in for a click, as the details pane follows what the
    // list publishes.
    object_attr_setsym_array(x_->listbox, gensym("selecteditem"), 2, item);
    EXPECT_EQ(markup_text(x_->detailsbox).rfind(k.starts, 0), 0u) << markup_text(x_->detailsbox);
  }
}

TEST_F(RefbarWindow, AnObjectLinkShowsItAndALinkOpensItsDocument) {
  select(tab_, {a_});
  t_atom av[5];
  atom_setsym(av, gensym("object"));
  atom_setsym(av + 1, gensym("panel"));
  // This method takes its argument count and atoms untyped, so the count is cast to pointer size.
  // The first atom names the action: "object" is followed by a class name, "link" by the type and
  // name pairs that showdoc also takes.
  object_method(x_, gensym("linkaction"), (void *)2, av);
  EXPECT_EQ(shown(), "panel");
  console_capture::console_texts();
  atom_setsym(av, gensym("link"));
  atom_setsym(av + 1, gensym("type"));
  atom_setsym(av + 2, gensym("vignette"));
  atom_setsym(av + 3, gensym("name"));
  atom_setsym(av + 4, gensym("absent"));
  object_method(x_, gensym("linkaction"), (void *)5, av);
  EXPECT_EQ(console_capture::console_texts(),
            std::vector<std::string>{"showdoc: can't find document absent.qorvig.xml"});
}

TEST_F(RefbarWindow, TheFilterFieldsTextFiltersTheList) {
  select(tab_, {a_});
  ASSERT_NE(x_->listbox, nullptr);
  ASSERT_NE(x_->filterbox, nullptr);
  auto *list = (t_refbar *)x_->listbox;
  // Returns -1 when the list has no such section, so a section that is missing can't pass for one
  // with nothing marked.
  auto marked = [&](const char *key) {
    for (long i = 0; i < list->categorycount; i++)
      if (list->categories[i].key == gensym(key)) return list->categories[i].markedcount;
    return -1L;
  };
  ASSERT_EQ(marked("methods"), 1);
  // The field reports its text as the data of a "searchtext" notice. "zzz" clears both sections;
  // "ban" then brings back only "bang", which shows that the new text replaces the old one.
  object_notify(x_->filterbox, gensym("searchtext"), gensym("zzz"));
  EXPECT_STREQ(list->containstext, "zzz");
  EXPECT_EQ(marked("methods"), 0) << "nothing contains the text";
  EXPECT_EQ(marked("seealsos"), 0);
  object_notify(x_->filterbox, gensym("searchtext"), gensym("ban"));
  EXPECT_STREQ(list->containstext, "ban");
  EXPECT_EQ(marked("methods"), 1);
  EXPECT_EQ(marked("seealsos"), 0);
}

TEST_F(RefbarWindow, ShowdocSendsTheFoundDocumentsFullPath) {
  docs_test::FolderOnThePath on_path(QOR_REFBAR_FIXTURE_DIR);
  docs_test::ShowdocReceiver receiver;
  // Taken as a reference before anything is sent and counted afterwards, so it has to be the
  // receiver's own list and not a copy.
  const std::vector<std::string> &sent = receiver.shown();
  console_capture::console_texts();  // what loading the window's boxes said
  const struct {
    const char *type, *name, *path;
  } cases[] = {{"vignette", "sliders", "/sliders.qorvig.xml"},
               {"tutorial", "timing_chapter", "/timing_chapter.qortut.xml"}};
  for (const auto &k : cases) {
    t_atom av[4];
    atom_setsym(av, gensym("name"));  // the pairs in any order
    atom_setsym(av + 1, gensym(k.name));
    atom_setsym(av + 2, gensym("type"));
    atom_setsym(av + 3, gensym(k.type));
    refbarwindow_showdoc(nullptr, 4, av);
  }
  const std::vector<std::string> said = console_capture::console_texts();
  // Must hold before the loop, which uses the same index for the sent paths and for the two cases.
  ASSERT_EQ(sent.size(), 2u);
  for (size_t i = 0; i < sent.size(); i++) {
    const std::string want = std::string(QOR_REFBAR_FIXTURE_DIR) + cases[i].path;
    // Compares endings, so the path sent may have something in front of the folder. The length is
    // tested first because the subtraction is unsigned and would wrap around for a shorter text.
    EXPECT_TRUE(sent[i].size() >= want.size() && sent[i].compare(sent[i].size() - want.size(),
                                                                      want.size(), want) == 0)
        << "the full path name of the found file: " << sent[i];
  }
  // front() is reached only when the check fails, and then there is at least one line to print.
  EXPECT_TRUE(said.empty()) << said.front();
}

TEST_F(RefbarWindow, ASubpatcherShowsItsPatchersHelpNameNotItsClassName) {
  t_object *sub = make_box("newobj", "@text \"p sub\" @patching_rect 10 130 50 20");
  ASSERT_NE(sub, nullptr);
  // Makes sure that the box really holds a patcher, so that the name shown below differs from its
  // class name for the reason under test.
  ASSERT_EQ(object_classname(jbox_get_object(sub)), gensym("jpatcher"));
  select(tab_, {sub});
  EXPECT_EQ(shown(), "patcher") << "the help name of an unnamed subpatcher in an object box";
}

}  // namespace
