// Patchers of param_tester boxes loaded from JSON for tests, freed at the end.
#pragma once

#include <string>
#include <vector>

#include "../patcher/patcher_read_fixture.h"
#include "parameter/param_hub.h"
#include "parameter/parameter.h"
#include "parameter/parameter_interface.h"
#include "patcher/accessors.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"

namespace param_loaded {

// valueof and more are JSON members pasted in as they stand, without outer braces or a leading
// comma. An empty string adds nothing.
inline std::string tester(const std::string &id, const std::string &valueof, int enable = 1,
                   const std::string &more = "") {
  std::string extra = "\"text\":\"param_tester\",\"saved_object_attributes\":{\"parameter_enable\":" +
                      std::to_string(enable) + "}";
  if (!valueof.empty()) extra += ",\"saved_attribute_attributes\":{\"valueof\":{" + valueof + "}}";
  if (!more.empty()) extra += "," + more;
  return doc_test::box("newobj", id, 10, extra);
}

struct Loaded {
  t_jpatcher *p;
  Loaded(const std::vector<std::string> &boxes, const std::string &extra = "") {
    p = doc_test::patcher_from_json(doc_test::document(boxes, {}, extra));
    // Tests look at records and hub after this message, so it is sent as part of loading. A
    // patcher that could not be read leaves p null, which a test can assert on.
    if (p) object_method(p, gensym("loadbang"));
  }
  ~Loaded() {
    if (p) object_free(p);
  }
  // The pointers from these lookups belong to the patcher and end with this Loaded.
  t_object *object(const char *id) { return jbox_get_object(doc_test::box_by_id(p, id)); }
  // Gives null for a box that is not enabled as a parameter.
  t_param_object *record(const char *id) { return object_parameter_getrecord(object(id)); }
  t_param_hub *hub() { return (t_param_hub *)parameter_get_hub_for_patcher((t_object *)p, 0); }
};

}  // namespace param_loaded
