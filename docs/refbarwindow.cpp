// The documentation sidebar: its patcher and boxes, the class it shows with
// its history, the layout, the details pane, following the owner view's
// selection, links and opening documents.
#include "docs/refbarwindow.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/files/locatefile.h"
#include "core/files/path.h"
#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/command_table.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/linklist.h"
#include "core/objects/method_wrappers.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/strutil.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate.h"
#include "docs/toolwindow_font.h"
#include "patcher/accessors.h"
#include "patcher/help.h"
#include "patcher/refpage.h"
#include "patcher/toolwindow_patcher.h"

namespace {

// Runs the documentation sidebar: builds a tool window patcher, fills it with boxes and keeps them
// matched to one class name. refbarwindow_makepatchercontents is the centre, reached from the
// constructor, links, history steps and the tracked view's selection, while refbarwindow_resized
// fits the boxes to the view. Changes arrive in refbarwindow_notify, which tells senders apart by
// comparing them with fields of x, so those objects must be attached when stored and forgotten
// before they go. refbarwindow_initclass has to run first, as it creates the class and the cached
// symbols.
t_class *s_refbarwindow_class = nullptr;
// Null until refbarwindow_initclass fills them; afterwards they are compared by pointer.
t_symbol *ps_searchtext, *ps_description_xml, *ps_empty_description_xml, *ps_empty_description_xml_with_space;

t_symbol *sym(const char *s) { return gensym(s); }
t_object *qor() { return sym("qor")->s_thing; }
bool has_text(const t_symbol *s) { return s && s->s_name[0]; }

// The entries are bare symbols, which the list must not free as objects when it is freed itself.
linklist *new_history() {
  linklist *l = linklist_new();
  linklist_flags(l, QOR_HOLD_DATA);  // symbols
  return l;
}

// Takes the field by reference so that detaching and clearing happen together. It frees nothing:
// code that also frees the object copies the pointer first, forgets the field, then frees, so x
// gets no "free" notification for it.
void forget(t_refbarwindow *x, t_object *&field) {
  if (field) object_detach_byptr(x, field);
  field = nullptr;
}

void set_rect(t_refbarwindow *x, t_object *box, double bx, double by, double w, double h) {
  // Boxes are created one by one and may be missing, so the layout code can pass null.
  if (!box) return;
  const t_rect r{bx, by, w, h};
  if (x->view) jbox_set_rect_for_view(box, x->view, &r);
  else object_attr_set_rect(box, sym("patching_rect"), &r);
}

// ---- Details ---------------------------------------------------------------------------

void setdetails(t_refbarwindow *x, t_dictionary *d, t_symbol *name, bool setup, bool objectlink) {
  t_object *box = x->detailsbox;
  if (!box) return;
  // Needed once, when the box is new. It makes x the listener, so a clicked link arrives at
  // refbarwindow_linkaction, and defines the <o> and <m> elements; an <o> sends "object" and its
  // text, which shows that class.
  if (setup) {
    object_attr_setobj(box, sym("listener"), &x->ob);
    object_attr_setsym(box, sym("listenermessage"), sym("linkaction"));
    t_atom rv;
    object_method_parse(box, sym("define_element"), "o \"object %s\" 1 0 0 1", &rv);
    object_method_parse(box, sym("define_element"), "m \"message %s\" 0 0 1 0", &rv);
  }
  t_atom a;
  // Uses the first text present: description_xml, description, digest, then an empty one. An XML
  // description that is only an empty element counts as missing, so an entry with that and the
  // digest "Set the gain" shows the digest.
  bool found = d && dictionary_getatom(d, ps_description_xml, &a) == QOR_ERR_NONE;
  if (found && atom_gettype(&a) == A_SYM &&
      (atom_getsym(&a) == ps_empty_description_xml || atom_getsym(&a) == ps_empty_description_xml_with_space))
    found = false;
  if (!found) found = d && dictionary_getatom(d, sym("description"), &a) == QOR_ERR_NONE;
  if (!found) found = d && dictionary_getatom(d, sym("digest"), &a) == QOR_ERR_NONE;
  if (!found) atom_setsym(&a, sym(""));
  object_attr_setvalueof(box, sym("text"), 1, &a);
  // The heading goes in after the text because it is prepended to what the box holds. The name is
  // escaped first, since a "<" in it would otherwise be read as markup.
  if (has_text(name)) {
    auto *escaped = (const char *)object_method(box, sym("escapedtext"), name->s_name);
    const std::string n = escaped ? escaped : name->s_name;
    const std::string head = (objectlink ? "<o>" + n + "</o>" : "<b>" + n + "</b>") + "<br />";
    object_method(box, sym("prepend2"), head.c_str());
  }
}

void setdetails_text(t_refbarwindow *x, const char *text) {
  if (!x->detailsbox) return;
  // Clearing first leaves the prepended text as the only content.
  typedmess(x->detailsbox, sym("set"), 0, nullptr);
  object_method(x->detailsbox, sym("prepend2"), text);
}

// ---- History ---------------------------------------------------------------------------

void refbarwindow_addtohistory(t_refbarwindow *x) {
  // Runs before x->name is replaced, so it records the class being left. A name without class
  // information is not recorded.
  if (!x->name || !x->info) return;
  // On a Back step the class being left goes to the front of the forward list, ready for the
  // Forward command.
  if (x->goingback) {
    linklist_insertindex(x->forward, x->name, 0);
    return;
  }
  linklist_insertindex(x->back, x->name, 0);
  // A fresh choice makes the forward list stale, so it is replaced. A Forward step must keep it,
  // as its remaining names are still ahead.
  if (linklist_getsize(x->forward) && !x->goingforward) {
    object_free(x->forward);
    x->forward = new_history();
  }
}

void step(t_refbarwindow *x, linklist *from, char &flag) {
  // Example: showing C with back = B, A and forward empty, Back takes B, leaves back = A, files C
  // in forward and shows B. Forward then takes C and puts B in front of A again.
  if (!linklist_getsize(from)) return;
  auto *name = (t_symbol *)linklist_getindex(from, 0);
  linklist_chuckindex(from, 0);
  // Must be set during the next call, which files the current name by this flag, and cleared after
  // it, or the next ordinary choice would be filed as a step.
  flag = 1;
  refbarwindow_makepatchercontents(x, name);
  refbarwindow_resized(x);
  flag = 0;
}

// A name without class information leaves nothing of the one before.
void empty_contents(t_refbarwindow *x) {
  // The digest and details boxes stay for the next class; only the list is freed. With listbox
  // null, the help and reference commands are disabled too.
  if (x->digestbox) typedmess(x->digestbox, sym("set"), 0, nullptr);
  if (t_object *list = x->listbox) {
    forget(x, x->listbox);
    object_free(list);
  }
  if (x->detailsbox) setdetails_text(x, "");
}

// ---- Messages --------------------------------------------------------------------------

void makepatcher(t_refbarwindow *x) {
  // The boxes are first placed by this size, because the constructor fills the patcher before a
  // view exists. refbarwindow_resized replaces it with the view's real size.
  x->windowrect = {600, 100, 250, 600};
  char text[256];
  std::snprintf(text, sizeof text,
                "@defrect %.6f %.6f %.6f %.6f @title Documentation @bgcolor %.6f %.6f %.6f %.6f @presentation 0 "
                "@toolbarid refbarwindow",
                x->windowrect.x, x->windowrect.y, x->windowrect.width, x->windowrect.height, 0.9, 0.9, 0.9, 1.0);
  x->patcher = jpatcher_newtoolwindow(text);
  if (!x->patcher) return;
  object_attach_byptr_register(x, x->patcher, sym("nobox"));
}

void setactiveview(t_refbarwindow *x, t_object *view) {
  // Attaching brings in the view's selection and drag messages. The caller must have forgotten the
  // previous view, or x would stay attached to it.
  x->trackedview = view;
  if (view) object_attach_byptr_register(x, view, sym("nobox"));
}

void activewindow(t_refbarwindow *x, t_object *active) {
  t_object *v = active ? (t_object *)object_method(active, sym("getassoc")) : nullptr;
  // Goes on only when the owner's holder window has become active. A window without
  // ownerpatcherview returns here and so tracks nothing, and a view already tracked is not
  // attached again.
  if ((v && v == x->view) || !x->ownerpatcherview || (v && v == x->trackedview) || active != x->holderwindow)
    return;
  forget(x, x->trackedview);
  t_object *current = nullptr;
  // Tracks the owner's current tab, which may differ from the view tracked before.
  object_method(x->ownerpatcherview, sym("currenttabpatcherview"), &current);
  setactiveview(x, current);
  refbarwindow_checkselection(x);
}

void *refbarwindow_new(t_symbol *, long ac, t_atom *av) {
  // Read before the patcher and view are made, so it is the window that was active when the
  // sidebar was asked for.
  t_object *active = qor() ? (t_object *)object_attr_getobj(qor(), sym("activewindow")) : nullptr;
  auto *x = (t_refbarwindow *)object_alloc(s_refbarwindow_class);
  if (!x) return nullptr;
  x->showdetails = 1;
  x->back = new_history();
  x->forward = new_history();
  makepatcher(x);
  // Argument 0 is the class name and argument 2 the owner view; argument 1 is not read. Each is
  // checked for count and type, so both may be left out.
  t_symbol *name = ac > 0 && atom_gettype(av) == A_SYM ? atom_getsym(av) : nullptr;
  t_object *owner = ac > 2 && atom_gettype(av + 2) == A_OBJ ? (t_object *)atom_getobj(av + 2) : nullptr;
  if (has_text(name)) refbarwindow_makepatchercontents(x, name);
  if (!owner) {
    // Free-standing: a view in a window of its own, shown.
    refbarwindow_makepatcherview(&x->ob, 0);
    if (x->patcher) object_method(x->patcher, sym("vis"));
  } else {
    // Embedded: a view without a window, handed to the owner's sidebar.
    refbarwindow_makepatcherview(&x->ob, 1);
    // The owner and its holder window must be stored before activewindow runs below, since it
    // compares against both.
    x->ownerpatcherview = owner;
    object_method(owner, sym("getholder"), &x->holderwindow);
    object_method(owner, sym("setdocwindowview"), x->view);
  }
  x->receiver = qor();
  if (x->receiver) object_attach_byptr_register(x, x->receiver, sym("nobox"));
  // The receiver reports only later changes, so the window that is already active is handed in
  // directly.
  activewindow(x, active);
  return x;
}

void refbarwindow_free(t_refbarwindow *x) {
  forget(x, x->receiver);
  forget(x, x->trackedview);
  forget(x, x->listbox);
  forget(x, x->filterbox);
  forget(x, x->view);
  // The patcher is forgotten before it is freed; otherwise its "free" notification would reach
  // refbarwindow_notify and free x again.
  if (t_object *p = x->patcher) {
    forget(x, x->patcher);
    object_free(p);
  }
  object_free(x->back);
  object_free(x->forward);
}

void selecteditem(t_refbarwindow *x, t_object *attr) {
  if (!x->info || !x->listbox) return;
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  object_attr_getvalueof(x->listbox, attr_getname(attr), &ac, &av);
  // Anything but a category key and an entry name, both symbols, counts as no selection. The
  // buffer is released on this path as well.
  if (ac < 2 || atom_gettype(av) != A_SYM || atom_gettype(av + 1) != A_SYM) {
    sysmem_freeptr(av);
    return;
  }
  t_symbol *category = atom_getsym(av), *entry = atom_getsym(av + 1);
  // The two symbols outlive the atom buffer, so it can go before they are used.
  sysmem_freeptr(av);
  t_object *section = nullptr;
  if (dictionary_getdictionary(x->info, category, &section) != QOR_ERR_NONE || !section) return;
  if (category == sym("seealsos")) {
    if (!dictionary_hasentry((t_dictionary *)section, entry)) return;
    // A see-also entry has no description of its own here, so its class information is fetched and
    // its name shown as a link. Entries without class information, such as documents, get a hint
    // instead.
    if (t_dictionary *info = object_refpage_get_class_info_fromclassname(entry)) {
      setdetails(x, info, entry, false, true);
    } else {
      char text[1024];
      sprintf_tr(text, sizeof text, "<b>%s</b><br />Double-click to view the document", entry->s_name);
      setdetails_text(x, text);
    }
    return;
  }
  // Entries of the other categories carry their own dictionary inside the section; its name is
  // shown in bold, without a link.
  t_object *own = nullptr;
  if (dictionary_getdictionary((t_dictionary *)section, entry, &own) == QOR_ERR_NONE && own)
    setdetails(x, (t_dictionary *)own, entry, false, false);
}

t_qor_err refbarwindow_notify(t_refbarwindow *x, t_symbol *, t_symbol *msg, void *sender, void *data) {
  if (msg == sym("free")) {
    if (sender && sender == x->patcher) {
      // The patcher frees its views and boxes itself.
      forget(x, x->patcher);
      forget(x, x->view);
      forget(x, x->filterbox);
      forget(x, x->listbox);
      // x->patcher is null by now, so refbarwindow_free does not free the patcher a second time. x
      // is gone after this call, and the code goes straight to the return.
      object_free(x);
    } else if (sender && sender == x->trackedview) {
      forget(x, x->trackedview);
    }
    return QOR_ERR_NONE;
  }
  if (msg == sym("attr_modified")) {
    // For this message data is the changed attribute, and both its name and the sender must match.
    t_symbol *name = data ? attr_getname((t_object *)data) : nullptr;
    if (sender == x->receiver && name == sym("activewindow"))
      activewindow(x, (t_object *)object_attr_getobj(x->receiver, sym("activewindow")));
    else if (sender && sender == x->trackedview && name == sym("selectedboxes") && !x->dragging)
      refbarwindow_checkselection(x);
    else if (sender && sender == x->view && name == sym("rect"))
      refbarwindow_resized(x);
    else if (sender && sender == x->listbox && name == sym("selecteditem"))
      selecteditem(x, (t_object *)data);
  } else if (sender && sender == x->trackedview && msg == sym("startdrag")) {
    // Selection changes are ignored while boxes are dragged; the end of the drag checks the
    // selection once to catch up.
    x->dragging = 1;
  } else if (sender && sender == x->trackedview && msg == sym("enddrag")) {
    x->dragging = 0;
    refbarwindow_checkselection(x);
  } else if (msg == ps_searchtext && sender && sender == x->filterbox && x->listbox) {
    // The new search text arrives as a symbol in data. Null is passed on as empty text.
    t_atom text;
    atom_setsym(&text, data ? (t_symbol *)data : sym(""));
    object_method_typed(x->listbox, sym("perform_filter_contains"), 1, &text, nullptr);
  }
  return QOR_ERR_NONE;
}

void refbarwindow_linkaction(t_refbarwindow *x, long ac, t_atom *av) {
  if (ac < 1 || atom_gettype(av) != A_SYM) return;
  if (atom_getsym(av) == sym("object") && ac > 1 && atom_gettype(av + 1) == A_SYM) {
    refbarwindow_makepatchercontents(x, atom_getsym(av + 1));
    refbarwindow_resized(x);
  } else if (atom_getsym(av) == sym("link")) {
    // Drops the leading "link" atom, so refbarwindow_showdoc sees only key and value pairs.
    refbarwindow_showdoc(&x->ob, ac - 1, av + 1);
  }
}

void cmd_help(t_refbarwindow *x) { if (x->name) classname_openhelp(x->name->s_name); }
void cmd_ref(t_refbarwindow *x) { if (x->name) classname_openrefpage(x->name->s_name); }
void cmd_back(t_refbarwindow *x) { refbarwindow_back(x); }
void cmd_fwd(t_refbarwindow *x) { refbarwindow_forward(x); }
// The enablers decide whether a command can be used: help and reference need a list on show, Back
// and Forward a name in their history.
t_qor_int en_list(t_refbarwindow *x, t_symbol *) { return x->listbox != nullptr; }
t_qor_int en_back(t_refbarwindow *x, t_symbol *) { return linklist_getsize(x->back) > 0; }
t_qor_int en_fwd(t_refbarwindow *x, t_symbol *) { return linklist_getsize(x->forward) > 0; }

t_qor_int refbarwindow_updatecommand(t_refbarwindow *x, t_symbol *command, long *handled) {
  // Reports the command as handled even when it turns out to be disabled.
  if (handled) *handled = 1;
  return object_commandenabled(&x->ob, command);
}

// A document name from a link or reference data: a plain file name only.
bool plain_name(const char *name) {
  return name[0] && !std::strchr(name, '/') && std::strcmp(name, "..") != 0 && std::strcmp(name, ".") != 0;
}

}  // namespace

