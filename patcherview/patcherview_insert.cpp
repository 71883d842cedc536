// Inserting new boxes: box dictionaries handed to the patcher's controller,
// the middle of the view with its replace request, the object explorer, the
// navigation palette, drops in the middle and the key-command menu.
#include "patcherview/patcherview_insert.h"

#include <cstdio>
#include <vector>

#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/dispatch.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "graphics/jdesktop.h"
#include "graphics/jpopupmenu.h"
#include "patcher/accessors.h"
#include "patcher/boxids.h"
#include "patcher/controller.h"
#include "patcher/jbox.h"
#include "patcher/jbox_quickref.h"
#include "patcher/jdrag.h"
#include "patcher/jpatcher.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"
#include "patcherview/patcherview_hooks.h"
#include "patcherview/patcherview_messages.h"
#include "ui/patcherframe.h"

using qor_view::BoxComponent;
using qor_view::PatcherComponent;

namespace {

// Puts new boxes into a view's patcher, mostly by formatting an attribute dictionary and handing
// it through patcherview_doinsert to the patcher's controller. The controller is told which view
// is asking just before the work and has that cleared just after, so the two steps must stay
// paired. Text insertion goes further: it has the new objects logged, reads the made box back and
// opens it for editing. Requests without a usable point fall back to the middle of the visible
// canvas. The navigator's two objects live in file statics, while each view keeps and frees its
// own holder view.
t_symbol *sym(const char *s) { return gensym(s); }
PatcherComponent *surface(t_patcherview *x) { return x ? (PatcherComponent *)x->v_patchercomponent : nullptr; }
t_object *patcher_of(t_patcherview *x) { return x ? (t_object *)x->v_patcher : nullptr; }
// A view without a patcher gives a null controller, so callers test the result before using it.
t_jpatchercontroller *controller_of(t_patcherview *x) {
  return patcher_of(x) ? (t_jpatchercontroller *)jpatcher_get_controller(patcher_of(x)) : nullptr;
}

void end_editing(t_patcherview *x) {
  if (PatcherComponent *s = surface(x)) s->endEditBox();
}

// Needs a view; one without a patcher counts as outside the namespace. Symbols are interned, so
// comparing the pointers compares the names.
bool in_box_namespace(t_patcherview *x) { return x->v_patcher && x->v_patcher->p_classnamespace == sym("box"); }

// Only a leading atom of symbol type counts: an empty list, a null list or a leading number gives
// null.
t_symbol *first_symbol(long ac, t_atom *av) {
  return ac > 0 && av && av[0].a_type == A_SYM ? av[0].a_w.w_sym : nullptr;
}

// Inserts the formatted attributes and frees them.
void insert_text(t_patcherview *x, t_dictionary *attributes) {
  if (!attributes) return;
  patcherview_doinsert(x, attributes);
  // patcherview_doinsert leaves the dictionary with its caller, so it is freed here once the
  // insertion is done.
  object_free(attributes);
}

}  // namespace

// The attributes travel in a temporary wrapper under the key box, and the wrapper goes to the
// controller as a single object atom. Nothing happens when the view has no controller or the
// attributes are null.
void patcherview_doinsert(t_patcherview *x, t_dictionary *attributes) {
  t_jpatchercontroller *c = controller_of(x);
  if (!c || !attributes) return;
  t_dictionary *wrap = dictionary_new();
  if (!wrap) return;
  dictionary_appenddictionary(wrap, sym("box"), (t_object *)attributes);
  jpatchercontroller_setautoeditnextbox(c);
  // Set just for the newobjects call and reset to null after it, so that later work of the
  // controller is not tied to this view.
  jpatchercontroller_setpatcherview(c, (t_object *)x);
  t_atom a;
  atom_setobj(&a, wrap);
  jpatchercontroller_newobjects(c, 0x51, 1, &a);
  jpatchercontroller_setpatcherview(c, nullptr);
  // Takes the entry out without freeing it. Left inside, the attributes would be freed with the
  // wrapper and then a second time by their owner.
  dictionary_chuckentry(wrap, sym("box"));  // the caller's
  object_free(wrap);
}

void patcherview_insertobjwithrect(t_patcherview *x, t_symbol *classname, const t_rect *r, const char *attributes) {
  if (!x || !classname || !r) return;
  // Null and empty text both mean no further attributes. A rectangle of 10 20 100 22 for class
  // toggle then gives "@patching_rect 10.00 20.00 100.00 22.00 @qorclass toggle @orderfront 1";
  // further text follows after one space.
  const bool more = attributes && *attributes;
  insert_text(x, dictionary_sprintf("@patching_rect %.2f %.2f %.2f %.2f @qorclass %s @orderfront 1%s%s", r->x, r->y,
                                    r->width, r->height, classname->s_name, more ? " " : "", more ? attributes : ""));
}

