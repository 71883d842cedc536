// The data tree's classes and their toolkit tree view and items.
#include "toolwindows/jdatatree.h"

#include "core/objects/class.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/sysmem.h"
#include "toolwindows/jdatatree_components.h"
#include "toolwindows/jdatatreetest.h"

namespace {

// Pairs two object classes with JUCE counterparts: a tree with its view component, and an item
// with its tree view item. Making a view fills it with a root item and hands it the tree's
// callbacks; user actions then travel from the JUCE item through its view to those callbacks.
// Lifetime runs from the JUCE side: deleting a tree view item deletes its children, and each
// destructor sends free_cb, which frees the paired object. The tree is only attached to its root
// item and does not own it.
t_class *s_tree_class = nullptr;
t_class *s_item_class = nullptr;

// Detaching needs the pointer, so it comes before the clearing. Calling this without a root is
// harmless.
void forget_root(t_jdatatree *x) {
  if (x->root) object_detach_byptr(x, x->root);
  x->root = nullptr;
}

void tree_free(t_jdatatree *x) { forget_root(x); }

// Any notification from the root drops it, whatever the message says, so the tree does not keep a
// pointer to an item on its way out.
void tree_notify(t_jdatatree *x, t_symbol *, t_symbol *, void *sender, void *) {
  if (sender && sender == x->root) forget_root(x);
}

// Sent by the component's destructor. The link to the component is cut first because that
// component is already being destroyed.
void item_free_cb(t_jdatatreeitem *x) {
  post("freeing jdatatreeitem (callback from Component)");
  x->treeitem = nullptr;
  object_free(x);
}

// The view works from its own copy of the callbacks, so each change has to be copied again.
// Callbacks set before a view exists wait in the tree until jdatatree_patchervis.
void copy_callbacks(t_jdatatree *x) {
  if (x->view) x->view->callbacks = x->callbacks;
}

}  // namespace

void jdatatree_initclass(void) {
  // One guard serves both classes, since they are registered together.
  if (s_tree_class) return;
  s_tree_class = class_new("jdatatree", QOR_METHOD(jdatatree_new), QOR_METHOD(tree_free), sizeof(t_jdatatree),
                           nullptr, 0);
  class_addmethod(s_tree_class, QOR_METHOD(tree_notify), "notify", A_CANT, 0);
  class_register(gensym("nobox"), s_tree_class);
  s_item_class = class_new("jdatatreeitem", QOR_METHOD(jdatatreeitem_new), nullptr, sizeof(t_jdatatreeitem),
                           nullptr, A_CANT, 0);
  class_addmethod(s_item_class, QOR_METHOD(item_free_cb), "free_cb", A_CANT, 0);
  class_register(gensym("nobox"), s_item_class);
}

t_jdatatree *jdatatree_new(void) {
  jdatatree_initclass();
  return (t_jdatatree *)object_alloc(s_tree_class);
}

void jdatatree_setclient(t_jdatatree *x, t_object *client) { x->client = client; }
t_object *jdatatree_getclient(t_jdatatree *x) { return x->client; }
t_jdatatreeitem *jdatatree_getrootitem(t_jdatatree *x) { return x->root; }
DataTreeComponent *jdatatree_getview(t_jdatatree *x) { return x->view; }

t_qor_err jdatatree_setrootitem(t_jdatatree *x, t_jdatatreeitem *item) {
  // Without a view the request is dropped and the root is not remembered for later.
  if (!x->view) return 0;
  // The old root is detached only if it is being replaced; setting the same item again neither
  // detaches nor attaches it twice. JUCE does not delete a root that is swapped out.
  if (x->root != item) forget_root(x);
  if (item && item->treeitem) {
    x->view->setRootItem(item->treeitem);
    if (x->root != item) object_attach_byptr_register(x, item, gensym("nobox"));
    x->root = item;
  } else {
    x->view->setRootItem(nullptr);
    x->root = nullptr;
  }
  return 0;
}

void jdatatree_setrootitemvisible(t_jdatatree *x, t_qor_int visible) {
  if (x->view) x->view->setRootItemVisible(visible != 0);
}

void jdatatree_patchervis(t_jdatatree *x, t_object *patcherview) {
  auto *view = new DataTreeComponent(x);
  // The receiver gets the pointer through an untyped call, so it is converted to the base class
  // here first.
  if (patcherview) object_method(patcherview, gensym("setcontainedcomponent"), x->client, (juce::Component *)view);
  // Must precede jdatatree_setrootitem and copy_callbacks, which both do nothing while the tree
  // has no view.
  x->view = view;
  jdatatree_setrootitem(x, jdatatreetest_populate(x));
  copy_callbacks(x);
}

