// The jdatatreetest box: a data tree of the default folder's entries, whose
// callbacks post what they are told.
#include <stdio.h>

#include "core/files/path.h"
#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/outlet.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/sysmem.h"
#include "patcher/jbox.h"
#include "toolwindows/jdatatreetest.h"
#include "toolwindows/sample_boxes.h"

namespace {

// Puts a data tree inside a patcher box and posts a line for each tree callback it installs. The
// constructor makes the tree, registers the box as its client and sets the callbacks; patcher
// views are then handed on to the tree as they come and go. Each item's data pointer holds a
// folder record that belongs to the box, which frees it when the item sends "free". Whether an
// item can be opened is read from the disk on each request, through the path in that record.
struct t_jdatatreetest_box {
  t_jbox box;
  t_jdatatree *tree;
  void *outlet;
  t_jdatatreetest_folder root;
};

t_class *s_class;

// Gives an empty string for a null item or an item without a name, so the result can go straight
// to a %s.
const char *name_of(t_jdatatreeitem *item) { return item && item->name ? item->name->s_name : ""; }

void on_openclose(t_jdatatree *, t_jdatatreeitem *item, unsigned char open) {
  post("jdatatreetest: openclose callback for %s (%d)", name_of(item), (int)open);
}

void on_click(t_jdatatree *, t_jdatatreeitem *item, int x, int y) {
  post("jdatatreetest: click callback for %s (%d %d)", name_of(item), x, y);
}

void on_dblclick(t_jdatatree *, t_jdatatreeitem *item, int x, int y) {
  post("jdatatreetest: dblclick callback for %s (%d %d)", name_of(item), x, y);
}

void on_select(t_jdatatree *, t_jdatatreeitem *item, unsigned char selected) {
  post("jdatatreetest: select callback for %s (%d)", name_of(item), (int)selected);
}

// Toolkit style and justification flags.
const long kBold = 1, kItalic = 2, kUnderlined = 4;
const long kLeft = 1, kRight = 2, kCentred = 36, kVerticallyCentred = 16;

// Symbols are unique per text, so comparing pointers is enough to match a name. For "child3" the
// style becomes 2 | 4 = 6, which is also the number posted; names without a case of their own keep
// 0.
void on_gettextstyle(t_jdatatree *, t_jdatatreeitem *item, DATATREEITEM_STYLE *style, DATATREEITEM_ALIGN *align) {
  const t_symbol *name = item ? item->name : nullptr;
  long s = 0, a = kLeft | kVerticallyCentred;
  if (name == gensym("root")) {
    s = kBold;
    a = kCentred;
  } else if (name == gensym("child3")) {
    s = kItalic | kUnderlined;
    a = kRight | kVerticallyCentred;
  }
  if (style) *style = s;
  if (align) *align = a;
  post("jdatatreetest: gettextstyle callback for %s (%d)", name_of(item), (int)s);
}

// The colour is written for two names only; for other items the caller's value stays as it was.
// The number posted is the item's index among its siblings, not a colour, and is -1 for the root.
void on_gettextcolor(t_jdatatree *, t_jdatatreeitem *item, t_jrgba *colour) {
  const t_symbol *name = item ? item->name : nullptr;
  if (colour) {
    if (name == gensym("child1"))
      *colour = {1, 0, 0, 1};
    else if (name == gensym("child2"))
      *colour = {0, 0, 1, 0.5};
  }
  post("jdatatreetest: gettextcolor callback for %s (%d)", name_of(item), (int)jdatatreeitem_getindex(item));
}

// A folder that holds an entry not beginning with ".".
bool has_visible_entries(short path) {
  t_pathfolder *f = path_openfolder(path);
  // A folder that cannot be opened counts as empty.
  if (!f) return false;
  char name[QOR_FILENAME_CHARS];
  t_qor_uint type = 0;
  // Ends the scan at the first entry that counts, so a large folder is rarely read to its end. A
  // folder holding only names like ".a" runs out of entries with this still false, and both ways
  // out of the loop reach the close below.
  bool found = false;
  while (!found && path_foldernextfile(f, &type, name, 0)) found = name[0] != '.';
  path_closefolder(f);
  return found;
}

void on_subitems(t_jdatatree *, t_jdatatreeitem *item, unsigned char *has) {
  post("jdatatreetest: subitem callback for %s", name_of(item));
  auto *record = item ? (t_jdatatreetest_folder *)item->data : nullptr;
  // The whole && chain is the condition of the ?:. The isfolder test has to come before the scan:
  // a file's record holds the path of the folder it lies in, so scanning that path would find the
  // file itself and answer 1. An item without a record answers 0.
  if (has) *has = record && record->isfolder && has_visible_entries(record->path) ? 1 : 0;
}

// Ends the life of an item's record; messages other than an item's "free" go on to the standard
// box handling.
t_qor_err jdatatreetest_notify(t_jdatatreetest_box *x, t_symbol *s, t_symbol *msg, void *sender, void *data) {
  // The sender is tested for null before its class is asked for.
  if (msg == gensym("free") && sender && object_classname(sender) == gensym("jdatatreeitem")) {
    auto *item = (t_jdatatreeitem *)sender;
    object_detach_byptr(x, item);
    post("jdatatreetest: free called for %s", name_of(item));
    if (item->data) sysmem_freeptr(item->data);
    // The item outlives this call for a moment, and on_subitems reads a null pointer as no record.
    item->data = nullptr;
    return QOR_ERR_NONE;
  }
  return jbox_notify(&x->box, s, msg, sender, data);
}

void jdatatreetest_newpatcherview(t_jdatatreetest_box *x, t_object *view) { jdatatree_patchervis(x->tree, view); }
void jdatatreetest_freepatcherview(t_jdatatreetest_box *x, t_object *view) {
  jdatatree_patcherinvis(x->tree, view);
}
void jdatatreetest_showroot(t_jdatatreetest_box *x, t_qor_int on) { jdatatree_setrootitemvisible(x->tree, on); }
void jdatatreetest_paint(t_jdatatreetest_box *) {}

void *jdatatreetest_new(t_symbol *, t_qor_int argc, t_atom *argv) {
  t_dictionary *d = (t_dictionary *)object_dictionaryarg(argc, argv);
  auto *x = (t_jdatatreetest_box *)object_alloc(s_class);
  if (!x) return nullptr;
  if (jbox_new(&x->box, 0, argc, argv) != QOR_ERR_NONE) {
    object_free(x);
    return nullptr;
  }
  // Messages to the box's inlet are received by the box object itself.
  x->box.b_firstin = &x->box.b_ob;
  x->outlet = outlet_new(x, nullptr);
  x->tree = jdatatree_new();
  // The client has to be set before the tree is filled, because items made for a tree without a
  // client get no record.
  jdatatree_setclient(x->tree, (t_object *)x);
  jdatatree_set_openclose_method(x->tree, on_openclose);
  jdatatree_set_click_method(x->tree, on_click);
  jdatatree_set_dblclick_method(x->tree, on_dblclick);
  jdatatree_set_select_method(x->tree, on_select);
  jdatatree_set_gettextstyle_method(x->tree, on_gettextstyle);
  jdatatree_set_gettextcolor_method(x->tree, on_gettextcolor);
  jdatatree_set_subitems_method(x->tree, on_subitems);
  x->root.isfolder = 1;
  x->root.path = path_getdefault();
  // Starts empty so that gensym gets a valid string even if no name is written.
  char name[QOR_FILENAME_CHARS] = "";
  short parent = 0;
  path_getname(x->root.path, name, &parent);
  x->root.name = gensym(name);
  // Saved attributes are applied to a box that already has its tree, and before jbox_ready
  // completes it.
  if (d) attr_dictionary_process(x, d);
  jbox_ready(&x->box);
  return x;
}

void jdatatreetest_free(t_jdatatreetest_box *x) {
  jbox_free(&x->box);
  // The constructor also frees a box whose jbox_new failed, at a point where there is no tree yet.
  if (x->tree) object_free(x->tree);
}

}  // namespace

void jdatatreetest_initclass(void) {
  if (s_class) return;
  t_class *c = class_new("jdatatreetest", QOR_METHOD(jdatatreetest_new), QOR_METHOD(jdatatreetest_free),
                         sizeof(t_jdatatreetest_box), nullptr, A_GIMME, 0);
  // Lets the constructor receive its arguments as the dictionary that object_dictionaryarg looks
  // for.
  c->c_flags |= QOR_CLASS_TAKESDICT;
  jbox_initclass(c, 0);
  // A_CANT keeps a method callable from code but not from a message typed in a patcher; showroot
  // below takes an int and can be sent by a user.
  class_addmethod(c, QOR_METHOD(jdatatreetest_notify), "notify", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jdatatreetest_newpatcherview), "newpatcherview", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jdatatreetest_freepatcherview), "freepatcherview", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jdatatreetest_showroot), "showroot", A_INT, 0);
  class_addmethod(c, QOR_METHOD(jdatatreetest_paint), "paint", 0);
  class_attr_addattr_parse(c, "patching_rect", "default", gensym("float64"), 0, "0. 0. 200. 200.");
  class_register(gensym("box"), c);
  s_class = c;
}
