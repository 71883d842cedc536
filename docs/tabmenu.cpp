// The tab action menu: one entry per menu line (separators and headers
// included), the line's item id its position plus one.
#include "docs/tabmenu.h"

#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "docs/objectinfo.h"
#include "graphics/jpopupmenu.h"
#include "projects/filekind.h"
#include "ui/jmenu.h"

namespace {

struct Entry {
  t_jcommand *command = nullptr;        // none for separators and headers
  const t_objectinfo *record = nullptr;  // an expanded line's record
};

bool has_text(const t_symbol *s) { return s && s->s_name[0]; }

std::string line_text(const t_objectinfo &r) {
  const char *name = r.name ? r.name->s_name : "";
  if (!has_text(r.digest)) return name;
  if (r.dragrole == gensym("object")) return std::string(" ") + name + " - " + r.digest->s_name;
  return r.digest->s_name;
}

}  // namespace

void tabmenu_popup(t_object *view, const char *, t_qor_int x, t_qor_int y) {
  t_jm *menu = jmenu_lookup(gensym("tab_actionmenu"));
  if (!view || !menu) return;
  t_jpopupmenu *pop = jpopupmenu_create();
  jpopupmenu_setstandardstyle(pop, JPOPUPMENU_STYLE_DARK, 10.5, 24);
  std::vector<Entry> entries;
  std::vector<t_objectinfo *> kept;  // the expansions, freed when the menu is gone
  for (t_qor_int i = 0; i < menu->count; ++i) {
    const t_jm_item &item = menu->items[i];
    if (item.flags & JM_ITEM_SEPARATOR) {
      jpopupmenu_addseperator(pop);
      entries.push_back({});
      continue;
    }
    auto *command = (t_jcommand *)item.command;
    if (!command) continue;
    if (!has_text(command->enummsg)) {
      entries.push_back({command, nullptr});
      jpopupmenu_additem(pop, (t_qor_int)entries.size(), command->label ? command->label->s_name : "", nullptr, 0,
                         0, nullptr);
      continue;
    }
    long count = 0;
    t_objectinfo *records = nullptr;
    t_symbol *header = nullptr;
    object_method(view, command->enummsg, &count, &records, &header);
    if (records) kept.push_back(records);
    if (has_text(header)) {
      jpopupmenu_addheader(pop, header->s_name);
      entries.push_back({});
    }
    for (long r = 0; records && r < count; ++r) {
      entries.push_back({command, records + r});
      t_jsurface *icon = has_text(records[r].dragrole) ? filekind_nametoicon(records[r].dragrole) : nullptr;
      jpopupmenu_additem(pop, (t_qor_int)entries.size(), line_text(records[r]).c_str(), nullptr, 0, 0, icon);
    }
  }
  const t_qor_int chosen = jpopupmenu_popup(pop, (double)x, (double)y, 0);
  if (chosen > 0 && chosen <= (t_qor_int)entries.size() && entries[chosen - 1].command) {
    const Entry &e = entries[chosen - 1];
    t_atom av[2];
    t_qor_int ac = 0;
    if (e.record) {
      atom_setsym(av, e.record->name ? e.record->name : gensym(""));
      atom_setsym(av + 1, e.record->dragrole ? e.record->dragrole : gensym(""));
      ac = 2;
    }
    object_method_typed(view, e.command->name, ac, ac ? av : nullptr, nullptr);
  }
  jpopupmenu_destroy(pop);
  for (t_objectinfo *records : kept) sysmem_freeptr(records);
}
