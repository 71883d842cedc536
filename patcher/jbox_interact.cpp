// Box hit testing, drag and drop onto a box, and its locked context menu.
#include "patcher/jbox_interact.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/files/filetype.h"
#include "core/files/path.h"
#include "core/files/prototype.h"
#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/dispatch.h"
#include "core/objects/linklist.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "graphics/graphics_services.h"
#include "graphics/jgraphics_path.h"
#include "graphics/jpopupmenu.h"
#include "patcher/patcher_hooks.h"
#include "patcher/accessors.h"
#include "patcher/controller.h"
#include "patcher/jbox.h"
#include "patcher/jbox_private.h"
#include "settings/preferences.h"
#include "patcher/jdrag.h"
#include "patcher/toolwindows_services.h"

namespace {

// Decides what a point on a box hits, what a drag over it may do and what its locked context menu
// holds. jbox_acceptsdrag adds offers to the drag, and those built here name a drop message that
// jbox_interact_initclass registers and that later carries out the drop. While a drop is
// processed, b_dropview holds its view, and droprole_get reads it. The menu is filled by
// jbox_contextmenu_items, and jbox_contextmenu_perform needs the labels and parameter count from
// that same call to act on the choice.
constexpr t_qor_int k_menu_items = 256;
const char *const k_connect_label = "Connect a message box to this object";

t_symbol *sym(const char *s) { return gensym(s); }

bool has_attr(t_object *o, t_symbol *name) { return o && object_attr_get(o, name) != nullptr; }

// An unlocked view also counts as locked if its unlockedinteraction attribute is set. A null view
// counts as unlocked.
bool view_locked(t_object *view) {
  if (!view) return false;
  if (patcherview_get_locked(view)) return true;
  return has_attr(view, sym("unlockedinteraction")) && object_attr_getlong(view, sym("unlockedinteraction"));
}

// The attr-attr as a symbol, or null.
t_symbol *attr_attr_sym(t_object *o, t_symbol *attr, const char *key) {
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  t_symbol *s = nullptr;
  if (object_attr_attr_getvalueof(o, attr, sym(key), &ac, &av) == QOR_ERR_NONE && ac > 0 && av &&
      av[0].a_type == A_SYM)
    s = av[0].a_w.w_sym;
  // Freeing the values leaves s usable, since symbols live in the symbol table.
  if (av) sysmem_freeptr(av);
  return s;
}

// Looks for the first dragged name that is an attribute of neither the target nor the box. If
// there is none, the offer is to connect an attribute box. Otherwise that name must be a message
// the target's class understands, and the offer is a message box. For the names size and bang,
// where size is an attribute and bang is not, bang decides.
t_qor_int attribute_offers(t_object *x, t_object *target, t_object *drag) {
  t_qor_int n = 0;
  t_symbol **names = nullptr;
  jdrag_attribute_getnames(drag, &n, &names);
  if (!n || !names) return 0;
  t_symbol *stranger = nullptr;
  for (t_qor_int i = 0; i < n && !stranger; i++)
    if (!has_attr(target, names[i]) && (target == x || !has_attr(x, names[i]))) stranger = names[i];
  sysmem_freeptr(names);
  if (!stranger) {
    jdrag_add(drag, x, sym("drag_attr_connectmessage"), k_connect_label, target);
    return 1;
  }
  if (!class_mess(object_class(target), stranger)) return 0;
  jdrag_add(drag, x, sym("drag_connectmessage"), k_connect_label, target);
  return 1;
}

t_qor_int prototype_offer(t_object *x, t_object *target, t_object *drag) {
  t_qor_int n = 0;
  t_symbol **names = nullptr;
  jdrag_attribute_getnames(drag, &n, &names);
  // The name is taken before the array is freed. Only the first dragged name counts.
  t_symbol *name = n && names ? names[0] : nullptr;
  if (names) sysmem_freeptr(names);
  if (!name || !prototype_contains(object_classname(target), name)) return 0;
  char label[512];
  snprintf(label, sizeof label, "Apply the %s prototype to this object", name->s_name);
  jdrag_add(drag, x, sym("drag_applyprototype"), label, nullptr);
  return 1;
}

t_qor_int color_offers(t_object *x, t_object *drag) {
  t_qor_int n = 0;
  t_symbol **names = nullptr;
  if (object_attr_getnames(x, &n, &names) || !names) return 0;
  t_qor_int offered = 0;
  for (t_qor_int i = 0; i < n; i++) {
    // The attribute called color is left out, as is each one whose style is not rgba.
    if (names[i] == sym("color") || attr_attr_sym(x, names[i], "style") != sym("rgba")) continue;
    t_symbol *label = attr_attr_sym(x, names[i], "label");
    char text[512];
    snprintf(text, sizeof text, "Set %s", (label ? label : names[i])->s_name);
    // The attribute name goes along as the offer's argument and arrives in drag_applycolor as
    // attr. The result stays 1 however many colours are offered.
    jdrag_add(drag, x, sym("drag_applycolor"), text, names[i]);
    offered = 1;
  }
  sysmem_freeptr(names);
  return offered;
}

t_jpatchercontroller *controller_of(t_object *box) {
  t_object *p = jbox_get_patcher(box);
  return p ? (t_jpatchercontroller *)jpatcher_get_controller(p) : nullptr;
}

// Connects outlet 0 of a box made from the drag to inlet 0 of the box.
void connect_made(t_object *box, t_object *made, t_object *view) {
  t_jpatchercontroller *c = controller_of(box);
  if (!made || !c) return;
  // The controller works on one view at a time, so the drop's view is set for the connection and
  // the earlier one is put back afterwards.
  t_object *before = jpatchercontroller_setpatcherview(c, view);
  jpatchercontroller_connectobjects(c, made, 0, box, 0);
  jpatchercontroller_setpatcherview(c, before);
}

void connect_via(t_object *box, t_object *drag, t_qor_int item, t_object *view, const char *message) {
  jdrag_setboxlocation(drag, box);
  t_object *p = jbox_get_patcher(box);
  if (!p) return;
  // The item number is widened to pointer size because object_method passes its arguments untyped.
  // If no box comes back, connect_made does nothing.
  auto *made = (t_object *)object_method(p, sym(message), drag, (void *)(intptr_t)item, view, (t_symbol *)nullptr);
  connect_made(box, made, view);
}

// ---- Drop actions (box, drag, item, view, argument) ---------------------------------

void drag_connectmessage(t_object *box, t_object *drag, t_qor_int item, t_object *view) {
  connect_via(box, drag, item, view, "drag_message");
}

void drag_attr_connectmessage(t_object *box, t_object *drag, t_qor_int item, t_object *view) {
  connect_via(box, drag, item, view, "drag_attr_attrui");
}

void drag_generic_connectmessage(t_object *box, t_object *drag, t_qor_int, t_object *view, t_symbol *text,
                                 t_qor_int argc, t_atom *argv) {
  jdrag_setboxlocation(drag, box);
  connect_made(box, jdrag_createmessage(drag, view, text, argc, argv), view);
}

void drag_jbox_connect(t_object *box, t_object *drag, t_qor_int item, t_object *view, t_symbol *text) {
  const char *name = jdrag_getitemstring(drag, item, 0, 0);
  t_atom a;
  // A drag item without a string gives the empty symbol, so the message still has its one
  // argument.
  atom_setsym(&a, sym(name ? name : ""));
  drag_generic_connectmessage(box, drag, item, view, text, 1, &a);
}

void drag_jbox_message(t_object *box, t_object *drag, t_qor_int item, t_object *, t_symbol *selector) {
  const char *name = jdrag_getitemstring(drag, item, 0, 0);
  // This action makes no box: the selector from the offer is sent to the box itself, with the
  // item's name as its argument.
  if (!selector) return;
  t_atom a;
  atom_setsym(&a, sym(name ? name : ""));
  object_method_typed(box, selector, 1, &a, nullptr);
}

void drag_applyprototype(t_object *box, t_object *drag, t_qor_int item) {
  const char *text = jdrag_getitemstring(drag, item, 0, 0);
  if (!text) return;
  // A local copy is needed because the suffix is stripped in place.
  char name[2048];
  snprintf(name, sizeof name, "%s", text);
  short full = 0;
  // A full path is reduced to its file name, since the prototype is applied by name. If the path
  // cannot be resolved, the whole text stays as the name.
  if (path_namehasseparators(name, &full)) {
    short path = 0;
    char file[2048] = "";
    if (path_frompathname(text, &path, file, sizeof file) == 0) snprintf(name, sizeof name, "%s", file);
  }
  t_qor_uint types[64];
  short count = 0;
  typelist_make(types, 1, &count);
  fileformat_stripsuffix(name, types, count);
  if (t_jpatchercontroller *c = controller_of(box)) jpatchercontroller_applyboxprototype(c, box, sym(name), 0);
}

void drag_applycolor(t_object *box, t_object *drag, t_qor_int, t_object *, t_symbol *attr) {
  t_object *carried = jdrag_getobject(drag, 0);
  t_jpatchercontroller *c = controller_of(box);
  if (!carried || !attr || !c) return;
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  // The colour is read from the color attribute of the first object in the drag, and the
  // controller then sets it on the box under the offered attribute.
  if (object_attr_getvalueof(carried, sym("color"), &ac, &av) == QOR_ERR_NONE && ac > 0 && av) {
    t_atom b;
    atom_setobj(&b, box);
    jpatchercontroller_setattr(c, 1, &b, attr, ac, av);
  }
  if (av) sysmem_freeptr(av);
}

// Registered so that a dragmove message finds a method. The box's drag mark changes on entering,
// leaving and dropping, not on movement.
void jbox_dragmove(t_object *) {}

t_qor_err droprole_get(t_object *x, t_object *, t_qor_int *ac, t_atom **av) {
  if (!ac || !av) return QOR_ERR_GENERIC;
  auto *b = (t_jbox *)x;
  t_object *view = b->b_dropview;
  t_object *p = jbox_get_patcher(x);
  // During a drop the lock state of the view in question counts; at other times it is that of the
  // patcher.
  const bool locked = view ? patcherview_get_locked(view) != 0 : (p && jpatcher_get_locked(p));
  // An object in b_firstin, if there is one, supplies the roles in place of the box.
  t_object *holder = b->b_firstin ? b->b_firstin : x;
  t_qor_int n = 0;
  t_atom *v = nullptr;
  object_attr_getvalueof(holder, sym(locked ? "droprole_locked" : "droprole_unlocked"), &n, &v);
  if (locked) {
    *ac = v ? n : 0;
    *av = v;
    // The locked roles are handed on as they were read, and the caller takes over the array. No
    // roles means a count of 0 and a null array.
    return QOR_ERR_NONE;
  }
  // Unlocked, the role box is put ahead of the others, so the roles a and b come out as box, a, b
  // with a count of 3. This takes a new array, and the one read is freed.
  auto *out = (t_atom *)sysmem_newptr((t_qor_size)((n + 1) * (t_qor_int)sizeof(t_atom)));
  if (!out) {
    if (v) sysmem_freeptr(v);
    return QOR_ERR_OUT_OF_MEM;
  }
  atom_setsym(&out[0], sym("box"));
  for (t_qor_int i = 0; v && i < n; i++) out[i + 1] = v[i];
  if (v) sysmem_freeptr(v);
  *ac = (v ? n : 0) + 1;
  *av = out;
  return QOR_ERR_NONE;
}

t_jrgba param_color(t_object *x, const char *role, t_jrgba fallback) {
  double rgba[4];
  if (patcherhook_parameter_color_get(x, sym(role), rgba) != QOR_ERR_NONE) return fallback;
  return {rgba[0], rgba[1], rgba[2], rgba[3]};
}


}  // namespace

