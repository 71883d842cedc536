// The boxes both inspector windows build in their patcher and their layout.
#include "toolwindows/inspectorwindow.h"

#include <stdio.h>

#include <string>

#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/linklist.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/strutil.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate.h"
#include "patcher/accessors.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_boxcommands.h"
#include "patcher/toolwindow_patcher.h"
#include "settings/preferences.h"

namespace {

t_symbol *sym(const char *s) { return gensym(s); }

// The preference is used when it is set and not empty, else Arial. The name is quoted so that one
// with spaces still reads as a single value in the attribute text.
const char *system_font() {
  t_symbol *font = preferences_getsym("system_fontname");
  return quotestring(font && *font->s_name ? font->s_name : "Arial");
}

void send_window(t_object *patcher, const char *word) {
  t_atom a;
  atom_setsym(&a, sym(word));
  typedmess(patcher, sym("window"), 1, &a);
}

// The creation calls answer a box, while the functions below attach to and return the object
// inside it. Null passes through, so a failed creation needs only one test.
t_object *box_object(t_object *box) { return box ? jbox_get_object(box) : nullptr; }

}  // namespace

t_object *inspectorwindow_makepatcher(t_object *window, const t_rect *r, const char *toolbarid) {
  char text[1024];
  const double grey = 0.91328;
  // A null or empty toolbar id is written as a pair of quotes, so that @toolbarid still has a
  // value of its own before @defaultfocusbox follows.
  snprintf(text, sizeof text,
           "@defrect %.6f %.6f %.6f %.6f @title %s @bgcolor %.6f %.6f %.6f %.6f @presentation 0 @toolbarid %s "
           "@defaultfocusbox insp",
           r->x, r->y, r->width, r->height, quotestring(str_tr("inspector")), grey, grey, grey, 1.0,
           toolbarid && *toolbarid ? toolbarid : "\"\"");
  t_object *p = jpatcher_newtoolwindow(text);
  if (!p) return nullptr;
  send_window(p, "nomenu");
  send_window(p, "exec");
  // When the plain attach fails, the patcher is attached through the registering call under
  // "nobox". That result is not checked, so the patcher is returned either way.
  if (object_attach_byptr(window, p) != QOR_ERR_NONE) object_attach_byptr_register(window, p, sym("nobox"));
  return p;
}

t_jinspector *inspectorwindow_makeinspector(t_object *window, t_object *patcher, double header,
                                            t_objectlist *list, t_qor_int boxtarget, t_qor_int attrvisible) {
  t_rect r{0, 0, 0, 0};
  jpatcher_get_rect(patcher, &r);
  // The box takes the patcher's full width and what is left below the header: a patcher 400 high
  // with a header of 50 gives a box at y 50, 350 high.
  t_dictionary *box = dictionary_sprintf(
      "@qorclass inspector @patching_rect %.6f %.6f %.6f %.6f @autosize 1 @fontname %s \t\t@fontsize 14. "
      "@rowheight 21. @frgba %.6f %.6f %.6f %.6f @brgba 1.0 1.0 1.0 1.0 @boxtarget %d @attrvisible %ld",
      0.0, header, r.width, r.height - header, system_font(), 1.0, 1.0, 1.0, 1.0, (int)boxtarget, (long)attrvisible);
  t_object *made = nullptr;
  if (box) {
    t_qor_int count = 0;
    t_atom *atoms = nullptr;
    objectlist_toatoms(list, &count, &atoms);
    // Object atoms in an array that does not own them (a long cannot hold a pointer here).
    dictionary_appendatoms_flags(box, sym("inspectees"), count, atoms, QOR_HOLD_REF);
    if (atoms) sysmem_freeptr(atoms);
    made = box_object(newobject_fromdictionary(patcher, box));
    // The dictionary is needed only for the creation and is released whether or not a box came out
    // of it. Both failures leave made null and meet in the one error branch below.
    object_free(box);
  }
  if (!made) {
    error("could not make inspector");
    return nullptr;
  }
  object_attach_byptr(window, made);
  object_attr_setobj(made, sym("controller"), window);
  // This is the name the patcher's @defaultfocusbox refers to, so the two must stay the same.
  jbox_set_varname(made, sym("insp"));
  return (t_jinspector *)made;
}

