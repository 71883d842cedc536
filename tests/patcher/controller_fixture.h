// Controller tests: a patcher of three plain boxes with its controller, the
// patcher's dictionary as text and small look-ups.
#pragma once

#include <stddef.h>

#include <new>
#include <string>
#include <vector>

#include "core/objects/attr_access.h"
#include "core/objects/linklist.h"
#include "core/runtime/jsonwriter.h"
#include "core/runtime/sysmem.h"
#include "jbox_fixture.h"
#include "patcher/controller.h"
#include "patcher/patcher_connect.h"
#include "patcher/patcher_write.h"

namespace jbox_test {

// The patcher's dictionary as JSON text.
inline std::string patcher_text(t_jpatcher *p) {
  // The writer's class is set up once per process, on the first call, before anything is
  // serialised.
  static bool ready = [] {
    jsonwriter_initclass();
    return true;
  }();
  (void)ready;
  t_dictionary *d = dictionary_new();
  jpatcher_appendtodictionary(p, d);
  t_handle h = nullptr;
  dictionary_serializeblob(d, &h);
  // The text is copied into the string before the handle is freed. A missing or empty handle gives
  // an empty string.
  std::string t = h && *h ? std::string(*h) : "";
  if (h) sysmem_freehandle(h);
  object_free(d);
  return t;
}

inline t_jpatchercontroller *controller_of(t_jpatcher *p) { return (t_jpatchercontroller *)p->p_controller; }

inline t_rect rect_named(t_jbox *b, const char *name) {
  // Zeroed first, so a look-up that leaves the rectangle untouched yields zeros rather than stray
  // values.
  t_rect r{};
  jbox_get_rect_for_sym(&b->b_ob, gensym(name), &r);
  return r;
}

// A view as the controller sees it: its mode, its visible canvas, and what
// it was told (selection, scrolling, editing).
struct fake_view {
  // The object header must come first, since the object system allocates the view and treats its
  // address as a t_object.
  t_object ob;
  char presentation, locked;
  t_rect visible;
  std::vector<t_object *> selected;
  std::vector<t_rect> scrolled;
  std::vector<t_object *> edited;
};

inline t_qor_err fake_view_setselected(fake_view *v, void *, t_qor_int ac, t_atom *av) {
  // Each selection replaces the last, while the scroll and edit handlers add to their lists. A
  // test that wants to count scrolls from some point has to clear that list itself.
  v->selected.clear();
  for (t_qor_int i = 0; i < ac; i++) v->selected.push_back((t_object *)atom_getobj(&av[i]));
  return QOR_ERR_NONE;
}
inline void fake_view_visible(fake_view *v, t_rect *r) { *r = v->visible; }
inline void fake_view_scroll(fake_view *v, t_rect *r, void *) { v->scrolled.push_back(*r); }
inline void fake_view_edit(fake_view *v, t_object *box) { v->edited.push_back(box); }
// Runs the destructor in place so that the vectors release their storage. The view's own memory
// came from object_alloc and is not deleted here.
inline void fake_view_free(fake_view *v) { v->~fake_view(); }

inline fake_view *make_fake_view(t_rect visible) {
  static t_class *c = [] {
    t_class *k = class_new("controllertest_view", nullptr, QOR_METHOD(fake_view_free), sizeof(fake_view),
                           nullptr, 0);
    class_addattr(k, attr_offset_new("presentation", gensym("char"), 0, nullptr, nullptr,
                                     offsetof(fake_view, presentation)));
    class_addattr(k, attr_offset_new("locked", gensym("char"), 0, nullptr, nullptr, offsetof(fake_view, locked)));
    // This attribute has a setter and no offset: setting it goes to fake_view_setselected, which
    // notes the boxes in the vector.
    class_addattr(k, attribute_new("selectedboxes", gensym("atom"), 0, nullptr,
                                   QOR_METHOD(fake_view_setselected)));
    class_addmethod(k, QOR_METHOD(fake_view_visible), "getvisiblecanvasrect", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(fake_view_scroll), "scrollviewtoshow", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(fake_view_edit), "begineditbox", A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  auto *v = (fake_view *)object_alloc(c);
  // object_alloc has already filled in the header, and the placement new below, needed to
  // construct the vectors, wipes the whole struct. The header is therefore saved here and put back
  // afterwards; without that the view would lose its class.
  t_object ob = v->ob;
  new (v) fake_view();
  v->ob = ob;
  v->visible = visible;
  return v;
}

// A worker called as the message it is registered as, with its result.
inline t_qor_err send_worker(t_jpatchercontroller *c, const char *message, long argc, t_atom *argv) {
  using worker = t_qor_err (*)(t_jpatchercontroller *, t_symbol *, long, t_atom *);
  // The method is called through its real signature, so its error code comes back directly.
  auto fn = (worker)(void *)object_getmethod(c, gensym(message));
  // A message the controller does not know gives the same QOR_ERR_GENERIC as one it refuses, so
  // check the spelling when a refusal is expected.
  return fn ? fn(c, gensym(message), argc, argv) : QOR_ERR_GENERIC;
}

inline t_qor_int cord_count(t_jpatcher *p) { return linklist_getsize(p->p_lines); }

class ControllerTest : public BoxTest {
 protected:
  t_jpatcher *p = nullptr;
  t_jpatchercontroller *c = nullptr;
  std::vector<std::string> notices;
  std::vector<t_jbox *> boxes;

  void SetUp() override {
    p = patcher();
    c = controller_of(p);
    for (int i = 0; i < 3; i++) {
      // The boxes stand in a row at x 10, 60 and 110. Each is 40 wide, which leaves gaps of 10;
      // several tests rely on the first being at 10, 20 with size 40 x 22.
      const std::string attrs = "@patching_rect " + std::to_string(10 + 50 * i) + " 20 40 22";
      boxes.push_back(make_box(p, k_plain, attrs.c_str()));
    }
  }
  t_atom box_atom(int i) { return obj_atom(boxes[(size_t)i]); }
  static t_atom obj_atom(void *o) {
    t_atom a;
    atom_setobj(&a, o);
    return a;
  }
  // A box with one inlet and one outlet.
  t_jbox *io_box(double x, double y, double w = 40, double h = 22) {
    const std::string attrs = "@patching_rect " + std::to_string(x) + " " + std::to_string(y) + " " +
                              std::to_string(w) + " " + std::to_string(h) + " @test_outlets 1 @test_inlets 1";
    return make_box(p, k_plain, attrs.c_str());
  }
  t_object *connect(t_jbox *from, t_jbox *to) {
    // The cord runs from outlet 0 to inlet 0 and is then looked up by those same ends. Making it
    // this way adds no undo step, so tests can count steps from zero afterwards.
    jpatchercontroller_connectobjects(c, &from->b_ob, 0, &to->b_ob, 0);
    return jpatcher_getpatchline(p, &from->b_ob, 0, &to->b_ob, 0);
  }
  // A cord's midpoints as plain numbers.
  std::vector<double> midpoints(t_object *cord) {
    t_qor_int n = 0;
    t_atom *av = nullptr;
    object_attr_getvalueof(cord, gensym("midpoints"), &n, &av);
    std::vector<double> out;
    for (t_qor_int i = 0; i < n; i++) out.push_back(atom_getfloat(&av[i]));
    // The getter allocated the atoms, and their values have been copied out by now.
    if (av) sysmem_freeptr(av);
    return out;
  }
  // Steps back until the controller reports nothing left to undo, so it also removes steps made
  // earlier in the same test.
  void undo_all() {
    while (jpatchercontroller_canundo(c)) jpatchercontroller_undo(c);
  }
  void redo_all() {
    while (jpatchercontroller_canredo(c)) jpatchercontroller_redo(c);
  }
};

}  // namespace jbox_test
