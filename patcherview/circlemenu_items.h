// The items one segment of the circular menu offers for a box, read from a
// menu of the interface file, and what choosing one of them sends.
#pragma once

#include <string>
#include <vector>

#include "core/objects/qor_types.h"
#include "ui/jmenu.h"

namespace qor_view {

// Item ids of generated lists carry this bit, their place in the list in
// the upper half and the menu item's id in the lower 16 bits.
enum { CIRCLEMENU_GENERATED_ITEM = 1 << 30, CIRCLEMENU_INDEX_CLEAR = 0x4000 };

struct CircleMenuEntry {
  enum Kind { Item, Separator, Header } kind = Item;
  t_qor_int id = 0;
  std::string text;
  bool checked = false;
  bool enabled = true;
  void *icon = nullptr;
};

struct CircleMenuItems {
  std::vector<CircleMenuEntry> entries;
  void *itemdata = nullptr;  // what the last generated list returned
  bool hasItems() const;
};

// The entries of the menu for the box in the view: commands asked whether
// they are enabled, generated lists asked from the view by their message.
CircleMenuItems circlemenu_collect(t_jm *menu, t_object *view, t_object *box);

// The generated item's place in its list, from a chosen id.
t_qor_int circlemenu_item_index(t_qor_int id);

// Runs the choice of that id from the menu: a command of the `qor` receiver
// as the menu bar would (a toggle with the opposite of the item's check
// mark), then "optionsdirty" unless the command is a quiet toggle; any other
// command to the view with the index, the chosen entry's text, the box and
// the item data of the items shown.
void circlemenu_choose(t_jm *menu, t_qor_int id, t_object *view, t_object *box, const CircleMenuItems &items);

// Follows the highlighted row of an open menu: a generated row is previewed
// through the view's "enumitemtrack" with its command's message, any other
// row shows its command's clue; the preview ends when the previewed row
// loses the highlight or the menu closes (end).
class CircleMenuPreview {
 public:
  CircleMenuPreview(t_object *view, t_object *box) : view(view), box(box) {}
  void highlight(const CircleMenuEntry &entry, bool lit);
  void end();

 private:
  t_object *view, *box;
  t_qor_int trackedId = 0;
  t_jcommand *tracked = nullptr;
};

}  // namespace qor_view
