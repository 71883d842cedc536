// The least font panel object: it keeps its targets and whether it was asked
// to show, with no panel on screen yet.
#include <cstring>

#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "patcher/toolwindows_services.h"
#include "toolwindows/fontpanel.h"

namespace {

t_class *s_class = nullptr;
// The one instance, made at the first request and kept from then on.
t_fontpanel *s_instance = nullptr;

// The atoms are copied because callers free their array after the call. A count of zero or less,
// or a null array, leaves the panel without targets. The view is kept as a plain pointer.
void fontpanel_set(t_fontpanel *x, t_qor_int count, t_atom *targets, t_object *view) {
  sysmem_freeptr(x->targets);
  x->targets = nullptr;
  x->count = count > 0 && targets ? count : 0;
  if (x->count) {
    x->targets = (t_atom *)sysmem_newptr(x->count * (long)sizeof(t_atom));
    if (x->targets) std::memcpy(x->targets, targets, x->count * sizeof(t_atom));
    else x->count = 0;
  }
  x->view = view;
}

// Showing and hiding just record the request in the flag.
void fontpanel_show(t_fontpanel *x) { x->visible = 1; }
void fontpanel_hide(t_fontpanel *x) { x->visible = 0; }

}  // namespace

// The class is registered once, before the first instance is allocated from it.
t_object *fontpanel_getinstance(void) {
  if (!s_class) {
    s_class = class_new("fontpanel", nullptr, nullptr, sizeof(t_fontpanel), nullptr, 0);
    class_addmethod(s_class, QOR_METHOD(fontpanel_set), "set", A_CANT, 0);
    class_addmethod(s_class, QOR_METHOD(fontpanel_show), "show", A_CANT, 0);
    class_addmethod(s_class, QOR_METHOD(fontpanel_hide), "hide", A_CANT, 0);
    class_register(gensym("nobox"), s_class);
  }
  if (!s_instance) s_instance = (t_fontpanel *)object_alloc(s_class);
  return (t_object *)s_instance;
}
