// The tab action menu: one entry per menu line (separators and headers
// included), the line's item id its position plus one.
#include "docs/tabmenu.h"

#include <string>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/class.h"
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

// Whether the view answers the message on the typed road: a typed method, or a
// direct-call one with a typed wrapper.
bool answers_typed(t_object *view, t_symbol *message) {
  t_class *c = object_class(view);
  t_messlist *m = c ? class_fastmess(c, message) : nullptr;
  return m && ((unsigned char)m->m_type[0] != A_CANT || class_typedwrapper_get(c, message));
}

// A chosen line: its message goes to the view when the view answers it typed;
// a plain command the view does not answer runs for the view's window as the
// menus run it, at its own target.
void run(t_object *view, const Entry &e) {
  t_atom av[2];
  t_qor_int ac = 0;
  if (e.record) {
    atom_setsym(av, e.record->name ? e.record->name : gensym(""));
    atom_setsym(av + 1, e.record->dragrole ? e.record->dragrole : gensym(""));
    ac = 2;
  }
  if (e.record || answers_typed(view, e.command->name))
    object_method_typed(view, e.command->name, ac, ac ? av : nullptr, nullptr);
  else
    jmenu_command_process(e.command, e.command->id, object_method_answer(view, gensym("getwind")));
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
  if (chosen > 0 && chosen <= (t_qor_int)entries.size() && entries[chosen - 1].command)
    run(view, entries[chosen - 1]);
  jpopupmenu_destroy(pop);
  for (t_objectinfo *records : kept) sysmem_freeptr(records);
}
