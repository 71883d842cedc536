// Command attributes whose value keeps a check mark on the matching item.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <utility>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "ui/jmenu.h"

namespace {

// Ties a command's attribute to the check marks of the items showing that command.
// jcommand_addattribute gives the attribute a filter and records how its values are compared with
// an item. On a new value keep_marks looks that up and goes through the items twice by way of
// mark, unchecking those that match the old value and checking those that match the new one.
enum match_kind { kByName, kByNumber, kByIndex };
std::map<std::pair<t_jcommand *, t_symbol *>, match_kind> s_kinds;

bool matches(match_kind kind, const t_atom *value, t_jm_item *item, t_qor_int place) {
  const char *text = item->text ? item->text->s_name : "";
  switch (kind) {
    case kByName: {
      // Symbols compare by pointer, as equal texts share one symbol; a number is printed first, so
      // 3 matches the text "3" and 0.5 matches "0.5".
      if (atom_gettype(value) == A_SYM) return atom_getsym(value) == item->text;
      char number[64];
      atom_gettype(value) == A_FLOAT ? snprintf(number, sizeof number, "%g", atom_getfloat(value))
                                     : snprintf(number, sizeof number, "%ld", (long)atom_getlong(value));
      return !strcmp(number, text);
    }
    case kByNumber: {
      char *end = nullptr;
      const double n = strtod(text, &end);
      // strtod stops at the first character that is not part of a number, so "10 ms" matches 10;
      // end == text means no number was read.
      return end != text && n == atom_getfloat(value);
    }
    case kByIndex:
      return place == atom_getlong(value);
  }
  return false;
}

// Checks the items of the command matching the value, or unchecks them.
struct marking {
  match_kind kind;
  const t_atom *value;
  bool on;
};

void mark_item(t_jm *menu, t_qor_int n, void *data) {
  auto *m = (marking *)data;
  // Items count from 1 but places from 0, so item 1 has place 0.
  if (matches(m->kind, m->value, jm_item(menu, n), n - 1)) jm_checkitem(menu, n, m->on);
}

void mark(t_jcommand *c, match_kind kind, const t_atom *value, bool on) {
  marking m{kind, value, on};
  jmenu_command_eachitem(c, mark_item, &m);
}

t_qor_err keep_marks(t_object *x, t_object *attr, t_qor_int ac, t_atom *av) {
  auto *c = (t_jcommand *)x;
  auto it = s_kinds.find({c, attr_getname(attr)});
  if (it == s_kinds.end() || ac < 1 || !av) return QOR_ERR_NONE;
  t_qor_int oc = 0;
  t_atom *ov = nullptr;
  // The old value goes first, so that an item matching both values ends up checked.
  if (object_attr_getvalueof(x, attr_getname(attr), &oc, &ov) == QOR_ERR_NONE && oc > 0 && ov)
    mark(c, it->second, ov, false);
  if (ov) sysmem_freeptr(ov);
  mark(c, it->second, av, true);
  return QOR_ERR_NONE;
}

}  // namespace

t_qor_err jcommand_addattribute(t_jcommand *command, t_symbol *name, t_symbol *type) {
  if (!command || !name || !*name->s_name || !type) return QOR_ERR_GENERIC;
  match_kind kind;
  if (type == gensym("name")) kind = kByName;
  else if (type == gensym("number")) kind = kByNumber;
  else if (type == gensym("index")) kind = kByIndex;
  else return QOR_ERR_GENERIC;
  t_object *attr = attribute_new(name->s_name, gensym("atom"), 0, nullptr, nullptr);
  if (!attr) return QOR_ERR_GENERIC;
  t_object *filter = attr_filter_proc_new(QOR_METHOD(keep_marks));
  if (filter) attr_filterset(attr, filter);
  if (object_addattr(command, attr)) {
    object_free(attr);
    return QOR_ERR_GENERIC;
  }
  // Recorded before the first set, because keep_marks does nothing for a pair it cannot find here.
  s_kinds[{command, name}] = kind;
  object_attr_setlong(command, name, 0);
  return QOR_ERR_NONE;
}