// ---- Hit test -------------------------------------------------------------------------

void jbox_hittest(t_object *x, t_object *view, double px, double py, t_qor_int *result, t_qor_int *index) {
  t_qor_int hit = QOR_HIT_NONE, which = 0;
  auto *b = (t_jbox *)x;
  if (b) {
    const bool locked = view_locked(view), presentation = view && patcherview_get_presentation(view);
    const t_rect r = presentation ? b->b_presentation_rect : b->b_patching_rect;
    // Tests below are relative to the box's top left corner.
    const double lx = px - r.x, ly = py - r.y;
    t_jboxdrawparams dp;
    jbox_getdrawparams(b, view, &dp);
    bool done = false;
    // Inlets and outlets can be hit only in an unlocked patching view, and they are tried before
    // the body because they may reach past its edges.
    if (!locked && !presentation) {
      const bool inlets = ly <= dp.d_inletheight + dp.d_inletvoffset;
      // Where the two bands overlap in a low box, the inlets win. With a height of 10, bands of 6
      // and no offsets, y = 5 looks at the inlets alone.
      const bool outlets = !inlets && ly >= r.height - dp.d_outletheight - dp.d_outletvoffset;
      const t_qor_int n = inlets ? jbox_numinlets(b) : outlets ? jbox_numoutlets(b) : 0;
      for (t_qor_int i = 0; i < n && !done; i++) {
        t_rect io;
        double radius = 0;
        // A non-zero result means there is no placement for this one, and the next is tried.
        if (jbox_ioplacement(b, view, i, &io, &radius, outlets ? 1 : 0)) continue;
        // Outlets can be hit up to 2 below their drawn edge.
        if (outlets) io.height += 2.0;
        if (jgraphics_ptinroundedrect(lx, ly, io, radius, radius)) {
          hit = inlets ? QOR_HIT_INLET : QOR_HIT_OUTLET;
          which = i;
          done = true;
        }
      }
    }
    if (!done) {
      // The right and bottom edges count as inside here, unlike in jbox_intersectspt.
      if (lx < 0 || ly < 0 || lx > r.width || ly > r.height) {
        hit = QOR_HIT_NONE;
      } else if (method own = locked ? zgetfn(x, sym("hittest")) : nullptr) {
        hit = dispatch_call<t_qor_int, t_object *, t_object *, double, double>(own, x, view, lx, ly)
                  ? QOR_HIT_BODY
                  : QOR_HIT_NONE;
      } else {
        // Points in the cut-off part of a rounded corner miss the box.
        hit = jgraphics_ptinroundedrect(lx, ly, t_rect{0, 0, r.width, r.height}, dp.d_cornersize, dp.d_cornersize)
                  ? QOR_HIT_BODY
                  : QOR_HIT_NONE;
      }
    }
  }
  if (result) *result = hit;
  if (index) *index = which;
}

