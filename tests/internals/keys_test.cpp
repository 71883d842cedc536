// key and keyup: every object hears every key sent through the kernel's key
// dispatch, right to left, character last.
#include "core/objects/attr_typed.h"
#include "core/runtime/qor_startup.h"
#include "internals/keys_route.h"
#include "internals/keys.h"
#include "lists_fixture.h"

namespace {

using namespace lists_test;

class Keys : public ListsTest {};

TEST_F(Keys, TwoObjectsBothReportEveryKeyRightToLeft) {
  // The tag is put in front of the logged lines, which allows one shared log for both objects.
  Wired a(key_new(), "a"), b(key_new(), "b");
  ASSERT_TRUE(a.obj() && b.obj());
  EXPECT_EQ(outlet_count(a.obj()), 4);
  EXPECT_EQ(inlet_count(a.obj()), 0);
  EXPECT_EQ(qor_unicodekeydown('q', 12, 0, 113), 1);
  Log log = take_log();
  // Each object gets the four values in the order the sources send them.
  auto of = [&](const char *tag) {
    Log mine;
    for (const std::string &l : log)
      if (l.rfind(tag, 0) == 0) mine.push_back(l.substr(1));
    return mine;
  };
  // Outlet 0 carries the character, 1 the platform code, 2 the modifiers and 3 the last argument;
  // 'q' is 113 as well.
  const Log expected = {"3 int 113", "2 int 0", "1 int 12", "0 int 113"};
  EXPECT_EQ(of("a"), expected);
  EXPECT_EQ(of("b"), expected);
}

TEST_F(Keys, ArrowKeyReportsNoCharacter) {
  Wired a(key_new());
  // A character of 0 keeps outlet 0 silent, while a modifier value of 0 is still reported.
  qor_unicodekeydown(0, 126, 0, -9);
  EXPECT_EQ(take_log(), (Log{"3 int -9", "2 int 0", "1 int 126"}));
  qor_unicodekeydown(30, -1, 0, -9);  // no platform code either
  EXPECT_EQ(take_log(), (Log{"3 int -9", "2 int 0", "0 int 30"}));
}

TEST_F(Keys, KeyupHasItsOwnSourcesAndFreedObjectsHearNothing) {
  Wired up(keyup_new(), "u");
  {
    // The inner scope ends this object's life before the key-down below, and while it lives it
    // must not react to a key-up.
    Wired down(key_new(), "d");
    qor_unicodekeyup('x', 7, 0, 120);
    EXPECT_EQ(take_log(), (Log{"u3 int 120", "u2 int 0", "u1 int 7", "u0 int 120"}));
  }
  qor_unicodekeydown('x', 7, 0, 120);  // the freed key object is disconnected
  // The keyup object is still alive here, so the empty log also shows that it ignores key-downs.
  EXPECT_EQ(take_log(), Log{});
}

TEST_F(Keys, AssistTextsAndKeyboardInput) {
  Wired k(key_new()), u(keyup_new());
  EXPECT_EQ(k.assist(2, 0), "ASCII Code of Key Pressed");
  EXPECT_EQ(k.assist(2, 3), "Platform-Independent Keyboard Code of Key Pressed");
  EXPECT_EQ(u.assist(2, 1), "Platform-Specific Keyboard Code of Key Released");
  EXPECT_EQ(u.assist(2, 2), "Modifier Keys of Key Released");
  // object_method returns a pointer-sized value, so the answer goes through intptr_t before it is
  // narrowed to an integer.
  EXPECT_EQ((t_qor_int)(intptr_t)object_method(k.obj(), gensym("(keyboard)")), 1);
  t_object *mo = class_getmethod_object(object_class(k.obj()), gensym("(keyboard)"));
  ASSERT_TRUE(mo);
  EXPECT_EQ(object_attr_getlong(mo, gensym("documentable")), 1);
}

TEST_F(Keys, MadeByNameInBoxNamespaceOnceStartUpRegisteredTheClasses) {
  // The classes have to be registered before object_new can find them by name.
  key_initclass();
  keyup_initclass();
  t_object *x = (t_object *)object_new(gensym("box"), gensym("key"));
  ASSERT_TRUE(x);
  EXPECT_EQ(object_classname(x), gensym("key"));
  object_free(x);
  x = (t_object *)object_new(gensym("box"), gensym("keyup"));
  ASSERT_TRUE(x);
  object_free(x);
}

}  // namespace
