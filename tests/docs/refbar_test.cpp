// The reference list over class information from a test source: its eight
// sections, the entries it skips or keeps without digest, both filters, the
// selection it publishes, drags, and see-also entries without a file
// database (chapters, documents on the search path, opening them).
#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "core/objects/attr_typed.h"
#include "core/runtime/sysmem.h"
#include "docs/listview.h"
#include "docs/refbar.h"
#include "docs/refbar_private.h"
#include "docs/refbar_view.h"
#include "docs_fixture.h"
#include "notice_client.h"
#include "showdoc_receiver.h"
#include "patcher/jdrag.h"
#include "patcher/refpage.h"

namespace {

using docs_test::mouse_event;
using Items = std::vector<std::pair<const char *, const char *>>;  // name, digest (null: none)

// Builds one section as a dictionary of entry dictionaries keyed by entry name. A null digest
// leaves the "digest" key out altogether, which is a different case from an empty or placeholder
// text. The caller takes the result: probe_info appends it to a parent, while the see-also test
// frees it itself.
t_dictionary *section_of(const Items &items) {
  t_dictionary *d = dictionary_new();
  for (const auto &[name, digest] : items) {
    t_dictionary *item = dictionary_new();
    if (digest) dictionary_appendsym(item, gensym("digest"), gensym(digest));
    dictionary_appenddictionary(d, gensym(name), (t_object *)item);
  }
  return d;
}

// The class "probe": no examples; eleven attributes; a placeholder digest
// in two spellings; an argument placeholder key.
t_dictionary *probe_info() {
  // The lambda runs on the first call only, and later calls return the same dictionary. Tests
  // share it for the whole run, so one that changed or freed it would affect those after it.
  static t_dictionary *info = [] {
    t_dictionary *d = dictionary_new();
    dictionary_appendsym(d, gensym("digest"), gensym("A probe"));
    dictionary_appenddictionary(d, gensym("inlets"), (t_object *)section_of({{"0", "Bang starts it"}}));
    dictionary_appenddictionary(d, gensym("outlets"), (t_object *)section_of({{"0", "TEXT HERE"}}));
    // Two keys go in but the Arguments section is expected to count 1: OBJARG_NAME is dropped as a
    // whole entry, unlike a placeholder digest, which keeps its row and reads back as an empty
    // description.
    dictionary_appenddictionary(d, gensym("objargs"),
                                (t_object *)section_of({{"OBJARG_NAME", "never a row"}, {"interval", "Time between"}}));
    dictionary_appenddictionary(
        d, gensym("methods"),
        (t_object *)section_of({{"bang", "Start"}, {"int", "Set the interval"}, {"stop", "Stop it"}, {"reset", "TEXT_HERE"}}));
    Items attributes;
    // Eleven names, one more than the ten rows the list shows for this section at first.
    // "interval" is also an argument name, so a prefix filter of "in" has to find it in two
    // sections.
    static const char *names[] = {"active", "autostart", "color", "defer", "interval", "quantize",
                                  "rate", "size", "tempo", "units", "zoom"};
    for (const char *n : names) attributes.push_back({n, "An attribute"});
    dictionary_appenddictionary(d, gensym("attributes"), (t_object *)section_of(attributes));
    dictionary_appenddictionary(d, gensym("seealsos"),
                                (t_object *)section_of({{"timing_chapter", nullptr}, {"metro", "Beats"}}));
    dictionary_appenddictionary(d, gensym("tags"), (t_object *)section_of({{"Timing", nullptr}}));
    return d;
  }();
  return info;
}

// Answers for "probe" alone. The null for other names is what the test with the "unknown" object
// name relies on.
t_dictionary *probe_source(t_symbol *, t_symbol *name) { return name == gensym("probe") ? probe_info() : nullptr; }

class RefbarTest : public docs_test::DocsTest {
 protected:
  // The source is installed before the box is made, so it is in place whenever the box first asks
  // about its class. The notice client is attached last, so its record holds only what follows the
  // setup.
  void SetUp() override {
    DocsTest::SetUp();
    object_refpage_set_class_info_source(probe_source);
    box_ = make_box("refbar", "@patching_rect 0 0 300 600 @objectname probe");
    ASSERT_TRUE(box_);
    list_ = new_component<refbarComponent>(box_, 300, 600);
    ASSERT_TRUE(list_);
    client_ = docs_test::new_notice_client(box_);
  }
  // Goes backwards through the setup: the client and the component are released while the box
  // still exists, and the class information source is cleared only after the base teardown.
  void TearDown() override {
    docs_test::free_notice_client(client_);
    list_.reset();
    DocsTest::TearDown();
    object_refpage_set_class_info_source(nullptr);
  }
  refbar &model() { return list_->getModel(); }
  HierarchicalListBox &box() { return list_->getListBox(); }
  // The model hands sections out as untyped pointers. The same pointer serves as the section's
  // identity in the list box calls, which is why tests pass category(3) straight to list_row.
  t_refbar_category *category(int i) { return (t_refbar_category *)model().getSectionAtIndex(i); }
  void filter(const char *message, const char *text) {
    t_atom a;
    atom_setsym(&a, gensym(text));
    // A null text sends the message with no argument at all, which is not the same request as
    // filtering by an empty text.
    object_method_typed(box_, gensym(message), text ? 1 : 0, &a, nullptr);
  }
  // "key:count" for every section, and the rows of the shown sections.
  std::string marked() {
    // Gives one comparable string, such as "methods:2=bang,int examples:0". A section with nothing
    // marked keeps its count but has no "=" part, so sections emptied by a filter still appear.
    std::string out;
    for (int i = 0; i < model().getNumSections(); i++) {
      t_refbar_category *c = category(i);
      out += std::string(out.empty() ? "" : " ") + c->key->s_name + ":" + std::to_string(c->markedcount);
      for (long n = 0; n < c->markedcount; n++) out += std::string(n ? "," : "=") + refbar_getnthmarked(c, n)->name->s_name;
    }
    return out;
  }
  // Translates a row within a section to a row of the whole list. Row -1 stands for the section's
  // header, and a result of -1 means that the call stored no row.
  int list_row(void *s, int row) {
    int r = -1;
    box().sectionAndRowToRow(s, row, r);
    return r;
  }

