// Showing pop-up menus and measuring them. A shown menu's window takes the
// menu's own look, which other windows never see; measuring asks item
// components that are in no window yet, so it makes the menu's look the
// default while it runs.
#include <math.h>

#include "graphics/jdesktop_juce.h"
#include "graphics/jpopupmenu_juce.h"
#include "graphics/graphics_hooks.h"

namespace {

using juce::PopupMenu;

// Turns points, rectangles and boxes into screen areas and shows a menu at them. The popup
// functions all end in jpopupmenu_show, which either asks the chooser or opens the toolkit's menu.
// Placing a menu left of a point needs its size first, so that path runs through
// jpopupmenu_estimatesize, where this class swaps in the menu's look and its destructor puts the
// previous one back.
class DefaultLook {
 public:
  explicit DefaultLook(t_jpopupmenu *menu) : previous_(&juce::LookAndFeel::getDefaultLookAndFeel()) {
    if (menu && menu->look) juce::LookAndFeel::setDefaultLookAndFeel(menu->look.get());
  }
  ~DefaultLook() { juce::LookAndFeel::setDefaultLookAndFeel(previous_); }

 private:
  juce::LookAndFeel *previous_;
};

t_jpopupmenu_chooser s_chooser = nullptr;
void *s_chooser_arg = nullptr;

juce::Rectangle<int> area_of(double x, double y, double w, double h) { return {(int)x, (int)y, (int)w, (int)h}; }

}  // namespace

juce::Rectangle<int> jpopupmenu_leftofpt_area(int w, int h, double x, double y) {
  // For a 200 x 100 menu at 500, 300 the area is 100 x 15 at 300, 235. Its bottom is at 250, so a
  // menu hung below it spans 250 to 350, centred on 300, and ends at 500.
  return area_of(x - w, y - h / 2 - 15, w / 2, 15);
}

void jpopupmenu_estimatesize(t_jpopupmenu *menu, t_qor_int *width, t_qor_int *height) {
  int w = 0, h = 0;
  if (menu) {
    // The swap has to outlive the loop, because each getIdealSize looks up the default look.
    DefaultLook swap(menu);
    juce::LookAndFeel &look = jpopupmenu_look(menu);
    const PopupMenu::Options options;
    const int border = look.getPopupMenuBorderSizeWithOptions(options);
    for (PopupMenu::MenuItemIterator it(menu->menu); it.next();) {
      const PopupMenu::Item &item = it.getItem();
      int iw = 80, ih = 16;
      if (item.customComponent) item.customComponent->getIdealSize(iw, ih);
      else look.getIdealPopupMenuItemSizeWithOptions(item.text, item.isSeparator, 0, iw, ih, options);
      // Items are measured as one column: the widest sets the width and the heights add up. Items
      // of 120 x 20 and 90 x 20 with a border of 2 give 124 x 44.
      w = juce::jmax(w, iw);
      h += juce::jlimit(1, 600, ih);
    }
    w += border * 2;
    h += border * 2;
  }
  if (width) *width = w;
  if (height) *height = h;
}

void jpopupmenu_setchooser(t_jpopupmenu_chooser fn, void *arg) {
  s_chooser = fn;
  s_chooser_arg = arg;
}

t_qor_int jpopupmenu_show(t_jpopupmenu *menu, juce::Rectangle<int> area, t_qor_int defitem) {
  if (!menu || menu->menu.getNumItems() == 0) return 0;
  // The chooser comes before the display test, so it also answers headless, but it is not asked
  // about an empty menu.
  if (s_chooser) return s_chooser(s_chooser_arg, menu, defitem);
  if (!jdesktop_has_display()) return 0;
  const auto options = PopupMenu::Options().withTargetScreenArea(area).withItemThatMustBeVisible((int)defitem);
  return menu->menu.showMenu(options);
}

t_qor_int jpopupmenu_popup(t_jpopupmenu *menu, double x, double y, t_qor_int defitem) {
  return jpopupmenu_show(menu, area_of(x, y, 1, 1), defitem);
}

t_qor_int jpopupmenu_popup_belowrect(t_jpopupmenu *menu, double x, double y, double width, double height,
                                       t_qor_int defitem) {
  return jpopupmenu_show(menu, area_of(x, y, width, height), defitem);
}

t_qor_int jpopupmenu_popup_leftofpt(t_jpopupmenu *menu, double x, double y, t_qor_int defitem,
                                      t_qor_int compact) {
  if (!menu) return 0;
  // This must precede the measuring, as both values change the item sizes. They stay in the look
  // afterwards; a menu without its own look is left alone.
  if (compact && menu->look) {
    menu->look->menuItemHeightFactor = 1.3;
    menu->look->menuLeftMargin = 5;
  }
  t_qor_int w = 0, h = 0;
  jpopupmenu_estimatesize(menu, &w, &h);
  return jpopupmenu_show(menu, jpopupmenu_leftofpt_area((int)w, (int)h, x, y), defitem);
}

t_qor_int jpopupmenu_popup_nearbox(t_jpopupmenu *menu, t_object *box, t_object *view, t_qor_int defitem) {
  if (!menu || !box || !view) return 0;
  t_rect r = {0, 0, 0, 0};
  graphicshook_box_rect_for_view(box, view, &r);
  int sx = 0, sy = 0;
  jdesktop_canvastoscreen(view, r.x, r.y, &sx, &sy);
  return jpopupmenu_show(menu, area_of(sx, sy, r.width, r.height), defitem);
}

t_qor_int jpopupmenu_popup_abovebox(t_jpopupmenu *menu, t_object *box, t_object *view, double xoffset,
                                      t_qor_int defitem) {
  if (!menu || !box || !view) return 0;
  t_rect r = {0, 0, 0, 0};
  graphicshook_box_rect_for_view(box, view, &r);
  int sx = 0, sy = 0;
  jdesktop_canvastoscreen(view, r.x + xoffset, r.y, &sx, &sy);
  const double x = sx + xoffset;  // the offset counts before and after the conversion
  t_rect monitor;
  jmonitor_getdisplayrect_forpoint(1, x, sy, &monitor);
  // The area reaches down to the monitor's bottom, leaving no room below, so the toolkit opens the
  // menu above it. On a monitor from 0 to 1080 with sy 600, it is 480 high.
  return jpopupmenu_show(menu, area_of(x, sy, r.width, monitor.y + monitor.height - sy), defitem);
}

void jpopupmenu_closeall(void) { PopupMenu::dismissAllActiveMenus(); }