t_object *inspectorwindow_maketabbox(t_object *window, t_object *patcher, double header, t_jinspector *x,
                                     const char *extra) {
  t_symbol *common = gensym_tr("Common");
  // The window may replace the name through the pointer; left alone, the translated "Common"
  // stays.
  object_method(window, sym("getcommontabname"), &common);
  std::string tabs;
  // The names are joined with single spaces, so each goes through mayquote first to let a name
  // containing a space still count as one tab.
  for (const char *name : {str_tr("Basic"), common->s_name, str_tr("Recent"), jinspector_alltabname()->s_name}) {
    if (!tabs.empty()) tabs += ' ';
    tabs += mayquote(name);
  }
  std::string annotation_name = mayquote(str_tr("View Selector"));
  std::string annotation = mayquote(str_tr("Use this tab to filter the attributes you are viewing"));
  t_rect r{0, 0, 0, 0};
  jpatcher_get_rect(patcher, &r);
  // White space between attributes, passed as an argument for its own %s. Adding or removing an
  // attribute below means changing the format and the argument list together, in the same
  // position.
  const char *sep = "\t\t\t\t\t\t\t  ";
  t_object *tab = box_object(newobject_sprintf(
      patcher,
      "@qorclass tab%s@patching_rect 0. 0. %.6f %.6f%s@fontsize 11.6%s@fontname %s @fontface bold%s@tabs %s @mode "
      "1%s@rounded 18 @textcolor .45 .45 .45 1.%s@tabcolor .8 .8 .8 1.%s@htextcolor 1. 1. 1. 1.%s@htabcolor .6 .6 "
      ".6 1.%s@clicktextcolor 1. 1. 1. 1.%s@clicktabcolor .65 .67 .75 1.%s@hovertextcolor .22 .22 .22 1.%s"
      "@hovertabcolor .65 .67 .75 1.%s@valign 1 @segmented 1 @border 1%s@borderoncolor 0.91328 0.91328 0.91328 "
      "1.%s@annotation_name %s%s@annotation %s%s%s",
      sep, r.width, header, sep, sep, system_font(), sep, tabs.c_str(), sep, sep, sep, sep, sep, sep, sep, sep, sep,
      sep, sep, annotation_name.c_str(), sep, annotation.c_str(), sep, extra ? extra : ""));
  if (!tab) return nullptr;
  object_attach_byptr(window, tab);
  // x is registered with the callback as its inspector argument, so without an inspector no
  // callback is set.
  if (x) object_method(tab, sym("setdragcallback"), (void *)jinspector_categorymenu_callback, x);
  return tab;
}

// The field starts with the same rectangle as the tab box, the whole header;
// inspectorwindow_layout later gives each its own place.
t_object *inspectorwindow_makesearchbox(t_object *window, t_object *patcher, double header) {
  t_rect r{0, 0, 0, 0};
  jpatcher_get_rect(patcher, &r);
  const char *sep = "\t\t\t\t\t\t\t\t\t ";
  std::string filter = mayquote(str_tr("Filter"));
  t_object *search = box_object(newobject_sprintf(
      patcher, "@qorclass searchentry%s@patching_rect 0 0 %.6f %.6f%s@deboss 1 @indent 3%s@fontname %s @fontsize 11.6%s"
               "@has_history_popup 2%s@emptytext %s",
      sep, r.width, header, sep, sep, system_font(), sep, sep, filter.c_str()));
  if (search) object_attach_byptr(window, search);
  return search;
}

void inspectorwindow_layout(const t_rect *view, double header, t_object *tabbox, t_object *searchbox,
                            t_jinspector *x) {
  t_rect tabs, search, inspector;
  // The split is computed from the sizes alone, so a missing box leaves its area empty and the
  // others do not grow into it.
  inspectorcontroller_layout(view->width, view->height, header, &tabs, &search, &inspector);
  if (tabbox) jbox_set_patching_rect(tabbox, &tabs);
  if (searchbox) jbox_set_patching_rect(searchbox, &search);
  if (x) jbox_set_patching_rect((t_object *)x, &inspector);
}

void inspectorwindow_rect(t_object *patcher, t_object *view, t_rect *r) {
  *r = {0, 0, 0, 0};
  // A view that fails to answer or has no width yet falls through to the patcher. With neither,
  // the rectangle stays all zero.
  if (view && object_attr_get_rect(view, sym("rect"), r) == QOR_ERR_NONE && r->width > 0) return;
  if (patcher) jpatcher_get_rect(patcher, r);
}

void inspectorwindow_freebox(t_object *window, t_object **box) {
  if (!*box) return;
  // The caller's pointer is cleared before the deletion, so code that runs during the teardown
  // finds null there. The window detaches first, and a box still in a patcher is deleted through
  // that patcher.
  t_object *b = *box;
  *box = nullptr;
  object_detach_byptr(window, b);
  if (t_object *patcher = jbox_get_patcher(b))
    jpatcher_deleteobj((t_jpatcher *)patcher, b);
  else
    object_free(b);
}
