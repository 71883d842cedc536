// The locked context menu of a parameter box: the host device's items first,
// then the class's own, numbered on; a choice goes to whichever owns it.
#include <gtest/gtest.h>

#include <stddef.h>

#include <string>
#include <vector>

#include "../patcher/patcher_read_fixture.h"
#include "app/startup/patcher_api_init.h"
#include "core/objects/obex.h"
#include "parameter/param_hub.h"
#include "parameter/parameter.h"
#include "parameter/parameter_mode.h"
#include "patcher/jbox_interact.h"

namespace {

// Builds a patcher holding one parameter box, gives its hub a fake host device, and asks for the
// box's locked menu. The device and the box class each supply items, and the count of device items
// that comes back with the list is needed again to decide who gets a choice. Both sides write the
// choices they receive into this shared list, so the test sees who was called and with what
// number.
std::vector<std::string> g_calls;

struct device {
  t_object ob;
};

void device_items(device *, t_qor_int, t_qor_int *count, t_symbol **labels, void **, char *checks) {
  const char *items[] = {"Map", "---", "Automate"};
  // Only "Automate" is ticked, so the test can tell that ticks stay with their own items.
  for (int i = 0; i < 3; i++) labels[i] = gensym(items[i]), checks[i] = i == 2;
  *count = 3;
}
void device_action(device *, t_qor_int, t_qor_int item) { g_calls.push_back("device " + std::to_string(item)); }

// A box that is its own parameter object and adds two items of its own.
struct parambox {
  // Must come first, since the box functions treat a pointer to the parambox as a t_jbox.
  t_jbox b;
  struct hashtab *obex;
};

// Serves two purposes: with n of 0 it fills in the labels and returns how many there are,
// otherwise n is the chosen item.
t_qor_int parambox_menu(parambox *, t_qor_int n, t_symbol **items) {
  if (n == 0) {
    items[0] = gensym("Reset");
    items[1] = gensym("Copy");
    return 2;
  }
  g_calls.push_back("class " + std::to_string(n));
  return 0;
}

parambox *parambox_new(t_symbol *s, long argc, t_atom *argv) {
  auto *x = (parambox *)object_alloc(class_findbyname(gensym("box"), s));
  if (!x) return nullptr;
  jbox_new(&x->b, 0, argc, argv);
  x->b.b_firstin = &x->b.b_ob;
  // A box made without a dictionary as its second argument has no saved state, and d stays null.
  t_dictionary *d = (argc >= 2 && argv[1].a_type == A_OBJ) ? (t_dictionary *)argv[1].a_w.w_obj : nullptr;
  // The dictionary is bound to #D only while the parameter is set up. The earlier binding is put
  // back so that whatever was using it finds it unchanged.
  t_object *before = gensym("#D")->s_thing;
  gensym("#D")->s_thing = (t_object *)d;
  object_parameter_init(&x->b.b_ob, 0);
  gensym("#D")->s_thing = before;
  if (d) attr_dictionary_process(x, d);
  jbox_ready(&x->b);
  return x;
}

void parambox_free(parambox *x) { jbox_free(&x->b); }

void register_classes() {
  // Registering the same class twice is avoided by looking it up first.
  if (class_findbyname(gensym("box"), gensym("geo_parambox"))) return;
  t_class *c = class_new("geo_parambox", M(parambox_new), M(parambox_free), sizeof(parambox), nullptr, A_GIMME, 0);
  jbox_initclass(c, 0);
  class_parameter_init(c);
  class_addmethod(c, M(parambox_menu), "locked_contextmenu", A_CANT, 0);
  class_register(gensym("box"), c);
}

}  // namespace

TEST(BoxContextMenu, ParameterItemsThenClassItems) {
  jpatcher_api_init();
  doc_test::register_classes();
  register_classes();
  t_jpatcher *p = doc_test::patcher_from_json(doc_test::document(
      {"{\"box\":{\"qorclass\":\"geo_parambox\",\"id\":\"obj-1\",\"patching_rect\":[0,0,50,20],"
       "\"parameter_enable\":1,\"saved_attribute_attributes\":{\"valueof\":{\"parameter_longname\":\"knob\"}}}}"},
      {}));
  ASSERT_NE(p, nullptr);
  static t_class *dc = [] {
    t_class *k = class_new("geo_fake_device", nullptr, nullptr, sizeof(device), nullptr, 0);
    class_addmethod(k, M(device_items), "contextmenu_items", A_CANT, 0);
    class_addmethod(k, M(device_action), "contextmenu_action", A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  auto *dev = (t_object *)object_alloc(dc);
  // The patcher only holds the device and does not free it, so the test frees it itself.
  object_obex_storeflags(p, gensym("##plugdevice##"), dev, QOR_HOLD_DATA);
  object_method(p, gensym("loadbang"));
  auto *hub = (t_param_hub *)parameter_get_hub_for_patcher((t_object *)p, 0);
  ASSERT_NE(hub, nullptr);
  hub->host_device = dev;
  object_method(hub, gensym("gather"), (void *)0);
  object_method(hub, gensym("swap"));
  t_object *box = doc_test::box_by_id(p, "obj-1");
  t_symbol *labels[256] = {};
  char checks[256] = {};
  t_qor_int params = 0;
  ASSERT_EQ(jbox_contextmenu_items(box, labels, checks, &params), 5);
  EXPECT_EQ(params, 3);
  std::vector<std::string> texts;
  for (int i = 0; i < 5; i++) texts.push_back(labels[i]->s_name);
  EXPECT_EQ(texts, (std::vector<std::string>{"Map", "---", "Automate", "Reset", "Copy"}));
  EXPECT_EQ(checks[2], 1);
  EXPECT_EQ(checks[3], 0);
  g_calls.clear();
  // Choices count from 1. With 3 device items, 4 is past them and reaches the class as 4, not
  // renumbered, while 2 belongs to the device and reaches it as index 2 - 1 = 1.
  jbox_contextmenu_perform(box, labels, params, 4);
  jbox_contextmenu_perform(box, labels, params, 2);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"class 4", "device 1"}));
  // The patcher goes first because it still refers to the device.
  object_free(p);
  object_free(dev);
}
