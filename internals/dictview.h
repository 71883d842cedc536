// The dictionary viewer box dict.view (alias "dictionaryview"): a named
// dictionary shown as a tree that follows its changes, and dvwindow, which
// opens a window of its own holding one viewer.
#pragma once

#include "core/objects/dictionary.h"
#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "patcher/jbox.h"

QOR_BEGIN_C

typedef struct dictview {
  t_jbox v_box;
  void *v_root;        // the component's root item (a BranchItem), or null
  void *v_component;   // the DictionaryViewComponent of the latest view, or null
  t_dictionary *v_dictionary;
  t_symbol *v_name;    // empty until a name is given
  t_qor_int v_handedover;  // shown through "setdictionary": no reference held
} t_dictview;

typedef struct dvwindow {
  t_object w_ob;
  t_dictionary *w_dictionary;  // the window's own
  t_object *w_patcher;         // the window's patcher, or null
  t_object *w_view;            // its first view, attached to
  t_object *w_box;             // the viewer inside it
} t_dvwindow;

// Registers dict.view, its alias and dvwindow in "box"; later calls do nothing.
QOR_API void dictview_initclass(void);

QOR_END_C
