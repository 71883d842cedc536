// The records of encapsulation: one per inlet (outlet) of a selected box that
// cords from outside the selection use, merged when they serve the same
// outside connections.
#pragma once

#include <vector>

#include "core/objects/dictionary.h"
#include "core/objects/qor_types.h"
#include "patcher/controller.h"

namespace qor_view {

// A box and an inlet or outlet number.
struct EncapConnection {
  t_object *box;
  long index;
};

struct EncapMember {
  t_object *box;
  t_object *port;  // the kernel inlet (outlet)
  long index;
  double offset;  // horizontal position of the inlet (outlet) on the box
};

struct EncapRecord {
  std::vector<EncapConnection> connections;  // the outside ends
  t_object *box = nullptr;                   // cleared once the record holds a group
  t_object *port = nullptr;
  long index = 0;
  double offset = 0;
  t_symbol *name = nullptr;  // scripting name of the inlet (outlet) box made for it
  std::vector<EncapMember> group;
};

// The first box made from the box dictionary, put into wrapper under "box",
// in the patcher's first view; null when any argument is null or none was made.
t_object *menu_encapsulate_new_object(t_dictionary *wrapper, t_dictionary *box, t_object *patcher,
                                      t_jpatchercontroller *c);
// Merges the records that serve the same outside connections into groups.
void menu_encapsulate_neatify(std::vector<EncapRecord> &records);
// Where the record's inlet (outlet) box goes: the members' average box
// position, else the box's position plus the offset.
void menu_encapsulate_get_encap_xy(const EncapRecord &record, double *x, double *y);

}  // namespace qor_view
