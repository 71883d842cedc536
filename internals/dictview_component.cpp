// The viewer's tree: items, their painting, and building the tree from a
// dictionary.
#include "internals/dictview_component.h"

#include <stdio.h>

#include <set>

#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/atomarray.h"
#include "core/objects/object.h"
#include "core/objects/string_object.h"
#include "core/objects/symbol.h"
#include "core/runtime/console.h"
#include "core/runtime/sysmem.h"

namespace dictviewer {
namespace {

// Turns a dictionary into rows of a JUCE tree and paints them. The component clears its root item
// and walks the dictionary recursively: nested dictionaries become branches, plain values become
// leaves, and atom arrays become either, depending on whether they hold objects. Leaves keep their
// own copies of array values, so painting does not go back to the dictionary. Component and box
// point at each other, and a shared set of live components lets whichever goes first clear the
// other's pointer.
constexpr size_t kValueChars = 512;
// Byte limit for the text of a string object inside an array, applied before it is made into a
// symbol.
constexpr size_t kStringChars = 256;

// The kernel's text of atoms, cut to the value limit.
juce::String atoms_text(t_qor_int ac, const t_atom *av) {
  t_qor_int size = 0;
  char *text = nullptr;
  // No atoms, a failed conversion or a null result all give an empty string. Otherwise the text is
  // copied before its buffer is freed.
  if (ac <= 0 || atom_gettext(ac, av, &size, &text, 0) != 0 || !text) return {};
  juce::String s = juce::String::fromUTF8(text, (int)strnlen(text, kValueChars));
  sysmem_freeptr(text);
  return s;
}

// The magic number is checked before the object is asked for its class, so a null or unmarked
// pointer simply gives false.
bool is_class(t_object *o, struct mclass *c) { return o && o->o_magic == QOR_OBJECT_MAGIC && object_class(o) == c; }

// Every live component, so that a freed box can be forgotten by the
// components that views still own.
std::set<DictionaryViewComponent *> &live_components() {
  static std::set<DictionaryViewComponent *> all;
  return all;
}

juce::String class_label(t_object *o) { return juce::String("<") + object_classname(o)->s_name + ">"; }

void fill_row(juce::TreeViewItem &item, juce::Graphics &g, int width, int height) {
  // Across the whole row, the indent included.
  int depth = 0;
  // Painting starts right of the indent, so the fill begins at a negative x. With an indent size
  // of 24, an item two levels below the root fills from -48 over width + 48. This shows only
  // because the items are set to draw in the left margin.
  for (auto *p = item.getParentItem(); p; p = p->getParentItem()) depth++;
  const int indent = item.getOwnerView() ? item.getOwnerView()->getIndentSize() * depth : 0;
  g.setColour(rowColour(item.getRowNumberInTree()));
  g.fillRect(-indent, 0, width + indent, height);
}

}  // namespace

juce::Colour rowColour(int row) { return row % 2 ? juce::Colour(243, 246, 250) : juce::Colours::white; }

juce::Font rowFont() { return juce::Font("Arial", 13.0f, juce::Font::plain); }

// ---- BranchItem ----------------------------------------------------------------------

void BranchItem::paintBackground(juce::Graphics &g, int width, int height) { fill_row(*this, g, width, height); }

void BranchItem::paintItem(juce::Graphics &g, int width, int height) {
  paintBackground(g, width, height);
  g.setColour(juce::Colours::black);
  g.setFont(rowFont());
  g.drawText(text, 5, 0, width - 5, height, juce::Justification::centredLeft, true);
}

// Draws a triangle pointing down when open and right when closed, both centred on x + 13.5. In an
// area 20 high starting at 0, y is 10 and the open tip lies at 14.
void BranchItem::paintOpenCloseButton(juce::Graphics &g, const juce::Rectangle<float> &area, juce::Colour, bool) {
  const float x = area.getX(), y = area.getY() + area.getHeight() / 2;
  juce::Path p;
  if (isOpen())
    p.addTriangle(x + 9, y - 4, x + 13.5f, y + 4, x + 18, y - 4);
  else
    p.addTriangle(x + 10, y - 4.5f, x + 17, y, x + 10, y + 4.5f);
  g.setColour(juce::Colour(60, 60, 60));
  g.fillPath(p);
}

// ---- LeafItem -------------------------------------------------------------------------

LeafItem::LeafItem(juce::String k, const t_atom &v) : key(std::move(k)), value(v) {
  setDrawsInLeftMargin(true);
  // The array passed in still belongs to the dictionary, which may change or be freed while this
  // row is on screen, so the item keeps a duplicate.
  if (value.a_type == A_OBJ && is_class((t_object *)value.a_w.w_obj, atomarray_class()))
    atom_setobj(&value, atomarray_duplicate((t_atomarray *)value.a_w.w_obj));
}

LeafItem::~LeafItem() {
  // The only object atoms this component passes in are atom arrays, so what is freed here is the
  // constructor's duplicate. Passing an atom with another kind of object would free something the
  // item does not own.
  if (value.a_type == A_OBJ && value.a_w.w_obj) object_free(value.a_w.w_obj);
}

juce::String LeafItem::getValueText() const {
  if (value.a_type == A_OBJ) {
    t_object *o = (t_object *)value.a_w.w_obj;
    if (!o) return {};
    if (!is_class(o, atomarray_class())) return class_label(o);
    t_qor_int ac = 0;
    t_atom *av = nullptr;
    atomarray_getatoms((t_atomarray *)o, &ac, &av);
    juce::StringArray parts;
    // Each element is converted and cut separately, then joined with spaces, so the atoms 1 2 3 4
    // read "1 2 3 4".
    for (t_qor_int i = 0; i < ac; i++) parts.add(atoms_text(1, av + i));
    return parts.joinIntoString(" ");
  }
  return atoms_text(1, &value);
}

void LeafItem::paintBackground(juce::Graphics &g, int width, int height) { fill_row(*this, g, width, height); }

void LeafItem::paintItem(juce::Graphics &g, int width, int height) {
  paintBackground(g, width, height);
  const juce::Font font = rowFont();
  g.setColour(juce::Colours::black);
  g.setFont(font);
  const juce::String head = key + ": ";
  const int w = (int)std::ceil(font.getStringWidthFloat(head));
  g.drawText(head, 5, 0, w, height, juce::Justification::centredLeft, false);
  const juce::String text = getValueText();
  const int vw = (int)std::ceil(font.getStringWidthFloat(text));
  g.drawText(text, w + 5, 0, vw + 1, height, juce::Justification::centredLeft, false);
  // Becomes the item's width, which is -1 until the first paint. A key of 40.3 pixels rounds up to
  // 41; with a value of 30, the value starts at 46 and the width is 81.
  measured = w + vw + 10;
}

// ---- DictionaryViewComponent --------------------------------------------------------------

DictionaryViewComponent::DictionaryViewComponent(t_dictview *b) : box(b) {
  root.setDrawsInLeftMargin(true);
  live_components().insert(this);
}

void DictionaryViewComponent::forgetBox(t_dictview *b) {
  for (DictionaryViewComponent *c : live_components())
    if (c->box == b) c->box = nullptr;
}

DictionaryViewComponent::~DictionaryViewComponent() {
  live_components().erase(this);
  // The root is a member, not owned by the tree view, so it is taken out of the tree before its
  // items are deleted.
  if (tree) tree->setRootItem(nullptr);
  root.clearSubItems();
  // A later view may have put its own component in the box; in that case the box's pointers are
  // not this one's to clear.
  if (box && box->v_component == this) {
    box->v_component = nullptr;
    box->v_root = nullptr;
  }
}

void DictionaryViewComponent::resized() {
  if (tree) tree->setBounds(getLocalBounds());
}

void DictionaryViewComponent::showTreeView() {
  tree = std::make_unique<juce::TreeView>();
  addAndMakeVisible(*tree);
  tree->setIndentSize(24);
  tree->setDefaultOpenness(true);
  tree->setRootItem(&root);
  // With the root hidden, the dictionary's own keys form the top rows.
  tree->setRootItemVisible(false);
  tree->setMultiSelectEnabled(false);
  // The component may already have its size, in which case no resize would follow to place the new
  // tree.
  resized();
}

// Deletes every item and builds anew, so branches return to the default open state and the view
// scrolls to the top. With no box or no dictionary, the tree ends up empty.
void DictionaryViewComponent::regenerateTree() {
  root.clearSubItems();
  if (box && box->v_dictionary) addDictionaryToItem(box->v_dictionary, &root);
  root.treeHasChanged();
  if (tree) tree->getViewport()->setViewPosition(0, 0);
}

void DictionaryViewComponent::addDictionaryToItem(t_dictionary *d, juce::TreeViewItem *item) {
  t_qor_int n = 0;
  t_symbol **keys = nullptr;
  if (!d || !item || dictionary_getkeys_ordered(d, &n, &keys) != 0) return;
  for (t_qor_int i = 0; i < n; i++) {
    t_atom v;
    // Skipped entries use continue rather than return, so the key list is still freed after the
    // loop.
    if (dictionary_getatom(d, keys[i], &v) != 0) continue;
    const juce::String key = juce::String::fromUTF8(keys[i]->s_name);
    if (v.a_type == A_OBJ) {
      t_object *o = (t_object *)v.a_w.w_obj;
      if (is_class(o, dictionary_class())) {
        auto *branch = new BranchItem(key);
        branch->setDrawsInLeftMargin(true);
        item->addSubItem(branch);
        addDictionaryToItem((t_dictionary *)o, branch);
      } else if (is_class(o, atomarray_class())) {
        addAtomArrayToItem(key, (t_atomarray *)o, item);
      } else {
        // A value of another class gets no row, only a warning, which goes through the box unless
        // the box has been forgotten.
        const char *cls = o ? object_classname(o)->s_name : "?";
        if (box)
          object_warn(&box->v_box.b_ob, "unknown dictionary element type %s", cls);
        else
          warn("unknown dictionary element type %s", cls);
      }
    } else if (v.a_type == A_INT || v.a_type == A_FLOAT || v.a_type == A_SYM) {
      item->addSubItem(new LeafItem(key, v));
    }
  }
  dictionary_freekeys(d, n, keys);
}

void DictionaryViewComponent::addAtomArrayToItem(const juce::String &name, t_atomarray *array,
                                                 juce::TreeViewItem *parent) {
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  if (!array || !parent) return;
  atomarray_getatoms(array, &ac, &av);
  bool objects = false;
  // A single object is enough to make the array a branch. The atoms 5, a dictionary and 7 under
  // "a" give "a (3)" with "1: 5", a branch "2" and "3: 7"; without objects, the array is one leaf.
  for (t_qor_int i = 0; i < ac; i++) objects = objects || av[i].a_type == A_OBJ;
  if (!objects) {
    t_atom whole;
    // The atom only borrows the array; LeafItem duplicates it.
    atom_setobj(&whole, array);
    parent->addSubItem(new LeafItem(name, whole));
    return;
  }
  auto *branch = new BranchItem(name + " (" + juce::String((int64_t)ac) + ")");
  branch->setDrawsInLeftMargin(true);
  parent->addSubItem(branch);
  for (t_qor_int i = 0; i < ac; i++) {
    char label[32];
    // Labels count from 1 and follow the position in the array, so an element that gets no row
    // leaves a gap in the numbers.
    snprintf(label, sizeof label, "%ld", (long)(i + 1));
    const t_atom &a = av[i];
    t_atom shown;
    if (a.a_type != A_OBJ) {
      if (a.a_type == A_INT || a.a_type == A_FLOAT || a.a_type == A_SYM) branch->addSubItem(new LeafItem(label, a));
      continue;
    }
    t_object *o = (t_object *)a.a_w.w_obj;
    if (!o) {
      atom_setsym(&shown, gensym("<empty>"));
      branch->addSubItem(new LeafItem(label, shown));
    } else if (is_class(o, dictionary_class())) {
      auto *sub = new BranchItem(label);
      sub->setDrawsInLeftMargin(true);
      branch->addSubItem(sub);
      addDictionaryToItem((t_dictionary *)o, sub);
    } else if (is_class(o, atomarray_class())) {
      addAtomArrayToItem(label, (t_atomarray *)o, branch);
    } else if (is_class(o, string_class())) {
      const char *text = string_getptr((t_string *)o);
      atom_setsym(&shown, gensym(std::string(text ? text : "", text ? strnlen(text, kStringChars) : 0).c_str()));
      branch->addSubItem(new LeafItem(label, shown));
    } else {
      // Strings, null objects and other classes are shown as symbols, so the leaf never holds, or
      // frees, the array's object.
      atom_setsym(&shown, gensym(class_label(o).toRawUTF8()));
      branch->addSubItem(new LeafItem(label, shown));
    }
  }
}

}  // namespace dictviewer
