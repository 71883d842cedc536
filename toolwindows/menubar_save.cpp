// The menubar's saved form, its script editor and the receiver of the custom
// menu commands.
#include <string.h>

#include <string>

#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/binbuf.h"
#include "core/objects/class.h"
#include "core/objects/linklist.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/object_registry.h"
#include "core/objects/symbol.h"
#include "toolwindows/menubar_private.h"
#include "core/runtime/sysmem.h"
#include "toolwindows/jdialog.h"

namespace {

// Null until menubar_receiver_initclass has run. Installed menubars attach to this one object, so
// its notifications reach their menubar_notify.
t_object *s_receiver = nullptr;

// "#X", the selector, the numbers, then the text as atoms.
void add_line(t_binbuf *b, const char *selector, std::initializer_list<t_qor_int> numbers, const char *text) {
  // The text is parsed first, because its atom count decides the size of the line: a selector with
  // two numbers and text that parses to two atoms takes 2 + 2 + 2 = 6 atoms. Null or empty text
  // adds none, so an empty title or About text still gives a valid line.
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  if (text && *text) atom_setparse(&ac, &av, text);
  t_qor_int n = 2 + (t_qor_int)numbers.size() + ac;
  t_atom *line = (t_atom *)sysmem_newptr((t_qor_size)(n * (t_qor_int)sizeof(t_atom)));
  if (line) {
    atom_setsym(line, menubar_sym().poundX);
    atom_setsym(line + 1, gensym(selector));
    t_qor_int k = 2;
    for (t_qor_int v : numbers) atom_setlong(line + k++, v);
    for (t_qor_int i = 0; i < ac; ++i) line[k++] = av[i];
    binbuf_insert(b, nullptr, n, line);
    sysmem_freeptr(line);
  }
  if (av) sysmem_freeptr(av);
}

// Menu 0 stands for File and Edit, whose selector already names the menu, so their lines carry
// just the item value. Script menus put their number first.
void add_items(t_binbuf *b, t_linklist *items, const char *selector, t_qor_int menu) {
  if (!items) return;
  char text[1024];
  for (t_qor_int k = 0; k < linklist_getsize(items); ++k) {
    const t_mbitem *i = (const t_mbitem *)linklist_getindex(items, k);
    menubar_item_scripttext(i, text, sizeof text);
    if (menu)
      add_line(b, selector, {menu, i->item}, text);
    else
      add_line(b, selector, {i->item}, text);
  }
}

// Chosen items arrive here with their command id as the first atom. The id travels in the data
// pointer, and menubar_notify uses it unchanged as the key into the item table. Messages that
// don't start with an integer are dropped.
void *receiver_anything(t_object *x, t_symbol *, t_qor_int ac, t_atom *av) {
  if (ac > 0 && av && atom_gettype(av) == A_INT)
    object_notify(x, menubar_sym().itemchosen, (void *)(intptr_t)atom_getlong(av));
  return nullptr;
}

// The selector itself becomes the notification message, so one function serves all the plain
// events and menubar_notify tells them apart by symbol.
void *receiver_event(t_object *x, t_symbol *s, t_qor_int, t_atom *) {
  object_notify(x, s, nullptr);
  return nullptr;
}

// An absent argument is passed on as index 0.
void *receiver_windowmenuindex(t_object *x, t_symbol *s, t_qor_int ac, t_atom *av) {
  object_notify(x, s, (void *)(intptr_t)(ac > 0 && av ? atom_getlong(av) : 0));
  return nullptr;
}

}  // namespace

void *menubar_save(t_menubar *x, t_binbuf *b) {
  if (!b) return nullptr;
  // The editor's text leaves this head out because menubar_setscript evaluates it into a menubar
  // that already exists.
  if (!x->savingforeditor) {
    t_atom head[4];
    atom_setsym(head, gensym("#N"));
    atom_setsym(head + 1, menubar_sym().menubar);
    atom_setlong(head + 2, x->count);
    atom_setlong(head + 3, x->flags);
    binbuf_insert(b, nullptr, 4, head);
  }
  add_line(b, "about", {}, x->about ? x->about->s_name : "");
  // Zero means that no value was set, and no line is written for it.
  if (x->openitem) add_line(b, "open", {x->openitem}, nullptr);
  if (x->newitem) add_line(b, "newitem", {x->newitem}, nullptr);
  if (x->saveasitem) add_line(b, "saveas", {x->saveasitem}, nullptr);
  if (x->closeenabled) add_line(b, "closeitem", {}, nullptr);
  add_items(b, x->menus[1].items, "file", 0);
  add_items(b, x->menus[2].items, "edit", 0);
  // Menu numbers start at 1 and slots at 0: menu 5, the first from a script, is menus[4]. Inactive
  // menus are skipped but the others keep their numbers, so gaps survive saving and reading back.
  for (t_qor_int n = MENUBAR_FIRSTSCRIPTMENU; n <= x->count; ++n) {
    const t_mbmenu &m = x->menus[n - 1];
    if (!m.active) continue;
    add_line(b, "menutitle", {n}, m.title ? m.title->s_name : "");
    add_items(b, m.items, "item", n);
  }
  add_line(b, "end", {}, nullptr);
  return nullptr;
}