t_object *refbarwindow_makepatcherview(t_object *window, t_qor_int flag) {
  auto *x = (t_refbarwindow *)window;
  if (!x || !x->patcher) return nullptr;
  // An existing view is replaced: detached first, then freed, so that x is not notified of it.
  if (t_object *old = x->view) {
    forget(x, x->view);
    object_free(old);
  }
  t_atom av[2];
  atom_setobj(av, x->patcher);
  atom_setsym(av + 1, sym(""));
  // A nonzero flag passes the empty symbol as a second argument, which is how the constructor asks
  // for a view without a window.
  x->view = (t_object *)object_new_typed(sym("nobox"), sym("patcherview"), flag ? 2 : 1, av);
  if (!x->view) return nullptr;
  object_attach_byptr_register(x, x->view, sym("nobox"));
  object_attr_setobj(x->view, sym("owner"), &x->ob);
  return x->view;
}

void refbarwindow_makepatchercontents(t_refbarwindow *x, t_symbol *name) {
  // Choosing the class already shown neither rebuilds the list nor adds to the history.
  if (name == x->name) return;
  // Must come before the two assignments, since it files the old name and tests the old info.
  refbarwindow_addtohistory(x);
  x->name = name;
  x->info = name ? object_refpage_get_class_info_fromclassname(name) : nullptr;
  if (x->titlebox) object_attr_setsym(x->titlebox, sym("text"), name ? name : sym(""));
  // The title has already changed at this point, so an unknown name shows its title above empty
  // contents.
  if (!x->info) return empty_contents(x);
  if (!x->patcher) return;
  const char *font = docs_systemfont_quoted();
  const double W = x->windowrect.width, H = x->windowrect.height;
  // Title, digest, filter, details and frame are made once and reused for later classes; only the
  // list is made anew.
  if (!x->titlebox)
    x->titlebox = newobject_sprintf(x->patcher,
                                    "@qorclass comment @fontsize 20 @fontname %s @patching_rect %.2f %.2f %.2f %.2f",
                                    font, 0.0, 0.0, W * 2 / 3, 24.0);
  t_atom a;
  atom_setsym(&a, name);
  if (x->titlebox) typedmess(x->titlebox, sym("set"), 1, &a);
  if (!x->digestbox)
    x->digestbox = newobject_sprintf(x->patcher,
                                     "@qorclass comment @fontsize 11 @fontname %s @patching_rect %.2f %.2f %.2f %.2f",
                                     font, 0.0, 26.0, W, 24.0);
  if (x->digestbox) {
    if (dictionary_getatom(x->info, sym("digest"), &a) != QOR_ERR_NONE) atom_setsym(&a, sym(""));
    typedmess(x->digestbox, sym("set"), 1, &a);
  }
  t_rect digest{0, 26, W, 24};
  // Reads the digest's real rectangle, so the list starts below it whatever its height. In the
  // starting 250 by 600 window with a digest 24 high, B is 50 and the list runs from 52 to 482.
  if (x->digestbox) object_attr_get_rect(x->digestbox, sym("patching_rect"), &digest);
  const double B = digest.y + digest.height;
  // The list box is created for one class name, so it is replaced on each change. Detaching comes
  // first, which keeps its removal from notifying x.
  if (t_object *old = x->listbox) {
    forget(x, x->listbox);
    object_free(old);
  }
  x->listbox = newobject_sprintf(x->patcher, "@qorclass refbar @objectname %s @patching_rect %.2f %.2f %.2f %.2f",
                                 quotestring(name->s_name), 0.0, B + 2, W, H - B - 120);
  if (x->listbox) object_attach_byptr_register(x, x->listbox, sym("nobox"));
  if (!x->filterbox) {
    x->filterbox = newobject_sprintf(x->patcher,
                                     "@qorclass searchentry @emptytext \"filter\" @patching_rect %.6f %.6f %.6f %.6f "
                                     "@fontname %s @fontsize 11.6 @output_on_keypress 1 @repetitious 1 @deboss 1 "
                                     "@indent 3",
                                     W * 2 / 3, 1.0, W / 3, 22.0, font);
    if (x->filterbox) object_attach_byptr_register(x, x->filterbox, sym("nobox"));
  }
  bool setup = false;
  if (!x->detailsbox) {
    x->detailsbox = newobject_sprintf(x->patcher,
                                      "@qorclass markup @fontsize 12.5 @border 8 @fontname %s @patching_rect %.2f "
                                      "%.2f %.2f %.2f @bgcolor 0.87 0.894 0.917 1.",
                                      font, 0.0, H - 119, W, 119.0);
    // Tells setdetails to register the listener and elements, which a reused box already has.
    setup = true;
  }
  setdetails(x, x->info, nullptr, setup, false);
  if (!x->framebox)
    x->framebox = newobject_sprintf(x->patcher,
                                    "@qorclass panel @border 1 @bordercolor 0.5 0.5 0.5 1.0 @rounded 0 "
                                    "@patching_rect %.2f %.2f %.2f %.2f",
                                    0.0, H - 118, W + 1, 120.0);
}