t_object *patcherview_inserttextobj_autocomplete(t_patcherview *x, long ac, t_atom *av, double px, double py,
                                                 t_qor_int autocomplete) {
  t_jpatchercontroller *c = controller_of(x);
  if (!c) return nullptr;
  // An edit still open in another box is closed before the new box is made and takes over the
  // editor.
  end_editing(x);
  t_symbol *first = first_symbol(ac, av);
  const char *text = first ? first->s_name : "";
  t_dictionary *attributes = dictionary_sprintf("@patching_position %.2f %.2f @qorclass newobj @orderfront 1", px, py);
  // Tested before the logging of new objects is switched on, so this return leaves nothing to
  // undo.
  if (!attributes) return nullptr;
  // Must come before the insertion, because the new box is found again only through the patcher's
  // log.
  jpatchercontroller_setkeepnewobjects(c, 1);
  insert_text(x, attributes);
  t_object *box = nullptr;
  t_qor_int n = 0;
  t_atom *made = nullptr;
  // Only the first logged object is used; an error or an empty log leaves the result null.
  if (jpatcher_getnewobjects(patcher_of(x), &n, &made) == QOR_ERR_NONE && n > 0) {
    box = (t_object *)atom_getobj(&made[0]);
    if (PatcherComponent *s = surface(x)) {
      // The text reaches the box through the editor and not through the dictionary. Without a
      // surface the box is still made and returned, but not opened.
      s->beginEditBox(box, text);
      if (autocomplete)
        if (BoxComponent *bc = s->boxComponentFromBox(box)) bc->showAutocompletion();
    }
  }
  // Runs whether or not a box was found. Logging is switched off and the log ended after the read,
  // so neither carries over into the next insertion.
  sysmem_freeptr(made);
  jpatchercontroller_setkeepnewobjects(c, 0);
  jpatcher_endlognewobjects(patcher_of(x));
  return box;
}

t_object *patcherview_inserttextobj(t_patcherview *x, long ac, t_atom *av, double px, double py) {
  return patcherview_inserttextobj_autocomplete(x, ac, av, px, py, 1);
}

// Turns the atoms into box text and the text into attributes. The result 1 says that the
// attributes were handed over, not that a box was made.
t_qor_int patcherview_insertobj(t_patcherview *x, long ac, t_atom *av, double px, double py) {
  if (!x || ac <= 0 || !av) return 0;
  end_editing(x);
  t_qor_int size = 0;
  char *text = nullptr;
  if (atom_gettext((t_qor_int)ac, av, &size, &text, 0) != QOR_ERR_NONE || !text) return 0;
  t_dictionary *attributes = dictionary_fromboxtext(text);
  sysmem_freeptr(text);
  if (!attributes) return 0;
  // A position written in the text wins; the point given is only the fallback.
  if (!dictionary_hasentry(attributes, sym("patching_position"))) {
    t_atom at[2];
    atom_setfloat(&at[0], px);
    atom_setfloat(&at[1], py);
    dictionary_appendatoms(attributes, sym("patching_position"), 2, at);
  }
  insert_text(x, attributes);
  return 1;
}

// Compares with exact floating-point equality, so a box at 100.5 100 does not occupy the point 100
// 100.
t_qor_int patcherview_hasboxat(t_patcherview *x, double px, double py) {
  for (t_object *b = jpatcher_get_firstobject(patcher_of(x)); b; b = jbox_get_nextobject(b)) {
    t_rect r{0, 0, 0, 0};
    jbox_get_rect_for_view(b, (t_object *)x, &r);
    if (r.x == px && r.y == py) return 1;
  }
  return 0;
}

// Steps diagonally until no corner is met: with boxes at 100 100 and 120 120, the point 100 100
// ends at 140 140. The answer is in the two pointers, and the return value carries nothing.
t_qor_int patcherview_adjustinsertpoint(t_patcherview *x, double *px, double *py) {
  if (!x || !px || !py) return 0;
  while (patcherview_hasboxat(x, *px, *py)) *px += 20, *py += 20;
  return 0;
}