// ---- Drags ------------------------------------------------------------------------------

t_qor_int jbox_acceptsdrag(t_object *x, t_object *drag, t_object *view) {
  if (!x || !drag) return 0;
  if (view && patcherview_get_locked(view)) {
    // In a locked view only the drag target's own method decides. There is no fallback to the box
    // and none of the offers below are made.
    t_object *target = jbox_get_dragtarget(x, 1);
    method m = target ? zgetfn(target, sym("acceptsdrag_locked")) : nullptr;
    return m ? dispatch_call<t_qor_int, t_object *, t_object *, t_object *>(m, target, drag, view) : 0;
  }
  t_object *target = jbox_get_dragtarget(x, 0);
  if (!target) target = x;
  // The first role that matches settles the answer, even if it yields no offer. The target's
  // acceptsdrag_unlocked method is asked only when none of these roles match.
  if (jdrag_matchdragrole(drag, sym("attribute"), 0) || jdrag_matchdragrole(drag, sym("message"), 0))
    return attribute_offers(x, target, drag);
  if (jdrag_matchdragrole(drag, sym("prototype"), 0)) return prototype_offer(x, target, drag);
  if (jdrag_matchdragrole(drag, sym("color"), 0)) return color_offers(x, drag);
  method m = zgetfn(target, sym("acceptsdrag_unlocked"));
  return m ? dispatch_call<t_qor_int, t_object *, t_object *, t_object *>(m, target, drag, view) : 0;
}