void refbarwindow_resized(t_refbarwindow *x) {
  // Without a view the last known size stays in use.
  if (x->view) patcherview_get_rect(x->view, &x->windowrect);
  const double W = x->windowrect.width, H = x->windowrect.height;
  set_rect(x, x->titlebox, 0, 0, W * (2.0 / 3.0), 24);
  set_rect(x, x->digestbox, 0, 26, W, 24);
  t_rect digest{0, 26, W, 24};
  // The digest is placed first and read back, as its height may differ from the 24 asked for. With
  // H at 600 and a digest 48 high, B is 74, so the list starts at 76, is 406 high and ends at 482,
  // where the frame begins.
  if (x->digestbox) jbox_get_rect_for_view(x->digestbox, x->view, &digest);
  const double B = digest.y + digest.height;
  set_rect(x, x->listbox, 0, B + 2, W, H - B - (x->showdetails ? 120 : 0));
  set_rect(x, x->filterbox, W * (2.0 / 3.0), 1, W * (1.0 / 3.0), 22);
  // Hidden, not freed, so their contents are still there when showdetails is set again.
  for (t_object *box : {x->framebox, x->detailsbox})
    if (box) object_attr_setlong(box, sym("hidden"), x->showdetails ? 0 : 1);
  if (x->showdetails) {
    set_rect(x, x->framebox, 0, H - 118, W + 1, 120);
    set_rect(x, x->detailsbox, 0, H - 117, W, 119);
  }
}

