/*
 * Turns one menu into a list of entries to show, carries out the entry the user picks, and
 * previews the highlighted one through the view. An entry's id holds the command id in its low 16
 * bits and, for entries generated by the view, the position above them, so choosing and previewing
 * need little beyond the id. Data the view supplies while generating entries travels in the list
 * and is handed back with the choice.
 */
#include "patcherview/circlemenu_items.h"

#include <cstdint>
#include <cstdio>

#include "core/objects/atom.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/object_registry.h"
#include "core/runtime/sysmem.h"
#include "core/objects/symbol.h"

namespace qor_view {

bool CircleMenuItems::hasItems() const {
  for (const CircleMenuEntry &e : entries)
    if (e.kind == CircleMenuEntry::Item) return true;
  return false;
}

// The shift drops the command id and the mask clears the bits that are not part of the index: the
// third generated entry, built with j = 2, gives 2 again.
t_qor_int circlemenu_item_index(t_qor_int id) { return (id >> 16) & ~(t_qor_int)CIRCLEMENU_INDEX_CLEAR; }

namespace {

void add_generated(CircleMenuItems &out, t_jm_item &item, t_jcommand *command, t_object *view, t_object *box) {
  t_qor_int count = 0;
  t_symbol **names = nullptr;
  void **icons = nullptr;
  void *data = nullptr;
  // The view sets this to keep the two arrays; otherwise they are freed here once the texts have
  // been copied.
  char keep = 0;
  if (view)
    object_method(view, command->enummsg, command->enummsg, box, &count, &names, &icons, &data, &keep);
  for (t_qor_int j = 0; names && j < count; ++j) {
    CircleMenuEntry e;
    const char *text = names[j] ? names[j]->s_name : "";
    if (!std::string(text).compare("-")) {
      e.kind = CircleMenuEntry::Separator;
    } else {
      // A leading "!" marks a checked entry and is not shown: "!Red" becomes "Red" with a tick.
      if (*text == '!') {
        e.checked = true;
        ++text;
      }
      e.text = text;
      e.icon = icons ? icons[j] : nullptr;
      e.id = (item.cmdid | (j << 16)) | CIRCLEMENU_GENERATED_ITEM;
    }
    out.entries.push_back(e);
  }
  if (!keep) {
    sysmem_freeptr(names);
    sysmem_freeptr(icons);
  }
  out.itemdata = data;
}

void add_command(CircleMenuItems &out, t_jm *menu, t_qor_int n, t_jm_item &item, t_jcommand *command,
                 t_object *view) {
  // Removes a name left by an earlier item, so that only one stored during the enable call below
  // is picked up.
  if (view) object_obex_chuck(view, gensym("getname"));
  CircleMenuEntry e;
  e.enabled = jcommand_getenable(command, view) != 0;
  e.checked = jmenuitem_getcheck(menu, n) != 0;
  // The view may name the item while answering whether it is enabled.
  t_object *stored = nullptr;
  if (view) object_obex_lookup(view, gensym("getname"), &stored);
  auto *name = (t_symbol *)stored;
  // The view's name comes first if it is not empty, then the command's label, then the item's own
  // text.
  t_symbol *label = name && *name->s_name ? name : command->label ? command->label : item.text;
  e.text = label ? label->s_name : "";
  e.id = item.cmdid;
  if (command->flags & JCOMMAND_HEADER) e.kind = CircleMenuEntry::Header;
  out.entries.push_back(e);
}

}  // namespace

CircleMenuItems circlemenu_collect(t_jm *menu, t_object *view, t_object *box) {
  CircleMenuItems out;
  // Stored before any item is examined, so the view can find the box while it answers.
  if (view) object_obex_store(view, gensym("menu"), box);
  // Menu items count from 1.
  for (t_qor_int n = 1; menu && n <= jm_itemcount(menu); ++n) {
    t_jm_item *item = jm_item(menu, n);
    if (item->flags & JM_ITEM_SEPARATOR) {
      CircleMenuEntry e;
      e.kind = CircleMenuEntry::Separator;
      out.entries.push_back(e);
      continue;
    }
    auto *command = (t_jcommand *)item->command;
    if (!command) {
      std::printf("item without a command index %d\n", (int)(n - 1));
      continue;
    }
    if (command->enummsg && *command->enummsg->s_name)
      add_generated(out, *item, command, view, box);
    else
      add_command(out, menu, n, *item, command, view);
  }
  return out;
}

void circlemenu_choose(t_jm *menu, t_qor_int id, t_object *view, t_object *box, const CircleMenuItems &items) {
  // Splits the id that add_generated or add_command built; plain commands have index 0.
  const t_qor_int itemid = id & 0xffff, index = circlemenu_item_index(id);
  t_qor_int n = 0;
  for (t_qor_int i = 1; menu && i <= jm_itemcount(menu) && !n; ++i)
    if (jm_item(menu, i)->cmdid == itemid) n = i;
  if (!n) {
    std::printf("no menu item found %d %d\n", (int)itemid, (int)index);
    return;
  }
  t_jm_item *item = jm_item(menu, n);
  auto *command = (t_jcommand *)item->command;
  if (!command) return;
  t_symbol *qor = gensym("qor");
  if (command->target == qor) {
    t_object *app = qor->s_thing;
    if (!object_islive(app)) return;
    t_atom rv;
    if (command->flags & JCOMMAND_TOGGLE) {
      t_atom value;
      // Sends the opposite of the current check mark, so choosing a checked item turns it off.
      atom_setlong(&value, jmenuitem_getcheck(menu, n) ? 0 : 1);
      object_method_typed(app, command->name, 1, &value, &rv);
      // Quiet toggles skip the "optionsdirty" message that other application commands end with.
      if (command->flags & JCOMMAND_TOGGLE_QUIET) return;
    } else {
      jmenu_command_process(command, itemid, nullptr);
    }
    object_method_typed(app, gensym("optionsdirty"), 0, nullptr, &rv);
    return;
  }
  if (!view) return;
  t_atom args[4];
  atom_setlong(args, index);
  t_symbol *text = item->text ? item->text : gensym("");
  for (const CircleMenuEntry &e : items.entries)
    if (e.kind == CircleMenuEntry::Item && e.id == id) text = gensym(e.text.c_str());
  atom_setsym(args + 1, text);
  atom_setobj(args + 2, box);
  atom_setobj(args + 3, items.itemdata);
  t_atom rv;
  object_method_typed(view, command->name, 4, args, &rv);
}

void CircleMenuPreview::highlight(const CircleMenuEntry &entry, bool lit) {
  if (!lit) {
    // Rows report asynchronously, so the next row may have started its preview before this one
    // goes dark. Comparing ids keeps that newer preview running.
    if (entry.id == trackedId) end();
    return;
  }
  if (entry.kind != CircleMenuEntry::Item || !entry.id || entry.text.empty()) return;
  // Entries from plain commands only show their clue and are not tracked, so end has nothing to
  // undo for them.
  if (!(entry.id & CIRCLEMENU_GENERATED_ITEM)) {
    jmenu_showcmdclue(entry.id & 0xffff);
    return;
  }
  t_jcommand *command = jcommand_fromid(entry.id & 0xffff);
  if (!command || !view) return;
  object_method(view, gensym("enumitemtrack"), command->name, box, gensym(entry.text.c_str()),
                (void *)(intptr_t)circlemenu_item_index(entry.id));
  trackedId = entry.id;
  tracked = command;
}

void CircleMenuPreview::end() {
  // A null text tells the view that tracking is over. Clearing the fields afterwards makes a
  // second call harmless, as when a row goes dark and the popup's callback then ends the preview
  // too.
  if (tracked && view) object_method(view, gensym("enumitemtrack"), tracked->name, box, nullptr, (void *)0);
  tracked = nullptr;
  trackedId = 0;
}

}  // namespace qor_view