void jbox_dragenter(t_object *x) {
  if (!x) return;
  ((t_jbox *)x)->b_dragactive = 1;
  jbox_redraw((t_jbox *)x);
}

void jbox_dragexit(t_object *x) {
  if (!x) return;
  ((t_jbox *)x)->b_dragactive = 0;
  jbox_redraw((t_jbox *)x);
}

void jbox_dragdrop(t_object *x, t_object *drag, t_object *view, t_qor_int, t_qor_int px, t_qor_int py) {
  if (!x) return;
  auto *b = (t_jbox *)x;
  // The view has to be in place before the drop is processed, because the droprole attribute
  // answers by that view's lock state. It is cleared at the end, so later reads go by the patcher
  // again.
  b->b_dropview = view;
  jdrag_process_drop(drag, x, view, sym("dropaction"), (double)px, (double)py);
  // The mark is cleared here as well as in jbox_dragexit, so the box does not stay highlighted
  // after a drop.
  b->b_dragactive = 0;
  jbox_redraw(b);
  b->b_dropview = nullptr;
}

t_symbol *jbox_wonderwheel_barname(t_object *x) {
  t_object *target = x ? jbox_get_dragtarget(x, 0) : nullptr;
  if (!target) target = x;
  bool files = false;
  // A target with a getfilesquery method counts as taking files without being asked further.
  // Otherwise its list of offers is fetched, counted and freed.
  if (target && zgetfn(target, sym("getfilesquery"))) {
    files = true;
  } else if (t_linklist *offers = jdrag_inquire(target)) {
    files = linklist_getsize(offers) > 0;
    jdrag_freeinquirylist(offers);
  }
  const bool prototypes = target && prototype_count(object_classname(target)) > 0;
  if (files && prototypes) return sym("_menus_wonderwheel_box_files_and_prototypes");
  if (files) return sym("_menus_wonderwheel_box_files");
  if (prototypes) return sym("_menus_wonderwheel_box_prototypes");
  return sym("_menus_wonderwheel_box_blank");
}

