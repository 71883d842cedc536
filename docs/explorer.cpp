// The object explorer: its record, showing, the target and making the chosen
// object there, the commands with their enablers, the tag and menu clicks and
// the notices of its window and boxes.
#include "docs/explorer.h"

#include <cstdio>
#include <cstring>

#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/attr.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/command_table.h"
#include "core/objects/linklist.h"
#include "core/objects/method_wrappers.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/defer.h"
#include "core/runtime/schedule.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate.h"
#include "docs/explorer_private.h"
#include "docs/objectpalette.h"
#include "docs/querykind.h"
#include "graphics/jkeyboard.h"
#include "graphics/jpopupmenu.h"
#include "patcher/accessors.h"
#include "patcher/help.h"
#include "patcher/jbox.h"
#include "patcher/ui_services.h"

using namespace explorer;

namespace {

// Set at the end of explorer_initclass. A non-null value means the class is registered, which is
// what stops a second registration, and explorer_new allocates from it.
t_class *s_class = nullptr;
constexpr t_qor_int kQueryMenuDelay = 400;
constexpr t_qor_int kShiftBit = 2;

// May be null when nothing is bound to the symbol, so callers test the result before asking it for
// windows or attaching to it.
t_object *qor() { return sym("qor")->s_thing; }

// Never returns null: with no content box or no choice the result is the empty symbol. Callers can
// therefore read s_name directly and compare with sym("") by pointer.
t_symbol *selectedname(t_explorer *x) {
  t_symbol *s = x->content ? object_attr_getsym(x->content, sym("selectedname")) : nullptr;
  return s ? s : sym("");
}

// Unfilled slots are skipped, so a null sender cannot match one. The result is -1 for a sender
// that is not a tag button.
t_qor_int tagindex(t_explorer *x, void *sender) {
  for (int i = 0; i < EXPLORER_TAGS_USED; ++i)
    if (x->tags[i] && x->tags[i] == sender) return i;
  return -1;
}

// Takes the field by reference so that detaching and clearing happen together. A null field is
// accepted, which lets explorer_free run through all its fields even if the window was never
// shown.
void forget(t_explorer *x, t_object *&field) {
  if (field) object_detach_byptr(x, field);
  field = nullptr;
}

// ---- Target ----------------------------------------------------------------------------

t_object *explorer_target(t_explorer *x) {
  t_object *window = qor() ? (t_object *)object_attr_getobj(qor(), sym("activenonfloatingwindow")) : nullptr;
  if (!window) return nullptr;
  auto *candidate = (t_object *)object_method(window, sym("getassoc"));
  // When the explorer's own view is in front, a floating explorer has no target. One in a sidebar
  // asks its owner for the current tab instead; candidate is cleared first, so an unanswered call
  // ends as no target in the test below.
  if (candidate && candidate == x->view) {
    if (!x->ownerpatcherview) return nullptr;
    candidate = nullptr;
    object_method(x->ownerpatcherview, sym("currenttabpatcherview"), &candidate);
  }
  // New objects can go only into a patcher view that is unlocked; other kinds of window content
  // give null.
  if (!candidate || object_classname(candidate) != sym("patcherview") || patcherview_get_locked(candidate))
    return nullptr;
  return candidate;
}

// Shared by the make command and its enabler, so both apply the same conditions. The target is
// written even when the result is null; callers must go by the returned name.
t_symbol *makeone_name(t_explorer *x, t_object **target) {
  t_symbol *name = selectedname(x);
  *target = explorer_target(x);
  if (name == sym("") || !*target) return nullptr;
  if (!jpatcher_is_box_namespace(patcherview_get_patcher(*target))) return nullptr;
  return name;
}

void explorer_dohide(t_explorer *x, t_symbol *, t_qor_int, t_atom *) {
  if (x->view) object_method(x->view, sym("close"));
}

// The close is deferred because this is called from inside a command or a notice; closing right
// here would tear down the window while that call is still running. An explorer with an owner
// patcher view stays open.
void hide_after_create(t_explorer *x) {
  if (statics().hideaftercreate && !x->ownerpatcherview)
    defer_low(x, QOR_METHOD(explorer_dohide), nullptr, 0, nullptr);
}

void explorer_createobject(t_explorer *x) {
  t_object *target = nullptr;
  t_symbol *name = makeone_name(x, &target);
  if (!name) return;
  t_atom av[4];
  atom_setsym(av, name);
  atom_setlong(av + 1, 1);  // replace the object box being edited, if any
  long ac = 2;
  // The stored point is in the canvas of the view given by settarget, so it is passed on only when
  // that same view is the target. Otherwise ac stays 2 and the two unset atoms are not sent.
  if (target == x->target) {
    atom_setfloat(av + 2, (float)x->targetpoint[0]);
    atom_setfloat(av + 3, (float)x->targetpoint[1]);
    ac = 4;
  }
  object_method(target, sym("insertincenter"), (void *)ac, av);
  hide_after_create(x);
}

// ---- Messages --------------------------------------------------------------------------

void *explorer_new(t_symbol *, long, t_atom *) {
  auto *x = (t_explorer *)object_alloc(s_class);
  if (!x) return nullptr;
  // The first tag starts selected alone, the same state that explorer_settagstate gives for tag 0.
  x->tagstate[0] = 1;
  // A saved tab of zero means none is remembered, and the icon view is used.
  x->viewmode = statics().savetab ? statics().savetab : EXPLORER_VIEW_ICON;
  x->wantedsize[0] = x->appliedsize[0] = statics().iconwidth;
  x->wantedsize[1] = x->appliedsize[1] = statics().iconheight;
  x->showdetails = 1;
  // The first query kind.
  if (linklist *list = querylist()) {
    // The list may be empty, so the first entry is tested before its label is read. The label is
    // kept because the query menu finds its current row by comparing labels.
    x->query = (t_querykind *)linklist_getindex(list, 0);
    if (x->query) querykind_getlabel(x->query, &x->querylabel);
  }
  x->receiver = qor();
  if (x->receiver) object_attach_byptr_register(x, x->receiver, sym("nobox"));
  return x;
}

// Detaches from everything it hears (the delayed query menu goes with the
// explorer's purge); the window patcher stays with its owner, its view and
// details no longer naming the explorer.
void explorer_free(t_explorer *x) {
  // The owner is cleared only if it still names this explorer, since the view may have been given
  // another one. These three steps need the pointers and so must come before the forget calls that
  // null them.
  if (x->view && object_attr_getobj(x->view, sym("owner")) == &x->ob) object_attr_setobj(x->view, sym("owner"), nullptr);
  if (x->details) object_attr_setobj(x->details, sym("listener"), nullptr);
  if (x->target) object_attr_setobj(x->target, sym("explorertarget"), nullptr);
  forget(x, x->target);
  forget(x, x->receiver);
  forget(x, x->view);
  forget(x, x->content);
  forget(x, x->categorybutton);
  forget(x, x->searchfield);
  for (t_object *&tag : x->tags) forget(x, tag);
  forget(x, x->patcher);
}

// The active window is read before the explorer is made visible and brought forward again
// afterwards, so that showing the explorer leaves the user's window in front. Any move near the
// target also comes first, so the window appears already in place.
void remember_and_show(t_explorer *x) {
  t_object *front = qor() ? (t_object *)object_attr_getobj(qor(), sym("activewindow")) : nullptr;
  if (statics().movebelowtarget) explorer_moveneartarget(x);
  object_method(x->patcher, sym("vis"));
  if (front) object_method(front, sym("bringtofront"));
}

// Builds the window on the first call, and again after a close, because window_freed nulls the
// patcher. Later calls show the existing window again, or for a sidebar just return its view. The
// result is null if construct made no patcher.
t_object *explorer_show(t_explorer *x, long sidebar) {
  if (!x->patcher) {
    construct(x);
    if (!x->patcher) return nullptr;
    t_atom rv;
    object_method_parse(x->patcher, sym("window"), "flags float", &rv);
    object_method_parse(x->patcher, sym("window"), "exec", &rv);
    if (!sidebar) {
      object_method_parse(x->patcher, sym("window"), "constraincontent 300 280 3000 3000", &rv);
      remember_and_show(x);
    } else {
      t_atom av[2];
      atom_setobj(av, x->patcher);
      atom_setsym(av + 1, sym(""));
      // A sidebar gets no window of its own: a view is created on the patcher directly. The lookup
      // below must follow both branches, because it is what picks this view up.
      object_new_typed(sym("nobox"), sym("patcherview"), 2, av);
    }
    x->view = jpatcher_get_firstview(x->patcher);
    setcontent(x, x->viewmode, 0);
    if (x->view) {
      // The attachment brings the view's rect changes to explorer_notify, which lays the window
      // out again. The owner set next is what explorer_free later checks before clearing it.
      object_attach_byptr_register(x, x->view, sym("nobox"));
      object_attr_setobj(x->view, sym("owner"), &x->ob);
    }
    resized(x);
    updatebuttons(x);
    explorer_refilter(x);
  } else if (!sidebar) {
    remember_and_show(x);
  }
  return x->view;
}

// Typed: the view and the canvas point as atoms (the sidebar controller's call).
void explorer_settarget(t_explorer *x, t_symbol *, long ac, t_atom *av) {
  // A missing first atom, or one that is not an object, clears the target; missing coordinates
  // become 0. For example a view followed by 120 and 80 stores the point (120, 80), which
  // explorer_createobject sends along when that view is the target.
  t_object *view = ac > 0 && atom_gettype(av) == A_OBJ ? (t_object *)atom_getobj(av) : nullptr;
  // The old target is detached before the field is overwritten, or its later notices would still
  // arrive here with nothing left to match them.
  if (x->target) object_detach_byptr(x, x->target);
  x->target = view;
  x->targetpoint[0] = ac > 1 ? atom_getfloat(av + 1) : 0;
  x->targetpoint[1] = ac > 2 ? atom_getfloat(av + 2) : 0;
  if (view) object_attach_byptr_register(x, view, sym("nobox"));
}

// ---- Menus -----------------------------------------------------------------------------

t_pt screen_point(t_explorer *x, t_object *box, t_rect *r) {
  jbox_get_rect_for_view(box, x->view, r);
  double cx = r->x, cy = r->y + r->height;
  int32_t sx = 0, sy = 0;
  if (x->view) object_method(x->view, sym("canvastoscreen"), &cx, &cy, &sx, &sy);
  return {(double)sx, (double)sy};
}

void explorer_categorymenu(t_explorer *x) {
  // The flag keeps a second click from opening another menu while the popup call below is still
  // running; it is cleared at the end.
  if (x->categorymenuopen || !x->content) return;
  long count = 0;
  t_symbol **names = nullptr;
  object_method(x->content, sym("getcategories"), &count, &names);
  if (count <= 0 || !names) {
    sysmem_freeptr(names);
    return;
  }
  x->categorymenuopen = 1;
  t_jpopupmenu *menu = jpopupmenu_create();
  jpopupmenu_setstandardstyle(menu, JPOPUPMENU_STYLE_DARK, 11.6, 0);
  jpopupmenu_additem(menu, 1, str_tr("Show All"), nullptr, 0, 0, nullptr);
  jpopupmenu_addseperator(menu);
  // Item 1 is the entry for everything, so category i has the id i + 2. With three categories the
  // ids are 2 to 4, and choosing 4 discloses names[2]. A result of 0 matches neither test and
  // changes nothing.
  for (long i = 0; i < count; ++i) jpopupmenu_additem(menu, (t_qor_int)i + 2, names[i]->s_name, nullptr, 0, 0, nullptr);
  t_rect r{};
  const t_pt at = screen_point(x, x->categorybutton, &r);
  const t_qor_int chosen = jpopupmenu_popup(menu, at.x, at.y, 0);
  if (chosen == 1) object_method(x->content, sym("disclosecategory"), sym(""));
  else if (chosen >= 2 && chosen < count + 2) object_method(x->content, sym("disclosecategory"), names[chosen - 2]);
  // The array is released here, after the choice has been looked up in it. Only the array is
  // freed, not the symbols it points to.
  sysmem_freeptr(names);
  jpopupmenu_destroy(menu);
  x->categorymenuopen = 0;
}

// Runs kQueryMenuDelay after the mouse went down on the patchers tag. A mouse-up before then
// clears querymenupending, so a short click selects the tag and only a held button opens the menu.
void explorer_doquerymenu(t_explorer *x, t_symbol *, t_qor_int, t_atom *) {
  x->querymenucall = nullptr;
  if (!x->querymenupending) return;
  x->querymenupending = 0;
  linklist *list = querylist();
  const t_qor_int n = list ? linklist_getsize(list) : 0;
  if (n <= 0) return;
  // While this is set, explorer_notify ignores mouse-ups from the tag buttons, so the release that
  // ends the menu does not also count as a tag click. It is set after the empty-list return, which
  // would otherwise leave it on.
  x->querypopupopen = 1;
  t_jpopupmenu *menu = jpopupmenu_create();
  jpopupmenu_setstandardstyle(menu, JPOPUPMENU_STYLE_DARK, 11.6, 0);
  t_qor_int current = 0;
  for (t_qor_int i = 0; i < n; ++i) {
    auto *kind = (t_querykind *)linklist_getindex(list, i);
    t_symbol *label = nullptr;
    querykind_getlabel(kind, &label);
    const bool on = label && label == x->querylabel;
    // Ids start at 1 so that 0 can stand for no current item; the third kind has the id 3 and is
    // fetched again below with index 2.
    if (on) current = i + 1;
    jpopupmenu_additem(menu, i + 1, label ? label->s_name : "", nullptr, on, 0, nullptr);
  }
  t_rect r{};
  const t_pt at = screen_point(x, x->tags[EXPLORER_TAG_PATCHERS], &r);
  const t_qor_int chosen = jpopupmenu_popup(menu, at.x, at.y, current);
  jpopupmenu_destroy(menu);
  x->querypopupopen = 0;
  // Dismissing the menu leaves the query, its label and the tags as they were.
  if (chosen < 1 || chosen > n) return;
  x->query = (t_querykind *)linklist_getindex(list, chosen - 1);
  querykind_getlabel(x->query, &x->querylabel);
  updatequerytaglabel(x);
  // Choosing a query also selects the patchers tag alone. The states must be set before the
  // buttons are updated and the list is filtered, as both follow.
  for (int i = 0; i < EXPLORER_TAGS_USED; ++i) x->tagstate[i] = i == EXPLORER_TAG_PATCHERS;
  updatebuttons(x);
  resized(x);
  explorer_refilter(x);
}

// Gives updatebuttons the argument list that a deferred call passes.
void deferred_updatebuttons(t_explorer *x, t_symbol *, t_qor_int, t_atom *) { updatebuttons(x); }

// ---- Notices ---------------------------------------------------------------------------

void window_freed(t_explorer *x) {
  // The rectangle is saved first, while the view pointer is still set; it is the last chance to
  // remember where the window stood.
  if (x->view) object_attr_getdouble_array(x->view, sym("rect"), 4, statics().saverect);
  forget(x, x->patcher);
  x->view = nullptr;  // the patcher frees its views and boxes
  x->content = x->details = x->categorybutton = x->searchfield = nullptr;
  x->categorylabel = x->countlabel = x->showlabel = nullptr;
  for (t_object *&s : x->separators) s = nullptr;
  for (t_object *&t : x->tags) t = nullptr;
  if (x->target) object_attr_setobj(x->target, sym("explorertarget"), nullptr);
  forget(x, x->target);
  x->targetpoint[0] = x->targetpoint[1] = 0;
  // The search text goes with its field. The tag states, the query and the view mode are left
  // alone, so the next explorer_show starts from them.
  x->searchtext = sym("");
}

// The meaning of data depends on the message: an attribute object for attr_modified, and a symbol
// for searchtext, action and iconaltclicked. Senders are compared with the stored pointers, so the
// same message from another object is passed over.
t_qor_err explorer_notify(t_explorer *x, t_symbol *, t_symbol *msg, void *sender, void *data) {
  if (msg == sym("free")) {
    if (sender && sender == x->patcher) window_freed(x);
    else if (sender && sender == x->target) forget(x, x->target);
    else if (sender && sender == x->view) x->view = nullptr;
  } else if (msg == sym("attr_modified")) {
    t_symbol *name = data ? attr_getname((t_object *)data) : nullptr;
    // Moving or resizing the window arrives here. The rectangle is stored each time, so the shared
    // value stays current even before the window closes.
    if (sender == x->view && name == sym("rect")) {
      object_attr_getdouble_array(x->view, sym("rect"), 4, statics().saverect);
      resized(x);
    } else if (sender && sender == x->content && name == sym("selectedname")) {
      // The role travels with the name because setdetails treats objects and files differently.
      setdetails(x, selectedname(x), object_attr_getsym(x->content, sym("dragrole")));
    }
  } else if (msg == sym("searchtext") && sender == x->searchfield) {
    x->searchtext = data ? (t_symbol *)data : sym("");
    explorer_refilter(x);
  } else if (msg == sym("fakedrag")) {
    if (t_object *target = explorer_target(x)) object_method(target, sym("dragincenter"), data);
  } else if (msg == sym("mouseup")) {
    if (!x->querypopupopen && object_classname(sender) == sym("textbutton")) {
      // Clearing this before the tag is handled cancels a menu still waiting for its delay. The
      // scheduled call still runs but finds the flag off and returns.
      x->querymenupending = 0;
      const t_qor_int tag = tagindex(x, sender);
      if (tag >= 0) explorer_settagstate(x, tag, (jkeyboard_getcurrentmodifiers_realtime() & kShiftBit) != 0);
    }
  } else if (msg == sym("mousedown")) {
    if (sender && sender == x->categorybutton) {
      explorer_categorymenu(x);
    } else if (tagindex(x, sender) == EXPLORER_TAG_PATCHERS) {
      // Only arms the delayed menu; selecting the tag is left to the mouse-up.
      x->querymenupending = 1;
      x->querymenucall = schedule_defer(x, QOR_METHOD(explorer_doquerymenu), kQueryMenuDelay, nullptr, 0, nullptr);
    }
  } else if (msg == sym("action") && data == sym("makeone")) {
    explorer_createobject(x);
  } else if (msg == sym("dragobjectcreated")) {
    // A drag has already created the object by itself, so only the hiding is left to do.
    hide_after_create(x);
  } else if (msg == sym("iconaltclicked")) {
    if (data) openhelp((t_symbol *)data);
  } else if (msg == sym("countchanged")) {
    explorer_updateitemcount(x);
  }
  return QOR_ERR_NONE;
}

// ---- Commands --------------------------------------------------------------------------

void cmd_showdetails(t_explorer *x) {
  x->showdetails = !x->showdetails;
  resized(x);
}
void cmd_makeone(t_explorer *x) { explorer_createobject(x); }
// With nothing selected the name would be empty; the enabler en_selected keeps this command and
// the reference command off in that case.
void cmd_help(t_explorer *x) { classname_openhelp(selectedname(x)->s_name); }
void cmd_reference(t_explorer *x) { classname_openrefpage(selectedname(x)->s_name); }
// Choosing the current mode again does nothing. Otherwise the new content box must exist before it
// is laid out and filtered, which fixes the order of the three calls.
void switch_view(t_explorer *x, t_qor_int mode) {
  if (mode == x->viewmode) return;
  setcontent(x, mode, 0);
  resized(x);
  explorer_refilter(x);
}
void cmd_viewbyicon(t_explorer *x) { switch_view(x, EXPLORER_VIEW_ICON); }
void cmd_viewbyname(t_explorer *x) { switch_view(x, EXPLORER_VIEW_NAME); }
// Also stores the size in the shared values, from which explorer_new takes the size of the next
// explorer. This happens even without a content box; only the drawing part is skipped.
void seticonsize(t_explorer *x) {
  x->appliedsize[0] = statics().iconwidth = x->wantedsize[0];
  x->appliedsize[1] = statics().iconheight = x->wantedsize[1];
  if (!x->content) return;
  object_attr_setlong(x->content, sym("xsize"), x->appliedsize[0]);
  object_attr_setlong(x->content, sym("ysize"), x->appliedsize[1]);
  jbox_redraw((t_jbox *)x->content);
}
// Applies no limits itself; the range is kept by the enablers en_zoomin and en_zoomout. Both sides
// change by the same step, so their difference stays constant.
void zoom(t_explorer *x, t_qor_int by) {
  x->wantedsize[0] += by;
  x->wantedsize[1] += by;
  seticonsize(x);
}
void cmd_zoomin(t_explorer *x) { zoom(x, 1); }
void cmd_zoomout(t_explorer *x) { zoom(x, -1); }
void toggle(t_qor_int &option) { option = !option; }
// This option lives in a global of its own and not in statics(), so it is flipped directly.
void cmd_createobjectbox(t_explorer *) { g_explorer_createobjectbox = !g_explorer_createobjectbox; }
void cmd_hideaftercreate(t_explorer *) { toggle(statics().hideaftercreate); }
void cmd_movebelowtarget(t_explorer *) { toggle(statics().movebelowtarget); }
// The option changes which items are listed, so the content is filtered again at once.
void cmd_listexamples(t_explorer *x) {
  toggle(statics().listexamples);
  explorer_refilter(x);
}

// Sets the check mark and returns 1 whether the option is on or off, because a command that is off
// must stay enabled to be switched on again.
t_qor_int marked(const char *command, t_qor_int on) {
  jmenu_command_setstate(command, on ? 1 : 0);
  return 1;
}
t_qor_int en_showdetails(t_explorer *x, t_symbol *) { return marked("showdetails", x->showdetails); }
t_qor_int en_makeone(t_explorer *x, t_symbol *) {
  t_object *target = nullptr;
  return makeone_name(x, &target) != nullptr;
}
t_qor_int en_selected(t_explorer *x, t_symbol *) { return selectedname(x) != sym(""); }
t_qor_int en_viewbyicon(t_explorer *x, t_symbol *) { return marked("viewbyicon", x->viewmode == EXPLORER_VIEW_ICON); }
t_qor_int en_viewbyname(t_explorer *x, t_symbol *) { return marked("viewbyname", x->viewmode == EXPLORER_VIEW_NAME); }
// Tests the width alone. At 99 one more step is allowed and gives 100, where zooming in is
// disabled; zooming out ends at 25 in the same way.
t_qor_int en_zoomin(t_explorer *x, t_symbol *) { return x->viewmode == EXPLORER_VIEW_ICON && x->wantedsize[0] < 100; }
t_qor_int en_zoomout(t_explorer *x, t_symbol *) { return x->viewmode == EXPLORER_VIEW_ICON && x->wantedsize[0] > 25; }
t_qor_int en_createobjectbox(t_explorer *, t_symbol *) {
  return marked("explorer_option_createobjectbox", g_explorer_createobjectbox);
}
// The mark is updated in either case, but the command is disabled with an owner patcher view,
// where hide_after_create ignores the option.
t_qor_int en_hideaftercreate(t_explorer *x, t_symbol *) {
  marked("explorer_option_hideaftercreate", statics().hideaftercreate);
  return !x->ownerpatcherview;
}
t_qor_int en_movebelowtarget(t_explorer *x, t_symbol *) {
  marked("explorer_option_movebelowtarget", statics().movebelowtarget);
  return !x->ownerpatcherview;
}
t_qor_int en_listexamples(t_explorer *, t_symbol *) {
  return marked("explorer_option_listexamples", statics().listexamples);
}

// Reports every command as handled, and answers with the enabled state, which comes from the
// enablers registered in explorer_initclass.
t_qor_int explorer_updatecommand(t_explorer *x, t_symbol *command, long *handled) {
  if (handled) *handled = 1;
  return object_commandenabled(&x->ob, command);
}

}  // namespace

