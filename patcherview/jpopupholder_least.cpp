// The least of the pop-over holder: a borderless desktop window that shows
// one view's editing surface at the rectangle the view asks for. It keeps the
// settings of its dictionary; dismissing and following the owner view are
// not built.
#include "patcherview/jpopupholder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patcherview.h"

namespace {

// Shows a view's editing surface in a plain desktop window driven by "vis", "invis" and "setrect".
// The holder owns the window and borrows the view, whose surface it looks up whenever it needs it
// and adopts as a child at the first show. Dictionary settings are copied into the struct at
// creation, and the window code here does not consult them. jpopupholder_initclass must run before
// an object can be made.
t_class *s_class = nullptr;

t_symbol *sym(const char *s) { return gensym(s); }

juce::Component *window(t_jpopupholder *x) { return (juce::Component *)x->p_window; }

void *popup_new(t_symbol *, long argc, t_atom *argv) {
  if (argc < 1 || !argv || atom_gettype(argv) != A_OBJ || !atom_getobj(argv)) return nullptr;
  auto *x = (t_jpopupholder *)object_alloc(s_class);
  if (!x) return nullptr;
  x->p_view = (t_object *)atom_getobj(argv);
  x->p_bordercornersize = 0;
  x->p_borderthickness = 0;
  x->p_bordercolor = {0, 0, 0, 0};
  // The second atom is optional, and its class is checked before the cast to a dictionary.
  t_object *d = argc > 1 && atom_gettype(argv + 1) == A_OBJ ? (t_object *)atom_getobj(argv + 1) : nullptr;
  if (d && object_classname(d) == sym("dictionary")) {
    auto *dict = (t_dictionary *)d;
    t_qor_int v = 0;
    // The getters return zero on success, so a missing key leaves the field as it was.
    if (!dictionary_getlong(dict, sym("autodismiss"), &v)) x->p_autodismiss = (char)v;
    if (!dictionary_getlong(dict, sym("followownerview"), &v)) x->p_followownerview = (char)v;
    double f = 0;
    if (!dictionary_getfloat(dict, sym("borderthickness"), &f)) x->p_borderthickness = f;
    if (!dictionary_getfloat(dict, sym("bordercornersize"), &f)) x->p_bordercornersize = f;
    t_qor_int ac = 0;
    t_atom *av = nullptr;
    // Fewer than four atoms keep the transparent colour set above.
    if (!dictionary_getatoms(dict, sym("bordercolor"), &ac, &av) && ac >= 4)
      x->p_bordercolor = {atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), atom_getfloat(av + 3)};
    t_object *owner = nullptr;
    if (!dictionary_getobject(dict, sym("ownerview"), &owner)) x->p_ownerview = owner;
  }
  auto *w = new juce::Component;
  w->setOpaque(true);
  x->p_window = w;
  return x;
}

// Deleting a JUCE component detaches its children without deleting them, so the surface survives.
void popup_free(t_jpopupholder *x) {
  delete window(x);
  x->p_window = nullptr;
}

void popup_vis(t_jpopupholder *x, t_qor_int) {
  juce::Component *w = window(x);
  juce::Component *surface = patcherview_getsurface(x->p_view);
  if (!w || !surface) return;
  // Taken over only if it sits elsewhere, so repeated shows do not add it again.
  if (surface->getParentComponent() != w) w->addAndMakeVisible(surface);
  surface->setBounds(w->getLocalBounds());
  if (!w->isOnDesktop()) w->addToDesktop(juce::ComponentPeer::windowIsTemporary);
  w->setVisible(true);
}

void popup_invis(t_jpopupholder *x, t_qor_int) {
  // The window stays on the desktop, hidden, and keeps the surface, so the next vis has little to
  // redo.
  if (juce::Component *w = window(x)) w->setVisible(false);
}

void popup_setrect(t_jpopupholder *x, const t_rect *r) {
  juce::Component *w = window(x);
  if (!w || !r) return;
  w->setBounds((int)r->x, (int)r->y, (int)r->width, (int)r->height);
  if (juce::Component *surface = patcherview_getsurface(x->p_view))
    if (surface->getParentComponent() == w) surface->setBounds(w->getLocalBounds());
}

}  // namespace

void jpopupholder_initclass(void) {
  // A second call would otherwise register the class twice.
  if (s_class) return;
  t_class *c = class_new("jpopupholder", QOR_METHOD(popup_new), QOR_METHOD(popup_free),
                         sizeof(t_jpopupholder), nullptr, A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(popup_vis), "vis", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(popup_invis), "invis", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(popup_setrect), "setrect", A_CANT, 0);
  class_register(sym("nobox"), c);
  s_class = c;
}