namespace {

// The explorer target becomes an object box named by the interface class,
// or starts editing with the class name as its text.
void replace_target(t_patcherview *x, t_symbol *classname, bool ui) {
  // The target is used without a test here, so the caller must have checked it, as
  // patcherview_insertincenter does.
  auto *target = (t_jbox *)x->v_explorertarget;
  // A class that is not an interface class keeps the existing box and only opens its text; the
  // swap below is for interface classes.
  if (!ui) {
    if (PatcherComponent *s = surface(x)) s->beginEditBox(&target->b_ob, classname->s_name);
    return;
  }
  end_editing(x);
  t_dictionary *box = dictionary_sprintf("@qorclass newobj");
  t_dictionary *entry = dictionary_new(), *d = dictionary_new();
  if (!box || !entry || !d) {
    // None of the three has been put into another yet, so each one that was made must be freed by
    // itself.
    for (t_dictionary *o : {box, entry, d})
      if (o) object_free(o);
    return;
  }
  dictionary_appendstring(box, sym("text"), classname->s_name);
  // The nesting built here is a dictionary whose boxes array holds one entry, which in turn holds
  // the box.
  dictionary_appenddictionary(entry, sym("box"), (t_object *)box);
  t_atom one;
  atom_setobj(&one, entry);
  dictionary_appendatoms(d, sym("boxes"), 1, &one);
  dictionary_readonly(entry, 1);
  dictionary_readonly(d, 1);
  t_symbol *pound = sym("#D");
  // The symbol lends the dictionary to the swap and must be cleared before the dictionary is
  // freed, or it would point to freed memory.
  pound->s_thing = (t_object *)d;
  jbox_swapme(target, (t_object *)d);
  pound->s_thing = nullptr;
  object_free(d);
}

}  // namespace

void patcherview_insertincenter(t_patcherview *x, long ac, t_atom *av) {
  t_symbol *classname = first_symbol(ac, av);
  if (!x || !classname) return;
  t_class *c = class_findbyname(sym("box"), classname);
  // A name not registered in the box namespace counts as no interface class, so it ends up as the
  // text of an object box.
  const bool ui = c && class_is_ui(c);
  // Replacing needs both a nonzero integer flag and a remembered target; if either is missing, a
  // new box is made instead.
  if (ac >= 2 && av[1].a_type == A_INT && av[1].a_w.w_long && x->v_explorertarget) {
    replace_target(x, classname, ui);
    return;
  }
  // A point counts only when all four atoms are present. "toggle 0 300 200" goes to 300 200, while
  // "toggle 0 300" and "toggle 0 0 0" go to the middle.
  double px = ac == 4 ? atom_getfloat(&av[2]) : 0, py = ac == 4 ? atom_getfloat(&av[3]) : 0;
  if (ac != 4 || (px == 0 && py == 0)) patcherview_getcenter(x, &px, &py);
  // Comes after the choice of the point, so repeated insertions in the middle form a staircase and
  // do not cover each other.
  patcherview_adjustinsertpoint(x, &px, &py);
  // An object box opens empty for typing, another interface class is built straight from the
  // atoms, and a remaining name becomes editable text.
  if (ui && classname == sym("newobj")) patcherview_inserttextobj_autocomplete(x, 0, nullptr, px, py, 0);
  else if (ui) patcherview_insertobj(x, ac, av, px, py);
  else patcherview_inserttextobj_autocomplete(x, 1, av, px, py, 0);
}

// The position comes from the view's pending insertion point. That point, the pending flag and the
// controller's position are all reset afterwards, so they serve one paste.
void patcherview_prototype_binbuf(t_patcherview *x, struct binbuf *text, t_symbol *name) {
  t_jpatchercontroller *c = controller_of(x);
  if (!c || !text) return;
  jpatchercontroller_setpatcherview(c, (t_object *)x);
  jpatchercontroller_setprotoname(c, name);
  // Groups the paste into one transaction; the early returns stand before it, so each begin here
  // meets its end.
  jpatchercontroller_begintransaction_localized(c, sym("insertobject"));
  jpatchercontroller_setposition(c, x->v_insertpoint[0], x->v_insertpoint[1]);
  jpatchercontroller_pastefrombinbuf(c, text, 0, 401);
  jpatchercontroller_setpatcherview(c, nullptr);
  jpatchercontroller_setprotoname(c, nullptr);
  jpatchercontroller_endtransaction(c);
  x->v_insertpoint[0] = x->v_insertpoint[1] = 0;
  jpatchercontroller_setposition(c, 0, 0);
  x->v_insertpending = 0;
}

void patcherview_copyjundo(t_patcherview *x) {
  if (t_jpatchercontroller *c = controller_of(x)) object_method(c, sym("copyjundo"));
}

