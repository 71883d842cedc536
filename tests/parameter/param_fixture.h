// Parameter records for tests: made without an owner and freed at the end.
#pragma once

#include <string>
#include <vector>

#include "app/startup/patcher_api_init.h"
#include "core/atom_build.h"
#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "kernel_fixture.h"
#include "parameter/param_object.h"
#include "patcher/jpatcher.h"
#include "patcher/jpatchline.h"
#include "internals/builtin_table.h"

namespace param_fixture {

// The patcher classes, made once after the kernel starts.
class PatcherEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    jpatcher_api_init();
    jpatchline_initclass();
    builtin_table_bind();
  }
};

// An inline variable has one definition however many test files include this header, so the
// environment is registered once. googletest takes ownership of the pointer and deletes it.
inline ::testing::Environment *const patcher_environment =
    ::testing::AddGlobalTestEnvironment(new PatcherEnvironment);

struct Record {
  t_param_object *x;
  Record() : x((t_param_object *)object_new(gensym("nobox"), gensym("param_object"), nullptr)) {}
  ~Record() { object_free(x); }
  // A copy would hold the same pointer, and the second destructor would free the record again.
  Record(const Record &) = delete;
  Record &operator=(const Record &) = delete;

  void set(const char *name, std::vector<t_atom> atoms) {
    object_attr_setvalueof(x, gensym(name), (t_qor_int)atoms.size(), atoms.data());
  }
  // The getter hands over a block of atoms that the caller must free, so the values are copied
  // into the vector first. If nothing comes back, null plus a count of 0 gives an empty vector.
  std::vector<t_atom> get(const char *name) {
    t_qor_int ac = 0;
    t_atom *av = nullptr;
    object_attr_getvalueof(x, gensym(name), &ac, &av);
    std::vector<t_atom> out(av, av + ac);
    if (av) sysmem_freeptr(av);
    return out;
  }
};

// One atom as text: "L5", "F2.5", "Sname".
inline std::string atom_text(const t_atom &a) {
  switch (atom_gettype(&a)) {
    case A_INT: return "L" + std::to_string(atom_getlong(&a));
    case A_FLOAT: {
      char b[64];
      // %g drops trailing zeros, so 1.0 gives "F1" and 0.25 gives "F0.25".
      snprintf(b, sizeof b, "F%g", atom_getfloat(&a));
      return b;
    }
    case A_SYM: return std::string("S") + atom_getsym(&a)->s_name;
    default: return "?";
  }
}

inline std::string atoms_text(const std::vector<t_atom> &v) {
  std::string out;
  // The space goes in once some text is there: 1 and x give "L1 Sx", a single atom has no space.
  for (const t_atom &a : v) out += (out.empty() ? "" : " ") + atom_text(a);
  return out;
}

}  // namespace param_fixture
