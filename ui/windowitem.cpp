// Window-menu entries and the walk over all windows.
#include "ui/windowitem.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "patcher/accessors.h"
#include "patcher/ui_services.h"
#include "ui/jwind.h"

namespace {

// Null until windowitem_initclass runs, and its being set is what makes later calls return early.
t_class *s_class = nullptr;

void *windowitem_make(t_symbol *, long, t_atom *) { return object_alloc(s_class); }

// A null item, a missing owner and an absent or empty title all give "<untitled>".
std::string menu_title(t_windowitem *x) {
  t_symbol *title = x && x->w_object ? object_attr_getsym(x->w_object, gensym("title")) : nullptr;
  return title && *title->s_name ? title->s_name : "<untitled>";
}

}  // namespace

void windowitem_initclass(void) {
  if (s_class) return;
  s_class = class_new("windowitem", QOR_METHOD(windowitem_make), nullptr, sizeof(t_windowitem), nullptr, A_GIMME, 0);
  class_register(gensym("nobox"), s_class);
}

t_windowitem *windowitem_new(t_object *object, t_qor_int data) {
  windowitem_initclass();
  auto *x = (t_windowitem *)object_alloc(s_class);
  if (!x) return nullptr;
  // No reference is taken here, and titles are read through this pointer on each call, so the
  // owner must outlive the item.
  x->w_object = object;
  x->w_data = (int32_t)data;
  return x;
}

void windowitem_setdata(t_windowitem *x, t_qor_int value) {
  if (x) x->w_data = (int32_t)value;
}

// A null item matches nothing, not even 0.
t_qor_int windowitem_matchdata(t_windowitem *x, t_qor_int value) { return x && x->w_data == value; }

void windowitem_makemenutitle(t_windowitem *x, char *buffer, size_t size) {
  // Cuts and terminates: size 5 turns "<untitled>" into "<unt". The "%s" keeps percent signs in a
  // title literal.
  if (buffer && size) snprintf(buffer, size, "%s", menu_title(x).c_str());
}

t_qor_int windowitem_comparetitles(t_windowitem *a, t_windowitem *b) {
  const int c = strcmp(menu_title(a).c_str(), menu_title(b).c_str());
  // Narrows strcmp's result to exactly -1, 0 or 1.
  return c < 0 ? -1 : c > 0;
}

void windowlist_traverse(t_qor_int (*fn)(t_object *, void *), void *data) { jwind_iterate(nullptr, fn, data); }

// Hides the windows of subpatchers' views: their patchers have a parent.
void windowlist_hidesubwindows(void) {
  // Counting down keeps the indexes still to visit valid if hiding a window shortens the list.
  for (t_qor_int i = jwind_getcount() - 1; i >= 0; i--) {
    auto *w = (t_jwind *)jwind_getat(i);
    t_object *owner = w ? w->w_owner : nullptr;
    // Symbols are unique per name, so comparing pointers suffices.
    t_object *patcher = owner && object_classname(owner) == gensym("patcherview") ? patcherview_get_patcher(owner) : nullptr;
    if (patcher && jpatcher_get_parentpatcher(patcher)) object_method(w, gensym("invis"), (void *)0);
  }
}