  t_object *box_ = nullptr;
  std::unique_ptr<refbarComponent> list_;
  docs_test::NoticeClient *client_ = nullptr;
};

TEST_F(RefbarTest, EightSectionsInOrderWithTheirEntries) {
  // Starting at -1 tells a count that was stored from one left untouched. The key array comes back
  // allocated, and the caller releases it with sysmem_freeptr.
  long n = -1;
  t_symbol **keys = nullptr;
  object_method(box_, gensym("getcategories"), &n, &keys);
  ASSERT_EQ(n, 8);
  std::string order;
  for (long i = 0; i < n; i++) order += std::string(i ? " " : "") + keys[i]->s_name;
  sysmem_freeptr(keys);
  EXPECT_EQ(order, "inlets outlets objargs methods attributes examples seealsos tags");
  std::string titles;
  // A section without entries keeps its place and its title, "Examples (0)", and only its header
  // is hidden. The indexes used in the other tests therefore don't shift when a section is empty.
  for (int i = 0; i < 8; i++)
    titles += std::string(i ? "|" : "") + model().getSectionTitle(category(i)).toStdString() +
              (model().isSectionHeaderVisible(category(i)) ? "" : " hidden");
  EXPECT_EQ(titles, "Inlets (1)|Outlets (1)|Arguments (1)|Messages (4)|Attributes (11)|Examples (0) hidden|"
                    "See Also (2)|Tags (1)");
  EXPECT_EQ(marked(),
            "inlets:1=0 outlets:1=0 objargs:1=interval methods:4=bang,int,stop,reset "
            "attributes:11=active,autostart,color,defer,interval,quantize,rate,size,tempo,units,zoom examples:0 "
            "seealsos:2=timing_chapter,metro tags:1=Timing");
  // In the last column a null means that the entry has no drag role pointer, while "" means that
  // it has the empty symbol. "metro" is the second case, and the comparison below keeps the two
  // apart.
  const struct {
    int section, row;
    const char *name, *description, *kind;
  } rows[] = {
      {0, 0, "0", "Bang starts it", nullptr},       {1, 0, "0", "", nullptr},
      {2, 0, "interval", "Time between", "argument"}, {3, 3, "reset", "", "message"},
      {4, 0, "active", "An attribute", "attribute"}, {6, 0, "timing_chapter", "", "tutorial"},
      {6, 1, "metro", "Beats", ""},
  };
  for (const auto &r : rows) {
    juce::Image icon;
    juce::String name, description;
    model().getSectionItem(category(r.section), r.row, icon, name, description);
    EXPECT_EQ(name, r.name);
    EXPECT_EQ(description, r.description) << r.name;
    t_objectinfo *e = refbar_getnthmarked(category(r.section), r.row);
    EXPECT_EQ(e->dragrole, r.kind ? gensym(r.kind) : nullptr) << r.name;
  }
  EXPECT_EQ(box().sectionRowCount(category(4)), 11) << "ten attributes and the header";
}

TEST_F(RefbarTest, FiltersMarkByNameOrDigestAndCaseCounts) {
  // "Set" finds "int" through its digest "Set the interval", while "set" finds only the name
  // "reset", because case counts. "Start" is the digest of "bang", yet the prefix filter marks
  // nothing for it, as it looks at names alone.
  const struct {
    const char *message, *text, *marked;
  } cases[] = {
      {"perform_filter_contains", "Set", "inlets:0 outlets:0 objargs:0 methods:1=int attributes:0 examples:0 seealsos:0 tags:0"},
      {"perform_filter_contains", "set", "inlets:0 outlets:0 objargs:0 methods:1=reset attributes:0 examples:0 seealsos:0 tags:0"},
      {"perform_filter_contains", "Beats", "inlets:0 outlets:0 objargs:0 methods:0 attributes:0 examples:0 seealsos:1=metro tags:0"},
      {"perform_filter_startswith", "in", "inlets:0 outlets:0 objargs:1=interval methods:1=int attributes:1=interval examples:0 seealsos:0 tags:0"},
      {"perform_filter_startswith", "Start", "inlets:0 outlets:0 objargs:0 methods:0 attributes:0 examples:0 seealsos:0 tags:0"},
      {"perform_filter_startswith", "IN", "inlets:0 outlets:0 objargs:0 methods:0 attributes:0 examples:0 seealsos:0 tags:0"},
  };
  // The filters are applied one after another without clearing, so each must replace the one
  // before. If "Beats" still held when the prefix "in" arrives, no entry could match both.
  for (const auto &c : cases) {
    filter(c.message, c.text);
    EXPECT_EQ(marked(), c.marked) << c.message << " " << c.text;
  }
  filter("perform_filter_contains", nullptr);
  // The sum is 27 rows: seven visible headers, since Examples has none, and twenty entries.
  // Attributes add ten, not eleven, because the row limit still applies after the filter is
  // cleared.
  EXPECT_EQ(box().getNumRows(), 7 + 1 + 1 + 1 + 4 + 10 + 2 + 1) << "no argument: every entry";
  filter("perform_filter_contains", "nothing like it");
  // Headers count as rows too, so zero means that sections without a match lose their header as
  // well.
  EXPECT_EQ(box().getNumRows(), 0);
}

TEST_F(RefbarTest, AMessageRowPublishesItsCategoryAndName) {
  void *methods = category(3);
  box().listBoxItemClicked(list_row(methods, 1), mouse_event(&box(), {100, 5}));
  t_symbol *item[2] = {nullptr, nullptr};
  // The attribute is a pair, first the section's key and then the entry's name, so an "interval"
  // among the arguments can be told from the one among the attributes.
  ASSERT_EQ(object_attr_getsym_array(box_, gensym("selecteditem"), 2, item), 2);
  EXPECT_EQ(item[0], gensym("methods"));
  EXPECT_EQ(item[1], gensym("int"));
  EXPECT_EQ(object_attr_getsym(box_, gensym("selectedname")), gensym("int"));
  // One click gives exactly two notices, the name before the pair. The second is compared by its
  // beginning only: rfind with position 0 matches nowhere else, so the result 0 means "starts
  // with".
  ASSERT_EQ(client_->heard.size(), 2u);
  EXPECT_EQ(client_->heard[0], "selectedname int");
  EXPECT_EQ(client_->heard[1].rfind("selecteditem", 0), 0u) << client_->heard[1];
  // A double-click on a message or an attribute opens nothing.
  box().listBoxItemDoubleClicked(list_row(methods, 1), mouse_event(&box(), {100, 5}));
  box().listBoxItemDoubleClicked(list_row(category(4), 0), mouse_event(&box(), {100, 5}));
}

TEST_F(RefbarTest, ADragNamesTheEntryAndAHeaderGivesNone) {
  void *methods = category(3);
  juce::SparseSet<int> header, row;
  // A juce range excludes its end, so {row, row + 1} selects a single row.
  header.addRange({list_row(methods, -1), list_row(methods, -1) + 1});
  row.addRange({list_row(methods, 2), list_row(methods, 2) + 1});
  EXPECT_TRUE(box().getDragSourceDescription(header).toString().isEmpty());
  // The description is a text that must survive the round trip: it is parsed back into a drag
  // object, and the name, the role and the carried object are then read from that. Row 2 of the
  // messages is "stop", counting from "bang" at 0.
  t_object *drag = jdrag_fromstring(box().getDragSourceDescription(row).toString().toRawUTF8());
  ASSERT_TRUE(drag);
  EXPECT_STREQ(jdrag_getitemstring(drag, 0, 0, 0), "stop");
  EXPECT_EQ(jdrag_matchdragrole(drag, gensym("message"), 0), 1);
  t_symbol *name = nullptr;
  object_method(jdrag_getobject(drag, 0), gensym("getmsgname"), &name);
  EXPECT_EQ(name, gensym("stop"));
}

TEST_F(RefbarTest, WithoutClassInformationThereAreNoSections) {
  t_object *other = make_box("refbar", "@objectname unknown");
  ASSERT_TRUE(other);
  long n = -1;
  t_symbol **keys = nullptr;
  object_method(other, gensym("getcategories"), &n, &keys);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(keys, nullptr);
  // Scrolling to a category that doesn't exist has no result to check. It only has to return.
  object_method(other, gensym("scrolltocategory"), gensym("methods"));
}

TEST(RefbarFilterText, LongTextsAreCutOnACharacterBoundary) {
  // In the second text the two-byte character fills bytes 62 and 63. Keeping 63 bytes would split
  // it, so the cut moves back to 62, while plain letters are kept up to 63.
  const std::string ascii(70, 'a'), two = std::string(62, 'b') + "\xc3\xa9" + "c";
  const struct {
    std::string text;
    size_t kept;
  } cases[] = {{"short", 5}, {std::string(63, 'x'), 63}, {ascii, 63}, {two, 62}};
  for (const auto &c : cases) {
    char buffer[kRefbarFilterBytes];
    // The buffer is filled first so that a missing terminator shows: strlen would then run on into
    // the filling and give the wrong length.
    memset(buffer, 'z', sizeof buffer);
    listview_copyfilter(buffer, sizeof buffer, c.text.c_str());
    EXPECT_EQ(strlen(buffer), c.kept) << c.text;
    EXPECT_EQ(std::string(buffer), c.text.substr(0, c.kept));
  }
}

TEST(RefbarSeeAlso, ChaptersAndDocumentsWithoutAFileDatabase) {
  // This test has no fixture, so it sets up the patcher interface itself.
  jpatcher_api_init();
  docs_test::FolderOnThePath on_path(QOR_REFBAR_FIXTURE_DIR);
  // One entry for each way a digest comes about: from the document's title, none when the document
  // has no title, the entry's own text kept, and a placeholder turned into the empty symbol. The
  // name with "../" is still a tutorial but gets no title, although timing_chapter itself has one.
  t_dictionary *seealsos =
      section_of({{"timing_chapter", nullptr}, {"untitled_chapter", nullptr}, {"named_chapter", "Kept"},
                  {"metro", "TEXT HERE"}, {"../timing_chapter", nullptr}});
  t_qor_int count = 0;
  t_objectinfo *array = nullptr;
  objectinfo_getseealsos(seealsos, &count, &array);
  ASSERT_EQ(count, 5);
  const struct {
    const char *name, *kind, *digest;
  } want[] = {{"timing_chapter", "tutorial", "Timing and Scheduling"}, {"untitled_chapter", "tutorial", nullptr},
              {"named_chapter", "tutorial", "Kept"}, {"metro", "", ""}, {"../timing_chapter", "tutorial", nullptr}};
  for (t_qor_int i = 0; i < count; i++) {
    EXPECT_EQ(array[i].name, gensym(want[i].name));
    EXPECT_EQ(array[i].dragrole, gensym(want[i].kind)) << want[i].name;
    EXPECT_EQ(array[i].digest, want[i].digest ? gensym(want[i].digest) : nullptr) << want[i].name;
  }
  {
    // The receiver lives only in this block, around the calls that open documents. Six entries are
    // opened and two arrive: named_chapter and the vignette have no document, metro has an empty
    // role, and the "../" name is refused.
    docs_test::ShowdocReceiver receiver;
    for (t_qor_int i = 0; i < count; i++) objectinfo_open(array + i);
    t_objectinfo vignette{};
    vignette.name = gensym("missing");
    vignette.dragrole = gensym("vignette");
    objectinfo_open(&vignette);
    EXPECT_EQ(receiver.shown(), (std::vector<std::string>{"timing_chapter.qortut.xml", "untitled_chapter.qortut.xml"}))
        << "only documents the search path finds, by plain names";
  }
  // The entries are one block released in a single call, separately from the dictionary they were
  // read from.
  sysmem_freeptr(array);
  object_free(seealsos);
  // The count starts at a value that can't be the answer, so 0 proves that an empty dictionary
  // sets it.
  count = 7;
  t_dictionary *none = dictionary_new();
  objectinfo_getseealsos(none, &count, &array);
  EXPECT_EQ(count, 0);
  object_free(none);
}

}  // namespace