void patcherview_objectlist(t_patcherview *x, t_symbol *, long ac, t_atom *av) {
  // The message is ignored unless its first atom really holds an object.
  if (x && ac >= 1 && av && av[0].a_type == A_OBJ && av[0].a_w.w_obj)
    jbox_objectlist_show(av[0].a_w.w_obj, (t_object *)x);
}

// Has two separate effects: making an empty object box, and asking the drawer's controller for the
// explorer. In the box namespace the first happens only with the hook's option on; outside it the
// second never does. The result is null on every path.
void *patcherview_explorer(t_patcherview *x, double px, double py) {
  if (!x || !x->v_patcher) return nullptr;
  const auto createbox = qor_patcherviewhooks()->explorer_createobjectbox;
  const bool always = createbox && createbox();
  if (always || !in_box_namespace(x)) {
    // The middle goes into copies, so the controller below still receives the point as it was
    // given, 0 0 included.
    double bx = px, by = py;
    if (bx == 0 && by == 0) patcherview_getcenter(x, &bx, &by);
    t_object *box = patcherview_inserttextobj_autocomplete(x, 0, nullptr, bx, by, 0);
    // Remembers the new box as the explorer's target, so that a later choice can replace it.
    if (always && box) object_attr_setobj(x, sym("explorertarget"), box);
  }
  if (!in_box_namespace(x)) return nullptr;
  t_patcherview *main = patcherview_rootview(x);
  if (!main->v_drawercontroller) return nullptr;
  auto *f = (PatcherFrameComponent *)main->v_framecomponent;
  const intptr_t indrawer = f && f->isDrawerOpen();
  object_method(main->v_drawercontroller, sym("objectexplorer"), (void *)indrawer, &px, &py);
  return nullptr;
}

void *patcherview_insertobjectpalette(t_patcherview *x, long, t_atom *, double px, double py) {
  return patcherview_explorer(x, px, py);
}

void *patcherview_insertrecent(t_patcherview *x, long, t_atom *, double px, double py) {
  t_rect r;
  patcherview_getvisiblecanvasrect(x, &r);
  // With a visible range of 0 to 800, -30 becomes 0, 900 becomes 750 and 800 itself stays.
  auto clamp = [](double v, double start, double end) { return v < start ? start : v > end ? end - 50 : v; };
  return patcherview_explorer(x, clamp(px, r.x, r.x + r.width), clamp(py, r.y, r.y + r.height));
}

void *patcherview_objectpalette(t_patcherview *x, t_symbol *, long, t_atom *) { return patcherview_explorer(x, 0, 0); }

namespace {

// The navigator shared by every view, and each view's holder view of it.
t_object *s_patcherview_navigatepalette = nullptr;
t_object *s_navigatorpatcher = nullptr;

}  // namespace

t_object *patcherview_navigateholderview(t_patcherview *x) {
  const t_qor_patcherviewhooks *h = qor_patcherviewhooks();
  if (!h->navigatepalette_startup) return nullptr;
  // Only a success is kept: after a null result the next call tries the start again.
  if (!s_navigatorpatcher) s_navigatorpatcher = h->navigatepalette_startup(&s_patcherview_navigatepalette, (t_object *)x);
  if (!s_navigatorpatcher) return nullptr;
  if (!x->v_navigateview) {
    // Held in a floating holder window aimed at this view, the navigator its owner.
    t_atom av[4];
    atom_setobj(&av[0], s_navigatorpatcher);
    atom_setsym(&av[1], sym("jpatcherholder"));
    atom_setobj(&av[2], (t_object *)x);
    atom_setobj(&av[3], s_patcherview_navigatepalette);
    x->v_navigateview = (t_object *)object_new_typed(sym("nobox"), sym("patcherview"), 4, av);
  }
  return x->v_navigateview;
}


void patcherview_navigate(t_patcherview *x, t_symbol *, long, t_atom *) {
  if (!x) return;
  t_object *palette = patcherview_navigateholderview(x);
  const auto update = qor_patcherviewhooks()->navigatepalette_update;
  if (!palette || !update) return;
  update(s_patcherview_navigatepalette, palette, (t_object *)x);
  // The rectangle is worked out and written back before the view is made visible, so it appears at
  // its final place.
  t_rect mine{0, 0, 0, 0}, r{0, 0, 0, 0};
  object_attr_get_rect((t_object *)x, sym("rect"), &mine);
  object_attr_get_rect(palette, sym("rect"), &r);
  rect_positionrect(&mine, -1, -1, &r, 192, 0);
  object_attr_set_rect(palette, sym("rect"), &r);
  object_method(palette, sym("vis"));
}

