// The quick-reference menu as a model: built from a box, shown by the view's
// pop-up, and acted on by the chosen id.
#pragma once

#include <string>
#include <vector>

#include "patcher/jbox_quickref.h"

struct quickref_item {
  t_qor_int id;  // entry position + 1; actions follow the entries
  std::string text;
  bool header = false, frozen = false, disabled = false;
};

// Entry positions of the sections' headers; QOR_QUICKREF_NOSECTION when missing.
#define QOR_QUICKREF_NOSECTION 99999
struct quickref_markers {
  t_qor_int boxattrs = QOR_QUICKREF_NOSECTION, boxmessages = QOR_QUICKREF_NOSECTION;
  t_qor_int objattrs = QOR_QUICKREF_NOSECTION, objmessages = QOR_QUICKREF_NOSECTION;
};

struct quickref_menu {
  t_object *box = nullptr, *obj = nullptr;
  std::vector<t_symbol *> entries;
  std::vector<quickref_item> items;  // entries, then the "Actions:" header and the actions
  quickref_markers markers;
};

quickref_menu quickref_menu_build(t_object *x, t_qor_int flags, t_qor_int inlet);
void quickref_menu_act(const quickref_menu &m, t_object *view, t_qor_int inlet, t_qor_int chosen);
// Hover over entry id (position + 1): the attribute's label in the clue window.
void jbox_quickref_itemtrack(const quickref_menu *m, const char *text, t_qor_int id);
// The frozen value's text " {...}" for the entry at position i, or empty.
std::string jbox_quickref_testfrozen(const quickref_menu &m, size_t i);
bool jbox_quickref_testdisabled(t_object *obj, t_qor_int inlet, t_symbol *word);

// Object-list ids: 200 × category + class (from 1) while every category holds
// fewer than 200 classes, else a stride wide enough to keep ids apart.
t_qor_int jbox_objectlist_stride(const std::vector<t_qor_int> &classcounts);
