// The parameters window on the virtual screen: a double-click on a
// param_tester box opens it with one row per record, the box's double-click
// message again brings the same window to the front, and a reopened window
// takes the rectangle the last one closed with.
#include <string>
#include <vector>

#include "../parameter/param_loaded.h"
#include "app/receiver/qor_receiver_app.h"
#include "app/startup/patcher_api_init.h"
#include "core/objects/attr_typed.h"
#include "core/runtime/qelem.h"
#include "core/runtime/sched.h"
#include "gui_fixture.h"
#include "internals/builtin_table.h"
#include "kernel_fixture.h"
#include "parameter/param_hub_window.h"
#include "parameter/param_hub_windata.h"
#include "patcher/accessors.h"
#include "patcher/jbox.h"
#include "patcher/jpatchline.h"
#include "toolwindows/datatablecomponents.h"
#include "toolwindows/dataviewcomponent.h"
#include "toolwindows/jdataview.h"
#include "ui/hierarchicaltablelistbox.h"
#include "window_picture.h"
#include "window_view_fixture.h"

namespace {

using param_loaded::Loaded;
using param_loaded::tester;

bool pump_until(const std::function<bool()> &done) {
  return gui_test::run_until([&] {
    sched_dequeue();
    sysqelem_dequeue();
    return done();
  });
}

juce::Component *params_window() {
  auto &desktop = juce::Desktop::getInstance();
  for (int i = 0; i < desktop.getNumComponents(); ++i) {
    juce::Component *c = desktop.getComponent(i);
    if (c->isShowing() && c->getName().startsWith("Parameter Objects in")) return c;
  }
  return nullptr;
}

// The place of a window in the desktop's order, which bringing a window to
// the front updates (higher is in front); -1 when not on the desktop.
int stacking_place(juce::Component *c) {
  auto &desktop = juce::Desktop::getInstance();
  for (int i = 0; c && i < desktop.getNumComponents(); ++i)
    if (desktop.getComponent(i) == c) return i;
  return -1;
}

class ParamWindowOnScreen : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    jpatcher_api_init();
    jpatchline_initclass();
    builtin_table_bind();
  }
  void SetUp() override {
    l_ = new Loaded({tester("obj-1", "\"parameter_longname\":\"dial\""),
                     tester("obj-2", "\"parameter_longname\":\"fader\",\"parameter_type\":1")});
    ASSERT_TRUE(l_->p && l_->hub());
    l_->p->p_locked = 1;
    box_ = doc_test::box_by_id(l_->p, "obj-1");
    v_ = gui_test::shown_window_view(l_->p, box_);
    ASSERT_TRUE(v_);
    s_ = patcherview_getsurface((t_object *)v_);
    // Below where the parameters window opens, so that the box stays in reach.
    juce::Component *top = s_->getTopLevelComponent();
    top->setTopLeftPosition(100, 600);
    ASSERT_TRUE(pump_until([&] { return top->getScreenPosition().y == 600; }));
  }
  void TearDown() override {
    if (v_) object_free(v_);
    delete l_;
  }
  void double_click() {
    t_rect r{};
    jbox_get_patching_rect(box_, &r);
    gui_test::move_to_canvas(s_, r.x + r.width / 2, r.y + r.height / 2);
    gui_test::xdotool("click --repeat 2 --delay 80 1");
  }
  t_param_hub_window *window() { return (t_param_hub_window *)l_->hub()->window; }
  juce::Component *open() {
    double_click();
    juce::Component *w = nullptr;
    pump_until([&] { return window() && (w = params_window()) != nullptr; });
    return w;
  }

  Loaded *l_ = nullptr;
  t_object *box_ = nullptr;
  t_patcherview *v_ = nullptr;
  qor_view::PatcherComponent *s_ = nullptr;
};

TEST_F(ParamWindowOnScreen, ADoubleClickOpensTheWindowAndASecondBringsItForward) {
  juce::Component *w = open();
  ASSERT_TRUE(w) << "no parameters window";
  t_param_hub_window *first = window();
  t_jdataview *dv = (t_jdataview *)param_hub_windata_dataview(first->client);
  ASSERT_TRUE(dv);
  EXPECT_EQ(jdataview_getnumrows(dv), 2);
  EXPECT_EQ(jdataview_getnumcolumns(dv), 21);
  // The patcher's window comes up over it; the box's double-click message
  // (what the first double-click sent) raises the same window again.
  juce::Component *patcher_window = s_->getTopLevelComponent();
  patcher_window->toFront(true);
  ASSERT_TRUE(pump_until([&] { return stacking_place(patcher_window) > stacking_place(w); }))
      << stacking_place(patcher_window) << " " << stacking_place(w);
  object_method(l_->object("obj-1"), gensym("dblclick"));
  EXPECT_TRUE(pump_until([&] { return stacking_place(params_window()) > stacking_place(patcher_window); }))
      << stacking_place(params_window()) << " " << stacking_place(patcher_window);
  EXPECT_EQ(window(), first);
}

TEST_F(ParamWindowOnScreen, TheWindowMatchesItsPicture) {
  // The qor receiver with its preferences, as after other tests: the table's font follows them.
  m_obj_init();
  gui_test::SamePictureLook look;
  juce::Component *w = open();
  ASSERT_TRUE(w) << "no parameters window";
  // Both records are of order 0: sorted by name, the rows keep one order.
  t_jdataview *dv = (t_jdataview *)param_hub_windata_dataview(window()->client);
  ASSERT_TRUE(dv);
  jdataview_sortcolumn(dv, gensym("name"), 1);
  gui_test::run_until([] { return false; }, 300);
  gui_test::expect_window_picture(w, "parameters_window");
}

