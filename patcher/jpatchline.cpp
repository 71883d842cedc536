// The patch cord: class set-up, creation from both argument forms, freeing,
// completing, plugging in and unplugging, renumbering, colour and the
// dictionary form.
#include "patcher/jpatchline.h"
#include "core/objects/dispatch.h"

#include <string.h>

#include <atomic>

#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/runtime/console.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_attribute_private.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/inlet.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate.h"
#include "graphics/jgraphics_path.h"
#include "patcher/accessors.h"
#include "patcher/boxids.h"
#include "patcher/jbogus.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "patcher/jpatcher_private.h"
#include "patcher/jpatchline_private.h"
#include "settings/preferences.h"

namespace {

// Null until jpatchline_initclass has registered the class. jpatchline_new_joined refuses to make
// a cord while it is null.
std::atomic<t_class *> s_jpatchline_class{nullptr};

t_jpatcher *patcher_of(t_jpatchline *x) { return (t_jpatcher *)x->l_patcher; }

bool is_bogus(t_object *box) { return box && jbox_get_bogus((t_jbox *)box); }

// Reads a box and its index from the next two atoms: a symbol is a box id
// (after the paste renaming) or a scripting name, anything else the box.
void initboxandindex(t_jpatchline *x, long *argc, t_atom **argv, t_object **box, t_qor_int *index) {
  // With fewer than two atoms the box and index keep what the caller put there, so an end that is
  // not given stays null with index -1.
  if (*argc < 2) return;
  t_atom *a = *argv;
  if (a[0].a_type == A_SYM) {
    t_symbol *name = a[0].a_w.w_sym;
    t_symbol *changed = jpatcher_getnamechange(x->l_patcher, name);
    if (changed) name = changed;
    // An id wins over a scripting name, so a box whose name equals another box's id is not picked
    // by mistake.
    t_object *b = jpatcher_getboxfromid(x->l_patcher, name);
    if (!b) b = jpatcher_getnamedbox(x->l_patcher, name);
    *box = b;
  } else {
    *box = (t_object *)atom_getobj(&a[0]);
  }
  *index = atom_getlong(&a[1]);
  *argc -= 2;
  *argv += 2;
}

// Atoms of a dictionary entry, or none.
long entry_atoms(t_dictionary *d, t_symbol *key, t_atom **argv) {
  // A failed look-up returns a count of 0, which makes initboxandindex leave that end unset.
  t_qor_int n = 0;
  *argv = nullptr;
  if (!d || dictionary_getatoms(d, key, &n, argv) != QOR_ERR_NONE) return 0;
  return (long)n;
}

void apply_dictionary(t_jpatchline *x, t_dictionary *d) {
  const t_jpatchline_syms &s = jpatchline_syms();
  t_dictionary *proto = nullptr;
  // Only these four attributes are taken from the entry. The ends and the watchpoint keys are read
  // by the creation code itself. proto is carried from one look-up to the next.
  for (t_symbol *name : {s.hidden, s.color, s.midpoints, s.disabled}) {
    t_qor_int ac = 0;
    t_atom *av = nullptr;
    if (dictionary_attribute_atoms(d, object_class(&x->l_ob), &proto, name, &ac, &av))
      object_attr_setvalueof(&x->l_ob, name, ac, av);
  }
}

template <class F>
method M(F f) {
  return QOR_METHOD(f);
}

}  // namespace

const t_jpatchline_syms &jpatchline_syms() {
  // Filled once, on the first call. The symbols are matched to the struct's fields by position
  // alone, so a new one must go in at the same place in both.
  static const t_jpatchline_syms s = {
      gensym("watchpoint_id"), gensym("watchpoint_flags"), gensym("source"), gensym("destination"),
      gensym("default_plcolor"), gensym("default_sigplcolor"), gensym("default_matrixplcolor"),
      gensym("patchlineupdate"), gensym("watchpoint_gotmessage"), gensym("newobject"), gensym("free"),
      gensym("linechanged"), gensym("hidden"), gensym("color"), gensym("pulsate"), gensym("addwiretap"),
      gensym("removewiretap"), gensym("midpoints"), gensym("disabled"), gensym("attr_modified"),
      gensym("lastmessage"), gensym("nobox"), gensym("inlet"), gensym("outlet"), gensym("")};
  return s;
}

// ---- Helpers shared by the cord's files --------------------------------------

