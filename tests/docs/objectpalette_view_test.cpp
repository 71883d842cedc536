// The object palette started from a temporary tree: palette files, the
// layout model and prototypes read; the palette patcher's tab and icons;
// the holder's messages (clicks creating objects or prototypes in a target
// view, arrows, type-ahead, the prototype button, tabs, Recent, resizing).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/files/filetype.h"
#include "core/files/prototype.h"
#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/binbuf.h"
#include "core/objects/dictionary.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/temp_folder.h"
#include "docs/objectpalette.h"
#include "docs_fixture.h"
#include "palette_standins.h"
#include "patcher/accessors.h"
#include "patcher/clue.h"

namespace {

// What a target view was asked to create: "<qorclass> <prototypename>" or
// "binbuf <name>".
struct TargetView {
  // The object header comes first so that a TargetView pointer can be passed where an object is
  // expected. The log is a pointer because object_alloc hands out memory without running C++
  // constructors.
  t_object ob;
  std::vector<std::string> *made;
};

// Expects the new object's description under "box", as in a patcher file. The dictionary lookup
// returns 0 on success, hence the negation. A missing class is logged as "?" so that a malformed
// request still leaves an entry.
void target_newobjects(TargetView *x, t_dictionary *d) {
  t_dictionary *box = nullptr;
  t_symbol *cls = nullptr, *proto = nullptr;
  if (d && !dictionary_getdictionary(d, gensym("box"), (t_object **)&box) && box) {
    dictionary_getsym(box, gensym("qorclass"), &cls);
    dictionary_getsym(box, gensym("prototypename"), &proto);
  }
  x->made->push_back(std::string(cls ? cls->s_name : "?") + (proto ? std::string(" ") + proto->s_name : ""));
}

// Records just the name; the contents of the binbuf are not checked.
void target_binbuf(TargetView *x, t_binbuf *, t_symbol *name) { x->made->push_back(std::string("binbuf ") + name->s_name); }

// The class is registered once, on the first call, by the static initializer. It has no free
// method, so whoever frees a target must delete its log first.
TargetView *new_target() {
  static t_class *c = [] {
    t_class *k = class_new("palette_test_target", nullptr, nullptr, sizeof(TargetView), nullptr, 0);
    class_addmethod(k, QOR_METHOD(target_newobjects), "newobjects", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(target_binbuf), "prototype_binbuf", A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  auto *x = (TargetView *)object_alloc(c);
  x->made = new std::vector<std::string>();
  return x;
}

// Creates missing parent folders. The stream is a temporary, so the file is flushed and closed by
// the time the function returns and can be read at once.
void write(const std::string &path, const std::string &text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << text;
}

// The extra text is pasted in as further JSON members after a comma, so it must hold at least one
// member for the result to parse.
std::string box(const char *extra) { return std::string("{\"box\": {\"qorclass\": \"fpic\", ") + extra + "}}"; }

// Runs the real startup once on a small tree of files and shares the resulting palette and patcher
// between the tests; each test gets its own target view to log what it was asked to create.
// Messages go through send(), as a holder would send them. Because the palette is shared, a test
// that changes its size, its colour or the global key modifiers has to put them back.
class PalettePatcher : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    jpatcher_api_init();
    fileformat_init();
    // As the application registers the patcher's formats.
    if (!fileformat_lookup(".json")) fileformat_add(gensym(".json"), gensym("JSON"), 0, gensym("JSON"), nullptr);
    palette_test::register_standins();
    root_ = new std::string(make_temp_folder("qor-palette-"));
    write(*root_ + "/object-palettes/basic.json",
          "{\"patcher\": {\"boxes\": [" +
              box("\"palette_action\": \"metro\", \"pic\": \"metro.svg\", \"palette_category\": [\"Timing\"]") + ", " +
              box("\"palette_action\": \"toggle\", \"pic\": \"toggle.svg\", \"palette_caption\": \"Toggle Switch\", "
                  "\"palette_category\": [\"Interface\", \"All\"]") + ", " +
              box("\"palette_action\": \"gain\", \"pic\": \"gain.svg\", \"palette_category\": [\"Audio\"]") + ", " +
              box("\"palette_action\": \"nopicture\"") + "]}}");
    // A file of another type beside the palette; the item count of 3 checked later shows that it
    // adds nothing.
    write(*root_ + "/object-palettes/notes.txt", "not a palette");
    // The model's values come from marked panels: the one with palette_size gives the rectangle
    // through its patching_rect, the one with palette_color gives the background colour.
    write(*root_ + "/models/palette-model.json",
          "{\"patcher\": {\"boxes\": [{\"box\": {\"qorclass\": \"panel\", \"palette_size\": 1, "
          "\"patching_rect\": [5, 6, 400, 300]}}, {\"box\": {\"qorclass\": \"panel\", \"palette_color\": 1, "
          "\"color\": [0.1, 0.2, 0.3, 0.4]}}]}}");
    // One prototype of each kind: this JSON file reaches the target as a new object with a
    // prototype name, while the text file below arrives as a binbuf.
    write(*root_ + "/object-prototypes/metro/fast.qorproto",
          "{\"boxes\": [{\"box\": {\"qorclass\": \"metro\", \"interval\": 10}}], \"preview_image\": [1, 2, 3]}");
    write(*root_ + "/object-prototypes/metro/slow.txt", "#P interval 1000;");
    // The files are written and the folder put on the search path before prototypes are gathered
    // and the palette starts, since both read from it.
    path_ = new docs_test::FolderOnThePath(root_->c_str());
    prototype_init5();
    // A rectangle of zeros counts as no saved preference, so startup takes the model's 400 by 300.
    const double unset[4] = {0, 0, 0, 0};
    patcher_ = objectpalette_startup(&palette_, unset);
  }
  static void TearDownTestSuite() {
    prototype_reset();
    delete path_;
    remove_folder(*root_);
    delete root_;
  }
  // The palette is made once for the suite; each test starts with Recent empty.
  void SetUp() override {
    ASSERT_TRUE(palette_ && patcher_);
    while (linklist_getsize(palette_->recentcategory->items) > 0) linklist_chuckindex(palette_->recentcategory->items, 0);
    target_ = new_target();
    // An earlier test may have left another category or the prototype icons on display, so the
    // full list is built again.
    show(palette_->allcategory);
  }
  void TearDown() override {
    // The target class has no free method, and the pointer to the log lives inside the object, so
    // the log has to go first.
    delete target_->made;
    object_free(target_);
  }
  // Builds the category as a tab change would.
  void show(t_palettecategory *c) {
    // The old icons are cleared before the new ones are built, so that currentitems holds just one
    // category's icons. Prototype mode is reset by hand because building a category directly
    // bypasses the tab.
    objectpalette_clearcategory(palette_, patcher_);
    objectpalette_buildcategory(palette_, c->name, patcher_);
    palette_->prototypemode = 0;
  }
  // Reads one symbol from each entry of a list that may hold item dictionaries or the boxes made
  // from them: the first keep it as a dictionary entry, the second as an attribute. A missing
  // value becomes "-", a null list an empty result.
  static std::vector<std::string> names(t_linklist *list, const char *key) {
    std::vector<std::string> out;
    for (t_qor_int i = 0, n = list ? linklist_getsize(list) : 0; i < n; i++) {
      auto *o = (t_object *)linklist_getindex(list, i);
      t_symbol *s = nullptr;
      if (object_classname(o) == gensym("dictionary")) dictionary_getsym((t_dictionary *)o, gensym(key), &s);
      else s = object_attr_getsym(o, gensym(key));
      out.push_back(s ? s->s_name : "-");
    }
    return out;
  }
  std::vector<std::string> icons() const { return names(palette_->currentitems, "palette_action"); }
  // Searches the icons now on display and returns null if the action isn't among them; "fast" is
  // found only while metro's prototypes show. Tests look icons up again at each use, because
  // changing category replaces the boxes.
  t_object *icon(const char *action) const {
    for (t_qor_int i = 0, n = linklist_getsize(palette_->currentitems); i < n; i++) {
      auto *b = (t_object *)linklist_getindex(palette_->currentitems, i);
      if (object_attr_getsym(b, gensym("palette_action")) == gensym(action)) return b;
    }
    return nullptr;
  }
  palette_test::TabBox *tab() const { return (palette_test::TabBox *)palette_->tabbox; }
  // A holder message with (target view, palette view, box[, key]); the answer atom.
  t_atom send(const char *message, t_object *b, std::vector<t_qor_int> keys = {}) {
    // Room for the three fixed atoms and one key, so keys may hold at most one value.
    t_atom av[4];
    atom_setobj(&av[0], target_);
    atom_setobj(&av[1], patcher_);
    atom_setobj(&av[2], b);
    for (size_t i = 0; i < keys.size(); i++) atom_setlong(&av[3 + i], keys[i]);
    t_atom answer;
    // Set beforehand so that a message that writes no answer can be told from one that does.
    atom_setsym(&answer, gensym("(none)"));
    // object_method passes its arguments untyped at pointer size, so the atom count is widened and
    // cast: 3 without a key, 4 with one.
    object_method(palette_, gensym(message), (void *)(intptr_t)(3 + keys.size()), av, &answer);
    return answer;
  }

  t_qor_int number(const char *message, t_object *b, std::vector<t_qor_int> keys = {}) {
    t_atom a = send(message, b, keys);
    return atom_getlong(&a);
  }

  // Static because the suite's setup runs before any test object exists.
  static std::string *root_;
  static docs_test::FolderOnThePath *path_;
  static t_objectpalette *palette_;
  static t_object *patcher_;
  TargetView *target_ = nullptr;
};

std::string *PalettePatcher::root_ = nullptr;
docs_test::FolderOnThePath *PalettePatcher::path_ = nullptr;
t_objectpalette *PalettePatcher::palette_ = nullptr;
t_object *PalettePatcher::patcher_ = nullptr;

TEST_F(PalettePatcher, StartupReadsPaletteFilesTheModelAndPrototypes) {
  // Startup publishes the palette through this symbol, which lets other code find it by name.
  EXPECT_EQ(gensym("__objectpalette__")->s_thing, &palette_->p_ob);
  EXPECT_EQ(palette_->itemcount, 3) << "a box without a picture is no item";
  std::vector<std::string> categories;
  for (t_qor_int i = 0, n = linklist_getsize(palette_->categories); i < n; i++) {
    auto *c = (t_palettecategory *)linklist_getindex(palette_->categories, i);
    // The star marks prototype categories, so their place in the list and their kind are compared
    // together.
    categories.push_back(std::string(c->name->s_name) + (c->prototypes ? "*" : ""));
  }
  // All three items get a prototype category, though at this point gain and toggle have no
  // prototype files. Toggle also names "All", which adds no second entry.
  EXPECT_EQ(categories,
            (std::vector<std::string>{"All", "Recent", "Timing", "Interface", "Audio", "gain*", "metro*", "toggle*"}));
  EXPECT_EQ(names(palette_->allcategory->items, "palette_action"), (std::vector<std::string>{"gain", "metro", "toggle"}));
  // The model's size, as the preference rectangle was unset, and its colour.
  EXPECT_EQ(std::vector<double>(palette_->paletterect, palette_->paletterect + 4), (std::vector<double>{5, 6, 400, 300}));
  for (int i = 0; i < 4; i++) EXPECT_NEAR(palette_->palettecolor[i], 0.1 * (i + 1), 1e-6) << i;
  // The class's own item, then its prototypes captioned with their names.
  t_palettecategory *metro = objectpalette_findcategory(palette_, gensym("metro"), 1, 0);
  ASSERT_TRUE(metro);
  // Prototypes take their names from the files, without the extension. The JSON one has a preview
  // image instead of a picture, and the text one, which has neither, falls back to generic.svg.
  EXPECT_EQ(names(metro->items, "palette_action"), (std::vector<std::string>{"metro", "fast", "slow"}));
  EXPECT_EQ(names(metro->items, "palette_caption"), (std::vector<std::string>{"-", "fast", "slow"}));
  EXPECT_EQ(names(metro->items, "pic"), (std::vector<std::string>{"metro.svg", "-", "generic.svg"}));
  t_qor_int n = 0;
  t_atom *image = nullptr;
  // Index 1 is "fast"; the three atoms are the preview_image list from its file.
  ASSERT_EQ(dictionary_getatoms((t_dictionary *)linklist_getindex(metro->items, 1), gensym("previewimagedata"), &n,
                                &image), 0);
  EXPECT_EQ(n, 3);
  // The patcher: the tab naming the categories that are no prototype lists, then "All"'s icons.
  ASSERT_TRUE(tab());
  std::vector<std::string> tabs;
  for (t_qor_int i = 0; i < tab()->tabcount; i++) tabs.push_back(atom_getsym(&tab()->tabs[i])->s_name);
  EXPECT_EQ(tabs, (std::vector<std::string>{"All", "Recent", "Timing", "Interface", "Audio"}));
  // The first message the tab heard selects tab 0, "All".
  EXPECT_EQ(tab()->heard->front(), "int 0");
  EXPECT_EQ(object_attr_getsym(patcher_, gensym("title")), gensym("object-palette"));
  // A second start hands back the existing patcher and needs neither argument.
  EXPECT_EQ(objectpalette_startup(nullptr, nullptr), patcher_) << "started once";
}

TEST_F(PalettePatcher, IconsCarryTheirItemsAndSitInTheGrid) {
  EXPECT_EQ(icons(), (std::vector<std::string>{"gain", "metro", "toggle"}));
  auto *toggle = (palette_test::PictureBox *)icon("toggle");
  ASSERT_TRUE(toggle);
  EXPECT_EQ(toggle->pic, gensym("toggle.svg"));
  EXPECT_EQ(toggle->autofit, 1);
  EXPECT_EQ(object_attr_getsym(toggle, gensym("palette_caption")), gensym("Toggle Switch"));
  // The count covers fast and slow, and not the class's own item, which heads the same category.
  EXPECT_EQ(object_attr_getlong(icon("metro"), gensym("palette_protocount")), 2);
  // The hidden attributes are not the user's.
  t_object *a = object_attr_get(toggle, gensym("palette_action"));
  ASSERT_TRUE(a);
  EXPECT_TRUE(attr_getflags(a) & QOR_ATTR_NOUSERSET);
  // The spacing is calculated for the three icons on display, so the rectangles asked for below
  // come from the same grid the icons were placed on.
  objectpalette_calcspacing(palette_, 3);
  for (t_qor_int i = 0; i < 3; i++) {
    double r[4];
    objectpalette_calcobjrect(palette_, i, r);
    t_rect placed{};
    jbox_get_patching_rect((t_object *)linklist_getindex(palette_->currentitems, i), &placed);
    EXPECT_EQ(placed.x, r[0]) << i;
    EXPECT_EQ(placed.y, r[1]) << i;
    EXPECT_EQ(placed.width, r[2]) << i;
  }
}

TEST_F(PalettePatcher, ClicksCreateObjectsInTheTargetAndFillRecent) {
  // An answer of -1 tells the holder to let the box handle the click itself.
  EXPECT_EQ(number("clickaction", palette_->tabbox), -1) << "the tab takes its own clicks";
  // A heading is written first; otherwise an empty one after the click would prove nothing.
  jclue_writetext(0, "before", "text");
  t_atom answer = send("clickaction", icon("toggle"));
  EXPECT_EQ(atom_getlong(&answer), 1);
  EXPECT_STREQ(jclue_getheading(), "") << "the clue is cleared";
  send("doubleclickaction", icon("gain"));
  send("clickaction", icon("toggle"));
  // Each click or double click creates an object, so toggle appears twice here, but Recent keeps
  // one entry for it and moves it to the front.
  EXPECT_EQ(*target_->made, (std::vector<std::string>{"toggle", "gain", "toggle"}));
  EXPECT_EQ(names(palette_->recentcategory->items, "palette_action"), (std::vector<std::string>{"toggle", "gain"}));
}

// Toggle has a caption of its own, while gain has none and shows its action name instead. The
// sentence in the clue uses the action and not the caption, so toggle's text says "toggle object"
// under the heading "Toggle Switch".
TEST_F(PalettePatcher, CaptionsAndCluesOfIconsAndTheTab) {
  const struct {
    const char *action, *caption, *heading, *text;
  } cases[] = {{"toggle", "Toggle Switch", "Toggle Switch",
                "No description available. Click to create an instance of the toggle object"},
               {"gain", "gain", "gain", "No description available. Click to create an instance of the gain object"}};
  for (const auto &c : cases) {
    t_atom answer = send("caption", icon(c.action));
    EXPECT_EQ(atom_getsym(&answer), gensym(c.caption));
    EXPECT_STREQ(jclue_getheading(), c.heading);
    EXPECT_STREQ(jclue_gettext(), c.text);
    answer = send("trackaction", icon(c.action));
    EXPECT_EQ(atom_getsym(&answer), gensym(c.caption));
  }
  // For the tab the answer is this marker symbol instead of a caption, so the tab can track the
  // mouse itself.
  t_atom answer = send("trackaction", palette_->tabbox);
  EXPECT_EQ(atom_getsym(&answer), gensym("__track__"));
}

// A null box stands for no selection: right then picks the first icon, gain, and left the last,
// toggle. At either end the same icon comes back.
TEST_F(PalettePatcher, KeysMoveTypeAheadAndChoose) {
  const t_qor_int right = QOR_PALETTE_KEY_RIGHT, left = QOR_PALETTE_KEY_LEFT;
  const struct {
    const char *from;
    t_qor_int key;
    const char *to;
  } moves[] = {{nullptr, right, "gain"}, {nullptr, left, "toggle"}, {"gain", right, "metro"}, {"toggle", right, "toggle"},
               {"gain", left, "gain"}};
  for (const auto &m : moves) {
    t_atom answer = send("keyaction", m.from ? icon(m.from) : nullptr, {m.key});
    EXPECT_EQ(atom_getobj(&answer), icon(m.to)) << (m.from ? m.from : "none") << " " << m.key;
  }
  // A printable key goes to type-ahead instead of moving the selection; metro is the only caption
  // beginning with m.
  t_atom typed = send("keyaction", nullptr, {'m'});
  EXPECT_EQ(atom_getobj(&typed), icon("metro"));
  EXPECT_EQ(number("keyaction", nullptr, {-3}), 1) << "escape closes";
  // Key -5 steps through the tabs, forward when pressed alone and backward with shift held.
  send("keyaction", nullptr, {-5});
  juce::ModifierKeys::currentModifiers = juce::ModifierKeys(juce::ModifierKeys::shiftModifier);
  send("keyaction", nullptr, {-5});
  // The modifiers are global to the process, so shift is released here before it can affect later
  // key messages.
  juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
  const std::vector<std::string> &heard = *tab()->heard;
  // Guards the iterator arithmetic below, which needs at least two entries in the log.
  ASSERT_GE(heard.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(heard.end() - 2, heard.end()), (std::vector<std::string>{"next", "prev"}));
  // Key -4 chooses the selected icon just as a click does, and answers 1.
  EXPECT_EQ(number("keyaction", icon("gain"), {-4}), 1);
  EXPECT_EQ(*target_->made, std::vector<std::string>{"gain"});
}

TEST_F(PalettePatcher, ThePrototypeButtonShowsAndPlacesPrototypes) {
  EXPECT_EQ(number("specialcount", icon("metro")), 2);
  EXPECT_EQ(number("specialclick", icon("metro")), 1);
  EXPECT_EQ(palette_->prototypemode, 1);
  // No tab stands for a prototype list, so the palette deselects them with -1.
  EXPECT_EQ(tab()->heard->back(), "int -1");
  EXPECT_EQ(icons(), (std::vector<std::string>{"metro", "fast", "slow"}));
  EXPECT_EQ(number("specialcount", icon("metro")), 0) << "no button among prototypes";
  // The three ways to place something: a JSON prototype arrives as its class plus a prototype
  // name, a text one as a binbuf, and the class's own item as a plain object.
  send("keyaction", icon("fast"), {-4});
  send("clickaction", icon("slow"));
  send("clickaction", icon("metro"));
  EXPECT_EQ(*target_->made, (std::vector<std::string>{"metro fast", "binbuf slow", "metro"}));
  // A tab change leaves prototype mode.
  object_attr_setlong(palette_->tabbox, gensym("activetab"), 4);
  // Tabs count from 0, so 4 is Audio. Changing the tab's attribute was enough to switch, with no
  // message sent to the palette itself.
  EXPECT_EQ(palette_->currentcategory, gensym("Audio"));
  EXPECT_EQ(palette_->prototypemode, 0);
  EXPECT_EQ(icons(), std::vector<std::string>{"gain"});
}

// Going to Recent remembers the category on display, Timing, and closing the holder brings it back
// and clears the memory. The click on metro comes first so that Recent has something to show.
TEST_F(PalettePatcher, RecentGivesWayToTheSavedCategoryWhenTheHolderCloses) {
  show(objectpalette_findcategory(palette_, gensym("Timing"), 0, 0));
  send("clickaction", icon("metro"));
  object_method(palette_, gensym("showrecent"));
  EXPECT_EQ(palette_->currentcategory, gensym("Recent"));
  EXPECT_EQ(tab()->heard->back(), "set 1");
  object_method(palette_, gensym("invisaction"));
  EXPECT_EQ(palette_->currentcategory, gensym("Timing"));
  EXPECT_EQ(palette_->savedcategory, nullptr);
}

TEST_F(PalettePatcher, ResizingMovesIconsAndTheTab) {
  t_atom size[2];
  atom_setfloat(&size[0], 554);
  atom_setfloat(&size[1], 256);
  // The new size travels as two float atoms, width then height.
  typedmess(&palette_->p_ob, gensym("resizeaction"), 2, size);
  EXPECT_EQ(palette_->paletterect[2], 554);
  t_rect r{};
  jbox_get_patching_rect(icon("metro"), &r);
  // Metro is the second icon, so it lies one step of 64 right of the margin of 12; its width is
  // that step less 12.
  EXPECT_EQ(r.x, 12 + 64);
  EXPECT_EQ(r.width, 52);
  jbox_get_patching_rect(palette_->tabbox, &r);
  // The tab keeps a margin of 12 on both sides, so it is 530 wide.
  EXPECT_EQ(r.width, 554 - 24);
  double rect[4] = {0, 0, 0, 0};
  object_method(palette_, gensym("getrect"), rect);
  EXPECT_EQ(rect[3], 256);
  t_qor_int options = 0;
  object_method(palette_, gensym("holderoptions"), &options);
  EXPECT_EQ(options, 3);
  // Back to the model's size for the tests that follow.
  atom_setfloat(&size[0], 400);
  atom_setfloat(&size[1], 300);
  typedmess(&palette_->p_ob, gensym("resizeaction"), 2, size);
  EXPECT_EQ(palette_->paletterect[2], 400);
}

TEST_F(PalettePatcher, LayoutHelpersAndTheBackgroundAccessors) {
  const auto rect_of = [](const std::function<void(double *)> &calc) {
    // Filled with -1 so that an element the function fails to write shows up in the comparison.
    double r[4] = {-1, -1, -1, -1};
    calc(r);
    return std::vector<double>(r, r + 4);
  };
  const double width = palette_->paletterect[2];
  EXPECT_EQ(rect_of([&](double *r) { objectpalette_calctabrect(palette_, r); }),
            (std::vector<double>{12, 8, width - 24, 22}));
  // Category tabs start 96 apart: index 1 is at 12 + 96 = 108 and index 3 at 12 + 288 = 300. At a
  // width of 86 this leaves gaps of 10.
  const struct {
    t_qor_int index;
    double x;
  } tabs[] = {{0, 12}, {1, 108}, {3, 300}};
  for (const auto &t : tabs)
    EXPECT_EQ(rect_of([&](double *r) { objectpalette_calccattabrect(t.index, r); }),
              (std::vector<double>{t.x, 8, 86, 16}))
        << t.index;
  t_rect box{};
  jbox_get_patching_rect(icon("metro"), &box);
  // The label starts at the icon's left edge and hangs below it by the fourth label margin.
  EXPECT_EQ(rect_of([&](double *r) { objectpalette_calclabelrect(palette_, icon("metro"), r); }),
            (std::vector<double>{box.x, box.y + box.height + palette_->labelmargin[3], 48, 12}));

  // The accessors read and write the palette patcher's own colour.
  t_atom grey[4];
  for (int i = 0; i < 4; i++) atom_setfloat(&grey[i], i < 3 ? 0.5 : 1);
  // The object and attribute arguments are null here, as the accessors find the palette patcher
  // without them.
  EXPECT_EQ(objectpalette_attr_setbgcolor(nullptr, nullptr, 4, grey), QOR_ERR_NONE);
  double rgba[4] = {0, 0, 0, 0};
  object_attr_getdouble_array(patcher_, gensym("bgcolor"), 4, rgba);
  EXPECT_EQ(std::vector<double>(rgba, rgba + 4), (std::vector<double>{0.5, 0.5, 0.5, 1}));
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  ASSERT_EQ(objectpalette_attr_getbgcolor(nullptr, nullptr, &ac, &av), QOR_ERR_NONE);
  ASSERT_EQ(ac, 4);
  EXPECT_EQ(atom_getfloat(&av[0]), 0.5);
  // The getter allocated the atoms because it was given a null pointer; they are the caller's to
  // free.
  sysmem_freeptr(av);
  EXPECT_NE(objectpalette_attr_setbgcolor(nullptr, nullptr, 2, grey), QOR_ERR_NONE) << "four numbers";
  // Puts the model's colour back on the shared patcher.
  object_attr_setdouble_array(patcher_, gensym("bgcolor"), 4, palette_->palettecolor);
}

TEST_F(PalettePatcher, UpdatingPrototypesRefreshesTheCategoryAndTheCount) {
  // A class the other tests count no prototypes of: gathering again keeps what it found.
  write(*root_ + "/object-prototypes/toggle/medium.qorproto", "{\"boxes\": [{\"box\": {\"qorclass\": \"toggle\"}}]}");
  // Writing the file changes nothing by itself: the count stays 0 until the prototypes are
  // gathered again and the palette is told.
  EXPECT_EQ(object_attr_getlong(icon("toggle"), gensym("palette_protocount")), 0);
  // The list is gathered first, so that the palette finds medium in it when updateprototypes
  // follows.
  prototype_updatelist(gensym("toggle"));
  object_method(palette_, gensym("updateprototypes"), gensym("toggle"));
  EXPECT_EQ(names(objectpalette_findcategory(palette_, gensym("toggle"), 1, 0)->items, "palette_action"),
            (std::vector<std::string>{"toggle", "medium"}));
  // The count on the icon already on display is updated too, not just the category's list.
  EXPECT_EQ(object_attr_getlong(icon("toggle"), gensym("palette_protocount")), 1);
}

// Separate from the suite above because each case needs a fresh palette and its own choice of
// search path.
class PaletteModelFile : public ::testing::Test {};

TEST_F(PaletteModelFile, ThePreferenceRectangleWinsUnlessUnset) {
  const std::string root = make_temp_folder("qor-palette-model-");
  write(root + "/models/palette-model.json",
        "{\"patcher\": {\"boxes\": [{\"box\": {\"qorclass\": \"panel\", \"palette_size\": 1, "
        "\"patching_rect\": [1, 2, 300, 200]}}]}}");
  // Three sources in order of precedence: a preference that isn't all zeros, then the model file,
  // then the built-in rectangle when no model can be found.
  const struct {
    bool on_path;
    double pref[4], expected[4];
  } cases[] = {{true, {0, 0, 0, 0}, {1, 2, 300, 200}},
               {true, {10, 20, 300, 200}, {10, 20, 300, 200}},
               {false, {0, 0, 0, 0}, {78, 289, 554, 256}}};
  for (const auto &c : cases) {
    // Destroyed at the end of each pass, which takes the folder off the path again; the last case
    // depends on that.
    std::unique_ptr<docs_test::FolderOnThePath> on_path;
    if (c.on_path) on_path.reset(new docs_test::FolderOnThePath(root.c_str()));
    t_objectpalette *x = objectpalette_new();
    objectpalette_getmodel(x, c.pref);
    EXPECT_EQ(std::vector<double>(x->paletterect, x->paletterect + 4), std::vector<double>(c.expected, c.expected + 4));
    // The model in this folder sets nothing but the size, so the font, spacing and opacity are
    // defaults and are the same in all three cases.
    EXPECT_EQ(x->labelfontname, gensym("Arial"));
    EXPECT_EQ(x->iconspacing[0], 12);
    EXPECT_EQ(x->palettecolor[3], 0.6);
    object_free(x);
  }
  remove_folder(root);
}

}  // namespace