// With tag 1 on, a shift click on 3 leaves 1 and 3 on, while a plain click leaves 3 alone. Tag 0
// clears the others even with shift. A shift click on a tag that is on does not turn it off.
void explorer_settagstate(t_explorer *x, t_qor_int tag, t_qor_int shift) {
  if (!x || tag < 0 || tag >= EXPLORER_TAGS_USED) return;
  x->tagstate[tag] = 1;
  if (!shift || tag == 0)
    for (int i = 0; i < EXPLORER_TAGS_USED; ++i)
      if (i != tag) x->tagstate[i] = 0;
  // The buttons are redrawn after the current mouse notice has returned, while the list is
  // filtered right away. Without a window there are no buttons, but the states are still kept for
  // the next show.
  if (x->patcher) defer_low(x, QOR_METHOD(deferred_updatebuttons), nullptr, 0, nullptr);
  explorer_refilter(x);
}

void explorer_initclass(void) {
  define_preferences();  // once the preference class exists (start-up makes it first)
  // The preferences above are defined on each call; everything from here on happens once.
  if (s_class) return;
  t_class *c = class_new("explorer", QOR_METHOD(explorer_new), QOR_METHOD(explorer_free), sizeof(t_explorer),
                         nullptr, A_GIMME, 0);
  c->c_flags |= QOR_CLASS_PURGE;  // the delayed query menu and deferred calls go with it
  class_addmethod(c, QOR_METHOD(explorer_notify), "notify", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(explorer_show), "show", A_CANT, 0);
  // Takes its arguments as atoms, unlike the neighbouring methods, which are called with plain C
  // arguments and so must keep exactly their signatures.
  class_addmethod(c, QOR_METHOD(explorer_settarget), "settarget", A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(linkaction), "linkaction", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(explorer_updatecommand), "updatecommand", A_CANT, 0);
  class_addattr(c, attr_offset_new("ownerpatcherview", sym("object"), 0, nullptr, nullptr,
                                    offsetof(t_explorer, ownerpatcherview)));
  // Each row joins a command to the method that runs it and the one that enables it. The names
  // must match those passed to marked(), or the check mark would go to a different command.
  const struct {
    const char *name;
    method cmd, enabler;
  } commands[] = {
      {"showdetails", QOR_METHOD(cmd_showdetails), QOR_METHOD(en_showdetails)},
      {"makeone", QOR_METHOD(cmd_makeone), QOR_METHOD(en_makeone)},
      {"help", QOR_METHOD(cmd_help), QOR_METHOD(en_selected)},
      {"reference", QOR_METHOD(cmd_reference), QOR_METHOD(en_selected)},
      {"viewbyicon", QOR_METHOD(cmd_viewbyicon), QOR_METHOD(en_viewbyicon)},
      {"viewbyname", QOR_METHOD(cmd_viewbyname), QOR_METHOD(en_viewbyname)},
      {"iconzoomin", QOR_METHOD(cmd_zoomin), QOR_METHOD(en_zoomin)},
      {"iconzoomout", QOR_METHOD(cmd_zoomout), QOR_METHOD(en_zoomout)},
      {"explorer_option_createobjectbox", QOR_METHOD(cmd_createobjectbox), QOR_METHOD(en_createobjectbox)},
      {"explorer_option_hideaftercreate", QOR_METHOD(cmd_hideaftercreate), QOR_METHOD(en_hideaftercreate)},
      {"explorer_option_movebelowtarget", QOR_METHOD(cmd_movebelowtarget), QOR_METHOD(en_movebelowtarget)},
      {"explorer_option_listexamples", QOR_METHOD(cmd_listexamples), QOR_METHOD(en_listexamples)},
  };
  for (const auto &k : commands) class_addcommand(c, k.cmd, k.enabler, nullptr, k.name);
  class_register(sym("box"), c);
  // Assigned last, so a non-null value stands for a class that is complete and registered.
  s_class = c;
  sym("selectedname");
  sym("dragrole");
  inittags();
}
