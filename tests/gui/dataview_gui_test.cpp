// The data view component on the display, driven by xdotool: a table of
// 100,000 rows, sorting by a header click, type-ahead, a check box and
// integer and float increment drags sending framed changes, the value list's
// "Other...", a column's custom menu, cell components kept per row while the
// wheel scrolls, pictures of filler rows, the grid and a selection against
// references, the font menu, and the "edit" button's editor window.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/objects/dictionary.h"
#include "core/runtime/sysmem.h"
#include "gui_fixture.h"
#include "patcher/toolwindows_services.h"
#include "toolwindows/fontpanel.h"
#include "toolwindows/modaleditor.h"
#include "toolwindows/dataview_view_fixture.h"

using namespace gui_test;

using namespace dataview_view;

namespace {

// The condition never holds, so run_until uses up its whole time; this is a plain wait of ms
// milliseconds, for places where there is no state to poll for.
void settle(int ms = 150) { run_until([] { return false; }, ms); }

// Shows the table's window and gives its list the keyboard focus.
void show(Table &t) {
  // The window has to be on the desktop and visible before its list can take the keyboard focus
  // and before cell positions can be turned into screen positions for the pointer.
  t.window->addToDesktop(0);
  t.window->setVisible(true);
  t.view->takeKeyboardFocus();
  // Keys from xdotool go to whatever has the focus, so both the process and the list must have it
  // before a test types. The result isn't checked here; if focus never comes, the caller's own
  // assertions are what fail.
  run_until([&] { return juce::Process::isForegroundProcess() && t.list()->hasKeyboardFocus(true); });
  settle(100);
}

}  // namespace

TEST(DataViewOnTheDisplay, AHundredThousandRowsScrollToTheLast) {
  std::vector<std::string> names;
  for (int i = 0; i < 100000; i++) names.push_back("row " + std::to_string(i));
  Table t(names, {"name"});
  show(t);
  ASSERT_EQ(t.list()->getNumRows(), 100000);
  xdotool("key End");
  ASSERT_TRUE(run_until([&] { return t.list()->isRowSelected(99999); })) << "End selects the last row";
  juce::Viewport *vp = t.list()->getViewport();
  // The left side is the bottom edge of the visible part, the right side the total height of the
  // rows, so this holds only when the lower edge of row 99999 has come into view.
  EXPECT_GE(vp->getViewPositionY() + vp->getViewHeight(), t.list()->getRowHeight() * 100000)
      << "and scrolls it into view";
  // The array belongs to the caller, who frees it with sysmem_freeptr; its entries point to the
  // fixture's Row objects, which are not freed with it.
  void **selected = jdataview_getselectedrows(t.dv);
  ASSERT_NE(selected, nullptr);
  EXPECT_EQ(((Row *)selected[0])->name, "row 99999");
  sysmem_freeptr(selected);
}

TEST(DataViewOnTheDisplay, AHeaderClickSortsAndASecondReverses) {
  Table t({"Cherry", "Apple", "Banana", "Bandana", "Date"}, {"name", "count"});
  show(t);
  juce::TableHeaderComponent &header = t.list()->getHeader();
  // The true limits the index to visible columns, which is the numbering getColumnPosition
  // expects.
  const juce::Rectangle<int> column = header.getColumnPosition(header.getIndexOfColumnId(t.columnId("name"), true));
  move_to(header.localPointToGlobal(column.getCentre()));
  xdotool("click 1");
  ASSERT_TRUE(run_until([&] { return t.rowAt(0)->name == "Apple"; })) << t.rowAt(0)->name;
  // Banana and Bandana first differ at their fourth letter, so this order shows that whole names
  // are compared and not just how they begin.
  std::string order;
  for (int i = 0; i < 5; i++) order += t.rowAt(i)->name + " ";
  EXPECT_EQ(order, "Apple Banana Bandana Cherry Date ");
  settle(400);  // not a double click
  xdotool("click 1");
  ASSERT_TRUE(run_until([&] { return t.rowAt(0)->name == "Date"; })) << t.rowAt(0)->name;
}

