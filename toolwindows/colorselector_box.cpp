// The colorselector box: a colour picker with swatches inside a patcher,
// whose colour is the box's `color` attribute.
#include <stddef.h>

#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "graphics/jgraphics_juce.h"
#include "patcher/jbox.h"
#include "toolwindows/jcolourselector.h"

namespace {

// Keeps a JUCE picker and a box's color attribute in step. A change in the picker reaches the
// listener, which sets the attribute; the setter stores four doubles and shows them in the picker,
// so a list message and the picker share one path. An attr_modified notice from the box itself
// then passes the colour on to the panel. The picker comes and goes with patcher views, while the
// stored colour lasts as long as the box, so each new picker is loaded from it.
struct t_colorselector;

// Hands the picker's changes back to its box.
class ColorSelectorListener : public juce::ChangeListener {
 public:
  explicit ColorSelectorListener(t_colorselector *box) : box(box) {}
  void changeListenerCallback(juce::ChangeBroadcaster *source) override;
  t_colorselector *box;
};

struct t_colorselector {
  t_jbox box;
  // Null while no view has accepted a picker, so uses of it are guarded.
  qor_tool::ColourSelectorWithSwatches *picker;
  ColorSelectorListener *listener;
  double color[4];
  // Borrowed: the box calls it but does not free it. Null turns forwarding off.
  t_object *panel;
};

t_class *s_class;

juce::Colour colour_of(const t_colorselector *x) {
  const t_jrgba c = {x->color[0], x->color[1], x->color[2], x->color[3]};
  return juce_color_from_jrgba(&c);
}

void ColorSelectorListener::changeListenerCallback(juce::ChangeBroadcaster *source) {
  // A broadcaster that is not a colour selector is ignored.
  auto *picker = dynamic_cast<qor_tool::JColourSelector *>(source);
  if (!picker) return;
  const t_jrgba c = jrgba_from_juce_color(picker->getCurrentColour());
  t_atom av[4];
  atom_setfloat(av, c.red);
  atom_setfloat(av + 1, c.green);
  atom_setfloat(av + 2, c.blue);
  atom_setfloat(av + 3, c.alpha);
  object_attr_setvalueof(box, gensym("color"), 4, av);
}

// Reads four atoms without looking at ac, so callers must have checked the count first, as
// colorselector_setcolor does.
void store(t_colorselector *x, t_qor_int ac, t_atom *av) {
  for (int i = 0; i < 4; i++) x->color[i] = atom_getfloat(av + i);
  if (x->picker) x->picker->setCurrentColour(colour_of(x), true);
}

t_qor_err colorselector_setcolor(t_colorselector *x, void *, t_qor_int ac, t_atom *av) {
  // Fewer than four atoms leave the colour as it was, and the call still reports no error.
  if (ac >= 4 && av) store(x, ac, av);
  return QOR_ERR_NONE;
}

t_qor_err colorselector_getcolor(t_colorselector *x, void *, t_qor_int *ac, t_atom **av) {
  if (!ac || !av) return QOR_ERR_GENERIC;
  // The caller's array is reused only if it has room for four atoms. With *ac at 2, a new array
  // replaces the pointer and *ac becomes 4.
  if (!*av || *ac < 4) *av = (t_atom *)sysmem_newptr(4 * sizeof(t_atom));
  *ac = 4;
  for (int i = 0; i < 4; i++) atom_setfloat(*av + i, x->color[i]);
  return QOR_ERR_NONE;
}

void colorselector_list(t_colorselector *x, t_symbol *, t_qor_int ac, t_atom *av) {
  if (ac >= 4 && av) object_attr_setvalueof(x, gensym("color"), 4, av);
}

void colorselector_setpanel(t_colorselector *x, t_object *panel) { x->panel = panel; }

t_qor_err colorselector_notify(t_colorselector *x, t_symbol *s, t_symbol *msg, void *sender, void *data) {
  // Only the box's own color change is consumed here; everything else goes on to jbox_notify.
  if (sender == x && msg == gensym("attr_modified") && data &&
      (t_symbol *)object_method(data, gensym("getname")) == gensym("color")) {
    // The panel receives a pointer to the box's own four doubles, not a copy.
    if (x->panel) object_method(x->panel, gensym("colorchanged"), x->color);
    return QOR_ERR_NONE;
  }
  return jbox_notify(&x->box, s, msg, sender, data);
}

// Each view that shows the box owns the picker it was handed; the box follows
// the newest one and leaves the others to their views.
void colorselector_newpatcherview(t_colorselector *x, t_object *view) {
  juce::Component *component = nullptr;
  if (view) object_method(view, gensym("getcomponent"), &component);
  if (!component) return;
  // The listener must leave the old picker before it is deleted, or that picker would keep a
  // dangling pointer to it.
  if (x->picker && x->listener) x->picker->removeChangeListener(x->listener);
  x->picker = nullptr;
  delete x->listener;
  x->listener = nullptr;
  auto *picker = new qor_tool::ColourSelectorWithSwatches(31, 4, 7);
  picker->setBoxMode(true);
  picker->setVisible(true);
  // The view is handed the picker and then asked for it back; getting the same pointer shows that
  // it was accepted.
  object_method(view, gensym("setcontainedcomponent"), x, picker);
  juce::Component *placed = nullptr;
  object_method(view, gensym("getcontainedcomponent"), x, &placed);
  if (placed != picker) {  // the view has no place for it
    delete picker;
    return;
  }
  x->picker = picker;
  x->listener = new ColorSelectorListener(x);
  // The stored colour is loaded before the listener is attached, so this first setting is not
  // taken for a user's change.
  x->picker->setCurrentColour(colour_of(x), true);
  x->picker->addChangeListener(x->listener);
}

void colorselector_freepatcherview(t_colorselector *x, t_object *) {
  // Only the registration ends here; the listener object stays until the next picker replaces it
  // or the box is freed.
  if (x->picker && x->listener) x->picker->removeChangeListener(x->listener);
  x->picker = nullptr;
}

void colorselector_nothing(t_colorselector *, t_object *) {}

void *colorselector_new(t_symbol *, t_qor_int argc, t_atom *argv) {
  t_dictionary *d = (t_dictionary *)object_dictionaryarg(argc, argv);
  auto *x = (t_colorselector *)object_alloc(s_class);
  if (!x) return nullptr;
  if (jbox_new(&x->box, 67, argc, argv) != QOR_ERR_NONE) {
    object_free(x);
    return nullptr;
  }
  x->box.b_firstin = &x->box.b_ob;
  // Opaque black is the default; it is set before the dictionary is read so that a saved colour
  // overrides it.
  x->color[0] = x->color[1] = x->color[2] = 0;
  x->color[3] = 1;
  if (d) attr_dictionary_process(x, d);
  jbox_ready(&x->box);
  return x;
}

void colorselector_free(t_colorselector *x) {
  jbox_free(&x->box);
  delete x->picker;
  delete x->listener;
}

}  // namespace

void colorselector_initclass(void) {
  if (s_class) return;
  t_class *c = class_new("colorselector", QOR_METHOD(colorselector_new), QOR_METHOD(colorselector_free),
                         sizeof(t_colorselector), nullptr, A_GIMME, 0);
  c->c_flags |= QOR_CLASS_TAKESDICT;
  jbox_initclass(c, 0);
  class_addmethod(c, QOR_METHOD(colorselector_notify), "notify", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(colorselector_nothing), "patcherview_vis", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(colorselector_nothing), "patcherview_invis", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(colorselector_newpatcherview), "newpatcherview", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(colorselector_freepatcherview), "freepatcherview", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(colorselector_setpanel), "setpanel", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(colorselector_list), "list", A_GIMME, 0);
  // Both accessors are custom: the setter also has to update the picker, which a plain write at
  // the offset would not do.
  class_addattr(c, attr_offset_array_new("color", gensym("float64"), 4, 0, QOR_METHOD(colorselector_getcolor),
                                         QOR_METHOD(colorselector_setcolor), 0, offsetof(t_colorselector, color)));
  class_attr_addattr_parse(c, "color", "paint", gensym("long"), 0, "1");
  class_register(gensym("box"), c);
  s_class = c;
}
