// The explorer's details pane: the default clue text, a class's description,
// a catalogue object's digest or a file's kind and location; and the links
// clicked there.
#include <cstdio>
#include <string>

#include "core/files/filetype.h"
#include "core/files/locatefile.h"
#include "core/files/path.h"
#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/method_object.h"
#include "core/objects/method_wrappers.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate.h"
#include "docs/explorer_private.h"
#include "docs/objdata.h"
#include "patcher/clue.h"
#include "patcher/help.h"
#include "patcher/refpage.h"

namespace explorer {

namespace {

// The other functions clear before they write, because prepend adds to whatever text is there.
void clear(t_explorer *x) { typedmess(x->details, sym("set"), 0, nullptr); }

// Text goes in front of the existing text, so what should appear first must be added last.
void prepend(t_explorer *x, const std::string &text) {
  object_method(x->details, sym("prepend2"), text.c_str());
}

// The name is placed inside markup, where special characters would be read as part of it. If the
// box returns nothing, the plain name is used.
const char *escaped(t_explorer *x, t_symbol *name) {
  auto *e = (const char *)object_method(x->details, sym("escapedtext"), name->s_name);
  return e ? e : name->s_name;
}

std::string heading(const char *name) { return std::string("<b>") + name + "</b><br /><br />"; }

void show_catalogue_object(t_explorer *x, t_symbol *category, t_symbol *name) {
  clear(x);
  t_dictionary *entry = nullptr;
  // The entry stays null when the catalogue has no such object; the pane then shows the heading
  // alone, as it does for an entry without a digest.
  objdata_getobjectbynameincategory(category, name, &entry);
  t_symbol *digest = nullptr;
  if (entry && dictionary_getsym(entry, sym("digest"), &digest) == QOR_ERR_NONE && digest)
    prepend(x, heading(name->s_name) + digest->s_name);
  else prepend(x, heading(name->s_name));
}

void show_file(t_explorer *x, t_symbol *name) {
  clear(x);
  // The lookup gets a writable copy, cut to the buffer size if the name is longer. The heading
  // uses the original name.
  char file[QOR_FILENAME_CHARS];
  std::snprintf(file, sizeof file, "%s", name->s_name);
  t_qor_uint types[32];
  short ntypes = 0, folder = 0;
  t_qor_uint type = 0;
  typelist_make(types, 1, &ntypes);
  char full[QOR_PATH_CHARS] = "";
  // Zero means success for both calls. The path is built only after the file was found, since the
  // folder is not known before that; if either fails, just the name is shown.
  if (locatefile_extended(file, &folder, &type, types, ntypes) != 0 || path_topathname(folder, file, full) != 0) {
    prepend(x, heading(name->s_name));
    return;
  }
  char suffix[QOR_FILENAME_CHARS] = "";
  fileformat_suffix(file, suffix);
  t_symbol *kind = fileformat_suffixtodesc(suffix);
  // A suffix without a description is shown as it is.
  prepend(x, heading(name->s_name) + str_tr("Kind") + ":" + (kind ? kind->s_name : suffix) + "<br />" +
                 str_tr("Location") + ":" + full);
}

// Done once, guarded by elementsdefined. Naming the explorer as listener is what makes clicks in
// the pane arrive at linkaction; explorer_free clears it again.
void define_elements(t_explorer *x) {
  if (x->elementsdefined) return;
  object_attr_setobj(x->details, sym("listener"), &x->ob);
  object_attr_setsym(x->details, sym("listenermessage"), sym("linkaction"));
  t_atom rv;
  object_method_parse(x->details, sym("define_element"), "o \"object %s\" 1 0 0 1", &rv);
  object_method_parse(x->details, sym("define_element"), "m \"message %s\" 0 0 1 0", &rv);
  x->elementsdefined = 1;
}

}  // namespace

// Tries the cases in order: no name gives the default clue, a role other than object gives the
// file view, and an object is looked up by class. An object without class information is shown as
// a file, except newobj, which comes from the catalogue.
void setdetails(t_explorer *x, t_symbol *name, t_symbol *role) {
  if (!x->details) return;
  define_elements(x);
  if (!name || name == sym("")) {
    clear(x);
    t_symbol *head = nullptr, *text = nullptr;
    if (jclue_getmessage(sym("explorer"), sym("default"), &head, &text) == QOR_ERR_NONE && head && text)
      prepend(x, std::string("<b>") + head->s_name + "</b><br /><br />" + text->s_name);
    else prepend(x, "<b>object explorer</b>");
    return;
  }
  if (role != sym("object")) return show_file(x, name);
  t_dictionary *info = object_refpage_get_class_info_fromclassname(name);
  if (!info) {
    if (name == sym("newobj")) return show_catalogue_object(x, sym("Basic"), name);
    return show_file(x, name);
  }
  clear(x);
  t_atom text;
  // The plain description is read only if the XML one is missing. With neither, the pane holds
  // just the title.
  if (dictionary_getatom(info, sym("description_xml"), &text) == QOR_ERR_NONE ||
      dictionary_getatom(info, sym("description"), &text) == QOR_ERR_NONE)
    object_attr_setvalueof(x->details, sym("text"), 1, &text);
  std::string title = std::string("<b>") + escaped(x, name) + "</b>";
  if (x->viewmode == EXPLORER_VIEW_ICON) {
    t_symbol *digest = nullptr;
    dictionary_getsym(info, sym("digest"), &digest);
    title += std::string(": ") + (digest ? digest->s_name : "");
  }
  // Must come after the description, because setting the text attribute replaces the content and
  // the title is then put in front of it.
  prepend(x, title + "<br /><br />");
}

// The first atom names the kind of link and the rest are its arguments; anything else is ignored.
// For an object link the second atom must be the symbol whose reference page is opened.
void linkaction(t_explorer *, long ac, t_atom *av) {
  if (ac < 1 || !av || atom_gettype(av) != A_SYM) return;
  t_symbol *kind = atom_getsym(av);
  if (kind == sym("link")) {
    t_class *c = class_findbyname(sym("nobox"), sym("refbarwindow"));
    t_object *m = c ? class_getmethod_object(c, sym("showdoc")) : nullptr;
    // The method is looked up on each click, and the click does nothing if the class or the method
    // is absent. It is called without an object and with the kind removed: three atoms here become
    // two there.
    method fn = m ? method_object_getmethod((t_method_object *)m) : nullptr;
    if (fn) fn(nullptr, (void *)(intptr_t)(ac - 1), av + 1);
  } else if (kind == sym("object") && ac > 1 && atom_gettype(av + 1) == A_SYM) {
    openrefpage(atom_getsym(av + 1));
  }
}

}  // namespace explorer