void jpatchline_linenotify(t_jpatchline *x, t_symbol *msg) {
  // A cord whose patcher is null sends no notices. jpatchline_new_joined relies on this when it
  // discards a cord that could not be connected.
  if (x && x->l_patcher) jpatcher_linenotify(patcher_of(x), &x->l_ob, msg);
}

void jpatchline_droppath(t_jpatchline *x) {
  if (!x || !x->l_path) return;
  jgraphics_path_destroy(x->l_path);
  // Clearing the pointer lets this be called again at will, as unplugging and freeing both do.
  x->l_path = nullptr;
}

void jpatchline_defaultcolor(t_jpatchline *x, t_jrgba *c) {
  if (x && x->l_patcher) *c = patcher_of(x)->p_default_plcolor;
  else *c = {0.0, 0.0, 0.0, 1.0};
}

// Messages and errors are meant for the object inside the box. A box that holds none stands for
// itself, so the result is null only for a null box.
t_object *jpatchline_boxobject(t_object *box) {
  if (!box) return nullptr;
  t_object *o = jbox_get_object(box);
  return o ? o : box;
}

void jpatchline_notifychanged(t_jpatchline *x) {
  if (!x) return;
  // The path goes before the notice, so a listener that looks at the cord during "linechanged"
  // does not find the outdated shape.
  jpatchline_droppath(x);
  jpatchline_linenotify(x, jpatchline_syms().linechanged);
}

// ---- Class --------------------------------------------------------------------------

t_class *jpatchline_class(void) { return s_jpatchline_class.load(); }

void jpatchline_initclass(void) {
  if (s_jpatchline_class.load()) return;
  jpatchline_syms();
  t_class *c = class_new("jpatchline", M(jpatchline_new), M(jpatchline_free), sizeof(t_jpatchline), nullptr,
                         A_GIMME, 0);
  // The stored class stays null here, so a later call tries the set-up again.
  if (!c) return;
  jpatchline_addattributes(c);
  jpatchline_addmessages(c);
  class_addmethod(c, M(jpatchline_movementcost), "movementcost", A_CANT, 0);
  class_addmethod(c, M(jpatchline_route), "route", 0);
  class_addmethod(c, M(jpatchline_lineup), "lineup", 0);
  class_addmethod(c, M(jpatchline_paint), "paint", A_CANT, 0);
  class_register(jpatchline_syms().nobox, c);
  // Stored only once the methods are in and the class is registered, because from here on
  // jpatchline_new_joined can allocate cords.
  s_jpatchline_class.store(c);
  jpatchline_addpaintmethod(gensym("signal"), jpatchline_paint_signal, 3.0, 3.0);
  jpatchline_addpaintmethod(gensym("vyx_matrix"), jpatchline_paint_vyx_matrix, 3.0, 3.0);
  jpatchline_addpaintmethod(gensym("vyx_gl_texture"), jpatchline_paint_vyx_gl_texture, 3.0, 3.0);
  preferences_define("patchline_curved", "long", "Curved Patch Cords", "onoff", "Patching", 0,
                     QOR_METHOD(jpatchline_attrget_patchline_curved),
                     QOR_METHOD(jpatchline_attrset_patchline_curved), 0);
}

// The type list given for each message has to agree with the parameters of its function:
// insertsegment, for example, is declared with an int and two floats. Changing a signature means
// changing its entry here.
void jpatchline_addmessages(t_class *c) {
  class_addmethod(c, M(jpatchline_insertsegment), "insertsegment", A_INT, A_FLOAT, A_FLOAT, 0);
  class_addmethod(c, M(jpatchline_removesegment), "removesegment", A_INT, 0);
  class_addmethod(c, M(jpatchline_completeconnection), "completeconnection", A_CANT, 0);
  class_addmethod(c, M(jpatchline_setmidpoint), "setmidpoint", A_INT, A_FLOAT, A_FLOAT, 0);
  class_addmethod(c, M(jpatchline_offsetmidpoints), "offsetmidpoints", A_FLOAT, A_FLOAT, 0);
  class_addmethod(c, M(jpatchline_movesegment), "movesegment", A_GIMMERET, 0);
  class_addmethod(c, M(jpatchline_hittest), "hittest", A_GIMMERET, 0);
  class_addmethod(c, M(jpatchline_straighten), "straighten", A_GIMMERET, 0);
  class_addmethod(c, M(jpatchline_appendtodictionary), "appendtodictionary", A_CANT, 0);
  class_addmethod(c, M(jpatchline_getbounds), "getbounds", A_CANT, 0);
  class_addmethod(c, M(jpatchline_getpath), "getpath", A_CANT, 0);
  class_addmethod(c, M(jpatchline_startprobe), "startprobe", A_CANT, 0);
  class_addmethod(c, M(jpatchline_getprobevalue), "getprobevalue", A_CANT, 0);
  class_addmethod(c, M(jpatchline_endprobe), "endprobe", A_CANT, 0);
  class_addmethod(c, M(jpatchline_addwiretap), "addwiretap", A_CANT, 0);
  class_addmethod(c, M(jpatchline_removewiretap), "removewiretap", A_CANT, 0);
  class_addmethod(c, M(jpatchline_disablewiretap), "disablewiretap", A_CANT, 0);
  class_addmethod(c, M(jpatchline_pulsate), "pulsate", A_INT, 0);
  class_addmethod(c, M(jpatchline_notify), "notify", A_CANT, 0);
}