// Banana (row 2) and Bandana (row 3) both begin with the typed letters; the earlier row must win,
// and the lower case "ba" must match the capital B. The table isn't sorted here, so row numbers
// follow the order of the names given.
TEST(DataViewOnTheDisplay, TypingBaSelectsBanana) {
  Table t({"Cherry", "Apple", "Banana", "Bandana", "Date"}, {"name"});
  show(t);
  move_to({900, 900});
  xdotool("type --delay 60 ba");
  ASSERT_TRUE(run_until([&] { return t.list()->getNumSelectedRows() == 1 && t.list()->isRowSelected(2); }));
  void **selected = jdataview_getselectedrows(t.dv);
  ASSERT_NE(selected, nullptr);
  EXPECT_EQ(((Row *)selected[0])->name, "Banana");
  sysmem_freeptr(selected);
}

TEST(DataViewOnTheDisplay, ACheckBoxSendsOneThenZeroInsideBeginAndEnd) {
  Table t({"Apple", "Banana"}, {"name", "check"});
  show(t);
  ASSERT_NE(t.cellComponent<CheckBoxCustomComponent>("check", 0), nullptr);
  move_to(t.cellCentre("check", 0));
  xdotool("click 1");
  // One click is expected to send three messages (begin, value, end), so three mean the first
  // click is done and six mean both are. The exact comparison below then rules out extra messages
  // and a wrong order.
  ASSERT_TRUE(run_until([&] { return heard().size() >= 3; }));
  // Long enough that the next click isn't taken as the second half of a double click.
  settle(400);
  xdotool("click 1");
  ASSERT_TRUE(run_until([&] { return heard().size() >= 6; }));
  const std::vector<std::string> expected = {"begin check", "value check 1", "end check",
                                             "begin check", "value check 0", "end check"};
  EXPECT_EQ(heard(), expected);
  EXPECT_EQ(t.rows[0].check, 0);
  EXPECT_EQ(t.rows[1].check, 0);
}

// Each case presses on a cell, moves the pointer by dy pixels and releases. Screen y grows
// downwards, so -10 is an upward drag that must bring count to 15, and 10 is a downward drag that
// must bring level to 0.4.
TEST(DataViewOnTheDisplay, DraggedCellsChangeByThePixelAndThePointerReturns) {
  struct Case {
    const char *col;
    int dy;
    double expected;
  } cases[] = {{"count", -10, 15}, {"level", 10, 0.4}};
  for (const Case &k : cases) {
    Table t({"Apple"}, {"name", k.col});
    show(t);
    ASSERT_NE(t.cellComponent<LabelCustomComponent>(k.col, 0), nullptr);
    // Kept from before the drag, because the last check compares the pointer's final position with
    // it.
    const juce::Point<int> start = t.cellCentre(k.col, 0);
    move_to(start);
    settle();
    xdotool("mousedown 1");
    // Press, move and release are spaced out so that the cell handles the press before the pointer
    // moves, and the move before the button comes up.
    settle();
    char move[64];
    // The "--" ends xdotool's options; without it the negative distance of the first case could be
    // read as an option.
    snprintf(move, sizeof move, "mousemove_relative -- 0 %d", k.dy);
    xdotool(move);
    settle();
    xdotool("mouseup 1");
    const std::string end = std::string("end ") + k.col;
    // A drag may send several values on its way, so only the closing message is waited for, then
    // the first message and the final value in the row are checked.
    ASSERT_TRUE(run_until([&] { return !heard().empty() && heard().back() == end; })) << k.col;
    EXPECT_EQ(heard().front(), std::string("begin ") + k.col);
    const double value = !strcmp(k.col, "count") ? (double)t.rows[0].count : t.rows[0].level;
    EXPECT_NEAR(value, k.expected, 1e-6) << k.col << ": each pixel up adds a step, each pixel down takes one";
    settle();
    EXPECT_EQ(juce::Desktop::getMousePosition(), start) << "the pointer is put back where the drag began";
  }
}