// Lets go of the root and the view without deleting either; the root item goes when the view
// component is destroyed.
void jdatatree_patcherinvis(t_jdatatree *x, t_object *) {
  forget_root(x);
  x->view = nullptr;
}

// Generates one setter per callback, each storing the function in the tree and refreshing a live
// view at once.
#define QOR_DATATREE_SETTER(name, field, type)       \
  void jdatatree_set_##name##_method(t_jdatatree *x, type fn) { \
    x->callbacks.field = fn;                          \
    copy_callbacks(x);                                \
  }
QOR_DATATREE_SETTER(openclose, openclose, t_jdatatree_openclose_fn)
QOR_DATATREE_SETTER(click, click, t_jdatatree_click_fn)
QOR_DATATREE_SETTER(dblclick, dblclick, t_jdatatree_click_fn)
QOR_DATATREE_SETTER(select, select, t_jdatatree_select_fn)
QOR_DATATREE_SETTER(gettext, gettext, t_jdatatree_gettext_fn)
QOR_DATATREE_SETTER(gettextstyle, gettextstyle, t_jdatatree_gettextstyle_fn)
QOR_DATATREE_SETTER(gettextcolor, gettextcolor, t_jdatatree_gettextcolor_fn)
QOR_DATATREE_SETTER(paint, paint, t_jdatatree_paint_fn)
QOR_DATATREE_SETTER(subitems, subitems, t_jdatatree_subitems_fn)
#undef QOR_DATATREE_SETTER

// Items.

t_jdatatreeitem *jdatatreeitem_new(t_symbol *name, void *data) {
  jdatatree_initclass();
  auto *x = (t_jdatatreeitem *)object_alloc(s_item_class);
  if (!x) return nullptr;
  x->name = name ? name : gensym("");
  x->data = data;
  // Item and component now point at each other. The component belongs to whichever parent item or
  // view takes it in.
  x->treeitem = new DataTreeItemComponent(x, x->name, data);
  return x;
}

void jdatatreeitem_addchild(t_jdatatreeitem *parent, t_jdatatreeitem *child) {
  // JUCE reads index -1 as the end of the list.
  jdatatreeitem_addchild_atindex(parent, child, -1);
}

void jdatatreeitem_addchild_atindex(t_jdatatreeitem *parent, t_jdatatreeitem *child, t_qor_int index) {
  if (!parent || !child || !parent->treeitem || !child->treeitem) return;
  // The parent component takes ownership of the child here.
  parent->treeitem->addSubItem(child->treeitem, index);
}

void jdatatreeitem_removechild_atindex(t_jdatatreeitem *item, t_qor_int index) {
  // Passing true deletes the component, whose destructor frees the child's object and those of its
  // descendants, so pointers to them are dead afterwards.
  if (item && item->treeitem && item->treeitem->getSubItem(index)) item->treeitem->removeSubItem(index, true);
}

// Searches the parent's children for the component. A root or unattached item has no parent and
// gives -1.
t_qor_int jdatatreeitem_getindex(t_jdatatreeitem *item) {
  if (!item || !item->treeitem) return -1;
  juce::TreeViewItem *parent = item->treeitem->getParentItem();
  if (!parent) return -1;
  for (int i = 0; i < parent->getNumSubItems(); i++)
    if (parent->getSubItem(i) == item->treeitem) return i;
  return -1;
}

// The tree view.

DataTreeComponent::DataTreeComponent(t_jdatatree *t) : juce::TreeView(juce::String()), tree(t) {}

// The root is taken out of the view before it is deleted, as JUCE requires, and that deletion
// frees the whole item tree. The tree's pointer is cleared only if it still names this view, so a
// newer view is left in place.
DataTreeComponent::~DataTreeComponent() {
  juce::TreeViewItem *root = getRootItem();
  setRootItem(nullptr);
  if (tree && tree->view == this) tree->view = nullptr;
  delete root;
}