// ---- Creation and freeing -----------------------------------------------------------

t_jpatchline *jpatchline_new(t_symbol *, long argc, t_atom *argv) {
  if (argc < 1 || !argv) return nullptr;
  t_object *patcher = (t_object *)atom_getobj(&argv[0]);
  // An empty list returns null silently, but a first atom that is not a patcher is reported. The
  // patcher is needed before anything else because ids and names are looked up in it.
  if (argv[0].a_type != A_OBJ || !patcher || !jpatcher_is_patcher(patcher)) {
    error("jpatchline_new: missing patcher");
    return nullptr;
  }
  argc--;
  argv++;

  // Resolving the ends on a stack record means that no cord object is allocated until
  // jpatchline_new_joined has checked them.
  t_jpatchline probe = {};  // look-ups need only the patcher
  probe.l_patcher = patcher;
  // -1 marks an index that was not given. It is accepted only together with a null box.
  t_jpatchline_ends ends = {nullptr, nullptr, nullptr, -1, -1};
  if (argc >= 1 && atomisdictionary(&argv[0])) {
    ends.entry = (t_dictionary *)argv[0].a_w.w_obj;
    const t_jpatchline_syms &s = jpatchline_syms();
    t_atom *av = nullptr;
    // Each entry holds a box and an index counted from 0, so "source" with an id and 1 means the
    // second outlet of that box.
    long ac = entry_atoms(ends.entry, s.source, &av);
    initboxandindex(&probe, &ac, &av, &ends.box1, &ends.outlet);
    ac = entry_atoms(ends.entry, s.destination, &av);
    initboxandindex(&probe, &ac, &av, &ends.box2, &ends.inlet);
  } else {
    // The first call moves argc and argv past the pair it used. Four atoms therefore give both
    // ends, while two or three give only the source and leave the cord open.
    initboxandindex(&probe, &argc, &argv, &ends.box1, &ends.outlet);
    initboxandindex(&probe, &argc, &argv, &ends.box2, &ends.inlet);
  }
  return jpatchline_new_joined(patcher, ends);
}