// Clicks the last item of the menu that opens over the window, one action a
// tick so that the menu's own timers see the pointer between them; a click the
// menu missed is tried again, and the menu is dismissed in the end so that a
// failure cannot hang the test. The menu's item names go to items.
class LastMenuItemClicker {
 public:
  // The callback returns true to be called again and false to stop. While step is 0 a missing menu
  // means it hasn't opened yet; later it means the menu has closed and the work is done. Both
  // items and tries are held by reference, so the caller must declare them before the clicker and
  // keep them alive as long as it.
  LastMenuItemClicker(juce::Component *window, std::vector<std::string> &items, int &tries)
      : stepper([this, window, &items, &tries] {
          juce::Component *menu = shown_window(window);
          if (!menu) return step == 0;
          const juce::uint32 now = juce::Time::getMillisecondCounter();
          // Ticks that come before the time in at do nothing, which keeps actions at least 150 ms
          // apart however often the stepper runs.
          if (now < at) return true;
          at = now + 150;
          const int n = menu->getNumChildComponents();
          switch (step++) {
            case 0: return true;  // let it lay out
            case 1:
              // Cleared first because a retry comes through this step again and would otherwise
              // list the items twice.
              items.clear();
              for (int i = 0; i < n; i++) items.push_back(menu->getChildComponent(i)->getName().toStdString());
              move_to(menu->getChildComponent(n - 1)->getScreenBounds().getCentre());
              return true;
            case 2: xdotool("mousedown 1"); return true;
            // The longer pause gives the menu time to close; if it is still up afterwards, the
            // default branch counts the click as missed.
            case 3: xdotool("mouseup 1"); at = now + 600; return true;
            default:
              // The first three misses go back to step 1, which finds the item's position afresh;
              // the fourth dismisses the menu. That makes four clicks at most.
              if (++tries < 4) {
                step = 1;
                return true;
              }
              juce::PopupMenu::dismissAllActiveMenus();
              return false;
          }
        }) {}

 private:
  int step = 0;
  juce::uint32 at = 0;
  // Declared last so that step and at are initialised before the stepper that uses them exists,
  // and outlive it on destruction.
  Stepper stepper;
};

TEST(DataViewOnTheDisplay, OtherInTheValueListOpensTheEditor) {
  Table t({"Apple"}, {"name", "pick"});
  show(t);
  auto *cell = t.cellComponent<LabelCustomComponent>("pick", 0);
  ASSERT_NE(cell, nullptr);
  // The arrows left of the label open the value menu.
  move_to(cell->localPointToGlobal(juce::Point<int>(5, cell->getHeight() / 2)));
  settle();
  std::vector<std::string> items;
  int tries = 0;
  // Made before the click, so that it is already waiting when the menu opens.
  LastMenuItemClicker clicker(t.window.get(), items, tries);
  xdotool("click 1");
  // The limit leaves room for the retries: a round takes about 1050 ms (three gaps of 150 and one
  // of 600), so four of them end roughly 4.2 seconds after the menu appears.
  ASSERT_TRUE(run_until([&] { return cell->isEditing(); }, 8000)) << items.size() << " items, tries " << tries;
  EXPECT_TRUE(heard().empty()) << "choosing Other... sends nothing";
  // The true discards what is in the editor, so closing it doesn't commit a value while the test
  // ends.
  cell->getLabel().hideEditor(true);
}