void refbarwindow_back(t_refbarwindow *x) { step(x, x->back, x->goingback); }
void refbarwindow_forward(t_refbarwindow *x) { step(x, x->forward, x->goingforward); }

void refbarwindow_checkselection(t_refbarwindow *x) {
  // A sidebar that cannot be seen does not follow the selection.
  if (!x->view || !patcherview_get_visible(x->view) || !x->trackedview) return;
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  object_attr_getvalueof(x->trackedview, sym("selectedboxes"), &ac, &av);
  // Only a single selected box counts; with none or several the class on show stays. Testing ac
  // first also keeps av from being read when nothing came back.
  t_object *box = ac == 1 && atom_gettype(av) == A_OBJ ? (t_object *)atom_getobj(av) : nullptr;
  sysmem_freeptr(av);
  if (!box) return;
  t_object *object = jbox_get_object(box);
  t_symbol *classname = object ? object_classname(object) : sym("");
  t_symbol *candidate = nullptr;
  if (classname == sym("jpatcher")) {
    // Starts empty, so a patcher that supplies no help name falls back to its class name below.
    char help[512] = "";
    object_method(object, sym("helpname"), help);
    candidate = gensym(help);
  } else {
    // The box's description is preferred to the class name, which is used only when the
    // description is empty.
    candidate = object_attr_getsym(box, sym("description"));
  }
  refbarwindow_makepatchercontents(x, has_text(candidate) ? candidate : classname);
  refbarwindow_resized(x);
}

