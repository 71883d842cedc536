// The object answer of a direct-call method, by the road its class registered.
#include "core/objects/class.h"
#include "core/objects/object.h"

t_object *object_method_answer(void *x, t_symbol *s) {
  t_object *o = (t_object *)x;
  if (!o || !s || !o->o_messlist) return nullptr;
  t_class *c = object_class(o);
  t_messlist *m = c ? class_fastmess(c, s) : nullptr;
  if (m && (unsigned char)m->m_type[0] == A_CANT && (unsigned char)m->m_type[1] == A_OBJ) {
    t_object *answer = nullptr;
    object_method(o, s, &answer);
    return answer;
  }
  return (t_object *)object_method(o, s);
}