TEST(DataViewOnTheDisplay, AColumnsCustomMenuShowsItsItemsAndSendsTheChosenOne) {
  Table t({"Apple", "Banana"}, {"name"});
  // The two symbols name the messages used for this column's menu: one for building it, one for
  // delivering the choice. They are set before the window is shown and clicked.
  jcolumn_setcustommenu(jdataview_getnamedcolumn(t.dv, gensym("name")), gensym("columnmenu"),
                        gensym("columnmenuresult"));
  show(t);
  // Row 1 rather than row 0, so that "Banana" in the message shows that the clicked row was the
  // one reported.
  move_to(t.cellCentre("name", 1));
  settle();
  std::vector<std::string> items;
  int tries = 0;
  LastMenuItemClicker clicker(t.window.get(), items, tries);
  xdotool("click 1");
  const std::string chosen = "menu name Banana 4";
  // Searched for anywhere in the log, since other messages may come before or after it.
  ASSERT_TRUE(run_until([&] { return std::find(heard().begin(), heard().end(), chosen) != heard().end(); }, 8000))
      << "tries " << tries;
  EXPECT_EQ(items.size(), 4u) << "three items and the separator";
}

TEST(DataViewOnTheDisplay, CellComponentsStayWithTheirRowsWhileTheWheelScrolls) {
  std::vector<std::string> names;
  for (int i = 0; i < 300; i++) names.push_back("row " + std::to_string(i));
  Table t(names, {"name", "count"});
  show(t);
  using Seen = std::map<int, DataTableComponent *>;
  // Maps each row that has a "count" component at the moment to that component. Rows without one
  // are left out, so the map follows the part of the table on display.
  auto seen = [&] {
    Seen s;
    for (int i = 0; i < 300; i++)
      if (auto *c = t.cellComponent<DataTableComponent>("count", i)) {
        EXPECT_EQ(c->getRowRef(), t.rowAt(i)) << "row " << i << " shows its own component";
        s[i] = c;
      }
    return s;
  };
  Seen before = seen();
  ASSERT_FALSE(before.empty());
  // Wheel events go to what lies under the pointer, so it has to rest on the table.
  move_to(t.cellCentre("name", 3));
  int kept = 0;
  for (int step = 0; step < 6; step++) {
    const int y = t.list()->getViewport()->getViewPositionY();
    // Button 5 is one notch of the wheel downwards under X11.
    xdotool("click 5");
    ASSERT_TRUE(run_until([&] { return t.list()->getViewport()->getViewPositionY() != y; })) << step;
    settle(50);
    Seen after = seen();
    // Only rows present both before and after a notch can be compared; those that scrolled in are
    // new and are skipped. The count in kept shows at the end that such an overlap did occur.
    for (auto &[row, c] : after)
      if (before.count(row)) {
        EXPECT_EQ(before[row], c) << "row " << row << " kept its component";
        kept++;
      }
    before = after;
  }
  EXPECT_GT(kept, 0);
  // The map is ordered by row, so its first key is the topmost row that still has a component
  // after the last notch.
  EXPECT_GT(before.begin()->first, 3) << "the table scrolled";
}

// Pictures of a three-row table against references, within a tolerance.
namespace {

juce::File reference_dir() { return juce::File(QOR_DATAVIEW_PICTURES); }

// Counts pixels where red, green or blue differs by more than 24: a difference of 24 passes, 25
// counts. Alpha is ignored. Pictures of unequal size count as wholly different, which also keeps
// the loops from reading outside b.
int differing_pixels(const juce::Image &a, const juce::Image &b) {
  if (a.getBounds() != b.getBounds()) return a.getWidth() * a.getHeight();
  int n = 0;
  for (int y = 0; y < a.getHeight(); y++)
    for (int x = 0; x < a.getWidth(); x++) {
      const juce::Colour p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
      if (std::abs(p.getRed() - q.getRed()) > 24 || std::abs(p.getGreen() - q.getGreen()) > 24 ||
          std::abs(p.getBlue() - q.getBlue()) > 24)
        n++;
    }
  return n;
}

}  // namespace