t_jpatchline *jpatchline_new_joined(t_object *patcher, const t_jpatchline_ends &ends) {
  t_class *c = jpatchline_class();
  if (!c || !patcher) return nullptr;
  t_object *box1 = ends.box1, *box2 = ends.box2;
  const t_qor_int outletnum = ends.outlet, inletnum = ends.inlet;
  t_dictionary *d = ends.entry;
  // Indices count from 0: outlet 2 needs at least 3 outlets, so a box with 2 is reported. This
  // only reports; with both ends present, jpatchline_plugin is what refuses the cord. Bogus boxes
  // are exempt because jpatchline_plugin makes their outlets on demand.
  if (box1 && !is_bogus(box1) && jbox_numoutlets((t_jbox *)box1) < outletnum + 1)
    object_error(jpatchline_boxobject(box1), "%s", str_tr("jpatchline_new: index out of range"));
  // One missing end is allowed, for a cord to be finished later by jpatchline_completeconnection.
  // Two missing ends, or a box with a negative index, are not.
  if ((box1 && outletnum < 0) || (!box1 && !box2) || (box2 && inletnum < 0)) return nullptr;

  t_jpatchline *x = (t_jpatchline *)object_alloc(c);
  if (!x) return nullptr;
  x->l_patcher = patcher;
  x->l_box1 = box1;
  x->l_outletnum = outletnum;
  x->l_box2 = box2;
  x->l_inletnum = inletnum;
  // The midpoint list is made with the first midpoint (most cords have none).
  x->l_outlet = box1 ? jbox_getoutlet((t_jbox *)box1, outletnum) : nullptr;
  // Holding an outlet or inlet here does not mean the cord is connected; l_connected tells that.
  // jpatchline_plugin looks both up afresh.
  x->l_inlet = box2 ? jbox_getinlet((t_jbox *)box2, inletnum) : nullptr;
  x->l_straightthresh = 6.0;
  // Written straight to the field, not through jpatchline_setcolor, so no "color" notice goes out.
  jpatchline_defaultcolor(x, &x->l_color);

  // The null box means that both ends are already in place and only the checks and the plugging in
  // remain.
  if (box1 && box2 && jpatchline_completeconnection(x, nullptr, 0) != 0) {
    x->l_patcher = nullptr;  // never announced: freed without notices
    // jpatcher_linkline has not run yet, and with a null patcher jpatchline_free also skips the
    // unlinking.
    object_free(x);
    return nullptr;
  }
  // Applied after plugging in, so a stored "disabled" reaches a cord that is already connected,
  // and stored midpoints are set after jpatchline_straightenends has run.
  if (d) apply_dictionary(x, d);
  jpatchline_initpaintmethod(x);
  // Linked before the "newobject" notice, so listeners already find the cord in its patcher.
  jpatcher_linkline(patcher_of(x), &x->l_ob);
  jpatchline_linenotify(x, jpatchline_syms().newobject);
  if (d) {
    const t_jpatchline_syms &s = jpatchline_syms();
    t_qor_int id = 0, flags = 0;
    // Both keys are needed; one alone is ignored.
    if (dictionary_getlong(d, s.watchpoint_id, &id) == QOR_ERR_NONE &&
        dictionary_getlong(d, s.watchpoint_flags, &flags) == QOR_ERR_NONE)
      jpatchline_addwiretap(x, id, flags);
  }
  return x;
}

void jpatchline_free(t_jpatchline *x) {
  // Done first, while the boxes and the patcher are still set: unplugging tells both boxes and
  // sends "linechanged".
  if (x->l_connected && x->l_box1 && x->l_box2) {
    jpatchline_endprobe(x);
    jpatchline_unplug(x);
  }
  if (x->l_patcher) {
    // The notice comes before the unlinking, so listeners can still find the cord in the patcher.
    jpatchline_linenotify(x, jpatchline_syms().free);
    jpatcher_unlinkline(patcher_of(x), &x->l_ob);
  }
  sysmem_freeptr(x->l_trail);
  x->l_trail = nullptr;
  // Dropped after the last notice, since a listener could have had the path built again since the
  // unplugging.
  jpatchline_droppath(x);
  jpatchline_freewiretap(x);
}

// ---- Connection ---------------------------------------------------------------------

t_qor_int jpatchline_completeconnection(t_jpatchline *x, t_object *box, t_qor_int index) {
  if (!x) return -1;
  if (x->l_connected) {
    error("jpatchline_completeconnection: connection already completed.");
    return -1;
  }
  if (box) {
    // A cord with a source takes the box as its destination, replacing one already set. Otherwise
    // the box becomes the source and the index its outlet.
    if (x->l_box1) {
      x->l_box2 = box;
      x->l_inletnum = index;
    } else {
      x->l_box1 = box;
      x->l_outletnum = index;
    }
    // The patcher looks cords up by their ends, so a gained end must be entered in its index. This
    // happens before the checks below and is not undone if they fail.
    if (x->l_patcher) jpatcher_cordindex_rekey(patcher_of(x), &x->l_ob);
  }
  if (!x->l_box1 || !x->l_box2) {
    error("jpatchline_completeeconnection: not enough information.");
    return -1;
  }
  // Only the inlet is checked here; jpatchline_plugin checks the outlet.
  if (!jbox_getinlet((t_jbox *)x->l_box2, x->l_inletnum) && !is_bogus(x->l_box2)) {
    error("jpatchline_completeconnection: index out of range.");
    return -1;
  }
  t_qor_int result = jpatchline_plugin(x);
  // A disabled cord goes through the full plug-in checks and is then taken off again. It keeps its
  // boxes and indices, and the result is still 0 if the plugging in worked.
  if (x->l_disabled) jpatchline_unplug(x);
  return result;
}

