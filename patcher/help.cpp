// Help and reference pages: nothing to open in this edition; the object forms
// only look up the name the page would be found under.
#include "patcher/help.h"

#include <cstdio>

#include "core/objects/atom.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/objectfile.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "patcher/jbox.h"
#include "patcher/refpage.h"

namespace {

// The box's help name when the object is a box or held by one, else the
// help name its class registered, else its class name.
t_symbol *helpname_of(t_object *x) {
  if (!x) return gensym("");
  char buf[256] = "";
  t_object *box = nullptr;
  if (!object_obex_lookup(x, gensym("#B"), &box) && box) {
    t_symbol *name_space = object_classname(box) == gensym("newobj") ? gensym("nobox") : gensym("box");
    jbox_get_helpname_for_namespace((t_jbox *)box, name_space, buf, sizeof buf);
    return gensym(buf);
  }
  t_symbol *cls = object_classname(x);
  if (nametab_helpname(buf, cls) && buf[0]) return gensym(buf);
  return cls ? cls : gensym("");
}

}  // namespace

void openhelp(t_symbol *) {}
void openrefpage(t_symbol *) {}
void openrefbar(t_symbol *) {}

void object_openhelp(t_object *x) {
  if (t_symbol *name = helpname_of(x); name->s_name[0]) openhelp(name);
}

void object_openrefpage(t_object *x) {
  if (t_symbol *name = helpname_of(x); name->s_name[0]) openrefpage(name);
}

void classname_openhelp(const char *classname) {
  if (!classname || !classname[0]) return;
  t_symbol *cls = gensym(classname);
  char help[512] = "", file[512] = "";
  nametab_helpname(help, cls);
  // Where a loaded class came from; the help window would show it.
  nametab_filename(file, cls);
  openhelp(help[0] ? gensym(help) : cls);
}

void classname_openrefpage(const char *classname) {
  if (!classname || !classname[0]) return;
  openrefpage(object_refpage_objname2objname(gensym(classname)));
}

// The query goes as one symbol: the text never becomes further arguments.
void classname_openquery(const char *text) {
  t_object *app = gensym("qor")->s_thing;
  if (!app || !text) return;
  char query[1024];
  snprintf(query, sizeof query, "ezquery text contains %s", text);
  t_atom av[2];
  atom_setsym(&av[0], gensym("@default_query"));
  atom_setsym(&av[1], gensym(query));
  typedmess(app, gensym("newfilebrowser"), 2, av);
}