// The view is never put on the desktop here: createComponentSnapshot draws it into an image
// directly, so the pointer, focus and window manager play no part in the picture.
TEST(DataViewOnTheDisplay, FillerRowsGridAndSelectionMatchTheirPictures) {
  struct Case {
    const char *name;
    bool grid, select;
  } cases[] = {{"filler", false, false}, {"grid", true, false}, {"selection", true, true}};
  for (const Case &k : cases) {
    Table t({"Apple", "Banana", "Cherry"}, {"name", "count"});
    jdataview_setdrawgrid(t.dv, k.grid ? 1 : 0);
    jdataview_setfontname(t.dv, gensym("DejaVu Sans"));
    t.view->setBounds(0, 0, 300, 160);
    t_jrgba blue = {0.6, 0.75, 0.95, 1};
    jdataview_setselectcolor(t.dv, &blue);
    if (k.select) t.view->selectRowInSection(t.section, 1, false, true);
    // Brings the list up to date with the rows and settings before it is drawn.
    t.list()->updateContent();
    // The rows only, in a font of their own: the header's and scroll bar's
    // look and the default fonts follow whatever look the program has.
    const juce::Image shot = t.view->createComponentSnapshot(
        t.view->getLocalBounds()
            .withTrimmedTop(t.list()->getHeader().getHeight())
            .withWidth(2 * 120),  // the two columns
        true, 1.0f);
    const juce::File file = reference_dir().getChildFile(juce::String(k.name) + ".png");
    // With this variable set, the picture just drawn replaces the reference and is then loaded
    // again below, so such a run records pictures rather than testing against earlier ones.
    if (getenv("QOR_WRITE_DATAVIEW_PICTURES")) {
      file.getParentDirectory().createDirectory();
      // A FileOutputStream starts writing at the end of an existing file, so the old picture has
      // to go first.
      file.deleteFile();
      // The stream is closed at the end of this block, before the file is read back.
      juce::FileOutputStream out(file);
      juce::PNGImageFormat().writeImageToStream(shot, out);
    }
    const juce::Image reference = juce::ImageFileFormat::loadFrom(file);
    ASSERT_TRUE(reference.isValid()) << file.getFullPathName();
    const int differing = differing_pixels(shot, reference);
    // Half a percent of the pixels may differ. A picture 240 wide and 140 high has 33600 pixels,
    // which would allow 168.
    EXPECT_LE(differing, shot.getWidth() * shot.getHeight() / 200) << k.name;
    if (differing > shot.getWidth() * shot.getHeight() / 200) {  // kept for a look
      juce::FileOutputStream out(juce::File::getSpecialLocation(juce::File::tempDirectory)
                                     .getChildFile(juce::String("dataview_") + k.name + ".png"));
      juce::PNGImageFormat().writeImageToStream(shot, out);
    }
  }
}

namespace {

// The items of a shown menu, each its text, "+" when it can be chosen and "*"
// when ticked ("-" a separator), and the item components by text.
std::vector<std::string> menu_items(juce::Component *menu, std::map<std::string, juce::Component *> *byText = nullptr) {
  std::vector<std::string> items;
  for (int i = 0; i < menu->getNumChildComponents(); i++) {
    juce::Component *c = menu->getChildComponent(i);
    juce::AccessibilityHandler *h = c->getAccessibilityHandler();
    // A component without an accessibility handler or without a title gives empty text and is
    // listed as a separator.
    const std::string text = h ? h->getTitle().toStdString() : "";
    if (text.empty()) {
      items.push_back("-");
      continue;
    }
    // An item counts as choosable when it offers the press action; headings such as "Recently
    // Used:" are expected without it.
    const bool choosable = h->getActions().contains(juce::AccessibilityActionType::press);
    items.push_back(text + (choosable ? "+" : "") + (h->getCurrentState().isChecked() ? "*" : ""));
    // The pointers are good only while the menu is open. If two items had the same text, the later
    // one would be kept.
    if (byText) (*byText)[text] = c;
  }
  return items;
}

bool has_key(t_dictionary *d, const char *key) { return d && dictionary_hasentry(d, gensym(key)); }

}  // namespace