t_qor_int jpatchline_plugin(t_jpatchline *x) {
  if (!x || !x->l_box1 || !x->l_box2) return -1;
  // Cleared first, so that after a failure below jpatchline_unplug finds nothing to remove.
  x->l_outlet = nullptr;
  x->l_inlet = nullptr;
  t_jbox *b1 = (t_jbox *)x->l_box1, *b2 = (t_jbox *)x->l_box2;

  void *outlet = jbox_getoutlet(b1, x->l_outletnum);
  if (!outlet && is_bogus(x->l_box1)) outlet = jbogus_makeoutlet(x->l_box1, x->l_outletnum);
  if (!outlet) {
    // Shown counted from 1: index 0 is reported as outlet 1.
    error("jpatchline_plugin: box missing outlet number %d", (int)(x->l_outletnum + 1));
    return -1;
  }
  void *inlet = jbox_getinlet(b2, x->l_inletnum);
  if (!inlet && is_bogus(x->l_box2)) inlet = jbogus_makeinlet(x->l_box2, x->l_inletnum);
  if (!inlet) {
    error("jpatchline_plugin: box missing inlet number %d", (int)(x->l_inletnum + 1));
    return -1;
  }
  if (outlet_add(outlet, inlet) != 0) {
    char text[512];
    t_object *dest = jpatchline_boxobject(x->l_box2);
    sprintf_tr(text, sizeof text, "error connecting outlet %d to %s inlet %d", (int)(x->l_outletnum + 1),
               dest ? object_classname(dest)->s_name : "(null)", (int)(x->l_inletnum + 1));
    object_error(jpatchline_boxobject(x->l_box1), "%s", text);
    return -1;
  }
  // Set only once outlet_add has accepted the pair, so the steps below and the boxes they tell see
  // a connected cord.
  x->l_connected = 1;
  x->l_outlet = outlet;
  x->l_inlet = inlet;
  // Flags kept while the cord was unplugged are put to use now.
  if (x->l_wiretapflags) jpatchline_addwiretap(x, x->l_wiretapid, x->l_wiretapflags);
  jpatchline_initpaintmethod(x);
  jbox_sort_outlet(b1, outlet);
  jpatchline_straightenends(x);
  jpatchline_notifychanged(x);
  jpatchline_patchlineupdate(x, 1);
  return 0;
}

void jpatchline_unplug(t_jpatchline *x) {
  if (!x) return;
  // Tests the pointers, not l_connected: a half-made cord has at most one of them, and nothing to
  // remove.
  if (x->l_outlet && x->l_inlet) {
    x->l_connected = 0;
    // The boxes are told before outlet_rm, as jpatchline_plugin tells them after outlet_add, so
    // both notices arrive while the outlet and inlet are still joined.
    jpatchline_patchlineupdate(x, 0);
    outlet_rm(x->l_outlet, x->l_inlet);
    x->l_outlet = nullptr;
    x->l_inlet = nullptr;
  }
  // Sent even when nothing was connected.
  jpatchline_notifychanged(x);
}

t_qor_int jpatchline_patchlineupdate(t_jpatchline *x, t_qor_int connecting) {
  if (!x || !x->l_box1 || !x->l_box2) return -1;
  t_object *src = jpatchline_boxobject(x->l_box1), *dst = jpatchline_boxobject(x->l_box2);
  // A cord from an object back to itself tells that object twice.
  t_object *targets[2] = {src, dst};
  for (t_object *o : targets) {
    if (!o) continue;
    // An object without this method is skipped and the result is still 0. The types listed in the
    // call must match the receiver's method, because it is called through a plain function
    // pointer.
    if (method m = zgetfn(o, jpatchline_syms().patchlineupdate))
      dispatch_call<t_qor_err, t_object *, t_object *, t_qor_int, t_object *, t_qor_int, t_object *, t_qor_int>(
          m, o, &x->l_ob, connecting, src, x->l_outletnum, dst, x->l_inletnum);
  }
  return 0;
}

