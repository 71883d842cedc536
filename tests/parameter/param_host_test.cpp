// The host device bridge with a fake device in the patcher's extension, and
// the parameter colour roles.
#include <gtest/gtest.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "core/objects/attr_access.h"
#include "core/objects/dictionary.h"
#include "core/objects/method_cast_private.h"
#include "core/objects/obex.h"
#include "param_fixture.h"
#include "parameter/param_host.h"
#include "parameter/param_hub.h"
#include "parameter/parameter.h"
#include "parameter/parameter_interface.h"
#include "patcher/accessors.h"
#include "patcher/jbox.h"
#include "../patcher/patcher_read_fixture.h"

using qor_method::as_method;

namespace {

// The log shared by all the fake device's methods, in call order. It outlives a single test, so a
// test clears it just before the calls it wants to check.
std::vector<std::string> g_heard;

struct t_fake_device {
  t_object ob;
};

void heard(const std::string &s) { g_heard.push_back(s); }
void dev_begingesture(t_fake_device *) { heard("begingesture"); }
void dev_endgesture(t_fake_device *) { heard("endgesture"); }
void dev_deviceselected(t_fake_device *, t_qor_int flag) { heard("deviceselected " + std::to_string(flag)); }
void dev_focus(t_fake_device *, t_qor_int index) { heard("focus " + std::to_string(index)); }
// Writes into arrays that the caller supplies, so they need room for at least three entries. The
// void pointer array is left untouched, and the third entry alone is checked.
void dev_contextmenu_items(t_fake_device *, t_qor_int index, t_qor_int *count, t_symbol **labels, void **,
                           char *checks) {
  heard("contextmenu_items " + std::to_string(index));
  const char *items[] = {"Map to MIDI", "---", "Show Automation"};
  for (int i = 0; i < 3; i++) {
    labels[i] = gensym(items[i]);
    checks[i] = i == 2;
  }
  *count = 3;
}
void dev_contextmenu_action(t_fake_device *, t_qor_int index, t_qor_int item) {
  heard("contextmenu_action " + std::to_string(index) + " " + std::to_string(item));
}

// The class is built and registered on the first call and kept in a static, so later calls do not
// register the name again. The instance is new on each call and belongs to the caller.
t_object *fake_device() {
  static t_class *c = [] {
    t_class *k = class_new("param_fake_device", nullptr, nullptr, sizeof(t_fake_device), nullptr, 0);
    class_addmethod(k, as_method(dev_begingesture), "begingesture", A_CANT, 0);
    class_addmethod(k, as_method(dev_endgesture), "endgesture", A_CANT, 0);
    class_addmethod(k, as_method(dev_deviceselected), "deviceselected", A_CANT, 0);
    class_addmethod(k, as_method(dev_focus), "focus", A_CANT, 0);
    class_addmethod(k, as_method(dev_contextmenu_items), "contextmenu_items", A_CANT, 0);
    class_addmethod(k, as_method(dev_contextmenu_action), "contextmenu_action", A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return (t_object *)object_alloc(c);
}

// The valueof text is pasted between braces as it stands, so it must be JSON members with their
// quotes, such as "parameter_longname":"a".
std::string tester(const std::string &id, const std::string &valueof) {
  return doc_test::box("newobj", id, 10,
                       "\"text\":\"param_tester\",\"saved_object_attributes\":{\"parameter_enable\":1},"
                       "\"saved_attribute_attributes\":{\"valueof\":{" + valueof + "}}");
}

TEST(ParamHost, WithoutADeviceNothingIsSent) {
  param_fixture::Record loose;
  EXPECT_EQ(object_parameter_is_plugged((t_object *)loose.x), 0);
  g_heard.clear();
  object_parameter_gesture_begin((t_object *)loose.x);
  object_parameter_gesture_end((t_object *)loose.x);
  // Starts at 7 so that the 0 expected below proves the call wrote to it. The array arguments may
  // be null here because no entry is delivered.
  t_qor_int count = 7;
  object_parameter_getcontextmenuitems((t_object *)loose.x, &count, nullptr, nullptr, nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(g_heard.empty());
}

TEST(ParamHost, AFakeDeviceHearsGesturesFocusAndContextItems) {
  t_jpatcher *p = doc_test::patcher_from_json(doc_test::document(
      {tester("obj-1", "\"parameter_longname\":\"a\""), tester("obj-2", "\"parameter_longname\":\"b\""),
       tester("obj-3", "\"parameter_longname\":\"hidden\",\"parameter_invisible\":2")},
      {}));
  ASSERT_NE(p, nullptr);
  t_object *device = fake_device();
  // The device has to be in the patcher's extension before the hub is used. The test keeps
  // ownership and frees the device itself, after the patcher.
  object_obex_storeflags(p, gensym("##plugdevice##"), device, QOR_HOLD_DATA);
  object_method(p, gensym("loadbang"));
  auto *hub = (t_param_hub *)parameter_get_hub_for_patcher((t_object *)p, 0);
  ASSERT_NE(hub, nullptr);
  hub->host_device = device;  // the host would have given an interface with "plugcontext" 1
  // Gathering and then swapping puts the new index table into use. The visible records are
  // numbered from 0, so "a" gets 0 and "b" gets 1, the number the device hears in each call about
  // "b".
  object_method(hub, gensym("gather"), (void *)0);
  object_method(hub, gensym("swap"));
  t_object *b = jbox_get_object(doc_test::box_by_id(p, "obj-2"));
  t_object *hidden = jbox_get_object(doc_test::box_by_id(p, "obj-3"));
  ASSERT_EQ(object_parameter_getrecord(b)->index, 1);
  g_heard.clear();
  EXPECT_EQ(object_parameter_is_plugged(b), 1);
  object_parameter_gesture_begin(b);
  object_parameter_gesture_end(b);
  // For the indexed parameter the request goes to the device as "focus 1" and "deviceselected 1",
  // and the record's own focus stays 0. The invisible one has no part in that: its record takes
  // focus 1 and the device hears nothing.
  object_parameter_wants_focus(b);
  object_parameter_wants_focus(hidden);
  EXPECT_EQ(object_parameter_getrecord(b)->focus, 0);
  EXPECT_EQ(object_parameter_getrecord(hidden)->focus, 1);
  t_qor_int count = 0;
  t_symbol *labels[256] = {};
  void *spare[256] = {};
  char checks[256] = {};
  object_parameter_getcontextmenuitems(b, &count, labels, spare, checks);
  EXPECT_EQ(count, 3);
  EXPECT_STREQ(labels[1]->s_name, "---");
  EXPECT_EQ(checks[2], 1);
  // The user picks the third menu entry: item numbers count from 0.
  object_parameter_contextaction(b, 3 - 1);
  // The whole log is compared, so an extra call, a missing one or a changed order fails. The last
  // entry joins parameter index 1 and item 2.
  EXPECT_EQ(g_heard, (std::vector<std::string>{"begingesture", "endgesture", "focus 1", "deviceselected 1",
                                               "contextmenu_items 1", "contextmenu_action 1 2"}));
  object_free(p);
  object_free(device);
}

TEST(ParamColors, BuiltInColoursThenHostColoursWithBoundDefaults) {
  // Filled with -1, which is no colour component, so a component that was not written would show
  // up.
  double c[4] = {-1, -1, -1, -1};
  EXPECT_EQ(object_parameter_color_get(nullptr, gensym("surface_bg"), c), 0);
  EXPECT_DOUBLE_EQ(c[0], 170 / 255.0);
  EXPECT_DOUBLE_EQ(c[1], 178 / 255.0);
  EXPECT_DOUBLE_EQ(c[2], 183 / 255.0);
  EXPECT_DOUBLE_EQ(c[3], 1);
  // An unknown role returns -1 and leaves red as it was, yet alpha is still set to 1. Callers must
  // go by the return value, not by the array.
  double u[4] = {-1, -1, -1, -1};
  EXPECT_EQ(object_parameter_color_get(nullptr, gensym("no_such_role"), u), -1);
  EXPECT_EQ(u[0], -1);
  EXPECT_EQ(u[3], 1);
  t_object *global = param_global_get();
  // object_method returns a pointer-sized value, so an integer result is cast back through
  // intptr_t.
  EXPECT_EQ((t_qor_int)(intptr_t)object_method(global, gensym("colorname_to_index"), gensym("led_bg")), 23);
  t_dictionary *d = dictionary_new();
  t_atom red[4];
  atom_setfloat(red, 1);
  atom_setfloat(red + 1, 0);
  atom_setfloat(red + 2, 0);
  atom_setfloat(red + 3, 1);
  dictionary_appendatoms(d, gensym("control_bg"), 4, red);
  // A symbol where four numbers are expected: this entry must be passed over without spoiling the
  // valid one beside it, so surface_bg keeps its built-in 170/255 red.
  dictionary_appendsym(d, gensym("surface_bg"), gensym("not a colour"));
  object_method(global, gensym("colors_changed"), d);
  // Freed before the colours are read back, so the values must have been taken out of the
  // dictionary during the call.
  object_free(d);
  EXPECT_EQ(object_parameter_color_get(nullptr, gensym("control_bg"), c), 0);
  EXPECT_EQ(std::vector<double>(c, c + 4), (std::vector<double>{1, 0, 0, 1}));
  object_parameter_color_get(nullptr, gensym("surface_bg"), c);
  EXPECT_DOUBLE_EQ(c[0], 170 / 255.0);
  // The newobj_color attribute of the defaults object follows the control_bg role: red 1 and green
  // 0 here come from the dictionary sent above.
  auto *defaults = (t_object *)object_method(global, gensym("getdefaults"));
  ASSERT_NE(defaults, nullptr);
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  object_attr_getvalueof(defaults, gensym("newobj_color"), &ac, &av);
  ASSERT_EQ(ac, 4);
  EXPECT_DOUBLE_EQ(atom_getfloat(av), 1);
  EXPECT_DOUBLE_EQ(atom_getfloat(av + 1), 0);
  sysmem_freeptr(av);
}

}  // namespace
