// The explorer's icon view on the display, driven by the pointer: a click
// selects an icon and a drag of it from its row reaches a drop target as the
// text of a drag that carries the box, named by the selected icon's action.
#include <string>

#include "core/objects/attr_typed.h"
#include "docs/catalogue_fixture.h"
#include "docs/iconpalette.h"
#include "gui_fixture.h"
#include "patcher/jdrag.h"

using gui_test::run_until;
using gui_test::xdotool;

namespace {

class IconPaletteOnTheDisplay : public docs_test::DocsTest {};

TEST_F(IconPaletteOnTheDisplay, AClickSelectsAnIconAndADragOfItCarriesTheBox) {
  t_linklist *loaded = nullptr;
  if (objdata_getcategories(&loaded) != 0) ASSERT_TRUE(docs_test::load_catalogue());
  t_object *box = make_box("iconpalette", "@patching_rect 0 0 400 460 @xsize 68 @ysize 54");
  ASSERT_TRUE(box);
  std::unique_ptr<ContainedComponent> view = new_component<ContainedComponent>(box, 400, 460);
  ASSERT_TRUE(view);
  docs_test::refilter(box, [](const std::string &) { return true; });
  gui_test::DragWindow window(700, 500);
  window.addAndMakeVisible(*view);
  view->setBounds(10, 10, 400, 460);
  gui_test::DropTarget drop;
  window.addAndMakeVisible(drop);
  drop.setBounds(480, 100, 150, 150);
  ASSERT_TRUE(run_until([&] { return window.isShowing(); }));
  run_until([] { return false; }, 200);
  ContainerItem *header = dynamic_cast<ContainerItem *>(view->getRoot()->getSubItem(0));
  ASSERT_TRUE(header);
  auto *row = dynamic_cast<PaletteItem *>(header->getSubItem(0));
  ASSERT_TRUE(row && row->getCategory().icons.size() > 0);
  // The middle of the first icon's square, on the screen.
  juce::Rectangle<float> icon, label;
  float tb = 0, ib = 0;
  row->getCategory().icons[0]->makeRects(0, 0, 68, 54, true, icon, label, tb, ib);
  const juce::Rectangle<int> r = row->getItemPosition(true);
  const juce::Point<int> from =
      view->getTreeView().localPointToGlobal(r.getPosition() + icon.getCentre().roundToInt());
  gui_test::move_to(from);
  run_until([] { return false; }, 50);
  xdotool("click 1");
  run_until([] { return false; }, juce::MouseEvent::getDoubleClickTimeout() + 100);
  ASSERT_EQ(row->getSelected(), 0);
  t_symbol *selected = object_attr_getsym(box, gensym("selectedname"));
  EXPECT_EQ(selected, row->getCategory().icons[0]->getAction());

  const juce::Point<int> to = drop.getScreenBounds().getCentre();
  xdotool("mousedown 1");
  for (int i = 1; i <= 10; i++) {
    gui_test::move_to(from + (to - from) * i / 10);
    run_until([] { return false; }, 30);
  }
  xdotool("mouseup 1");
  ASSERT_TRUE(run_until([&] { return drop.dropped.isNotEmpty(); }));
  t_object *drag = jdrag_fromstring(drop.dropped.toRawUTF8());
  ASSERT_TRUE(drag) << drop.dropped;
  EXPECT_EQ(jdrag_getobject(drag, 0), box);
  EXPECT_STREQ(jdrag_getitemstring(drag, 0, 0, 0), selected->s_name);
  window.removeChildComponent(view.get());
  view.reset();
}

}  // namespace