// Finds the cord's number again after the box's inlets have changed, by the inlet's pointer. If an
// inlet is inserted before the one at index 2, the pointer is now met at 3 and l_inletnum becomes
// 3. Disabled cords are passed over because unplugging cleared their pointer.
void jpatchline_updateinletnum(t_jpatchline *x, t_qor_int notify) {
  if (!x || x->l_disabled || !x->l_box2) return;
  t_jbox *b = (t_jbox *)x->l_box2;
  for (t_qor_int i = 0; void *in = jbox_getinlet(b, i); i++) {
    if (x->l_inlet && in == x->l_inlet) {
      x->l_inletnum = i;
      if (notify) jpatchline_notifychanged(x);
      return;
    }
  }
  // The old number is kept when no inlet matches.
  error("jpatchline_updateinletnum: inlet not found");
}

// Works like jpatchline_updateinletnum, on the source box's outlets. With notify 0 the number
// changes without a "linechanged" notice and the cached path stays.
void jpatchline_updateoutletnum(t_jpatchline *x, t_qor_int notify) {
  if (!x || x->l_disabled || !x->l_box1) return;
  t_jbox *b = (t_jbox *)x->l_box1;
  for (t_qor_int i = 0; void *out = jbox_getoutlet(b, i); i++) {
    if (x->l_outlet && out == x->l_outlet) {
      x->l_outletnum = i;
      if (notify) jpatchline_notifychanged(x);
      return;
    }
  }
  error("jpatchline_updateoutletnum: outlet not found");
}

// ---- Colour ---------------------------------------------------------------------------

void jpatchline_setcolor(t_jpatchline *x, const t_jrgba *c) {
  if (!x || !c) return;
  x->l_color = *c;
  t_jrgba def;
  jpatchline_defaultcolor(x, &def);
  // Compared as atoms hold them (single precision), so a default that came
  // through atoms still counts as the default.
  auto same = [](double a, double b) { return (float)a == (float)b; };
  // A default of 0.2 that came back as a single-precision value differs from 0.2 as a double, but
  // equals it after the cast, so the cord stays non-custom. One differing component, alpha
  // included, makes the colour custom.
  x->l_customcolor = !(same(def.red, c->red) && same(def.green, c->green) && same(def.blue, c->blue) &&
                       same(def.alpha, c->alpha));
  jpatchline_linenotify(x, jpatchline_syms().color);
}

void jpatchline_getcolor(t_jpatchline *x, t_jrgba *c) {
  if (!x || !c) return;
  // A cord without a custom colour reads the patcher's default each time, so it follows a later
  // change of that default even though l_color still holds the older one.
  if (x->l_customcolor) *c = x->l_color;
  else jpatchline_defaultcolor(x, c);
}

// ---- Dictionary form -----------------------------------------------------------------

void jpatchline_appendtodictionary(t_jpatchline *x, t_dictionary *d) {
  if (!x || !d) return;
  const t_jpatchline_syms &s = jpatchline_syms();
  auto end = [&](t_symbol *key, t_object *box, t_qor_int index) {
    t_atom av[2];
    t_symbol *id = jpatchline_end_id(box);
    // A pair is written even for an end without an id, since initboxandindex takes box and index
    // two atoms at a time.
    atom_setsym(&av[0], id ? id : s.empty);
    atom_setlong(&av[1], index);
    dictionary_appendatoms(d, key, 2, av);
  };
  auto put = [&](t_symbol *name) {
    if (t_object *a = jpatchline_found_attr(&x->l_ob, name)) jpatcher_appendfoundattribute(d, name, a, false, &x->l_ob);
  };
  end(s.source, x->l_box1, x->l_outletnum);
  end(s.destination, x->l_box2, x->l_inletnum);
  put(s.hidden);
  // A default colour is normally left out, so that the cord takes the default of the patcher that
  // reads it. With p_imprint set it is written regardless.
  if ((x->l_patcher && patcher_of(x)->p_imprint) || x->l_customcolor)
    put(s.color);
  put(s.midpoints);
  // A watchpoint waiting for the cord to be plugged in (a disabled cord) is
  // written too, so that saving again does not lose it.
  if (x->l_wiretap || x->l_wiretapflags) {
    // The two keys go together because jpatchline_new_joined restores the watchpoint only when it
    // finds both.
    dictionary_appendlong(d, s.watchpoint_id, x->l_wiretapid);
    dictionary_appendlong(d, s.watchpoint_flags, x->l_wiretapflags);
  }
  put(s.disabled);
}