// ---- Locked context menu ------------------------------------------------------------------

t_qor_int jbox_contextmenu_items(t_object *x, t_symbol **labels, char *checks, t_qor_int *p) {
  t_qor_int params = 0, own = 0;
  if (x && labels && checks) {
    void *spare[k_menu_items];
    // The whole array is cleared, so checks must have room for k_menu_items entries, and labels is
    // filled up to the same limit.
    memset(checks, 0, (size_t)k_menu_items);
    if (has_attr(x, sym("parameter_enable")) && object_attr_getlong(x, sym("parameter_enable")))
      patcherhook_parameter_getcontextmenuitems(x, &params, labels, spare, checks);
    // A count outside the array is treated as no items at all.
    if (params < 0 || params > k_menu_items) params = 0;
    // The parameter items come first and the box's own labels follow them. A choice of 0 asks the
    // method to fill in labels; jbox_contextmenu_perform calls the same method with the chosen
    // number.
    if (method m = zgetfn(x, sym("locked_contextmenu"))) 
      own = dispatch_call<t_qor_int, t_object *, t_qor_int, t_symbol **>(m, x, 0, labels + params);
    // The box's own items may use only the room that is left: after 10 parameter items, at most
    // 246.
    if (own < 0 || own > k_menu_items - params) own = 0;
  }
  if (p) *p = params;
  return params + own;
}

void jbox_contextmenu_perform(t_object *x, t_symbol **labels, t_qor_int p, t_qor_int choice) {
  // Menu choices start at 1, so zero or less means nothing was chosen.
  if (!x || choice <= 0) return;
  if (choice <= p) {
    // The hook counts from 0, so choice 1 is its item 0.
    patcherhook_parameter_contextaction(x, choice - 1);
  } else if (method m = zgetfn(x, sym("locked_contextmenu"))) {
    dispatch_call<t_qor_int, t_object *, t_qor_int, t_symbol **>(m, x, choice, labels + p);
  }
}

