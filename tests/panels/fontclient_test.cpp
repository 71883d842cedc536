// A window class from a bundle, made a font-panel client, takes the font the
// user picks once it has shown the panel.
#include <gtest/gtest.h>

#include <string>

#include "app/receiver/qor_receiver_app.h"
#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/command_table.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/bundle.h"
#include "core/runtime/qor_receiver.h"
#include "kernel_fixture.h"
#include "toolwindows/fontpanel.h"

namespace {

// The directory is a macro set by the build. The full path is printed when the bundle can't be
// created, which helps to tell a wrong directory from a failure further on.
const std::string kBundle = std::string(QOR_TEST_BUNDLE_DIR) + "/fontclient.qvo";

TEST(FontClient, ABundlesWindowGetsTheChosenFontAfterShowingThePanel) {
  t_qor_bundle *bundle = bundle_create(kBundle.c_str());
  ASSERT_NE(bundle, nullptr) << kBundle;
  char why[BUNDLE_ERROR_CHARS];
  ASSERT_EQ(bundle_loadexecutable(bundle, why, sizeof why), 0) << why;
  auto setup = (void (*)(void))bundle_getfunction(bundle, "fontclient_setup");
  ASSERT_NE(setup, nullptr);
  // Has to run before object_new asks for "fontclientwin" by name, as the class comes from the
  // bundle.
  setup();
  t_object *window = (t_object *)object_new(gensym("nobox"), gensym("fontclientwin"));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(object_attr_getchar(window, gensym("fontpanel_isclientwindow")), 1);
  EXPECT_EQ(object_attr_getobj(window, gensym("fonttarget")), (void *)window);
  // Another test in the same process may have made the application object already, so it is
  // created only when the symbol has none.
  if (!gensym("qor")->s_thing) m_obj_init();
  t_object *qor = gensym("qor")->s_thing;
  ASSERT_NE(qor, nullptr);
  fontpanel_reset();
  fontpanel_getinstance();
  // Before "showfontpanel" the window is not a target.
  object_attr_setsym(qor, gensym("fontpanelfontname"), gensym("Courier"));
  EXPECT_NE(object_attr_getsym(window, gensym("fontname")), gensym("Courier"));
  t_atom rv;
  object_method_typed(window, gensym("showfontpanel"), 0, nullptr, &rv);
  // Each case sets an attribute on the application object and reads another on the window, so the
  // value has to travel through the panel. Values are text, so object_attr_setparse can handle a
  // name and a number in one loop: "17" is read back as 17.
  struct {
    const char *attribute;
    const char *value;
    const char *read;
  } cases[] = {{"fontpanelfontname", "Menlo", "fontname"}, {"fontpanelfontsize", "17", "fontsize"}};
  for (const auto &c : cases) object_attr_setparse(qor, gensym(c.attribute), c.value);
  EXPECT_EQ(object_attr_getsym(window, gensym("fontname")), gensym("Menlo"));
  EXPECT_EQ(object_attr_getfloat(window, gensym("fontsize")), 17);
  object_method_typed(window, gensym("hidefontpanel"), 0, nullptr, &rv);
  fontpanel_reset();
  // The window goes before the bundle, because its class uses code that the bundle loaded.
  object_free(window);
  bundle_release(bundle);
}

// Only the object header, with no room for a font. The font attributes added by
// fontpanel_clientwindow_initclass therefore keep their values outside this struct, which is why a
// reused address could bring back old ones.
struct plainwindow {
  t_object ob;
};

TEST(FontClient, ANewWindowDoesNotInheritAFreedWindowsFont) {
  static t_class *c = [] {
    t_class *k = class_new("fontclient_plainwindow", nullptr, nullptr, sizeof(plainwindow), nullptr, 0);
    fontpanel_clientwindow_initclass(k);
    class_register(gensym("nobox"), k);
    return k;
  }();
  // Freed and made again, a window of the same size usually takes the same memory.
  for (int round = 0; round < 4; round++) {
    auto *w = (t_object *)object_alloc(c);
    ASSERT_NE(w, nullptr);
    // Round 0 only shows the defaults, an empty name and size 12. The later rounds do the real
    // check, since each follows a window that was set to Menlo at 30 and then freed.
    EXPECT_EQ(object_attr_getsym(w, gensym("fontname")), gensym("")) << round;
    EXPECT_EQ(object_attr_getfloat(w, gensym("fontsize")), 12) << round;
    fontpanel_clientwindow_setfontinfo(w, gensym("Menlo"), 30, 1);
    EXPECT_EQ(object_attr_getfloat(w, gensym("fontsize")), 30);
    object_free(w);
  }
}

// Answers 7, which neither the enabled answer 1 nor the unhandled answer -1 can be mistaken for,
// and leaves the handled flag alone, so the caller's 0 stays.
t_qor_int own_updatecommand(t_object *, t_symbol *, t_qor_int *) { return 7; }

// The two commands are always enabled: a menu's "updatecommand" says so, and
// a class that answers "updatecommand" itself keeps its own answer.
TEST(FontClient, TheCommandsAnswerUpdatecommandAsEnabled) {
  static t_class *plain = [] {
    t_class *k = class_new("fontclient_cmdwindow", nullptr, nullptr, sizeof(plainwindow), nullptr, 0);
    fontpanel_clientwindow_initclass(k);
    return k;
  }();
  static t_class *own = [] {
    t_class *k = class_new("fontclient_ownupdate", nullptr, nullptr, sizeof(plainwindow), nullptr, 0);
    // Added before fontpanel_clientwindow_initclass, which must then leave the class's own method
    // in place.
    class_addmethod(k, QOR_METHOD(own_updatecommand), "updatecommand", A_CANT, 0);
    fontpanel_clientwindow_initclass(k);
    return k;
  }();
  // A client class answers 1 and sets handled for the two panel commands. For "cut", which is not
  // one of them, it answers -1 and leaves handled at 0.
  struct {
    t_class *c;
    const char *command;
    t_qor_int answer, handled;
  } cases[] = {{plain, "showfontpanel", 1, 1}, {plain, "hidefontpanel", 1, 1}, {plain, "cut", -1, 0},
               {own, "showfontpanel", 7, 0}};
  for (const auto &c : cases) {
    auto *w = (t_object *)object_alloc(c.c);
    t_qor_int handled = 0;
    EXPECT_EQ((t_qor_int)(intptr_t)object_method(w, gensym("updatecommand"), gensym(c.command), &handled), c.answer)
        << c.command;
    EXPECT_EQ(handled, c.handled) << c.command;
    object_free(w);
  }
  auto *w = (t_object *)object_alloc(plain);
  EXPECT_EQ(object_commandenabled(w, gensym("hidefontpanel")), 1);
  // Empties the panel, so that the single target counted below can only come from "showfontpanel".
  // Hiding comes first and still reports success, though this window has not shown the panel.
  fontpanel_reset();
  t_atom rv{};
  EXPECT_EQ(object_handlecommand(w, gensym("hidefontpanel"), 0, nullptr, &rv), QOR_ERR_NONE);
  EXPECT_EQ(atom_getlong(&rv), 1);
  EXPECT_EQ(object_handlecommand(w, gensym("showfontpanel"), 0, nullptr, &rv), QOR_ERR_NONE);
  EXPECT_EQ(atom_getlong(&rv), 1);
  t_object **targets = nullptr;
  EXPECT_EQ(fontpanel_gettargets(&targets), 1);
  EXPECT_EQ(targets[0], w);
  // The panel still lists the window as its target, so it is reset before the window is freed.
  fontpanel_reset();
  object_free(w);
}

}  // namespace
