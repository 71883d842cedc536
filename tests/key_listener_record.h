// Records what the kernel's key listeners are told, for tests of the
// editing surface's keys.
#pragma once

#include <vector>

#include "core/objects/symbol.h"

namespace key_record {

struct Reported {
  t_atom_long character, platformCode, modifiers, code;
};
inline std::vector<Reported> downs, ups;

inline void on_down(t_atom_long character, t_atom_long platformCode, t_atom_long modifiers, t_atom_long code) {
  downs.push_back({character, platformCode, modifiers, code});
}
inline void on_up(t_atom_long character, t_atom_long platformCode, t_atom_long modifiers, t_atom_long code) {
  ups.push_back({character, platformCode, modifiers, code});
}

// Empties the record and installs its two listeners.
inline void listen() {
  downs.clear();
  ups.clear();
  gensym("##keylistener##")->s_thing = (t_object *)(void *)on_down;
  gensym("##keyuplistener##")->s_thing = (t_object *)(void *)on_up;
}

inline void stop() {
  gensym("##keylistener##")->s_thing = nullptr;
  gensym("##keyuplistener##")->s_thing = nullptr;
}

}  // namespace key_record
