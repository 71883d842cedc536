// object_method_answer: the object a direct-call method answers, through its
// result for a plain A_CANT registration, through the out place for one
// registered A_CANT, A_OBJ; null for a receiver without the method or none.
#include <gtest/gtest.h>

#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/dispatch_fixture.h"

namespace object_answer_test {
namespace {

using dispatch_test::KernelTest;
using dispatch_test::M;

t_object s_answer;

void *by_result(t_object *) { return &s_answer; }
void *by_out_place(t_object *, t_object **out) {
  *out = &s_answer;
  return nullptr;  // the result is not the answer
}

t_object *make(const char *classname, method fn, bool out_place) {
  t_class *c = class_new(classname, nullptr, nullptr, sizeof(t_object), nullptr, 0);
  if (out_place)
    class_addmethod(c, fn, "answer_probe", A_CANT, A_OBJ, 0);
  else
    class_addmethod(c, fn, "answer_probe", A_CANT, 0);
  return (t_object *)object_alloc(c);
}

class ObjectAnswer : public KernelTest {};

TEST_F(ObjectAnswer, EachRegistrationIsAnsweredByItsRoad) {
  const struct {
    const char *classname;
    method fn;
    bool out_place;
  } cases[] = {{"answer_by_result", M(by_result), false}, {"answer_by_out_place", M(by_out_place), true}};
  for (const auto &c : cases) {
    t_object *x = make(c.classname, c.fn, c.out_place);
    EXPECT_EQ(object_method_answer(x, gensym("answer_probe")), &s_answer) << c.classname;
    EXPECT_EQ(object_method_answer(x, gensym("no_such_probe")), nullptr) << c.classname;
    object_free(x);
  }
  EXPECT_EQ(object_method_answer(nullptr, gensym("answer_probe")), nullptr);
}

}  // namespace
}  // namespace object_answer_test
