// The drag object's fields, shared by the files of the drag.
#pragma once

#include <string>
#include <vector>

#include "core/objects/qor_types.h"
#include "patcher/jdrag.h"

struct t_dragitem {
  t_object ob;
  t_object *object;
  t_jdrag_finder finder;
};

struct t_dropaction {
  t_object ob;
  t_object *drag;
  char *description;
  t_symbol *message;
  t_object *object;
  void *argument;
};

struct t_jdrag {
  t_object ob;
  std::vector<t_dragitem *> *items;      // owned, in the order added
  std::vector<t_dropaction *> *actions;  // owned, in the order offered
  void *source;                          // the component the drag started from
  int32_t globalx, globaly;
  int32_t locationx, locationy;
  int32_t selectdropped;
  t_object *targetbox;
  std::vector<t_jdrag_queryitem *> *inquiry;  // while the drag probes a receiver
  int32_t inquirydone;
  t_object *receiver;  // of the drop in progress: makes boxes when no view is given
};

// The drag object, or null when drag is none.
t_jdrag *jdrag_cast(t_object *drag);
// A probe drag for jdrag_inquire.
t_jdrag *jdrag_new_probe(void);
// The name the item's object gives to "getname", or null.
t_symbol *jdrag_item_name(t_jdrag *x, size_t index);
// The shared buffer of the drag descriptions.
char *jdrag_description_buffer(void);