TEST(DataViewOnTheDisplay, TheFontMenuListsRecentAndFavouriteFontsAndSendsTheChosenName) {
  struct Case {
    const char *item;
    std::string font;  // the row's font afterwards
    bool sent;         // a value between begin and end
  } cases[] = {{"Arial", "Arial", true},
               {"Clear", "", true},
               {"Courier", "Courier", true},
               {"Add Helvetica to Favorites", "Helvetica", false}};
  for (const Case &k : cases) {
    // The recent and favourite fonts are shared by the whole program, so each case starts from
    // empty lists plus one known entry in each; the reset after the loop keeps them from reaching
    // other tests.
    fontpanel_reset();
    fontpanel_addrecent(gensym("Arial"));
    fontpanel_addfavorite(gensym("Courier"));
    Table t({"Apple"}, {"name"});
    t.rows[0].menuOptions = QOR_CELLOPT_2 | QOR_CELLOPT_CHOOSE | QOR_CELLOPT_VIEW;
    t.rows[0].font = "Helvetica";
    t.addColumn("font");
    show(t);
    auto *cell = t.cellComponent<MenuCustomComponent>("font", 0);
    ASSERT_NE(cell, nullptr);
    move_to(t.cellCentre("font", 0));
    settle();
    int step = 0;
    std::vector<std::string> items;
    // Waits for the menu, lets five ticks pass, then on the sixth records the items and chooses
    // one through its accessibility press action, with no pointer involved. If the item is absent
    // or can't be pressed, the menu is dismissed so that the test fails instead of hanging.
    Stepper stepper([&] {
      juce::Component *menu = shown_window(t.window.get());
      if (!menu) return step == 0;
      if (step++ < 5) return true;  // let it lay out
      std::map<std::string, juce::Component *> byText;
      items = menu_items(menu, &byText);
      juce::AccessibilityHandler *h = byText.count(k.item) ? byText[k.item]->getAccessibilityHandler() : nullptr;
      if (!h || !h->getActions().invoke(juce::AccessibilityActionType::press)) juce::PopupMenu::dismissAllActiveMenus();
      return false;
    });
    xdotool("click 1");
    ASSERT_TRUE(run_until([&] { return !heard().empty() && heard().back() == "end font"; }, 8000)) << k.item;
    // Helvetica is listed and ticked under the recent fonts although only Arial was added above,
    // because it is the row's present font.
    const std::vector<std::string> expected = {"Show Fonts", "Clear+",   "-", "Recently Used:", "Arial+",
                                               "Helvetica+*", "-",       "Favorites:",       "Courier+",
                                               "-",          "Add Helvetica to Favorites+"};
    EXPECT_EQ(items, expected);
    std::vector<std::string> framed = {"begin font", "end font"};
    // Adding a favourite doesn't change the cell, so that case expects begin and end with nothing
    // between them.
    if (k.sent) framed.insert(framed.begin() + 1, "value font " + k.font);
    EXPECT_EQ(heard(), framed) << k.item;
    EXPECT_EQ(t.rows[0].font, k.font) << k.item;
    EXPECT_TRUE(has_key(fontpanel_getrecent(), "Helvetica")) << "the present font becomes a recent one";
    // Only the "Add Helvetica to Favorites" case has sent false, and it is the only one that may
    // add the favourite.
    EXPECT_EQ(has_key(fontpanel_getfavorites(), "Helvetica"), !k.sent) << k.item;
  }
  fontpanel_reset();
}