char *menubar_scripttext(t_menubar *x) {
  t_binbuf *b = binbuf_new();
  if (!b) return nullptr;
  // The flag holds for this one call; left set, it would make the next real save lose its head
  // line.
  x->savingforeditor = 1;
  menubar_save(x, b);
  x->savingforeditor = 0;
  char *text = nullptr;
  t_handle h = sysmem_newhandle(0);
  t_qor_int size = 0;
  if (h && !binbuf_totext(b, h, &size)) {
    // The handle's text is copied by length and gets its terminator here, hence the extra byte.
    text = (char *)sysmem_newptr((t_qor_size)size + 1);
    if (text) {
      memcpy(text, *h, (size_t)size);
      text[size] = 0;
    }
  }
  if (h) sysmem_freehandle(h);
  object_free(b);
  return text;
}

void *menubar_dblclick(t_menubar *x) {
  char *text = menubar_scripttext(x);
  if (!text) return nullptr;
  // Without a box there is no editor to open, and the text is just released.
  t_object *box = nullptr;
  object_obex_lookup((t_object *)x, gensym("#B"), &box);
  char *edited = nullptr;
  // The editor's modal loop runs deferred work, which may free the menu bar.
  if (box && jdialog_boxeditorwindow(box, nullptr, "menubar script", text, 0, &edited) == 0 && edited &&
      object_islive(x))
    menubar_setscript(x, edited);
  sysmem_freeptr(edited);
  sysmem_freeptr(text);
  return nullptr;
}

void menubar_setscript(t_menubar *x, const char *text) {
  t_binbuf *b = binbuf_new();
  if (!b) return;
  size_t len = text ? strlen(text) : 0;
  t_handle h = sysmem_newhandle((t_qor_size)len);
  if (h && len) memcpy(*h, text, len);
  if (h) binbuf_text(b, h, (t_qor_int)len);
  if (h) sysmem_freehandle(h);
  // Read before menubar_restore, which sets installed to 0. The bar in use must be taken down
  // before its slots are freed below.
  t_qor_int was = x->installed;
  if (was) menubar_restore(x);
  t_symbol *poundX = menubar_sym().poundX;
  t_object *bound = poundX->s_thing;
  // Each script line starts with #X, so binding that symbol to this menubar sends the lines to it.
  // The earlier binding is put back after the evaluation, or later #X lines elsewhere would land
  // here.
  poundX->s_thing = (t_object *)x;
  menubar_slots_free(x);
  menubar_slots_init(x);
  binbuf_eval(b, 0, nullptr, nullptr);
  x->readingscript = 0;
  poundX->s_thing = bound;
  if (was) menubar_install(x);
  object_free(b);
}

t_object *menubar_receiver(void) { return s_receiver; }

void menubar_receiver_initclass(void) {
  // The receiver is made once and later calls change nothing.
  if (s_receiver) return;
  t_class *c = class_new("mbreceiver", nullptr, nullptr, sizeof(t_object), nullptr, 0);
  class_addmethod(c, QOR_METHOD(receiver_anything), "anything", A_GIMME, 0);
  for (const char *name :
       {"customabout", "customnew", "customopen", "customclose", "customsaveas", "customsave", "backtoqor"})
    class_addmethod(c, QOR_METHOD(receiver_event), name, A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(receiver_windowmenuindex), "windowmenuindex", A_GIMME, 0);
  class_register(gensym("nobox"), c);
  t_object *r = (t_object *)object_alloc(c);
  if (!r) return;
  r = (t_object *)object_register(gensym("nobox"), symbol_unique(), r);
  s_receiver = r;
  // Item commands are made with the symbol "menubar" as their target, so this binding is what
  // brings them to the receiver.
  menubar_sym().menubar->s_thing = r;
}
