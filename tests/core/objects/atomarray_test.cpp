// The atom array: contents, ownership of held objects, wide atoms, copies,
// argument substitution and messages.
#include "core/dictionary_fixture.h"

namespace dicttest {
namespace {

using AtomArrayTest = DictTest;

// Walks av directly up to ac, so an empty array, whose av is null, gives an empty vector and no
// pointer is read. Going through atom_getlong lets a whole array be compared with a list of
// numbers in one expectation.
std::vector<t_qor_int> longs(t_atomarray *a) {
  std::vector<t_qor_int> out;
  for (t_qor_int i = 0; i < a->ac; i++) out.push_back(atom_getlong(a->av + i));
  return out;
}

TEST_F(AtomArrayTest, EmptyArrayGrowsByAppending) {
  t_atomarray *a = atomarray_new(0, nullptr);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(atomarray_getsize(a), 0);
  EXPECT_EQ(a->av, nullptr);
  // Flags start at 0, so a new array does not own the objects put into it until a caller sets the
  // flag.
  EXPECT_EQ(atomarray_getflags(a), 0);
  t_atom one = L(1);
  // There is no block yet, so this append has to make the first one. The two-atom append below
  // then covers growing a block that exists.
  EXPECT_EQ(atomarray_appendatom(a, &one), QOR_ERR_NONE);
  EXPECT_EQ(atomarray_getsize(a), 1);
  t_atom more[2] = {L(2), L(3)};
  EXPECT_EQ(atomarray_appendatoms(a, 2, more), QOR_ERR_NONE);
  EXPECT_EQ(longs(a), (std::vector<t_qor_int>{1, 2, 3}));
  object_free(a);
}

// Each case holds an integer, a live probe and a null object. The probe counts its own freeing in
// freed, which shows after object_free whether the array released it, and the null object checks
// that freeing copes with an empty slot.
TEST_F(AtomArrayTest, HeldObjectsFreedOnlyWithFlagOne) {
  struct free_case {
    const char *name;
    t_qor_int flags;
    bool clear_first;
    int freed;
  };
  // In the third case the flag is set but the atoms are cleared first. Clearing drops the
  // references without freeing, and the later object_free finds an empty array, so freed stays 0.
  const free_case cases[] = {
      {"flags 1 frees", ATOMARRAY_FLAG_FREECHILDREN, false, 1},
      {"flags 0 keeps", 0, false, 0},
      {"clear never frees", ATOMARRAY_FLAG_FREECHILDREN, true, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    int freed = 0;
    probe *p = probe_new(&freed);
    t_atom av[3] = {L(1), O(p), O(nullptr)};
    t_atomarray *a = atomarray_new(3, av);
    EXPECT_EQ(atomarray_flags(a, c.flags), c.flags);
    if (c.clear_first) {
      atomarray_clear(a);
      EXPECT_EQ(atomarray_getsize(a), 0);
      EXPECT_EQ(a->av, nullptr);
    }
    object_free(a);
    EXPECT_EQ(freed, c.freed);
    // When the array left the probe alone, the test still owns it and has to free it here. In the
    // first case the array already did, and a second free would hit a dead object.
    if (!c.freed) object_free(p);
  }
}

TEST_F(AtomArrayTest, IndexBounds) {
  t_atom av[3] = {L(10), L(11), L(12)};
  t_atomarray *a = atomarray_new(3, av);
  t_atom got, put = L(99);
  // With three atoms the valid indices are 0 to 2, so -1 lies just below, 3 equals the count and 4
  // lies beyond it.
  for (t_qor_int i : {-1, 3, 4}) {
    EXPECT_EQ(atomarray_getindex(a, i, &got), QOR_ERR_GENERIC) << i;
    EXPECT_EQ(atomarray_setindex(a, i, &put), QOR_ERR_GENERIC) << i;
  }
  EXPECT_EQ(atomarray_getindex(a, 2, &got), QOR_ERR_NONE);
  EXPECT_EQ(got.a_w.w_long, 12);
  // Index 0 is valid here, so the refusal comes from the null result pointer alone.
  EXPECT_EQ(atomarray_getindex(a, 0, nullptr), QOR_ERR_GENERIC);
  EXPECT_EQ(atomarray_setindex(a, 1, &put), QOR_ERR_NONE);
  // Besides the write to slot 1, this shows that the refused writes of 99 left the other slots
  // untouched.
  EXPECT_EQ(longs(a), (std::vector<t_qor_int>{10, 99, 12}));
  object_free(a);
}

TEST_F(AtomArrayTest, ChuckIndex) {
  struct chuck_case {
    t_qor_int index;
    std::vector<t_qor_int> left;
  };
  // Indices 3, 0 and 1 take out the last, first and a middle atom, and the atoms behind the gap
  // move down. Indices 4 and -1 are out of range and leave all four atoms in place.
  const chuck_case cases[] = {
      {3, {0, 1, 2}}, {0, {1, 2, 3}}, {1, {0, 2, 3}}, {4, {0, 1, 2, 3}}, {-1, {0, 1, 2, 3}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.index);
    t_atom av[4] = {L(0), L(1), L(2), L(3)};
    t_atomarray *a = atomarray_new(4, av);
    atomarray_chuckindex(a, c.index);
    EXPECT_EQ(longs(a), c.left);
    object_free(a);
  }
  // Taking out the only atom leaves count 0 and a null av, the same state as an array made empty.
  t_atom one = L(5);
  t_atomarray *a = atomarray_new(1, &one);
  atomarray_chuckindex(a, 0);
  EXPECT_EQ(atomarray_getsize(a), 0);
  EXPECT_EQ(a->av, nullptr);
  object_free(a);
}

TEST_F(AtomArrayTest, SetAtomsInPlaceOrInANewBlock) {
  t_atom av[2] = {L(1), L(2)};
  t_atomarray *a = atomarray_new(2, av);
  // The address is kept so the next check can tell overwriting in place from moving to another
  // block.
  t_atom *block = a->av;
  t_atom same[2] = {L(3), L(4)};
  EXPECT_EQ(atomarray_setatoms(a, 2, same), QOR_ERR_NONE);
  // The count stays 2, so the atoms are overwritten where they are and a borrowed pointer to av
  // still holds.
  EXPECT_EQ(a->av, block);
  EXPECT_EQ(longs(a), (std::vector<t_qor_int>{3, 4}));
  t_atom three[3] = {L(5), L(6), L(7)};
  EXPECT_EQ(atomarray_setatoms(a, 3, three), QOR_ERR_NONE);
  EXPECT_EQ(longs(a), (std::vector<t_qor_int>{5, 6, 7}));
  // The array's own atoms may be the source.
  EXPECT_EQ(atomarray_setatoms(a, 2, a->av + 1), QOR_ERR_NONE);
  // The source was the tail of the array's own block: from 5, 6, 7 the two atoms at index 1 are 6
  // and 7. The old block must therefore outlive the copying.
  EXPECT_EQ(longs(a), (std::vector<t_qor_int>{6, 7}));
  // A count of 0 with a null pointer is a valid way to empty the array, not an error.
  EXPECT_EQ(atomarray_setatoms(a, 0, nullptr), QOR_ERR_NONE);
  EXPECT_EQ(atomarray_getsize(a), 0);
  object_free(a);
}

TEST_F(AtomArrayTest, GettersAndCopies) {
  t_atom av[2] = {L(1), Y("two")};
  t_atomarray *a = atomarray_new(2, av);
  t_qor_int n = 0;
  t_atom *v = nullptr;
  EXPECT_EQ(atomarray_getatoms(a, &n, &v), QOR_ERR_NONE);
  // The getter lends the array's own block, so the caller must not free it.
  EXPECT_EQ(v, a->av);
  EXPECT_EQ(atomarray_getatoms(a, nullptr, &v), QOR_ERR_GENERIC);
  EXPECT_EQ(atomarray_getatoms(nullptr, &n, &v), QOR_ERR_GENERIC);

  // Count 0 and a null pointer ask for a new block, which the caller then frees with
  // sysmem_freeptr.
  t_qor_int cn = 0;
  t_atom *cv = nullptr;
  EXPECT_EQ(atomarray_copyatoms(a, &cn, &cv), QOR_ERR_NONE);
  EXPECT_EQ(cn, 2);
  EXPECT_NE(cv, a->av);
  EXPECT_EQ(cv[1].a_w.w_sym, S("two"));
  sysmem_freeptr(cv);
  t_atom mine[1];
  // The count is input as well as output. With a pointer given, it is the room available, so one
  // of the two atoms is copied and cn stays 1.
  cn = 1;
  cv = mine;
  EXPECT_EQ(atomarray_copyatoms(a, &cn, &cv), QOR_ERR_NONE);  // into the caller's array
  EXPECT_EQ(cn, 1);
  EXPECT_EQ(mine[0].a_w.w_long, 1);
  EXPECT_EQ(atomarray_copyatoms(nullptr, &cn, &cv), QOR_ERR_GENERIC);

  // The flag is set on the source so that the duplicate's 0 means something. If both arrays owned
  // the same held objects, each would be freed twice.
  atomarray_flags(a, ATOMARRAY_FLAG_FREECHILDREN);
  t_atomarray *dup = atomarray_duplicate(a);
  EXPECT_EQ(atomarray_getflags(dup), 0);
  EXPECT_NE(dup->av, a->av);
  EXPECT_EQ(dup->av[1].a_w.w_sym, S("two"));
  EXPECT_EQ(atomarray_duplicate(nullptr), nullptr);
  object_free(dup);
  object_free(a);
}

TEST_F(AtomArrayTest, CloneClonesHeldObjectsAndKeepsTheFlags) {
  int freed = 0, cloned = 0;
  probe *p = probe_new(&freed, &cloned);
  // This probe is made non-clonable by the last argument, and cloning the array must report it
  // without giving up on the other atoms.
  probe *plain = probe_new(&freed, nullptr, 0, false);
  t_atom av[3] = {O(p), L(2), O(plain)};
  t_atomarray *a = atomarray_new(3, av);
  atomarray_flags(a, ATOMARRAY_FLAG_FREECHILDREN);
  t_atomarray *copy = nullptr;
  {
    // The capture lives in its own block, so it ends before the remaining checks run.
    StdoutCapture out;
    copy = static_cast<t_atomarray *>(object_clone(a));
    EXPECT_EQ(StdoutCapture::text(), "atomarray_clone: non-clonable entity; class is dicttest_plain\n");
  }
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(cloned, 1);
  EXPECT_EQ(atomarray_getflags(copy), ATOMARRAY_FLAG_FREECHILDREN);
  EXPECT_NE(copy->av[0].a_w.w_obj, &p->ob);
  EXPECT_EQ(copy->av[2].a_type, A_OBJ);
  // The slot of the object that could not be cloned keeps its object type but holds null, so the
  // other atoms keep their positions.
  EXPECT_EQ(copy->av[2].a_w.w_obj, nullptr);
  object_free(a);
  // The original owns both probes, which makes 2. The copy owns just the clone of p, and freeing
  // it brings the count to 3.
  EXPECT_EQ(freed, 2);
  object_free(copy);
  EXPECT_EQ(freed, 3);
}

TEST_F(AtomArrayTest, WideCopyMadeOnRequestAndDroppedByChanges) {
  t_atom av[3] = {L(-3), F(0.5), Y("s")};
  t_atomarray *a = atomarray_new(3, av);
  t_qor_int n = 0;
  t_atom64 *wide = nullptr;
  // The answer tells whether the wide copy already existed. On the first call it is made and
  // handed out, yet the result is QOR_ERR_GENERIC, so a caller should look at the pointer before
  // treating this as a failure.
  EXPECT_EQ(atomarray_getatoms64(a, &n, &wide), QOR_ERR_GENERIC);  // made now
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(wide[0].a_w.w_long, -3);
  EXPECT_EQ(wide[1].a_w.w_float, 0.5);
  EXPECT_EQ(wide[2].a_w.w_sym, S("s"));
  EXPECT_EQ(atomarray_getatoms64(a, &n, &wide), QOR_ERR_NONE);  // existed
  t_atom more = L(4);
  atomarray_appendatom(a, &more);
  // A change drops the wide copy, so the pointer obtained earlier is stale from here on. The next
  // request builds a new copy with 4 atoms.
  EXPECT_EQ(a->av64, nullptr);
  EXPECT_EQ(atomarray_getatoms64(a, &n, &wide), QOR_ERR_GENERIC);
  EXPECT_EQ(n, 4);
  atomarray_reset64(a);
  EXPECT_EQ(a->av64, nullptr);
  EXPECT_EQ(atomarray_getatoms64(nullptr, &n, &wide), QOR_ERR_GENERIC);
  object_free(a);
}

TEST_F(AtomArrayTest, SetAtoms64NarrowsAndKeepsTheWideValues) {
  t_atomarray *a = atomarray_new(0, nullptr);
  t_atom64 wide[2];
  wide[0].a_type = A_FLOAT;
  wide[0].a_w.w_float = 0.1;  // not exact in single precision
  wide[1].a_type = A_INT;
  wide[1].a_w.w_long = 7;
  EXPECT_EQ(atomarray_setatoms64(a, 2, wide), QOR_ERR_NONE);
  // The ordinary atoms hold single precision, so 0.1 is rounded to 0.1f here.
  EXPECT_EQ(a->av[0].a_w.w_float, 0.1f);
  EXPECT_EQ(a->av[1].a_w.w_long, 7);
  t_qor_int n = 0;
  t_atom64 *got = nullptr;
  EXPECT_EQ(atomarray_getatoms64(a, &n, &got), QOR_ERR_NONE);
  // The wide values are kept next to the narrowed ones, so 0.1 comes back in full precision. The
  // request also answers QOR_ERR_NONE, because setting already made the wide copy.
  EXPECT_EQ(got[0].a_w.w_float, 0.1);
  // The array has its own wide block and does not hold on to the caller's, which is on the stack
  // here.
  EXPECT_NE(got, wide);
  // Same count: in place.
  t_atom *block = a->av;
  wide[1].a_w.w_long = 8;
  EXPECT_EQ(atomarray_setatoms64(a, 2, wide), QOR_ERR_NONE);
  EXPECT_EQ(a->av, block);
  EXPECT_EQ(a->av[1].a_w.w_long, 8);
  object_free(a);

  t_atom back;
  t_atom64 one;
  // A symbol passes through both conversions unchanged, in type and in value.
  t_atom sym = Y("x");
  atom64_from_atom(&one, &sym);
  atom_from_atom64(&back, &one);
  EXPECT_EQ(back.a_type, A_SYM);
  EXPECT_EQ(back.a_w.w_sym, S("x"));
}

TEST_F(AtomArrayTest, ReplaceArgs) {
  t_atom av[3] = {Y("#1"), Y("#2-osc"), Y("plain")};
  t_atomarray *a = atomarray_new(3, av);
  // The number after "#" is an index into args, so "#1" takes args[1], the integer 5, and "#2"
  // takes args[2], the float 440.
  t_atom args[3] = {L(0), L(5), F(440)};
  // The answer says whether anything changed and is not a count: two atoms are replaced and it is
  // 1. The second run finds no "#" argument left and answers 0.
  EXPECT_EQ(atomarray_replacepoundargs(a, 3, args), 1);
  EXPECT_EQ(a->av[0].a_type, A_INT);
  EXPECT_EQ(a->av[0].a_w.w_long, 5);
  // An argument inside a longer symbol is written as text, a float with two decimals here, while
  // "#1" alone took the type of its argument.
  EXPECT_EQ(a->av[1].a_w.w_sym, S("440.00-osc"));
  EXPECT_EQ(a->av[2].a_w.w_sym, S("plain"));
  EXPECT_EQ(atomarray_replacepoundargs(a, 3, args), 0);
  object_free(a);
}

TEST_F(AtomArrayTest, OwnedStringReplacedByAnArgumentIsFreedOnce) {
  t_atom av[1] = {O(string_new("#1"))};
  t_atomarray *a = atomarray_new(1, av);
  atomarray_flags(a, ATOMARRAY_FLAG_FREECHILDREN);
  t_atom args[2] = {L(0), L(9)};
  EXPECT_EQ(atomarray_replaceargs(a, 2, args, '#', 0), 1);
  // Once the slot is an integer the array can no longer reach the string, so the string has to be
  // freed during the replacement, and freeing the array must not touch it again.
  EXPECT_EQ(a->av[0].a_w.w_long, 9);
  object_free(a);
}

TEST_F(AtomArrayTest, MessagesAndCreationByName) {
  t_atom av[2] = {L(1), L(2)};
  // The count is cast to intptr_t because it travels as an untyped argument word next to the atom
  // pointer.
  auto *a = static_cast<t_atomarray *>(object_new(S("nobox"), S("atomarray"), static_cast<intptr_t>(2), av));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(reinterpret_cast<intptr_t>(object_method(a, S("getsize"))), 2);
  t_atom three = L(3);
  object_method(a, S("append"), &three);
  t_atom got;
  object_method(a, S("getindex"), static_cast<intptr_t>(2), &got);
  EXPECT_EQ(got.a_w.w_long, 3);
  t_qor_int n = 0;
  t_atom *v = nullptr;
  // The value protocol hands out a copy that the caller frees, unlike atomarray_getatoms, which
  // lends the array's block.
  EXPECT_EQ(object_getvalueof(a, &n, &v), QOR_ERR_NONE);
  EXPECT_EQ(n, 3);
  sysmem_freeptr(v);
  t_atom one = L(8);
  // Setting the value replaces the whole content: three atoms become the single 8.
  EXPECT_EQ(object_setvalueof(a, 1, &one), QOR_ERR_NONE);
  EXPECT_EQ(longs(a), (std::vector<t_qor_int>{8}));
  // The object atom is assigned to got first, because the test needs the address of an atom and
  // O(a) is a temporary.
  EXPECT_TRUE(atomisatomarray(&(got = O(a))));
  object_free(a);
}

}  // namespace
}  // namespace dicttest