TEST(DataViewOnTheDisplay, TheEditButtonOpensAWindowWhoseTextIsSentOnOK) {
  for (const bool confirm : {true, false}) {
    Table t({"Apple"}, {"name", "notes"});
    t.rows[0].text = "draft";
    if (confirm) t.rows[0].description = "Notes of Apple";  // else the client writes none
    show(t);
    auto *cell = t.cellComponent<LabelCustomComponent>("notes", 0);
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(cell->getButton(), nullptr);
    EXPECT_EQ(cell->getButton()->getButtonText(), "edit");
    move_to(cell->getButton()->getScreenBounds().getCentre());
    settle();
    // Once the window is up: its text and prompt, the view's modal state,
    // typing two lines (Return must not confirm), then OK or Cancel.
    int step = 0;
    juce::uint32 at = 0;
    std::string shownText, prompt, typed;
    char modal = 0;
    bool stillOpenAfterReturn = false;
    // Runs while the editor window is modal, one action per 200 ms. As with the menus, no window
    // at step 0 means it isn't up yet, and no window later means it has closed and the stepper can
    // stop.
    Stepper stepper([&] {
      auto *w = dynamic_cast<qor_tool::ModalEditorWindow *>(juce::Component::getCurrentlyModalComponent());
      if (!w) return step == 0;
      const juce::uint32 now = juce::Time::getMillisecondCounter();
      if (now < at) return true;
      at = now + 200;
      qor_tool::ModalEditorComponent &editor = w->getEditor();
      switch (step++) {
        case 0:
          shownText = editor.getField().getText().toStdString();
          for (juce::Component *c : editor.getChildren())
            if (auto *label = dynamic_cast<juce::Label *>(c)) prompt = label->getText().toStdString();
          // Read here because the flag is expected to be set only while the window runs; it is
          // checked to be 0 again after closing.
          modal = t.client->modal;
          move_to(editor.getField().getScreenBounds().getCentre());
          return true;
        case 1: xdotool("click 1"); return true;
        // Selects "draft" so that the first typed letter replaces it; the text would otherwise be
        // added to it.
        case 2: xdotool("key ctrl+a"); return true;
        case 3: xdotool("type --delay 40 one"); return true;
        case 4: xdotool("key Return"); return true;
        case 5: xdotool("type --delay 40 two"); return true;
        case 6:
          typed = editor.getField().getText().toStdString();
          // Reached only if the window is still modal two steps after Return was pressed, since
          // the check at the top would have ended the stepper otherwise.
          stillOpenAfterReturn = true;
          move_to((confirm ? editor.getOK() : editor.getCancel()).getScreenBounds().getCentre());
          return true;
        case 7: xdotool("click 1"); return true;
        default: w->exitModalState(0); return false;  // a missed click must not hang the test
      }
    });
    xdotool("click 1");
    // Without step > 0 this would be true at once, before the window had opened.
    ASSERT_TRUE(run_until([&] { return step > 0 && juce::Component::getCurrentlyModalComponent() == nullptr; }, 10000));
    settle();
    EXPECT_EQ(shownText, "draft");
    EXPECT_EQ(prompt, confirm ? "Notes of Apple" : "");
    EXPECT_EQ(modal, 1) << "the data view is modal while the window runs";
    EXPECT_EQ(t.client->modal, 0);
    EXPECT_TRUE(stillOpenAfterReturn);
    EXPECT_EQ(typed, "one\ntwo") << "Return starts a new line";
    if (confirm) {
      // The two lines must arrive as one value with the line break inside it, not as a message per
      // line.
      const std::vector<std::string> framed = {"begin notes", "value notes one\ntwo", "end notes"};
      EXPECT_EQ(heard(), framed);
      EXPECT_EQ(t.rows[0].text, "one\ntwo");
      EXPECT_EQ(cell->getLabel().getText(), "one\ntwo");
    } else {
      EXPECT_TRUE(heard().empty()) << "Cancel sends nothing";
      EXPECT_EQ(cell->getLabel().getText(), "draft");
    }
  }
}