void refbarwindow_showdoc(t_object *, long ac, t_atom *av) {
  t_symbol *type = nullptr, *name = nullptr;
  // Reads the atoms as key and value pairs and skips pairs that are not both symbols. A trailing
  // single atom is ignored, and a repeated key takes its last value.
  for (long i = 0; i + 1 < ac; i += 2) {
    if (atom_gettype(av + i) != A_SYM || atom_gettype(av + i + 1) != A_SYM) continue;
    if (atom_getsym(av + i) == sym("type")) type = atom_getsym(av + i + 1);
    else if (atom_getsym(av + i) == sym("name")) name = atom_getsym(av + i + 1);
  }
  if (!type || !name) return;
  char file[QOR_FILENAME_CHARS];
  std::snprintf(file, 512, "%s", name->s_name);  // at most 511 characters of the name
  // strncat's limit does not include the terminator, hence the extra 1. Other types get no suffix.
  if (type == sym("tutorial")) std::strncat(file, ".qortut.xml", sizeof file - std::strlen(file) - 1);
  else if (type == sym("vignette")) std::strncat(file, ".qorvig.xml", sizeof file - std::strlen(file) - 1);
  short folder = 0;
  t_qor_uint found = 0;
  char full[QOR_PATH_CHARS] = "";
  // The order matters: the original name is tested before any search, and the path is built only
  // from a folder the search has found.
  if (!plain_name(name->s_name) || locatefile_extended(file, &folder, &found, nullptr, 0) != 0 ||
      path_topathname(folder, file, full) != 0) {
    error("showdoc: can't find document %s", file);
    return;
  }
  t_atom a;
  // The full path is sent, so the receiver gets the very file that was found here.
  atom_setsym(&a, gensym(full));
  if (qor()) typedmess(qor(), sym("showdoc"), 1, &a);
}

