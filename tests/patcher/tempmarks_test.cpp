// Marking passes, cord sets, attribute and exclusion filters, atom utilities.
#include "core/objects/atombuf.h"
#include "core/runtime/sysmem.h"
#include "jpatcher_fixture.h"

namespace patcher_test {
namespace {

// Checks the temporary marks that boxes carry for a pass over them, and the helpers that pick out
// boxes and cords from lists of atoms. A pass opens with pushtemp and closes with poptemp, and the
// marks set, read and cleared in between belong to the innermost open pass. The cord queries and
// the box exclusion must leave the patcher's mark bit at 0, as a pass left open would shift later
// ones. The filters work in place on an atom array and its count, so a test rebuilds the array
// when it needs the full list again.
class Tempmarks : public PatcherTest {};

t_atom objatom(void *o) {
  t_atom a;
  atom_setobj(&a, o);
  return a;
}

// Each atom must hold a cord from make_cord, since the pointer is cast to testcord unchecked.
// Sorting frees the comparison from the order of the query, so expected lists must be written in
// alphabetical order.
std::vector<std::string> tags(long n, t_atom *atoms) {
  std::vector<std::string> t;
  for (long i = 0; i < n; i++) t.push_back(((testcord *)atoms[i].a_w.w_obj)->tag);
  std::sort(t.begin(), t.end());
  return t;
}

TEST_F(Tempmarks, NestedPassesUseTheirOwnBit) {
  t_jpatcher *p = patcher();
  t_jbox *a = make_box(p), *b = make_box(p);
  jpatcher_box_pushtemp(p);
  t_atom av[1] = {objatom(a)};
  jpatcher_box_marktemp(p, 1, av);
  EXPECT_TRUE(jpatcher_box_checktemp(p, &a->b_ob));
  jpatcher_box_pushtemp(p);
  EXPECT_EQ(p->p_tempmarkbit, 2);
  EXPECT_FALSE(jpatcher_box_checktemp(p, &a->b_ob));
  jpatcher_box_settemp(p, &b->b_ob, 1);
  // Only b is marked in the inner pass, so visiting both boxes adds 1; a's mark belongs to the
  // outer pass.
  t_jbox_tempcount count = {p, 0};
  for (t_jbox *box : {a, b}) jbox_counttemp(&box->b_ob, &count);
  EXPECT_EQ(count.count, 1);
  jpatcher_box_cleartemp(p);
  EXPECT_FALSE(jpatcher_box_checktemp(p, &b->b_ob));
  jpatcher_box_poptemp(p);
  EXPECT_EQ(p->p_tempmarkbit, 1);
  EXPECT_TRUE(jpatcher_box_checktemp(p, &a->b_ob));  // the outer mark is untouched
  EXPECT_FALSE(jpatcher_box_checktemp(p, nullptr));
  jpatcher_box_poptemp(p);
  EXPECT_EQ(p->p_tempmarkbit, 0);
}

TEST_F(Tempmarks, MarkingOutsideAPassMarksNothing) {
  t_jpatcher *p = patcher();
  t_jbox *a = make_box(p);
  t_atom av[1] = {objatom(a)};
  jpatcher_box_marktemp(p, 1, av);
  EXPECT_EQ(a->b_temp, 0);
}

TEST_F(Tempmarks, FullyAndSemiConnectedCords) {
  t_jpatcher *p = patcher();
  t_jbox *a = make_box(p), *b = make_box(p), *c = make_box(p);
  make_cord(p, a, b, "a-b");
  make_cord(p, b, c, "b-c");
  make_cord(p, c, a, "c-a");
  make_cord(p, a, nullptr, "a-none");
  // Box c stays outside the set: a-b has both ends inside, b-c and c-a one each, and a-none counts
  // as semiconnected through a alone.
  t_atom set[2] = {objatom(a), objatom(b)};
  struct {
    bool fully;
    std::vector<std::string> want;
  } cases[] = {{true, {"a-b"}}, {false, {"a-b", "a-none", "b-c", "c-a"}}};
  for (auto &k : cases) {
    long n = -1;
    t_atom *out = nullptr;
    t_qor_err e = k.fully ? jpatcher_getfullyconnectedlines(p, 2, set, &n, &out)
                          : jpatcher_getsemiconnectedlines(p, 2, set, &n, &out);
    EXPECT_EQ(e, QOR_ERR_NONE);
    EXPECT_EQ(tags(n, out), k.want);
    // The query allocates the result array and the caller has to free it.
    sysmem_freeptr(out);
  }
  EXPECT_EQ(p->p_tempmarkbit, 0);
  long n = 0;
  EXPECT_EQ(jpatcher_getsemiconnectedlines(p, 2, set, &n, nullptr), QOR_ERR_GENERIC);

  t_atom none[1] = {objatom(nullptr)};
  // A junk pointer to start with proves that an empty set writes null; it must never be read or
  // freed.
  t_atom *out = (t_atom *)1;
  EXPECT_EQ(jpatcher_getsemiconnectedlines(p, 0, none, &n, &out), QOR_ERR_NONE);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(out, nullptr);
}

TEST_F(Tempmarks, QueryattrKeepsBoxesByValueAndType) {
  t_jpatcher *p = patcher();
  t_jbox *shown = make_box(p), *hidden = make_box(p);
  hidden->b_hidden = 1;
  t_jpatcher *notabox = patcher();  // no "hidden" attribute
  t_atom zero_long, zero_float;
  atom_setlong(&zero_long, 0);
  atom_setfloat(&zero_float, 0.0);
  struct {
    t_atom value;
    t_qor_int op, negate;
    std::vector<void *> want;
  } cases[] = {
      {zero_long, 0, 0, {shown}},
      {zero_long, 0, 1, {hidden}},
      {zero_float, 0, 0, {}},
      {zero_long, 1, 0, {shown, hidden}},  // not less than 0
      {zero_long, -1, 0, {}},
  };
  for (auto &k : cases) {
    // The query compacts the array and lowers n, so each row starts again from all three objects.
    // The patcher drops out of every row, negated or not.
    t_atom atoms[3] = {objatom(shown), objatom(hidden), objatom(notabox)};
    long n = 3;
    t_atom v = k.value;
    EXPECT_EQ(jpatcher_queryattr(p, ps_hidden, k.op, k.negate, 1, &v, &n, atoms), QOR_ERR_NONE);
    std::vector<void *> got;
    for (long i = 0; i < n; i++) got.push_back(atoms[i].a_w.w_obj);
    EXPECT_EQ(got, k.want) << "op " << k.op << " negate " << k.negate;
  }
}

TEST_F(Tempmarks, ExcludeboxesAndApplySelector) {
  t_jpatcher *p = patcher();
  t_jbox *a = make_box(p), *b = make_box(p), *c = make_box(p);
  t_atom atoms[3] = {objatom(a), objatom(b), objatom(c)};
  long n = 3;
  EXPECT_EQ(jpatcher_excludeboxes(p, 0, nullptr, &n, atoms), QOR_ERR_NONE);
  EXPECT_EQ(n, 3);
  t_atom ex[1] = {objatom(b)};
  EXPECT_EQ(jpatcher_excludeboxes(p, 1, ex, &n, atoms), QOR_ERR_NONE);
  ASSERT_EQ(n, 2);
  // Survivors keep their order and close the gap: c moves from index 2 to 1.
  EXPECT_EQ(atoms[0].a_w.w_obj, &a->b_ob);
  EXPECT_EQ(atoms[1].a_w.w_obj, &c->b_ob);
  EXPECT_EQ(p->p_tempmarkbit, 0);

  auto only_c = [](t_object *box, void *data) -> t_qor_int { return box == data; };
  EXPECT_EQ(jpatcher_apply_selector(p, only_c, c, &n, atoms), QOR_ERR_NONE);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(atoms[0].a_w.w_obj, &c->b_ob);
  EXPECT_EQ(jpatcher_apply_selector(p, only_c, c, nullptr, atoms), QOR_ERR_GENERIC);
}

TEST_F(Tempmarks, AtomUtilities) {
  t_atom src[2];
  atom_setlong(&src[0], 4);
  atom_setsym(&src[1], gensym("four"));
  t_atom *dst = nullptr;
  EXPECT_EQ(atom_copyargv(2, src, &dst), QOR_ERR_NONE);
  ASSERT_NE(dst, nullptr);
  EXPECT_EQ(dst[1].a_w.w_sym, gensym("four"));
  EXPECT_EQ(atom_copyargv(2, src, nullptr), QOR_ERR_GENERIC);

  long count = 2;
  // The count passed in must be the array's present size, here 2, and is overwritten with the new
  // one.
  EXPECT_EQ(jpatcher_atomrealloc(5, &count, &dst), QOR_ERR_NONE);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(dst[0].a_w.w_long, 4);
  EXPECT_EQ(jpatcher_atomrealloc(0, &count, &dst), QOR_ERR_NONE);
  EXPECT_EQ(count, 0);
  sysmem_freeptr(dst);

  t_atombuf *ab = atombuf_new(2, src);
  EXPECT_EQ(jpatcher_atombuf_match(ab, 2, src), 1);
  t_atom other[2] = {src[0], src[1]};
  // The value is still 4 but the type is now float, and a match needs equal types.
  atom_setfloat(&other[0], 4.0);
  EXPECT_EQ(jpatcher_atombuf_match(ab, 2, other), 0);
  EXPECT_EQ(jpatcher_atombuf_match(ab, 1, src), 0);
  atombuf_free(ab);
}

}  // namespace
}  // namespace patcher_test
