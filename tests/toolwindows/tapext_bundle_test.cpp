// A bundle built apart from the kernel reads its own document's watched
// cords: each watchpoint's id and the last message it saw.
#include <string>

#include "app/startup/patcher_api_init.h"
#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/dictionary_box.h"
#include "core/runtime/bundle.h"
#include "dataview_fixture.h"
#include "internals/builtin_table.h"
#include "patcher/accessors.h"
#include "patcher/jpatcher.h"
#include "patcher/patcher_connect.h"
#include "patcher/wiretap.h"

namespace {

// The test loads the bundle, joins three adding boxes with two cords, watches both, and bangs a
// box of the bundle's class so that its report can be compared with one built here from the same
// cords. Order matters: the patcher API and builtin table come first, then the bundle and its
// setup, then the boxes. At the end the document goes before the bundle, because the reader's code
// lives in the bundle.
const std::string kBundle = std::string(QOR_TEST_BUNDLE_DIR) + "/tapext.qvo";

// Setting the attribute comes first, since the wiretap fetched afterwards is the one it puts on
// the cord.
t_object *watch(t_object *cord, t_qor_int id) {
  t_atom info[2];
  atom_setlong(info, id);
  atom_setlong(info + 1, QOR_WIRETAP_WATCH);
  object_attr_setvalueof(cord, gensym("wiretap_info"), 2, info);
  return jpatchline_get_wiretap(cord);
}

}  // namespace

TEST(WiretapBundle, ABoxOfAnOutsideClassReadsItsDocumentsWatchedCords) {
  jpatcher_api_init();
  builtin_table_bind();
  t_qor_bundle *bundle = bundle_create(kBundle.c_str());
  ASSERT_NE(bundle, nullptr) << kBundle;
  char why[BUNDLE_ERROR_CHARS];
  ASSERT_EQ(bundle_loadexecutable(bundle, why, sizeof why), 0) << why;
  // Functions are found by name and cast, so the compiler cannot check these signatures against
  // the bundle's; both sides must change together.
  auto setup = (void (*)(void))bundle_getfunction(bundle, "tapext_setup");
  auto report = (const char *(*)(void))bundle_getfunction(bundle, "tapext_report");
  ASSERT_TRUE(setup && report);
  // This has to run before the tapext box is created below.
  setup();
  t_jpatcher *p = jpatcher_new(gensym("jpatcher"), 0, nullptr);
  t_object *a = newobject_sprintf((t_object *)p, "@qorclass newobj @text \"+ 1\" @patching_rect 10 10 60 22");
  t_object *b = newobject_sprintf((t_object *)p, "@qorclass newobj @text \"+ 2\" @patching_rect 10 60 60 22");
  t_object *c = newobject_sprintf((t_object *)p, "@qorclass newobj @text \"+ 3\" @patching_rect 10 110 60 22");
  t_object *reader = newobject_sprintf((t_object *)p, "@qorclass newobj @text tapext @patching_rect 100 10 60 22");
  ASSERT_TRUE(a && b && c && reader);
  ASSERT_EQ(jpatcher_connectobj(p, a, 0, b, 0, 0, 0, 0), QOR_ERR_NONE);
  ASSERT_EQ(jpatcher_connectobj(p, b, 0, c, 0, 0, 0, 0), QOR_ERR_NONE);
  t_object *first = nullptr, *second = nullptr;  // a to b, b to c
  // Cords are told apart by their starting box, not by list position. Anything not starting at a
  // counts as second, which works because there are just two cords.
  for (t_object *l = jpatcher_get_firstline((t_object *)p); l; l = jpatchline_get_nextline(l))
    (jpatchline_get_box1(l) == a ? first : second) = l;
  ASSERT_TRUE(first && second);
  // The second watch uses id 0, so zero has to be reported like any other id.
  t_object *seven = watch(first, 7), *other = watch(second, 0);
  ASSERT_TRUE(seven && other);
  EXPECT_EQ(wiretap_get_id(seven), 7);

  // The words in the document's cord order, each watchpoint's id and its last message.
  auto expected = [&](const char *onfirst, const char *onsecond) {
    // Walking the cords in the document's order keeps the comparison independent of which comes
    // first. With a's cord first, "5" and "7" give "7:5 0:7".
    std::string out;
    for (t_object *l = jpatcher_get_firstline((t_object *)p); l; l = jpatchline_get_nextline(l)) {
      const bool isfirst = l == first;
      out += (out.empty() ? "" : " ") + std::to_string((long)wiretap_get_id(isfirst ? seven : other)) + ":" +
             (isfirst ? onfirst : onsecond);
    }
    return out;
  };
  // The bang goes to the object inside the box, not to the box.
  object_method(jbox_get_object(reader), gensym("bang"));
  EXPECT_EQ(report(), expected("", "")) << "nothing through the cords yet";
  t_atom four;
  atom_setlong(&four, 4);
  // The 4 becomes 5 in the first box and crosses the first cord, then becomes 7 in the second and
  // crosses the other.
  typedmess(jbox_get_object(a), gensym("int"), 1, &four);
  object_method(jbox_get_object(reader), gensym("bang"));
  EXPECT_EQ(report(), expected("5", "7"));
  object_free(p);
  bundle_release(bundle);
}