TEST_F(ParamWindowOnScreen, ReopeningTakesTheRectangleTheLastWindowClosedWith) {
  ASSERT_TRUE(open());
  const double moved[4] = {220, 180, 640, 260};
  object_attr_setdouble_array(window()->view, gensym("rect"), 4, moved);
  double now[4] = {0, 0, 0, 0};
  ASSERT_TRUE(pump_until([&] {
    object_attr_getdouble_array(window()->view, gensym("windowrect"), 4, now);
    return now[2] == 640;
  }));
  object_free(window()->patcher);
  ASSERT_TRUE(pump_until([&] { return !window() && !params_window(); }));
  double kept[4] = {0, 0, 0, 0};
  param_hub_window_getrect(kept);
  EXPECT_EQ(std::vector<double>(kept, kept + 4), std::vector<double>(now, now + 4));
  // The new window is made with that rectangle, and keeps its size.
  ASSERT_TRUE(open());
  double made[4] = {0, 0, 0, 0}, size[4] = {0, 0, 0, 0};
  object_attr_getdouble_array(window()->patcher, gensym("defrect"), 4, made);
  EXPECT_EQ(std::vector<double>(made, made + 4), std::vector<double>(now, now + 4));
  EXPECT_TRUE(pump_until([&] {
    object_attr_getdouble_array(window()->view, gensym("windowrect"), 4, size);
    return size[2] == now[2] && size[3] == now[3];
  })) << size[2] << " x " << size[3];
}

// Closed from its title bar, the window is hidden before it goes: it keeps
// the place it had on screen, not the corner of a hidden window.
TEST_F(ParamWindowOnScreen, ClosedFromItsTitleBarTheWindowReopensWhereItWas) {
  ASSERT_TRUE(open());
  const double moved[4] = {230, 170, 620, 250};
  object_attr_setdouble_array(window()->view, gensym("rect"), 4, moved);
  double now[4] = {0, 0, 0, 0};
  ASSERT_TRUE(pump_until([&] {
    object_attr_getdouble_array(window()->view, gensym("windowrect"), 4, now);
    return now[2] == 620;
  }));
  auto *frame = dynamic_cast<juce::DocumentWindow *>(params_window());
  ASSERT_TRUE(frame);
  frame->closeButtonPressed();
  ASSERT_TRUE(pump_until([&] { return !window() && !params_window(); }));
  double kept[4] = {0, 0, 0, 0};
  param_hub_window_getrect(kept);
  EXPECT_EQ(std::vector<double>(kept, kept + 4), std::vector<double>(now, now + 4));
}

// Rows scrolled into view take the cell rule's enabled cells, whichever row
// a reused cell component showed before: Enum rows have no modulation mode
// and no defer, Float rows both.
TEST_F(ParamWindowOnScreen, ScrolledToItsLastRowsTheWindowShowsTheEnabledCellsOfEachRow) {
  std::vector<std::string> boxes;
  for (int i = 0; i < 40; i++) {
    char name[8];
    snprintf(name, sizeof name, "p%02d", i);
    boxes.push_back(tester("obj-" + std::to_string(i + 1), std::string("\"parameter_longname\":\"") + name +
                                                            "\",\"parameter_type\":" + (i < 30 ? "0" : "2")));
  }
  delete l_;
  if (v_) object_free(v_);
  v_ = nullptr;
  l_ = new Loaded(boxes);
  ASSERT_TRUE(l_->p && l_->hub());
  l_->p->p_locked = 1;
  box_ = doc_test::box_by_id(l_->p, "obj-1");
  v_ = gui_test::shown_window_view(l_->p, box_);
  ASSERT_TRUE(v_);
  s_ = patcherview_getsurface((t_object *)v_);
  double tall[4] = {50, 100, 1000, 400};  // whatever an earlier window left
  param_hub_window_setrect(tall);
  param_hub_show_window(l_->hub());
  ASSERT_TRUE(pump_until([&] { return window() && params_window(); }));
  t_jdataview *dv = (t_jdataview *)param_hub_windata_dataview(window()->client);
  ASSERT_TRUE(dv);
  DataViewComponent *table = nullptr;
  std::function<void(juce::Component *)> find = [&](juce::Component *c) {
    if (auto *t = dynamic_cast<DataViewComponent *>(c)) table = t;
    for (int i = 0; !table && i < c->getNumChildComponents(); i++) find(c->getChildComponent(i));
  };
  find(params_window());
  ASSERT_TRUE(table && table->getListBox());
  HierarchicalTableListBox *list = table->getListBox();
  t_jdataview_section *section = jdataview_getnthsection(dv, 0);
  ASSERT_EQ(jdataview_section_getnumrows(dv, section), 40);
  list->scrollToEnsureSectionRowIsOnscreen(section, 39);
  pump_until([] { return false; });
  const struct {
    const char *column;
    bool enum_rows, float_rows;
  } cells[] = {{"parameter_modmode", false, true}, {"parameter_defer", false, true}, {"parameter_speedlim", false, true},
               {"parameter_range", true, true}, {"parameter_mval", true, true}};
  int checked = 0;
  for (int row = 0; row < 40; row++)
    for (const auto &c : cells) {
      auto *cell = dynamic_cast<DataTableComponent *>(
          list->getSectionCellComponent(section, (int)jdataview_colname2id(dv, gensym(c.column)), row));
      if (!cell || !cell->isShowing()) continue;
      auto *r = (t_param_object *)cell->getRowRef();
      ASSERT_TRUE(r);
      EXPECT_EQ(cell->isEnabled(), r->type == 2 ? c.enum_rows : c.float_rows)
          << c.column << " of row " << row << " (type " << r->type << ")";
      if (r->type == 2) checked++;
    }
  EXPECT_GT(checked, 5) << "Enum rows were shown";
}

}  // namespace