void refbarwindow_initclass(void) {
  // A second call returns at once, so the class is registered a single time.
  if (s_refbarwindow_class) return;
  t_class *c = class_new("refbarwindow", QOR_METHOD(refbarwindow_new), QOR_METHOD(refbarwindow_free),
                         sizeof(t_refbarwindow), nullptr, A_GIMME, 0);
  c->c_flags |= QOR_CLASS_PURGE;
  class_addmethod(c, QOR_METHOD(refbarwindow_notify), "notify", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(refbarwindow_updatecommand), "updatecommand", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(refbarwindow_linkaction), "linkaction", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(refbarwindow_showdoc), "showdoc", A_CANT, 0);
  class_addattr(c, attr_offset_new("view", sym("object"), 0, nullptr, nullptr, offsetof(t_refbarwindow, view)));
  // Has no setter of its own, so a change shows when refbarwindow_resized next reads the field.
  class_addattr(c, attr_offset_new("showdetails", sym("char"), 0, nullptr, nullptr,
                                   offsetof(t_refbarwindow, showdetails)));
  class_addattr(c, attr_offset_new("ownerpatcherview", sym("object"), 0, nullptr, nullptr,
                                   offsetof(t_refbarwindow, ownerpatcherview)));
  class_addcommand(c, QOR_METHOD(cmd_help), QOR_METHOD(en_list), nullptr, "refbar_help");
  class_addcommand(c, QOR_METHOD(cmd_ref), QOR_METHOD(en_list), nullptr, "refbar_ref");
  class_addcommand(c, QOR_METHOD(cmd_back), QOR_METHOD(en_back), nullptr, "refbar_back");
  class_addcommand(c, QOR_METHOD(cmd_fwd), QOR_METHOD(en_fwd), nullptr, "refbar_fwd");
  class_register(sym("nobox"), c);
  s_refbarwindow_class = c;
  // setdetails and refbarwindow_notify compare against these, so they must be filled before an
  // instance is created.
  ps_searchtext = sym("searchtext");
  ps_description_xml = sym("description_xml");
  ps_empty_description_xml = sym("<description></description>");
  ps_empty_description_xml_with_space = sym("<description></description> ");
}
