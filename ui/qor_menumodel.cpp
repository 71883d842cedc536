// Menu trees as toolkit menus and the menu-bar model.
#include "ui/qor_menumodel.h"

#include "core/objects/object.h"
#include "core/objects/object_registry.h"
#include "core/objects/symbol.h"
#include "ui/jmenu_shortcut.h"

namespace {

juce::PopupMenu build(t_jm *menu, bool forPopup, int &freeId, int depth) {
  juce::PopupMenu out;
  if (!menu || depth > 16) return out;  // a menu that holds itself ends here
  for (t_atom_long n = 1; n <= jm_itemcount(menu); ++n) {
    t_jm_item *item = jm_item(menu, n);
    const juce::String text = juce::String::fromUTF8(item->text ? item->text->s_name : "");
    const bool enabled = item->flags & JM_ITEM_ENABLED, checked = item->flags & JM_ITEM_CHECKED;
    if (item->flags & JM_ITEM_SEPARATOR) {
      out.addSeparator();
    } else if (item->submenu) {
      out.addSubMenu(text, build(item->submenu, forPopup, freeId, depth + 1), enabled, nullptr, checked);
    } else if (item->flags & JM_ITEM_HEADER) {
      out.addSectionHeader(text);
    } else {
      juce::PopupMenu::Item entry(text);
      entry.itemID = item->cmdid > 0 ? (int)item->cmdid : freeId++;
      entry.isEnabled = enabled;
      entry.isTicked = checked;
      auto *command = (t_jcommand *)item->command;
      if (!forPopup && command) {
        const juce::KeyPress key = jmenu_shortcut_keypress(command->keys);
        if (key.isValid()) entry.shortcutKeyDescription = key.getTextDescriptionWithIcons();
      }
      out.addItem(entry);
    }
  }
  return out;
}

}  // namespace

juce::PopupMenu jm_jucemenu(t_jm *menu, bool forPopup) {
  int freeId = kQorMenuFreeIds;
  return build(menu, forPopup, freeId, 0);
}

juce::StringArray QorMenuModel::getMenuBarNames() {
  juce::StringArray names;
  for (t_atom_long i = 0; bar_ && i < bar_->count; ++i)
    if (t_jm *m = jmenubar_getmenu(bar_, i)) names.add(juce::String::fromUTF8(m->title ? m->title->s_name : ""));
  return names;
}

juce::PopupMenu QorMenuModel::getMenuForIndex(int index, const juce::String &) {
  t_jm *menu = jmenubar_getmenu(bar_, index);
  if (!menu) return {};
  t_object *qor = gensym("qor")->s_thing;
  if (object_islive(qor) && zgetfn(qor, gensym("updatemenu"))) object_method(qor, gensym("updatemenu"), menu);
  return jm_jucemenu(menu, false);
}

void QorMenuModel::menuItemSelected(int id, int) { jcommand_choose(jcommand_fromid(id)); }
