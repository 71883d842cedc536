// The web view box without a view: attributes, loads kept until a view shows
// it, history queries and drops.
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/runtime/defer.h"
#include "core/runtime/tick.h"
#include <unistd.h>

#include <vector>

#include "docs/qorweb.h"
#include "docs/zuve.h"
#include "docs_fixture.h"

namespace {

class ZuveBox : public docs_test::DocsTest {};

}  // namespace

TEST_F(ZuveBox, MadeUnderBothNamesWithItsAttributes) {
  // Both names must make the same kind of box, so every check runs for each.
  for (const char *name : {"zuve", "jweb"}) {
    auto *x = (t_zuve *)make_box(name, "@url http://example.com/a @patcher_title 1 @patcher_title_prefix Docs");
    ASSERT_NE(x, nullptr) << name;
    EXPECT_EQ(object_attr_getsym(x, gensym("url")), gensym("http://example.com/a"));
    EXPECT_EQ(x->pendingurl, gensym("http://example.com/a"));  // no view yet
    EXPECT_EQ(x->patcher_title, 1);
    EXPECT_EQ(x->patcher_title_prefix, gensym("Docs"));
    double r[4] = {};
    object_attr_getdouble_array(x, gensym("patching_rect"), 4, r);
    // No rectangle was given, so entries 2 and 3, width and height, show the default size of 320
    // by 240.
    EXPECT_EQ(r[2], 320);
    EXPECT_EQ(r[3], 240);
    // Drawn without a frame, with margins of 3 above and below; its
    // "ignoreclick" is hidden.
    t_jboxdrawparams p{};
    jbox_getdrawparams(&x->box, nullptr, &p);
    EXPECT_EQ(std::vector<float>({p.d_inletheight, p.d_inletvoffset, p.d_outletheight, p.d_outletvoffset}),
              std::vector<float>({3, 0, 3, 0}));
    EXPECT_EQ(p.d_cornersize, 0);
    EXPECT_EQ(p.d_borderthickness, 0);
    EXPECT_EQ(p.d_bordercolor.alpha, 0);
    EXPECT_EQ(p.d_boxfillcolor.alpha, 0);
    // This fetches the attribute object itself, because "invisible" is set on the attribute and
    // not on the box.
    t_object *ignoreclick = (t_object *)object_attr_get((t_object *)x, gensym("ignoreclick"));
    ASSERT_NE(ignoreclick, nullptr);
    EXPECT_EQ(object_attr_getlong(ignoreclick, gensym("invisible")), 1);
  }
}

TEST_F(ZuveBox, ReadWithoutAViewKeepsTheUrlPendingAndHistoryIsEmpty) {
  auto *x = (t_zuve *)make_box("jweb", "@patching_rect 0 0 100 100");
  ASSERT_NE(x, nullptr);
  t_atom a;
  atom_setsym(&a, gensym("file:///docs/page.html"));
  object_method_typed(x, gensym("read"), 1, &a, nullptr);
  // The read does not have to take effect within the call, so a few ticks let queued work run
  // before the checks.
  for (int i = 0; i < 5; i++) qor_tick();
  EXPECT_EQ(x->url, gensym("file:///docs/page.html"));
  EXPECT_EQ(x->pendingurl, gensym("file:///docs/page.html"));
  // A value that is neither answer, so the first query must write its result to pass.
  char can = 9;
  object_method(x, gensym("canback"), &can);
  EXPECT_EQ(can, 0);
  object_method(x, gensym("canforward"), &can);
  EXPECT_EQ(can, 0);
  object_method(x, gensym("cancopy"), &can);
  EXPECT_EQ(can, 0);
  object_method(x, gensym("canselectall"), &can);
  EXPECT_EQ(can, 0);
}

TEST_F(ZuveBox, OneDroppedFileIsTakenTwoAreRefused) {
  auto *x = (t_zuve *)make_box("jweb", "@patching_rect 0 0 100 100");
  ASSERT_NE(x, nullptr);
  t_atom files[2];
  atom_setsym(files, gensym("a.html"));
  atom_setsym(files + 1, gensym("b.html"));
  double px = 0, py = 0;  // as the box component passes the drop point
  // Arguments and result travel as pointer-sized values, so the count is cast on the way in and
  // the answer on the way out. The result is 1 when the drop is taken and 0 when it is refused.
  auto drop = [&](t_qor_int n) {
    return (t_qor_int)(intptr_t)object_method(x, gensym("dropfiles"), nullptr, &px, &py, (void *)(intptr_t)n, files);
  };
  EXPECT_EQ(drop(2), 0);
  EXPECT_EQ(drop(1), 1);
  EXPECT_EQ((t_qor_int)(intptr_t)object_method(x, gensym("candropfiles")), 1);
}

// A host that has gone: requests fail quietly, the program goes on.
TEST_F(ZuveBox, AHostThatEndedTakesRequestsWithoutEndingTheProgram) {
  // This program exits at once, which gives an instance whose host has already ended.
  QorWeb *web = NewQorWebInstance("/bin/true", nullptr);
  ASSERT_NE(web, nullptr);
  // Waits 200 milliseconds so that the host has time to end before the first request.
  usleep(200000);
  for (int i = 0; i < 3; i++) LoadURL(web, "file:///nowhere.html");
  QorWebPoll(web);
  // No window was ever reported, so the id stays 0.
  EXPECT_EQ(QorWebWindow(web), 0u);
  FreeQorWebInstance(web);
  // A host that cannot be started gives null, so here there is no instance to free.
  EXPECT_EQ(NewQorWebInstance("/no/such/host", nullptr), nullptr);
}
