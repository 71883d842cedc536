// The data view component on the display, driven by xdotool: a table of
// 100,000 rows, sorting by a header click, type-ahead, a check box and an
// increment drag sending framed changes, the value list's "Other...", cell
// components kept per row while the wheel scrolls, and pictures of filler
// rows, the grid and a selection against references.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/startup/patcher_api_init.h"
#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "gui_fixture.h"
#include "toolwindows/datatablecomponents.h"
#include "toolwindows/dataviewcomponent.h"
#include "toolwindows/jdataview.h"
#include "toolwindows/jdataview_private.h"

using namespace gui_test;

namespace {

const char *const kPicks[] = {"one", "two", "three"};

struct Row {
  std::string name;
  t_qor_int count = 5;
  t_qor_int check = 0;
  t_qor_int pick = 0;
};

struct Client {
  t_object ob;
};

std::vector<std::string> &heard() {
  static std::vector<std::string> log;
  return log;
}

void *cl_getcelltext(Client *, t_symbol *col, Row *row, char *text, t_qor_int size) {
  std::string t = col == gensym("name") ? row->name
                  : col == gensym("count") ? std::to_string(row->count)
                  : col == gensym("pick")  ? kPicks[row->pick]
                                           : "";
  snprintf(text, (size_t)size, "%s", t.c_str());
  return nullptr;
}

void *cl_getcellvalue(Client *, t_symbol *col, Row *row, t_qor_int *count, t_atom *values) {
  if (col == gensym("check"))
    atom_setlong(values, row->check);
  else if (col == gensym("count"))
    atom_setlong(values, row->count);
  else if (col == gensym("pick"))
    atom_setsym(values, gensym(kPicks[row->pick]));
  else
    return nullptr;
  *count = 1;
  return nullptr;
}

void *cl_setvalue(Client *, t_symbol *col, Row *row, t_qor_int count, t_atom *values) {
  if (count < 1) return nullptr;
  heard().push_back(std::string("value ") + col->s_name + " " + atom_string(values + count - 1));
  if (col == gensym("check")) row->check = atom_getlong(values);
  if (col == gensym("count")) row->count = atom_getlong(values);
  if (col == gensym("pick"))
    for (int i = 0; i < 3; i++)
      if (atom_getsym(values + count - 1) == gensym(kPicks[i])) row->pick = i;
  return nullptr;
}

void *cl_begin(Client *, t_symbol *col, void *) {
  heard().push_back(std::string("begin ") + col->s_name);
  return nullptr;
}

void *cl_end(Client *, t_symbol *col, void *) {
  heard().push_back(std::string("end ") + col->s_name);
  return nullptr;
}

void *cl_rowcomp(Client *, t_symbol *col, void *, t_qor_int *kind, t_qor_int *options) {
  *kind = QOR_CELL_TEXT;
  *options = col == gensym("count") ? QOR_CELLOPT_INTDRAG : QOR_CELLOPT_VALUELIST;
  return nullptr;
}

void *cl_getcellmenu(Client *, t_symbol *, Row *row, t_qor_int *count, t_atom *items, char **enabled,
                     t_qor_int *current) {
  for (int i = 0; i < 3; i++) atom_setsym(items + i, gensym(kPicks[i]));
  *count = 3;
  if (enabled) *enabled = nullptr;
  if (current) *current = row->pick;
  return nullptr;
}

t_class *client_class() {
  static t_class *c = [] {
    t_class *k = class_new("dvguiclient", nullptr, nullptr, sizeof(Client), nullptr, 0);
    class_addmethod(k, QOR_METHOD(cl_getcelltext), "getcelltext", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(cl_getcellvalue), "getcellvalue", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(cl_setvalue), "setvalue", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(cl_begin), "begin", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(cl_end), "end", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(cl_rowcomp), "rowcomp", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(cl_getcellmenu), "getcellmenu", A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

class Window : public juce::Component {
 public:
  void paint(juce::Graphics &g) override { g.fillAll(juce::Colours::white); }
};

// A data view of the rows with the columns asked for, shown on the desktop.
struct Table {
  std::vector<Row> rows;
  t_jdataview *dv = nullptr;
  Client *client = nullptr;
  DataViewComponent *view = nullptr;
  std::unique_ptr<Window> window;
  t_jdataview_section *section = nullptr;

  Table(std::vector<std::string> names, std::vector<const char *> columns, bool onDesktop = true) {
    jpatcher_api_init();
    heard().clear();
    for (std::string &n : names) rows.push_back(Row{n});
    dv = jdataview_new();
    client = (Client *)object_alloc(client_class());
    jdataview_setclient(dv, (t_object *)client);
    jdataview_setkeyfocusable(dv, 1);
    for (const char *name : columns) {
      t_jcolumn *c = jdataview_addcolumn(dv, gensym(name), nullptr);
      jcolumn_setlabel(c, gensym(name));
      jcolumn_setmaxwidth(c, 200);
      jcolumn_setwidth(c, 120);
      if (!strcmp(name, "name")) {
        jcolumn_setsortable(c, 1);
        jdataview_setsearchcolumn(dv, c);
      } else if (!strcmp(name, "check")) {
        jcolumn_setcheckbox(c, gensym("setvalue"));
      } else {
        jcolumn_setrowcomponentmsg(c, gensym("rowcomp"));
      }
      if (strcmp(name, "name")) jcolumn_setvaluemsg(c, gensym("setvalue"), gensym("begin"), gensym("end"));
    }
    std::vector<void *> refs;
    for (Row &r : rows) refs.push_back(&r);
    jdataview_addrows(dv, (t_qor_int)refs.size(), refs.data());
    section = jdataview_getnthsection(dv, 0);
    jdataview_patchervis(dv, nullptr, nullptr);
    view = dynamic_cast<DataViewComponent *>(jdataview_firstview(dv)->getComponent());
    window = std::make_unique<Window>();
    window->setOpaque(true);
    window->addAndMakeVisible(view);
    window->setBounds(40, 40, 640, 480);
    view->setBounds(window->getLocalBounds());
    if (!onDesktop) return;
    window->addToDesktop(0);
    window->setVisible(true);
    view->takeKeyboardFocus();
    run_until([this] { return juce::Process::isForegroundProcess() && list()->hasKeyboardFocus(true); });
    run_until([] { return false; }, 100);
  }
  ~Table() {
    object_free(dv);
    window.reset();
    delete view;
    object_free(client);
  }

  HierarchicalTableListBox *list() const { return view->getListBox(); }
  int columnId(const char *name) { return (int)jdataview_colname2id(dv, gensym(name)); }
  juce::Point<int> cellCentre(const char *col, int row) {
    const juce::Rectangle<int> r = list()->getSectionCellPosition(section, columnId(col), row, true);
    return list()->localPointToGlobal(r.getCentre());
  }
  Row *rowAt(int index) { return (Row *)jdataview_id2row(dv, section, index); }
  template <class T>
  T *cellComponent(const char *col, int row) {
    return dynamic_cast<T *>(list()->getSectionCellComponent(section, columnId(col), row));
  }
};

void settle(int ms = 150) { run_until([] { return false; }, ms); }

}  // namespace

TEST(DataViewOnTheDisplay, AHundredThousandRowsScrollToTheLast) {
  std::vector<std::string> names;
  for (int i = 0; i < 100000; i++) names.push_back("row " + std::to_string(i));
  Table t(names, {"name"});
  ASSERT_EQ(t.list()->getNumRows(), 100000);
  xdotool("key End");
  ASSERT_TRUE(run_until([&] { return t.list()->isRowSelected(99999); })) << "End selects the last row";
  juce::Viewport *vp = t.list()->getViewport();
  EXPECT_GE(vp->getViewPositionY() + vp->getViewHeight(), t.list()->getRowHeight() * 100000)
      << "and scrolls it into view";
  void **selected = jdataview_getselectedrows(t.dv);
  ASSERT_NE(selected, nullptr);
  EXPECT_EQ(((Row *)selected[0])->name, "row 99999");
  sysmem_freeptr(selected);
}

TEST(DataViewOnTheDisplay, AHeaderClickSortsAndASecondReverses) {
  Table t({"Cherry", "Apple", "Banana", "Bandana", "Date"}, {"name", "count"});
  juce::TableHeaderComponent &header = t.list()->getHeader();
  const juce::Rectangle<int> column = header.getColumnPosition(header.getIndexOfColumnId(t.columnId("name"), true));
  move_to(header.localPointToGlobal(column.getCentre()));
  xdotool("click 1");
  ASSERT_TRUE(run_until([&] { return t.rowAt(0)->name == "Apple"; })) << t.rowAt(0)->name;
  std::string order;
  for (int i = 0; i < 5; i++) order += t.rowAt(i)->name + " ";
  EXPECT_EQ(order, "Apple Banana Bandana Cherry Date ");
  settle(400);  // not a double click
  xdotool("click 1");
  ASSERT_TRUE(run_until([&] { return t.rowAt(0)->name == "Date"; })) << t.rowAt(0)->name;
}

TEST(DataViewOnTheDisplay, TypingBaSelectsBanana) {
  Table t({"Cherry", "Apple", "Banana", "Bandana", "Date"}, {"name"});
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
  ASSERT_NE(t.cellComponent<CheckBoxCustomComponent>("check", 0), nullptr);
  move_to(t.cellCentre("check", 0));
  xdotool("click 1");
  ASSERT_TRUE(run_until([&] { return heard().size() >= 3; }));
  settle(400);
  xdotool("click 1");
  ASSERT_TRUE(run_until([&] { return heard().size() >= 6; }));
  const std::vector<std::string> expected = {"begin check", "value check 1", "end check",
                                             "begin check", "value check 0", "end check"};
  EXPECT_EQ(heard(), expected);
  EXPECT_EQ(t.rows[0].check, 0);
  EXPECT_EQ(t.rows[1].check, 0);
}

TEST(DataViewOnTheDisplay, AnIntegerCellDraggedTenPixelsUpAddsTenAndThePointerReturns) {
  Table t({"Apple"}, {"name", "count"});
  ASSERT_NE(t.cellComponent<LabelCustomComponent>("count", 0), nullptr);
  const juce::Point<int> start = t.cellCentre("count", 0);
  move_to(start);
  settle();
  xdotool("mousedown 1");
  settle();
  xdotool("mousemove_relative -- 0 -10");
  settle();
  xdotool("mouseup 1");
  ASSERT_TRUE(run_until([&] { return !heard().empty() && heard().back() == "end count"; }));
  EXPECT_EQ(t.rows[0].count, 15);
  EXPECT_EQ(heard().front(), "begin count");
  settle();
  EXPECT_EQ(juce::Desktop::getMousePosition(), start) << "the pointer is put back where the drag began";
}

TEST(DataViewOnTheDisplay, OtherInTheValueListOpensTheEditor) {
  Table t({"Apple"}, {"name", "pick"});
  auto *cell = t.cellComponent<LabelCustomComponent>("pick", 0);
  ASSERT_NE(cell, nullptr);
  // The arrows left of the label open the value menu.
  move_to(cell->localPointToGlobal(juce::Point<int>(5, cell->getHeight() / 2)));
  settle();
  // One action a tick, so that the menu's own timers see the pointer between them.
  int step = 0;
  juce::uint32 at = 0;
  std::string items;
  Stepper stepper([&] {
    juce::Component *menu = shown_window(t.window.get());
    if (!menu) return step == 0;
    const juce::uint32 now = juce::Time::getMillisecondCounter();
    if (now < at) return true;
    at = now + 150;
    switch (step++) {
      case 0: return true;  // let it lay out
      case 1: {
        const int n = menu->getNumChildComponents();
        for (int i = 0; i < n; i++) items += menu->getChildComponent(i)->getName().toStdString() + ",";
        move_to(menu->getChildComponent(n - 1)->getScreenBounds().getCentre());
        return true;
      }
      case 2: xdotool("mousedown 1"); return true;
      default: xdotool("mouseup 1"); return false;
    }
  });
  xdotool("click 1");
  ASSERT_TRUE(run_until([&] { return cell->isEditing(); }, 5000)) << items;
  EXPECT_TRUE(heard().empty()) << "choosing Other... sends nothing";
  cell->getLabel().hideEditor(true);
}

TEST(DataViewOnTheDisplay, CellComponentsStayWithTheirRowsWhileTheWheelScrolls) {
  std::vector<std::string> names;
  for (int i = 0; i < 300; i++) names.push_back("row " + std::to_string(i));
  Table t(names, {"name", "count"});
  using Seen = std::map<int, DataTableComponent *>;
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
  move_to(t.cellCentre("name", 3));
  int kept = 0;
  for (int step = 0; step < 6; step++) {
    const int y = t.list()->getViewport()->getViewPositionY();
    xdotool("click 5");
    ASSERT_TRUE(run_until([&] { return t.list()->getViewport()->getViewPositionY() != y; })) << step;
    settle(50);
    Seen after = seen();
    for (auto &[row, c] : after)
      if (before.count(row)) {
        EXPECT_EQ(before[row], c) << "row " << row << " kept its component";
        kept++;
      }
    before = after;
  }
  EXPECT_GT(kept, 0);
  EXPECT_GT(before.begin()->first, 3) << "the table scrolled";
}

// Pictures of a three-row table against references, within a tolerance.
namespace {

juce::File reference_dir() { return juce::File(QOR_DATAVIEW_PICTURES); }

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

TEST(DataViewOnTheDisplay, FillerRowsGridAndSelectionMatchTheirPictures) {
  struct Case {
    const char *name;
    bool grid, select;
  } cases[] = {{"filler", false, false}, {"grid", true, false}, {"selection", true, true}};
  for (const Case &k : cases) {
    Table t({"Apple", "Banana", "Cherry"}, {"name", "count"}, false);
    jdataview_setdrawgrid(t.dv, k.grid ? 1 : 0);
    t.view->setBounds(0, 0, 300, 160);
    t_jrgba blue = {0.6, 0.75, 0.95, 1};
    jdataview_setselectcolor(t.dv, &blue);
    if (k.select) t.view->selectRowInSection(t.section, 1, false, true);
    t.list()->updateContent();
    const juce::Image shot = t.view->createComponentSnapshot(t.view->getLocalBounds(), true, 1.0f);
    const juce::File file = reference_dir().getChildFile(juce::String(k.name) + ".png");
    if (getenv("QOR_WRITE_DATAVIEW_PICTURES")) {
      file.getParentDirectory().createDirectory();
      file.deleteFile();
      juce::FileOutputStream out(file);
      juce::PNGImageFormat().writeImageToStream(shot, out);
    }
    const juce::Image reference = juce::ImageFileFormat::loadFrom(file);
    ASSERT_TRUE(reference.isValid()) << file.getFullPathName();
    EXPECT_LE(differing_pixels(shot, reference), shot.getWidth() * shot.getHeight() / 200) << k.name;
  }
}