// Clearing the field makes a second call do nothing and lets the next navigate request build a new
// holder view.
void patcherview_freenavigateview(t_patcherview *x) {
  if (x && x->v_navigateview) object_free(x->v_navigateview);
  if (x) x->v_navigateview = nullptr;
}

void patcherview_dragincenter(t_patcherview *x, t_object *drag) {
  if (!x || !drag || !patcher_of(x)) return;
  // The patcher may refuse the drag, and a refused drag is not processed at all.
  if (!object_method(patcher_of(x), sym("acceptsdrag"), drag, x)) return;
  double cx = 0, cy = 0;
  patcherview_getcenter(x, &cx, &cy);
  jdrag_process_drop(drag, patcher_of(x), (t_object *)x, sym("dropaction"), cx, cy);
}

void patcherview_keycommandpoint(t_patcherview *x, double *px, double *py) {
  t_rect r;
  patcherview_getvisiblecanvasrect(x, &r);
  // The left and top edges count as inside, the right and bottom ones do not: with a rectangle of
  // 0 0 800 600, the point 800 300 moves to 15 15.
  const bool inside = *px >= r.x && *px < r.x + r.width && *py >= r.y && *py < r.y + r.height;
  if (!inside) *px = r.x + 15, *py = r.y + 15;
}

void patcherview_keycommandmenu(t_patcherview *x, long, t_atom *, double px, double py) {
  if (!x || !x->v_patcher) return;
  const auto getkeycommands = qor_patcherviewhooks()->getkeycommands;
  t_qor_int n = 0;
  t_symbol **keys = nullptr, **descriptions = nullptr;
  // Without the hook the count stays 0 and no menu is made.
  if (getkeycommands) getkeycommands(x->v_patcher->p_classnamespace, sym("patcher"), &n, &keys, &descriptions);
  if (n <= 0) return;
  t_jpopupmenu *menu = jpopupmenu_create();
  jpopupmenu_setstandardstyle(menu, JPOPUPMENU_STYLE_DARK, 0, 0);
  // Item numbers start at 1, because a result of 0 from the popup stands for no choice; the lookup
  // below subtracts the one again.
  for (t_qor_int i = 0; i < n; i++) {
    if (i) jpopupmenu_addseperator(menu);
    char text[600];
    // Longer text is cut to fit the buffer, and a missing description leaves the part after the
    // dash empty.
    std::snprintf(text, sizeof text, "%s - %s", keys[i]->s_name, descriptions[i] ? descriptions[i]->s_name : "");
    jpopupmenu_additem(menu, i + 1, text, nullptr, keys[i] == sym("x"), 0, nullptr);
  }
  // Changes px and py themselves, so the menu and the command chosen from it both use the
  // corrected point.
  patcherview_keycommandpoint(x, &px, &py);
  int32_t sx = 0, sy = 0;
  object_method(x, sym("canvastoscreen"), &px, &py, &sx, &sy);
  const t_qor_int chosen = jpopupmenu_popup(menu, sx, sy, 0);
  t_object *qor = sym("qor")->s_thing;
  if (chosen > 0 && chosen <= n && qor) {
    t_atom ask[2];
    atom_setsym(&ask[0], sym("patcher"));
    atom_setsym(&ask[1], keys[chosen - 1]);
    auto *block = (t_atom *)typedmess(qor, sym("lookupcommand"), 2, ask);
    // The block: its length, a flag, the message and its arguments.
    if (block && block != (t_atom *)sym("") && atom_getlong(&block[0]) >= 1 && block[2].a_type == A_SYM) {
      // The length counts the message and its arguments: with a length of 3, the message is at
      // index 2 and its two arguments start at index 3. A message the view has no method for is
      // dropped.
      if (method m = zgetfn((t_object *)x, atom_getsym(&block[2])))
        dispatch_call<void, t_patcherview *, long, t_atom *, double, double>(m, x, (long)atom_getlong(&block[0]) - 1,
                                                                            block + 3, px, py);
    }
  }
  // The hook gives both arrays to its caller; the symbols in them are shared and are not freed.
  sysmem_freeptr(keys);
  sysmem_freeptr(descriptions);
  jpopupmenu_destroy(menu);
}

// No pointer position comes with this request, so it starts from the middle and moves on past
// boxes whose corner is there.
void patcherview_listkeycommands(t_patcherview *x) {
  double cx = 0, cy = 0;
  patcherview_getcenter(x, &cx, &cy);
  patcherview_adjustinsertpoint(x, &cx, &cy);
  patcherview_keycommandmenu(x, 0, nullptr, cx, cy);
}
