// A catalogue for the explorer's views, loaded once per test program from a
// file written for it: "Math" with 57 objects ("math00" to "math56", every
// fifth without a digest), "Lists" with 3 and "Data" with 15; and a filter
// test that keeps the names a predicate accepts.
#pragma once

#include <stdio.h>

#include <fstream>
#include <functional>
#include <string>

#include "docs/objdata.h"
#include "docs_fixture.h"
#include "core/temp_folder.h"

namespace docs_test {

inline std::string catalogue_json() {
  std::string out = "{\n";
  auto add = [&out](const char *prefix, int n, const char *category, bool gaps) {
    for (int i = 0; i < n; i++) {
      char name[32];
      snprintf(name, sizeof name, "%s%02d", prefix, i);
      out += std::string("\"") + name + "\" : { ";
      if (!gaps || i % 5) out += std::string("\"digest\" : \"About ") + name + "\", ";
      out += std::string("\"category\" : [ \"") + category + "\" ] },\n";
    }
  };
  add("math", 57, "Math", true);
  add("list", 3, "Lists", false);
  add("data", 15, "Data", false);
  out += "\"extra\" : { \"category\" : [ \"Unlisted\" ] }\n}\n";
  return out;
}

// Loads the catalogue the first time; true once it is loaded.
inline bool load_catalogue() {
  static const bool loaded = [] {
    const std::string root = make_temp_folder("qor-catalogue-");
    std::filesystem::create_directories(root + "/interfaces");
    std::ofstream(root + "/interfaces/obj-qlookup.json") << catalogue_json();
    FolderOnThePath on_path(root.c_str());
    const bool ok = objdata_init() == 0;
    remove_folder(root);
    return ok;
  }();
  return loaded;
}

using NameTest = std::function<bool(const std::string &)>;

inline t_qor_int keep_by_name(void *context, t_symbol *name, t_symbol *, t_qor_int, t_symbol *) {
  return (*(NameTest *)context)(name->s_name);
}

// Sends the box "performfilter" with a test that keeps what keep accepts.
inline void refilter(t_object *box, NameTest keep) {
  object_method(box, gensym("performfilter"), (void *)keep_by_name, &keep, (void *)0, (void *)0, (void *)0);
}

}  // namespace docs_test
