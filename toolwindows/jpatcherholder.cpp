// The "jpatcherholder" object: the window messages of a held view.
#include "toolwindows/jpatcherholder.h"

#include <cstddef>

#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "patcher/accessors.h"
#include "toolwindows/patcherholder_components.h"

using qor_tool::JPatcherHolderComponent;

namespace {

// Puts a JPatcherHolderComponent behind an object, so that a held view's window can be driven by
// named messages. holder_new builds the component from the view, the target and the owner, and the
// object owns it until holder_free; the handlers in between reach it through window().
// jpatcherholder_initclass has to run before the first object is made, since holder_new allocates
// from s_class.
t_class *s_class = nullptr;

JPatcherHolderComponent *window(t_jpatcherholder *x) { return (JPatcherHolderComponent *)x->h_window; }

t_object *object_arg(const t_atom *a) { return atom_gettype(a) == A_OBJ ? (t_object *)atom_getobj(a) : nullptr; }

void *holder_new(t_symbol *, long argc, t_atom *argv) {
  // The arguments are checked before anything is allocated, so a refusal leaves nothing to free.
  // The owner goes to the component alone and is not kept in the struct.
  if (argc < 3 || !argv || !object_arg(argv) || !object_arg(argv + 1) || !object_arg(argv + 2)) return nullptr;
  auto *x = (t_jpatcherholder *)object_alloc(s_class);
  if (!x) return nullptr;
  x->h_view = object_arg(argv);
  x->h_target = object_arg(argv + 1);
  auto *w = new JPatcherHolderComponent(x->h_view, x->h_target, object_arg(argv + 2));
  x->h_window = w;
  t_rect r{0, 0, 0, 0};
  patcherview_get_rect(x->h_view, &r);
  w->setrect(r);
  return x;
}

void holder_free(t_jpatcherholder *x) {
  JPatcherHolderComponent *w = window(x);
  // Cleared before the delete, so a message that arrives while the component is being destroyed
  // finds no window and does nothing.
  x->h_window = nullptr;
  delete w;  // the held patcher's component is detached first (its destructor)
}

void holder_vis(t_jpatcherholder *x) {
  if (JPatcherHolderComponent *w = window(x)) w->vis();
}

void holder_invis(t_jpatcherholder *x) {
  if (JPatcherHolderComponent *w = window(x)) w->invis();
}

void holder_settitle(t_jpatcherholder *) {}

void holder_getrect(t_jpatcherholder *x, t_rect *r) {
  if (JPatcherHolderComponent *w = window(x); w && r) *r = w->getrect();
}

void holder_setrect(t_jpatcherholder *x, t_rect *r) {
  if (JPatcherHolderComponent *w = window(x); w && r) w->setrect(*r);
}

void holder_getdefaultfocuscomponent(t_jpatcherholder *x, void **component) {
  // The cast to the base class comes before the pointer turns into void, because a base part can
  // lie at another address than the whole object. Without a window the result is null.
  if (component) *component = static_cast<juce::Component *>(window(x));
}

t_qor_int holder_paintsbackground(t_jpatcherholder *) { return 1; }

}  // namespace

void jpatcherholder_initclass(void) {
  if (s_class) return;
  t_class *c = class_new("jpatcherholder", QOR_METHOD(holder_new), QOR_METHOD(holder_free),
                         sizeof(t_jpatcherholder), nullptr, A_GIMME, 0);
  class_obexoffset_set(c, offsetof(t_jpatcherholder, h_obex));
  const struct {
    method fn;
    const char *name;
  } rows[] = {{QOR_METHOD(holder_vis), "vis"},
              {QOR_METHOD(holder_invis), "invis"},
              {QOR_METHOD(holder_settitle), "settitle"},
              {QOR_METHOD(holder_getrect), "getrect"},
              {QOR_METHOD(holder_setrect), "setrect"},
              {QOR_METHOD(holder_getdefaultfocuscomponent), "getdefaultfocuscomponent"},
              {QOR_METHOD(holder_paintsbackground), "paintsbackground"}};
  for (const auto &row : rows) class_addmethod(c, row.fn, row.name, A_CANT, 0);
  class_register(gensym("nobox"), c);
  s_class = c;
}
