// bpatcher_holder: the window context of a bpatcher's inner view. The view
// asks it the questions it would ask a window, answered in terms of the host
// component and the view of the enclosing patcher.
#include "patcher/bpatcher_holder.h"

#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "patcher/accessors.h"
#include "patcher/bpatcher_hooks.h"

namespace {

// Keeps three pointers, to the inner view, the host component and the parent view, and answers
// each message from them. Showing and hiding become hook calls that move the inner view's surface,
// while questions about a real window go on to the parent view. Size queries take another route:
// the rectangle is read from the inner view and sent out of a shared outlet.
// jbpatcher_holder_initclass has to run first, as the constructor returns null without the class.
t_class *s_class = nullptr;

template <class F>
method M(F f) {
  return QOR_METHOD(f);
}

// The three pointers are only references, so there is nothing to release.
void holder_free(t_jbpatcher_holder *) {}

void vis(t_jbpatcher_holder *x) { bpatcherhook_showsurface(x->h_host, x->h_innerview); }
void invis(t_jbpatcher_holder *x) { bpatcherhook_hidesurface(x->h_innerview); }

// Goes from the inner view to its patcher and on to the box that contains it, whose rectangle is
// the answer. Without such a box, r is left as it was.
t_qor_err getrect(t_jbpatcher_holder *x, t_rect *r) {
  if (!x || !r) return QOR_ERR_NONE;
  t_object *p = x->h_innerview ? patcherview_get_patcher(x->h_innerview) : nullptr;
  t_object *box = p ? jpatcher_get_box(p) : nullptr;
  // The parent view's mode decides which of the box's two rectangles applies; without a parent
  // view it is the patching one.
  bool presentation = x->h_parentview && patcherview_get_presentation(x->h_parentview);
  if (box) jbox_get_rect_for_sym(box, gensym(presentation ? "presentation_rect" : "patching_rect"), r);
  return QOR_ERR_GENERIC;
}

t_object *parentpatcherview(t_jbpatcher_holder *x) { return x->h_parentview; }
t_object *getwind(t_jbpatcher_holder *x) {
  // The holder has no window of its own, so the enclosing view is asked for one.
  return object_method_answer(x->h_parentview, gensym("getwind"));
}
t_qor_int focusonvis(t_jbpatcher_holder *) { return 0; }
t_object *getassoc(t_jbpatcher_holder *x) { return x->h_innerview; }
void selectwindow(t_jbpatcher_holder *x) {
  if (x->h_parentview) object_method(x->h_parentview, gensym("selectwindow"));
}

// Answers a query under its own name less the "get": "getsize" is answered by "size". Unknown
// queries, and reads that fail, send nothing.
void window(t_jbpatcher_holder *x, t_symbol *, long argc, t_atom *argv) {
  if (!x->h_innerview || argc < 1 || !argv || atom_gettype(argv) != A_SYM) return;
  t_symbol *q = atom_getsym(argv);
  t_rect r = {0, 0, 0, 0};
  t_symbol *answer = nullptr;
  if (q == gensym("getsize")) {
    if (patcherview_get_rect(x->h_innerview, &r)) return;
    answer = gensym("size");
  } else if (q == gensym("getwindowrect") || q == gensym("getvisiblecanvasrect")) {
    const char *attr = q == gensym("getwindowrect") ? "windowrect" : "visiblecanvasrect";
    t_qor_int ac = 0;
    t_atom *av = nullptr;
    // The value array is allocated for this call, so it is freed on both paths, even when it has
    // fewer than the four numbers needed.
    if (object_attr_getvalueof(x->h_innerview, gensym(attr), &ac, &av) || ac < 4) {
      if (av) sysmem_freeptr(av);
      return;
    }
    // The numbers are copied out before the array is freed.
    r = {atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), atom_getfloat(av + 3)};
    sysmem_freeptr(av);
    answer = gensym(attr);
  } else {
    return;
  }
  jbpatcher_holder_sendrect_to_thispatcher(answer, &r);
}

}  // namespace

t_jbpatcher_holder *jbpatcher_holder_new(t_symbol *, long argc, t_atom *argv) {
  // Count and types are tested before the atoms are read as objects; both the view and the host
  // are required.
  if (!s_class || argc < 2 || !argv || atom_gettype(argv) != A_OBJ || atom_gettype(argv + 1) != A_OBJ)
    return nullptr;
  t_object *view = (t_object *)atom_getobj(argv), *host = (t_object *)atom_getobj(argv + 1);
  if (!view || !host) return nullptr;
  t_jbpatcher_holder *x = (t_jbpatcher_holder *)object_alloc(s_class);
  if (!x) return nullptr;
  // The objects are stored as plain pointers, so they must outlive the holder or its use.
  x->h_innerview = view;
  x->h_host = host;
  x->h_parentview = argc > 2 ? (t_object *)atom_getobj(argv + 2) : nullptr;
  return x;
}

void jbpatcher_holder_sendrect_to_thispatcher(t_symbol *answer, const t_rect *r) {
  // The outlet is looked up at each call, so the answer goes to whichever one is set at that
  // moment.
  void *out = gensym("g_thispatcher_out")->s_thing;
  if (!out || !answer || !r) return;
  t_atom av[5];
  atom_setsym(av, answer);
  atom_setlong(av + 1, (t_qor_int)r->x);
  atom_setlong(av + 2, (t_qor_int)r->y);
  // Width and height become right and bottom edges, added before truncation: x 10.6 and width
  // 100.6 give 111, where truncating each first would give 110.
  atom_setlong(av + 3, (t_qor_int)(r->x + r->width));
  atom_setlong(av + 4, (t_qor_int)(r->y + r->height));
  outlet_anything(out, gensym("window"), 5, av);
}

void jbpatcher_holder_initclass(void) {
  // Repeated calls do nothing; jbpatcher_initclass calls this before it builds its own class.
  if (s_class) return;
  t_class *c = class_new("bpatcher_holder", M(jbpatcher_holder_new), M(holder_free), sizeof(t_jbpatcher_holder), nullptr,
                         A_GIMME, 0);
  s_class = c;
  class_addmethod(c, M(vis), "vis", 0);
  class_addmethod(c, M(invis), "invis", 0);
  class_addmethod(c, M(getrect), "getrect", A_CANT, 0);
  class_addmethod(c, M(parentpatcherview), "parentpatcherview", A_CANT, 0);
  class_addmethod(c, M(getwind), "getwind", A_CANT, 0);
  class_addmethod(c, M(focusonvis), "focusonvis", A_CANT, 0);
  class_addmethod(c, M(getassoc), "getassoc", A_CANT, 0);
  class_addmethod(c, M(selectwindow), "selectwindow", A_CANT, 0);
  class_addmethod(c, M(window), "window", A_CANT, 0);
  class_register(gensym("nobox"), c);
}
