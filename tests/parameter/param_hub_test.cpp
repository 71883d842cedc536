// The parameter hub: filing under unique names, the "parameters" key, the
// listing, gathering, index queries and the values of a patcher tree.
#include <gtest/gtest.h>

#include "core/objects/dictionary.h"
#include "core/objects/hashtab.h"
#include "core/objects/obex.h"
#include "param_fixture.h"
#include "parameter/param_hub.h"
#include "parameter/parameter.h"
#include "parameter/parameter_interface.h"
#include "patcher/accessors.h"
#include "patcher/jbox.h"
#include "patcher/jpatcher.h"
#include "../patcher/patcher_read_fixture.h"

namespace {

std::string tester(const std::string &id, const std::string &valueof, int enable = 1,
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
    if (p) object_method(p, gensym("loadbang"));
  }
  ~Loaded() {
    if (p) object_free(p);
  }
  t_object *object(const char *id) { return jbox_get_object(doc_test::box_by_id(p, id)); }
  t_param_object *record(const char *id) { return object_parameter_getrecord(object(id)); }
  t_param_hub *hub() { return (t_param_hub *)parameter_get_hub_for_patcher((t_object *)p, 0); }
};

const char *k_dial = "\"parameter_longname\":\"dial\"";

TEST(ParamHub, TestersFileUnderUniqueNamesAndPrintTheirOrder) {
  Loaded l({tester("obj-1", k_dial), tester("obj-2", k_dial), tester("obj-3", k_dial),
            tester("obj-4", "", 1, "\"varname\":\"gain\""),
            tester("obj-5", "\"parameter_longname\":\"asked\""), tester("obj-6", k_dial, 0)},
           "\"parameters\":{\"obj-5\":[\"renamed\",\"ren\",3]}");
  ASSERT_NE(l.p, nullptr);
  ASSERT_NE(l.hub(), nullptr);
  EXPECT_STREQ(l.record("obj-4")->longname->s_name, "gain");
  EXPECT_STREQ(l.record("obj-5")->shortname->s_name, "ren");
  console_capture::console_lines();
  // Before a gather only the record list exists, in filing order.
  object_method(l.object("obj-1"), gensym("print"));
  std::vector<std::string> before = console_capture::console_texts();
  ASSERT_EQ(before.size(), 6u);
  EXPECT_EQ(before[0], "==================Qor List");
  EXPECT_EQ(before[5], "4: renamed (3) ");
  object_method(l.object("obj-1"), gensym("gather"));
  object_method(l.object("obj-1"), gensym("print"));
  EXPECT_EQ(console_capture::console_texts(),
            (std::vector<std::string>{"==================Qor List", "0: dial (0) ", "1: dial[1] (0) ",
                                      "2: dial[2] (0) ", "3: gain (0) ", "4: renamed (3) ",
                                      "==================VuK Table", "0: dial (0) ", "1: dial[1] (0) ",
                                      "2: dial[2] (0) ", "3: gain (0) ", "4: renamed (3) "}));
  EXPECT_EQ(l.record("obj-6"), nullptr);
}
}  // namespace