t_qor_int jbox_boxcontextmenu(t_object *x, t_object *view) {
  t_symbol *labels[k_menu_items] = {};
  char checks[k_menu_items] = {};
  t_qor_int p = 0;
  const t_qor_int n = jbox_contextmenu_items(x, labels, checks, &p);
  // Returning 0 tells the caller that no menu was shown. A menu that could not be created still
  // returns the item count.
  if (!n) return 0;
  t_jpopupmenu *menu = jpopupmenu_create();
  if (!menu) return n;
  t_symbol *fontname = preferences_getsym("system_fontname");
  // An unset or empty system font name falls back to Arial.
  if (t_jfont *font = jfont_create(fontname && *fontname->s_name ? fontname->s_name : "Arial", 0, 0, 10.5)) {
    jpopupmenu_setfont(menu, font);
    jfont_destroy(font);
  }
  const t_jrgba text = param_color(x, "control_fg", {0, 5 / 255.0, 20 / 255.0, 1});
  const t_jrgba bg = param_color(x, "control_text_bg", {232 / 255.0, 232 / 255.0, 232 / 255.0, 1});
  const t_jrgba hilite = param_color(x, "selection", {249 / 255.0, 210 / 255.0, 14 / 255.0, 1});
  jpopupmenu_setcolors(menu, text, bg, text, hilite);
  for (t_qor_int i = 0; i < n; i++) {
    // An empty slot is skipped but keeps its number, so a choice still points at its label.
    if (!labels[i]) continue;
    // Separators use up a number too: the labels a, --- and b give the items 1 and 3.
    if (!strcmp(labels[i]->s_name, "---")) jpopupmenu_addseperator(menu);
    else jpopupmenu_additem(menu, i + 1, labels[i]->s_name, nullptr, checks[i], 0, nullptr);
  }
  const t_qor_int choice = jpopupmenu_popup_nearbox(menu, x, view, 0);
  jpopupmenu_destroy(menu);
  jbox_contextmenu_perform(x, labels, p, choice);
  return n;
}

// ---- Class set-up -----------------------------------------------------------------------------

void jbox_interact_initclass(t_class *c) {
  if (!c) return;
  // A_CANT marks methods that are called with raw C arguments and cannot be sent as ordinary
  // messages. The drag names must match those passed to jdrag_add, or a drop would find no method.
  class_addmethod(c, QOR_METHOD(jbox_acceptsdrag), "acceptsdrag", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jbox_dragenter), "dragenter", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jbox_dragexit), "dragexit", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jbox_dragmove), "dragmove", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jbox_dragdrop), "dragdrop", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(drag_attr_connectmessage), "drag_attr_connectmessage", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(drag_connectmessage), "drag_connectmessage", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(drag_generic_connectmessage), "drag_generic_connectmessage", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(drag_jbox_message), "drag_jbox_message", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(drag_jbox_connect), "drag_jbox_connect", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(drag_applyprototype), "drag_applyprototype", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(drag_applycolor), "drag_applycolor", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jbox_boxcontextmenu), "boxcontextmenu", A_CANT, 0);
  // Read-only and out of the user's sight, like the box's other computed attributes.
  t_object *attr = attribute_new("droprole", sym("atom"),
                                 QOR_ATTR_NOSET | QOR_ATTR_NOUSERGET | QOR_ATTR_NOUSERSET,
                                 QOR_METHOD(droprole_get), nullptr);
  if (attr) {
    // The value is worked out on each read, so it is kept out of the saved dictionary.
    attr_setflags(attr, attr_getflags(attr) | ATTR_DICTIONARY_SKIP);
    class_addattr(c, attr);
    t_atom one;
    atom_setlong(&one, 1);
    class_attr_addattr_atoms(c, "droprole", "jboxattr", sym("long"), 0, 1, &one);
  }
}
