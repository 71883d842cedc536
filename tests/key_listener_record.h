// Records what the kernel's key listeners are told, for tests of the
// editing surface's keys.
#pragma once

#include <vector>

#include "core/objects/symbol.h"

namespace key_record {

struct Reported {
  t_qor_int character, platformCode, modifiers, code;
};
inline std::vector<Reported> downs, ups;

inline void on_down(t_qor_int character, t_qor_int platformCode, t_qor_int modifiers, t_qor_int code) {
  downs.push_back({character, platformCode, modifiers, code});
}
inline void on_up(t_qor_int character, t_qor_int platformCode, t_qor_int modifiers, t_qor_int code) {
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