namespace {

// Searches depth first, an item before its children, so with duplicate data the topmost match
// wins. An empty tree gives null.
t_jdatatreeitem *find_data(juce::TreeViewItem *item, void *data) {
  auto *own = dynamic_cast<DataTreeItemComponent *>(item);
  if (!own) return nullptr;
  if (own->data == data) return own->owner;
  for (int i = 0; i < item->getNumSubItems(); i++)
    if (t_jdatatreeitem *found = find_data(item->getSubItem(i), data)) return found;
  return nullptr;
}

}  // namespace

t_jdatatreeitem *DataTreeComponent::getitemownerforassoc(void *data) { return find_data(getRootItem(), data); }

DataTreeItemComponent::DataTreeItemComponent(t_jdatatreeitem *o, t_symbol *n, void *d) : owner(o), name(n), data(d) {
  setDrawsInLeftMargin(false);
  setLinesDrawnForSubItems(true);
}

DataTreeItemComponent::~DataTreeItemComponent() {
  post("deleting %s", name ? name->s_name : "");
  // Comes last because it frees the owner.
  if (owner) object_method(owner, gensym("free_cb"));
}

// Null while the item is in no view, so each caller tests it.
DataTreeComponent *DataTreeItemComponent::view() const { return dynamic_cast<DataTreeComponent *>(getOwnerView()); }

bool DataTreeItemComponent::mightContainSubItems() {
  DataTreeComponent *v = view();
  if (v && v->callbacks.subitems) {
    // Starting at 0 means a callback that leaves it untouched answers no. Without a callback the
    // actual child count decides.
    unsigned char has = 0;
    v->callbacks.subitems(v->tree, owner, &has);
    return has != 0;
  }
  return getNumSubItems() > 0;
}

void DataTreeItemComponent::itemOpennessChanged(bool open) {
  if (DataTreeComponent *v = view())
    if (v->callbacks.openclose) v->callbacks.openclose(v->tree, owner, open ? 1 : 0);
}

void DataTreeItemComponent::itemClicked(const juce::MouseEvent &e) {
  if (DataTreeComponent *v = view())
    if (v->callbacks.click) v->callbacks.click(v->tree, owner, e.x, e.y);
}

void DataTreeItemComponent::itemDoubleClicked(const juce::MouseEvent &e) {
  if (DataTreeComponent *v = view())
    if (v->callbacks.dblclick) v->callbacks.dblclick(v->tree, owner, e.x, e.y);
}

void DataTreeItemComponent::itemSelectionChanged(bool selected) {
  if (DataTreeComponent *v = view())
    if (v->callbacks.select) v->callbacks.select(v->tree, owner, selected ? 1 : 0);
}

void DataTreeItemComponent::paintItem(juce::Graphics &g, int width, int) {
  DataTreeComponent *v = view();
  if (!v || v->callbacks.paint) return;
  // Defaults of opaque black, plain style and left alignment hold for whatever the callbacks leave
  // unchanged. Style and alignment are passed straight on as JUCE flags.
  t_jrgba colour = {0, 0, 0, 1};
  DATATREEITEM_STYLE style = 0;
  DATATREEITEM_ALIGN align = 1;
  char *text = nullptr;
  long length = 0;
  if (v->callbacks.gettextcolor) v->callbacks.gettextcolor(v->tree, owner, &colour);
  if (v->callbacks.gettextstyle) v->callbacks.gettextstyle(v->tree, owner, &style, &align);
  if (v->callbacks.gettext) v->callbacks.gettext(v->tree, owner, &text, &length);
  g.setFont(juce::Font("Arial", 14.0f, (int)style));
  // Text from the callback wins over the item's name.
  juce::String shown = text ? juce::String::fromUTF8(text) : juce::String(name ? name->s_name : "");
  juce::Rectangle<int> strip(0, 0, width, 20);
  // Tints every second row: row 0 stays plain and row 1 is coloured. The selection colour goes
  // over it half transparent, and the text comes last to stay on top.
  if (getRowNumberInTree() % 2) {
    g.setColour(juce::Colours::honeydew.withAlpha(0.5f));
    g.fillRect(strip);
  }
  if (isSelected()) {
    g.setColour(juce::Colours::powderblue.withAlpha(0.5f));
    g.fillRect(strip);
  }
  g.setColour(juce::Colour::fromFloatRGBA((float)colour.red, (float)colour.green, (float)colour.blue,
                                          (float)colour.alpha));
  g.drawText(shown, strip, juce::Justification((int)align), true);
  // The buffer passes to this method, so the gettext callback must allocate it with the matching
  // sysmem call. The drawn string holds its own copy.
  sysmem_freeptr(text);
}
