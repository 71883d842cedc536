// The preset box's model: storing through outlet 0 or by exclusion, recall
// order, the slot bounds, saving by box id and reopening, the old-format
// import, the storing API and the pattrstorage link.
#include "preset_fixture.h"

#include <stdio.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <chrono>
#include <thread>

#include "../core/temp_folder.h"
#include "core/files/path.h"

#include "core/objects/binbuf.h"
#include "core/runtime/critical.h"
#include "core/objects/dispatch.h"
#include "core/objects/dictionary.h"
#include "core/objects/attr_typed.h"
#include "internals/builtin_later.h"
#include "patcher/accessors.h"
#include "patcher/patcher_boxcommands.h"
#include "patcher/patcher_classfactory.h"
#include "patcher/patcher_read.h"
#include "patcher/jpatcher.h"

using namespace preset_test;
using ::testing::ElementsAre;

namespace {

// Lines from the preset's outlet 0 put it in include mode: a store takes just the connected
// objects.
std::string two_packs() {
  return patcher_json({preset_box(), newobj("p1", "pack 0 0", 10), newobj("p2", "pack 0 0", 100)},
                      {line("pre", 0, "p1", 0), line("pre", 0, "p2", 0)});
}

// A pack has no number box to read, so the slot must hold the last list each pack was given. New
// lists then replace those values, and a recall has to bring the old ones back out of the packs'
// outlets.
TEST_F(PresetTest, IncludeModeRecallsTheStoredListsInStorageOrder) {
  ASSERT_TRUE(load(two_packs()));
  ASSERT_TRUE(pre());
  send(held("p1"), "list", {1, 2});
  send(held("p2"), "list", {3, 4});
  msg("store", {1});
  const std::string data = slot_text(1);
  // Each entry: length 6, the pack, its class, "list" and its two numbers.
  EXPECT_TRUE(data == "6 @p1 pack list 1 2 6 @p2 pack list 3 4" || data == "6 @p2 pack list 3 4 6 @p1 pack list 1 2")
      << data;
  EXPECT_TRUE(stored(1));
  EXPECT_EQ(pre()->p_current, 0);  // a store does not change the current preset
  send(held("p1"), "list", {5, 6});
  send(held("p2"), "list", {7, 8});
  // The recorders are attached after the last lists are sent, because a pack sends output for each
  // list and those lines would otherwise be in the log.
  record(held("p1"), 0, "p1");
  record(held("p2"), 0, "p2");
  record(&pre()->p_box.b_ob, 1, "recalled");
  msg("int", {1});
  // The order in which the two lines are followed is not fixed here, but a recall must keep the
  // order of the slot. The expected log is therefore chosen from the stored text. "recalled: 1"
  // comes first because outlet 1 speaks before the entries are sent.
  const bool p1_first = data.rfind("6 @p1", 0) == 0;
  if (p1_first)
    EXPECT_THAT(log(), ElementsAre("recalled: 1", "p1: 1 2", "p2: 3 4"));
  else
    EXPECT_THAT(log(), ElementsAre("recalled: 1", "p2: 3 4", "p1: 1 2"));
  EXPECT_EQ(pre()->p_current, 1);
  log().clear();
  msg("bang");  // the current preset again, without outlet 1
  EXPECT_EQ(log().size(), 2u);
}

// With nothing on outlet 0, a store goes through the patcher's boxes and asks those that have a
// "preset" method. The line from outlet 2 takes k2 out of that walk.
TEST_F(PresetTest, ExcludeModeStoresEveryPresetBoxButThoseOnOutlet2) {
  ASSERT_TRUE(load(patcher_json({preset_box(), knob_box("k1", 10), knob_box("k2", 40), knob_box("k3", 70),
                                 newobj("p1", "pack 0 0", 100)},
                                {line("pre", 2, "k2", 0)})));
  k("k1")->value = 10;
  k("k2")->value = 20;
  k("k3")->value = 30;
  msg("store", {1});
  const std::string data = slot_text(1);
  EXPECT_NE(data.find("@k1 presettest_knob int 10"), std::string::npos) << data;
  EXPECT_NE(data.find("@k3 presettest_knob int 30"), std::string::npos) << data;
  EXPECT_EQ(data.find("@k2"), std::string::npos) << data;
  EXPECT_EQ(data.find("pack"), std::string::npos) << data;  // object boxes are not walked
  // With all three at 0, the 10 and the 30 can come from nowhere but the slot, and a 0 left in k2
  // shows that it was sent nothing.
  k("k1")->value = k("k2")->value = k("k3")->value = 0;
  msg("int", {1});
  EXPECT_EQ(k("k1")->value, 10);
  EXPECT_EQ(k("k2")->value, 0);
  EXPECT_EQ(k("k3")->value, 30);
}

// Slots run from 1 to 2048. In "store", 0 means the current preset, and in "clear", -1 means all
// of them. Numbers outside the range must change nothing.
TEST_F(PresetTest, SlotBoundsAndTheCurrentPreset) {
  ASSERT_TRUE(load(patcher_json({preset_box(), knob_box("k1")})));
  record(&pre()->p_box.b_ob, 1, "recalled");
  msg("bang");  // nothing recalled yet
  msg("int", {5});  // empty slot
  EXPECT_TRUE(log().empty());
  EXPECT_EQ(pre()->p_current, 0);

  // Both are refused before any slot is made, so the list stays empty rather than growing to 2049
  // places.
  msg("store", {2049});
  msg("store", {-1});
  EXPECT_EQ(linklist_getsize(pre()->p_slots), 0);
  msg("store", {0});  // no current preset: slot 1, which becomes current
  EXPECT_TRUE(stored(1));
  EXPECT_EQ(pre()->p_current, 1);
  msg("store", {2048});
  EXPECT_TRUE(stored(2048));
  msg("clear", {2049});
  EXPECT_TRUE(stored(2048));
  // Slot 3 is cleared while slot 1 is current. The slot stays in the list with no data, so its
  // text is "" and not "(none)", and the current preset remains 1.
  msg("store", {3});
  msg("clear", {3});
  EXPECT_FALSE(stored(3));
  EXPECT_EQ(slot_text(3), "");
  EXPECT_EQ(pre()->p_current, 1);
  // Clearing all slots also forgets the current preset; otherwise a later "bang" would refer to an
  // empty slot.
  msg("clear", {-1});
  EXPECT_FALSE(stored(1));
  EXPECT_FALSE(stored(2048));
  EXPECT_EQ(pre()->p_current, 0);
}

TEST_F(PresetTest, ARecallSkipsObjectsFreedOrReplacedByAnotherClass) {
  ASSERT_TRUE(load(patcher_json({preset_box(), knob_box("k1", 10), knob_box("k2", 40)})));
  k("k1")->value = 1;
  k("k2")->value = 2;
  msg("store", {1});
  // The address is kept as a number because the box is about to be freed and only the comparison
  // with the new box is wanted.
  const uintptr_t was = (uintptr_t)box("k1");
  jpatcher_deleteobj(p_, &box("k1")->b_ob);
  tick();  // the box goes: its entry now points at freed memory
  ASSERT_EQ(box("k1"), nullptr);
  // k2 is set to 0 to show that the entry of the deleted k1 is passed over and the rest of the
  // slot is still sent.
  k("k2")->value = 0;
  msg("int", {1});
  EXPECT_EQ(k("k2")->value, 2);
  EXPECT_EQ(pre()->p_current, 1);
  // A new knob, most likely where the freed one was, does not inherit its entry.
  t_dictionary *d = from_json(knob_box("k3", 70));
  t_atom a, rv;
  atom_setobj(&a, d);
  jpatcher_newobject(p_, gensym("newobject"), 1, &a, &rv);
  object_free(d);
  ASSERT_TRUE(box("k3"));
  // Whether the allocator hands out the same address again is up to it. The checks below hold
  // either way, so a different address is only noted.
  if ((uintptr_t)box("k3") != was) std::fprintf(stderr, "note: the new knob was made elsewhere\n");
  msg("int", {1});
  EXPECT_EQ(k("k3")->value, 0);
  // Saving turns objects into box ids. The old entry must not be written under the id "k3" just
  // because that box may now sit at the same address.
  t_dictionary *saved = dictionary_new();
  jpreset_jsave(pre(), saved);
  t_qor_int pc = 0;
  t_atom *pv = nullptr;
  ASSERT_EQ(dictionary_getatoms(saved, gensym("preset_data"), &pc, &pv), 0);
  EXPECT_EQ(entry_text((t_dictionary *)atom_getobj(pv), "data").find("k3"), std::string::npos);
  object_free(saved);
}

// The same danger as in the test before, reached by another path: reading data makes a later
// recall go over all slots again, including the one whose entry still names the deleted box.
TEST_F(PresetTest, ReadingSavedDataLaterGivesNoFreedEntryToANewBox) {
  ASSERT_TRUE(load(patcher_json({preset_box(), knob_box("k1", 10)})));
  k("k1")->value = 1;
  msg("store", {1});
  const uintptr_t was = (uintptr_t)box("k1");
  jpatcher_deleteobj(p_, &box("k1")->b_ob);
  tick();
  t_dictionary *d = from_json(knob_box("k3", 70));
  t_atom a, rv;
  atom_setobj(&a, d);
  jpatcher_newobject(p_, gensym("newobject"), 1, &a, &rv);
  object_free(d);
  ASSERT_TRUE(box("k3"));
  // Unless the new box has the old address, the two cannot be confused and the test would prove
  // nothing, so it is skipped.
  if ((uintptr_t)box("k3") != was) GTEST_SKIP() << "the new knob was made elsewhere";
  // Saved data for another slot: the next recall reformats every slot.
  t_dictionary *one = from_json("{\"number\":2,\"data\":[5,\"k3\",\"presettest_knob\",\"int\",2]}");
  atom_setobj(&a, one);
  jpreset_readdata(pre(), 1, &a);
  object_free(one);
  // The old entry in slot 1 must come out of the reformatting with no object, leaving k3 at 0.
  // Slot 2 names "k3" by id, which does resolve to the new box and sets it to 2.
  msg("int", {1});
  EXPECT_EQ(k("k3")->value, 0);
  msg("int", {2});
  EXPECT_EQ(k("k3")->value, 2);
}

// An entry carries the class name as well as the id. The first entry says k1 is a pack while k1 is
// a knob, so it is skipped; its count of 6 still leads to the second entry, which sets k2 to 9.
TEST_F(PresetTest, ASavedEntryWhoseIdNowNamesAnotherClassIsSkipped) {
  const std::string data =
      ",\"preset_data\":[{\"number\":1,\"data\":[6,\"k1\",\"pack\",\"list\",1,2,5,\"k2\",\"presettest_knob\",\"int\",9]}]";
  ASSERT_TRUE(load(patcher_json({preset_box("pre", 100, 40, data), knob_box("k1", 10), knob_box("k2", 40)})));
  msg("int", {1});
  EXPECT_EQ(k("k1")->value, 0);
  EXPECT_EQ(k("k2")->value, 9);
}

// Pointers do not survive a reopening, so entries are saved by box id and resolved again in the
// new patcher.
TEST_F(PresetTest, ASavedAndReopenedPatcherRecallsTheSameObjects) {
  ASSERT_TRUE(load(two_packs()));
  send(held("p1"), "list", {1, 2});
  send(held("p2"), "list", {3, 4});
  msg("store", {4});
  {
    t_dictionary *d = save();
    t_dictionary *patcher = nullptr;
    dictionary_getdictionary(d, gensym("patcher"), (t_object **)&patcher);
    ASSERT_TRUE(patcher);
    // The box's entry holds "preset_data": one dictionary for slot 4, by box id.
    t_qor_int nb = 0;
    t_atom *boxes = nullptr;
    dictionary_getatoms(patcher, gensym("boxes"), &nb, &boxes);
    std::string found;
    for (t_qor_int i = 0; i < nb; i++) {
      // Each element of "boxes" is a wrapper whose "box" entry holds the actual box dictionary.
      t_dictionary *wrap = (t_dictionary *)atom_getobj(boxes + i), *b = nullptr;
      dictionary_getdictionary(wrap, gensym("box"), (t_object **)&b);
      t_qor_int pc = 0;
      t_atom *pv = nullptr;
      // The packs have no "preset_data", so the lookup fails for them and only the preset box gets
      // through. The single element shows that the empty slots 1 to 3 are not written.
      if (b && dictionary_getatoms(b, gensym("preset_data"), &pc, &pv) == 0) {
        ASSERT_EQ(pc, 1);
        t_dictionary *one = (t_dictionary *)atom_getobj(pv);
        t_qor_int number = 0;
        dictionary_getlong(one, gensym("number"), &number);
        EXPECT_EQ(number, 4);
        found = entry_text(one, "data");
      }
    }
    EXPECT_TRUE(found == "6 p1 pack list 1 2 6 p2 pack list 3 4" || found == "6 p2 pack list 3 4 6 p1 pack list 1 2")
        << found;
    object_free(d);
  }
  reopen();
  ASSERT_TRUE(pre());
  EXPECT_TRUE(stored(4));
  // The packs were made anew by the reopening, so the recorders go on the new outlets.
  record(held("p1"), 0, "p1");
  record(held("p2"), 0, "p2");
  msg("int", {4});
  EXPECT_THAT(log(), ::testing::UnorderedElementsAre("p1: 1 2", "p2: 3 4"));
}

// The embed attribute is looked at when saving, not when storing: the slot is kept in memory, and
// the same slot is written once embed is 1 again.
TEST_F(PresetTest, WithEmbedOffTheSavedBoxHoldsNoPresets) {
  ASSERT_TRUE(load(patcher_json({preset_box("pre", 100, 40, ",\"embed\":0"), knob_box("k1")})));
  EXPECT_EQ(pre()->p_embed, 0);
  msg("store", {1});
  t_dictionary *d = dictionary_new();
  jpreset_jsave(pre(), d);
  EXPECT_FALSE(dictionary_hasentry(d, gensym("preset_data")));
  object_free(d);
  pre()->p_embed = 1;
  d = dictionary_new();
  jpreset_jsave(pre(), d);
  EXPECT_TRUE(dictionary_hasentry(d, gensym("preset_data")));
  object_free(d);
}

TEST_F(PresetTest, SavedDataIsMergedAndBoundedAndUnknownIdsAreSkipped) {
  const std::string data =
      ",\"preset_data\":[{\"number\":2,\"data\":[5,\"k1\",\"presettest_knob\",\"int\",7,5,\"gone\","
      "\"presettest_knob\",\"int\",8,5,\"<invalid>\",\"presettest_knob\",\"int\",9]},"
      "{\"number\":5000,\"data\":[5,\"k1\",\"presettest_knob\",\"int\",1]},"
      "{\"number\":0,\"data\":[5,\"k1\",\"presettest_knob\",\"int\",1]},{\"number\":3},"
      "{\"number\":4,\"data\":[5,\"k1\",\"presettest_knob\",\"int\",{\"a\":1}]}]";
  ASSERT_TRUE(load(patcher_json({preset_box("pre", 100, 40, data), knob_box("k1")})));
  EXPECT_TRUE(stored(2));
  EXPECT_FALSE(stored(3));
  // The list reaches up to the highest slot accepted: slot 1 is an empty place and slot 2 has the
  // data. The presets numbered 5000 and 0, the one without data and the one with a dictionary
  // among its atoms add nothing.
  EXPECT_EQ(linklist_getsize(pre()->p_slots), 2);  // 5000 is beyond the last slot, 4 holds an object
  msg("int", {2});
  EXPECT_EQ(k("k1")->value, 7);
  // Entries whose id finds no box stay in place with a null object, so the counts still lead from
  // one entry to the next.
  EXPECT_EQ(slot_text(2), "5 @k1 presettest_knob int 7 5 @null presettest_knob int 8 5 @null presettest_knob int 9");
}

// An entry counting more atoms than the slot holds ends the slot, even the
// largest count: the entries before it still recall.
TEST_F(PresetTest, AnEntryLongerThanItsSlotEndsTheSlot) {
  // The slot holds ten atoms: a whole entry of 5, then a count with four atoms after it. A count
  // of 6 is just one too many. With 2147483647, adding the count to the position 5 would overflow
  // 32 bits, so the check has to hold without such a sum.
  for (const char *count : {"6", "2147483647"}) {
    const std::string data =
        std::string(",\"preset_data\":[{\"number\":1,\"data\":[5,\"k1\",\"presettest_knob\",\"int\",7,") + count +
        ",\"k2\",\"presettest_knob\",\"int\",8]}]";
    ASSERT_TRUE(load(patcher_json({preset_box("pre", 100, 40, data), knob_box("k1", 10), knob_box("k2", 40)})));
    msg("int", {1});
    EXPECT_EQ(k("k1")->value, 7) << count;
    EXPECT_EQ(k("k2")->value, 0) << count;
    // Each round loads its own patcher, so this one is freed here and the pointer cleared so that
    // it is not used again.
    object_free(p_);
    p_ = nullptr;
  }
}

TEST_F(PresetTest, OldFormatSlotsAreConvertedAtLoadBang) {
  // "append" lines as the old text format sends them to "#X": slot, a byte,
  // then entries of box number, three skipped atoms, selector, arguments, ";".
  t_object *holder = (t_object *)vpreset_new(0);
  // The holder makes itself the thing of "#X", which is where the old format sends its "append"
  // lines before the preset box exists.
  ASSERT_TRUE(holder);
  ASSERT_EQ(gensym("#X")->s_thing, holder);
  std::vector<t_atom> av;
  auto L = [&](t_qor_int n) {
    av.emplace_back();
    atom_setlong(&av.back(), n);
  };
  auto S = [&](const char *s) {
    av.emplace_back();
    atom_setsym(&av.back(), gensym(s));
  };
  L(2), L(0);
  // The argument is 42 plus the box number, so a value found later tells which box number its
  // entry was saved with.
  for (t_qor_int box = 0; box < 3; box++) {  // box 2 does not exist
    L(box), L(99), L(99), L(99), S("int"), L(42 + box), S(";");
  }
  L(0), S(";");  // too short: dropped
  typedmess(gensym("#X")->s_thing, gensym("append"), (t_qor_int)av.size(), av.data());
  // The new preset box takes over the holder's slots and "#X" is released. The entries still name
  // boxes by number; turning them into objects waits for "loadbang", when the boxes have been
  // made.
  ASSERT_TRUE(load(patcher_json({knob_box("k1"), preset_box()})));
  EXPECT_EQ(gensym("#X")->s_thing, nullptr);
  EXPECT_TRUE(pre()->p_convertpending);
  EXPECT_TRUE(stored(2));
  // The old numbers count places in the patcher's list of boxes. The test reads the knob's place
  // instead of assuming that it matches the order in the JSON.
  const t_qor_int knob_at = linklist_objptr2index(p_->p_boxes, box("k1"));
  ASSERT_TRUE(knob_at == 0 || knob_at == 1);
  object_method(pre(), gensym("loadbang"));
  EXPECT_FALSE(pre()->p_convertpending);
  // With the knob at place 0 it gets 42 + 0 = 42 and the preset box 43 - 0 = 43; with the knob at
  // 1 they get 43 and 42. Number 2 finds no box and becomes a null object of class "<invalid>"
  // with 44.
  const std::string knob = "5 @k1 presettest_knob int " + std::to_string(42 + knob_at),
                    self = "5 @pre preset int " + std::to_string(43 - knob_at);
  EXPECT_EQ(slot_text(2), (knob_at == 0 ? knob + " " + self : self + " " + knob) + " 5 @null <invalid> int 44");
  msg("int", {2});  // the entry for the preset box itself is refused while it recalls
  EXPECT_EQ(k("k1")->value, 42 + knob_at);
}

TEST_F(PresetTest, StoringApiAndBufferConversion) {
  t_binbuf *b = binbuf_new();
  t_object *previous = gensym("_preset")->s_thing;
  // Objects report into the binbuf bound to "_preset". Binding one by hand stands in for a running
  // store, and the earlier thing is put back afterwards.
  gensym("_preset")->s_thing = (t_object *)b;
  t_object dummy{};
  preset_int(&dummy, 3);
  // The letters give the types of what follows: object, symbol, symbol, float. No class is added
  // here, so "x" takes the place that the class has in an entry made by preset_int.
  preset_store("ossf", &dummy, gensym("x"), gensym("go"), 1.5);
  gensym("_preset")->s_thing = previous;
  preset_int(&dummy, 4);  // no store runs: nothing
  t_qor_int n = 0;
  t_atom *av = jpreset_convertbinbuf(b, &n);
  // Two entries of five atoms: 5, dummy, class, int, 3 and 5, dummy, x, go, 1.5. The count at the
  // front includes itself. The class atom at index 2 is not checked, as the dummy has no real
  // class.
  ASSERT_EQ(n, 10);
  EXPECT_EQ(atom_getlong(av), 5);
  EXPECT_EQ(atom_getobj(av + 1), &dummy);
  EXPECT_EQ(atoms_text(2, av + 3), "int 3");
  EXPECT_EQ(atom_getlong(av + 5), 5);
  EXPECT_EQ(atoms_text(3, av + 7), "x go 1.5");
  // The atoms belong to the caller. An empty buffer allocates nothing: the result is null and the
  // count 0.
  sysmem_freeptr(av);
  binbuf_clear(b);
  EXPECT_EQ(jpreset_convertbinbuf(b, &n), nullptr);
  EXPECT_EQ(n, 0);
  object_free(b);
}

// Both stores collect their entries through the same global "_preset" symbol. Unless one store
// waits for the other, the entry of k2 could land in a slot of "a" or the other way round.
TEST_F(PresetTest, TwoStoresAtOnceKeepTheirEntriesApart) {
  ASSERT_TRUE(load(patcher_json({preset_box("a"), preset_box("b"), knob_box("k1", 10), knob_box("k2", 40)},
                                {line("a", 0, "k1", 0), line("b", 0, "k2", 0)})));
  k("k1")->value = 1;
  k("k2")->value = 2;
  std::thread one([&] {
    for (int i = 1; i <= 200; i++) jpreset_store(pre("a"), i);
  });
  std::thread two([&] {
    for (int i = 1; i <= 200; i++) jpreset_store(pre("b"), i);
  });
  std::thread recalls([&] {  // recalls of the slots being stored
    for (int i = 1; i <= 200; i++) jpreset_execute(pre("a"), i);
  });
  one.join();
  two.join();
  recalls.join();
  // Each preset is connected to one knob, so a stored slot must hold exactly one entry of 5 atoms,
  // naming that knob. Slots of "b" must all exist, as nothing recalls "b" meanwhile.
  for (t_qor_int i = 1; i <= 200; i++) {
    t_preobj *a = jpreset_getslot(pre("a"), i), *b = jpreset_getslot(pre("b"), i);
    ASSERT_TRUE(b);
    t_qor_int ac = 0, bc = 0;
    t_atom *av = nullptr, *bv = nullptr;
    atomarray_getatoms(b->p_data, &bc, &bv);
    ASSERT_EQ(bc, 5) << i;
    EXPECT_EQ(atom_getobj(bv + 1), &box("k2")->b_ob);
    // A store of "a" that met a recall of "a" sending its messages is refused.
    if (!a || !a->p_stored) continue;
    atomarray_getatoms(a->p_data, &ac, &av);
    ASSERT_EQ(ac, 5) << i;
    EXPECT_EQ(atom_getobj(av + 1), &box("k1")->b_ob);
  }
}

// The timer thread runs clocks inside the global region; a clock there that
// stores waits for the preset lock. A recall here whose object then needs the
// global region must not hold that lock meanwhile.
TEST_F(PresetTest, ARecallHoldsNoLockWhileItsObjectsWaitForAStoreElsewhere) {
  ASSERT_TRUE(load(patcher_json({preset_box("a"), preset_box("b"), knob_box("k1", 10), knob_box("k2", 40)},
                                {line("a", 0, "k1", 0), line("b", 0, "k2", 0)})));
  k("k1")->value = 1;
  k("k2")->value = 2;
  jpreset_store(pre("a"), 1);
  // The two flags cross threads and are atomic. The plain entered is written by the hook, which
  // runs on the thread doing the recall, the same one that reads it at the end.
  std::atomic<bool> holding{false}, other_stored{false};
  bool entered = false;
  std::thread other;
  knob_hook() = [&](knob *, t_qor_int) {
    // Only the first "int" starts the second thread; assigning to a thread that is still joinable
    // would end the program.
    if (other.joinable()) return;
    other = std::thread([&] {
      // This thread holds the global region and then wants the preset lock, the order a clock
      // would take them in. If the recall kept the preset lock while waiting for the region,
      // neither could go on.
      critical_enter(nullptr);
      holding = true;
      jpreset_store(pre("b"), 1);
      other_stored = true;
      critical_exit(nullptr);
    });
    while (!holding) std::this_thread::yield();
    // The deadline turns a deadlock into a failure: after five seconds the hook gives up, the
    // recall ends and the other thread can finish and be joined.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // critical_tryenter answers 0 when the region was entered, so entered becomes true and the
    // loop ends.
    while (!(entered = critical_tryenter(nullptr) == 0) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (entered) critical_exit(nullptr);
  };
  jpreset_execute(pre("a"), 1);
  // The hook refers to locals of this test, so it is removed before they go. The join then makes
  // sure the store of "b" is over before its results are checked.
  knob_hook() = nullptr;
  if (other.joinable()) other.join();
  EXPECT_TRUE(entered);
  EXPECT_TRUE(other_stored);
  EXPECT_TRUE(jpreset_getslot(pre("b"), 1) && jpreset_getslot(pre("b"), 1)->p_stored);
  EXPECT_EQ(pre("a")->p_current, 1);
}

class PresetPattrTest : public PresetTest {
 protected:
  // Sets the attribute as a patcher user would, by name. The tick lets deferred work run, so the
  // link is in place or refused when this returns.
  void link(const char *name) {
    t_atom a;
    atom_setsym(&a, gensym(name));
    object_attr_setvalueof(pre(), gensym("pattrstorage"), 1, &a);
    tick();
  }
};

// While linked, the box acts as a front for the storage: its slots mirror the used ones there, and
// messages are passed on instead of acting on local data.
TEST_F(PresetPattrTest, MessagesGoToTheLinkedStorageAndUnlinkingClears) {
  // 0 and 3000 lie outside 1 to 2048 and must be ignored. With 5 the highest slot left, the list
  // has 5 places.
  pattr_used() = {2, 5, 0, 3000};
  ASSERT_TRUE(load(patcher_json({preset_box(), knob_box("k1"),
                                 "{\"box\":{\"qorclass\":\"presettest_pattr\",\"id\":\"ps\",\"varname\":\"store1\","
                                 "\"patching_rect\":[10,150,40,20]}}"})));
  link("nothere");
  EXPECT_EQ(pre()->p_pattrobject, nullptr);
  link("store1");
  ASSERT_EQ(pre()->p_pattrobject, &box("ps")->b_ob);
  EXPECT_EQ(pre()->p_pattrstorage, gensym("store1"));
  EXPECT_TRUE(stored(2));
  EXPECT_TRUE(stored(5));
  EXPECT_EQ(linklist_getsize(pre()->p_slots), 5);
  log().clear();
  // Numbers go on unchanged, but "clear" reaches the storage as "delete", and clearing all, -1
  // here, becomes a "delete" without a number.
  msg("store", {3});
  msg("int", {2});
  msg("clear", {5});
  msg("clear", {-1});
  t_atom w[2];
  atom_setlong(&w[0], 3);
  atom_setsym(&w[1], gensym("f.json"));
  typedmess(&pre()->p_box.b_ob, gensym("write"), 2, w);
  EXPECT_THAT(log(), ElementsAre("pattr store 3", "pattr int 2", "pattr delete 5", "pattr delete", "pattr write 3 f.json"));
  t_dictionary *d = dictionary_new();
  // The slots belong to the storage, so the box saves just the storage's name and no preset data
  // of its own.
  jpreset_jsave(pre(), d);
  EXPECT_EQ(entry_text(d, "pattrstorage"), "store1");
  EXPECT_FALSE(dictionary_hasentry(d, gensym("preset_data")));
  object_free(d);

  // A change of the storage's slots is read again.
  pattr_used() = {7};
  // The local slots are emptied first, so slot 7 can become stored only by reading the list again
  // when the notification arrives.
  jpreset_clear(pre(), -1);
  object_notify(box("ps"), gensym("slot_modified"), nullptr);
  EXPECT_TRUE(stored(7));
  EXPECT_EQ(pre()->p_pattrobject, &box("ps")->b_ob);

  link("");
  EXPECT_EQ(pre()->p_pattrobject, nullptr);
  EXPECT_EQ(pre()->p_pattrstorage, gensym(""));
  // The slots read from the storage go when the link ends: 7 is dropped, and 2 from the first
  // reading has not come back.
  EXPECT_FALSE(stored(7));
  EXPECT_FALSE(stored(2));
}

// Turning embed off keeps preset data out of the file, but the name of the storage is still
// written, so the link survives a reopening.
TEST_F(PresetPattrTest, WithEmbedOffTheLinkIsStillSaved) {
  pattr_used() = {2};
  ASSERT_TRUE(load(patcher_json({preset_box("pre", 100, 40, ",\"embed\":0"),
                                 "{\"box\":{\"qorclass\":\"presettest_pattr\",\"id\":\"ps\","
                                 "\"varname\":\"store1\",\"patching_rect\":[10,150,40,20]}}"})));
  link("store1");
  ASSERT_TRUE(pre()->p_pattrobject);
  t_dictionary *d = dictionary_new();
  jpreset_jsave(pre(), d);
  EXPECT_EQ(entry_text(d, "pattrstorage"), "store1");
  EXPECT_FALSE(dictionary_hasentry(d, gensym("preset_data")));
  object_free(d);
  reopen();
  // The name is resolved again after loading, in deferred work, and must find the new storage box,
  // not the freed one.
  tick();
  ASSERT_TRUE(pre());
  EXPECT_EQ(pre()->p_pattrobject, &box("ps")->b_ob);
}

// The preset box holds a bare pointer to the storage, so it must drop the pointer and the name
// when that box is deleted; a later message would otherwise go to freed memory.
TEST_F(PresetPattrTest, DeletingTheLinkedBoxEndsTheLink) {
  pattr_used() = {2};
  ASSERT_TRUE(load(patcher_json({preset_box(), "{\"box\":{\"qorclass\":\"presettest_pattr\",\"id\":\"ps\","
                                               "\"varname\":\"store1\",\"patching_rect\":[10,150,40,20]}}"})));
  link("store1");
  ASSERT_TRUE(pre()->p_pattrobject);
  jpatcher_deleteobj(p_, &box("ps")->b_ob);
  tick();
  ASSERT_EQ(box("ps"), nullptr);
  EXPECT_EQ(pre()->p_pattrobject, nullptr);
  EXPECT_EQ(pre()->p_pattrstorage, gensym(""));
  log().clear();
  msg("store", {2});  // stored locally now
  msg("int", {2});
  EXPECT_TRUE(log().empty());
  EXPECT_TRUE(stored(2));
}

TEST_F(PresetTest, AttributesHaveTheirDefaultsAndMinimums) {
  ASSERT_TRUE(load(patcher_json({preset_box()})));
  t_jpreset *x = pre();
  EXPECT_EQ(x->p_bubblesize, 9);
  EXPECT_EQ(x->p_margin, 3);
  EXPECT_EQ(x->p_spacing, 3);
  EXPECT_EQ(x->p_embed, 1);
  EXPECT_EQ(x->p_showtrack, 1);
  EXPECT_NEAR(x->p_bgcolor.red, .94, 1e-6);
  EXPECT_NEAR(x->p_active2.green, .568, 1e-6);
  EXPECT_NEAR(x->p_circlecolor.alpha, .8, 1e-6);
  // Values below the minimum are raised to it, not refused: 1 becomes 2 for the slot size and -4
  // becomes 0 for the margin.
  object_attr_setlong(x, gensym("bubblesize"), 1);
  EXPECT_EQ(x->p_bubblesize, 2);
  object_attr_setlong(x, gensym("margin"), -4);
  EXPECT_EQ(x->p_margin, 0);
  char text[512] = "";
  // The first number says inlet (1) or outlet (2), the second gives its index from 0, so this asks
  // about the third outlet.
  object_method(x, gensym("assist"), nullptr, (void *)(intptr_t)2, (void *)(intptr_t)2, text);
  EXPECT_STREQ(text, "Connect to Objects to Exclude From a Preset");
  object_method(x, gensym("assist"), nullptr, (void *)(intptr_t)1, (void *)(intptr_t)0, text);
  EXPECT_STREQ(text, "Store or Recall Presets");
}

}  // namespace

namespace {

// Preset files in a temporary folder made the default path.
class PresetFileTest : public PresetTest {
 protected:
  void SetUp() override {
    PresetTest::SetUp();
    // The folder's path is made canonical, with symbolic links resolved, before it is turned into
    // a path id.
    folder_ = std::filesystem::canonical(make_temp_folder("qor-preset-")).string();
    char file[QOR_FILENAME_CHARS];
    ASSERT_EQ(path_frompathname(folder_.c_str(), &path_, file, sizeof file), 0);
    // The default path is global to the process, so the old one is remembered here and put back in
    // TearDown.
    old_default_ = path_getdefault();
    path_setdefault(path_, 0);
  }
  void TearDown() override {
    path_setdefault(old_default_, 0);
    PresetTest::TearDown();
    remove_folder(folder_);
  }
  // For "write", n picks one preset and 0 writes all of them. The bare file name is found through
  // the default path.
  void file_message(const char *sel, t_qor_int n, const char *name) {
    t_atom av[2];
    atom_setlong(&av[0], n);
    atom_setsym(&av[1], gensym(name));
    typedmess(&pre()->p_box.b_ob, gensym(sel), name ? 2 : 1, av);
  }
  // Python's json reads the file and answers "number: data" per preset.
  std::string python_reads(const char *name) {
    // A separate JSON reader shows that the files are valid outside this program. It prints the
    // sorted top-level keys, then a line for each preset. The file name is not quoted for the
    // shell, so tests use plain names.
    const std::string cmd = "python3 -c 'import json,sys\nd=json.load(open(sys.argv[1]))\n"
                            "print(sorted(d.keys()))\n"
                            "[print(e[\"number\"], json.dumps(e[\"data\"])) for e in d.get(\"preset_data\", [])]' " +
                            folder_ + "/" + name;
    std::string out;
    if (FILE *f = popen(cmd.c_str(), "r")) {
      char buf[512];
      while (fgets(buf, sizeof buf, f)) out += buf;
      pclose(f);
    }
    return out;
  }

  // The stream is a temporary that closes at the end of the statement, so the text is on disk
  // before the next message reads it.
  void write_file(const char *name, const std::string &text) { std::ofstream(folder_ + "/" + name) << text; }

  std::string folder_;
  short path_ = 0, old_default_ = 0;
};

TEST_F(PresetFileTest, WritingOnePresetAndReadingMerges) {
  ASSERT_TRUE(load(patcher_json({preset_box(), knob_box("k1", 10), knob_box("k2", 40)})));
  k("k1")->value = 1;
  k("k2")->value = -2;
  msg("store", {1});
  // Slot 3 therefore differs from slot 1 in k1 alone: 3 and -2 against 1 and -2.
  k("k1")->value = 3;
  msg("store", {3});
  file_message("write", 3, "three.qorpresets");
  // One preset, its entries in the patcher's order of boxes.
  const std::string k1 = "5, \"k1\", \"presettest_knob\", \"int\", 3", k2 = "5, \"k2\", \"presettest_knob\", \"int\", -2";
  const std::string three = python_reads("three.qorpresets");
  EXPECT_TRUE(three == "['preset_data']\n3 [" + k1 + ", " + k2 + "]\n" ||
              three == "['preset_data']\n3 [" + k2 + ", " + k1 + "]\n")
      << three;
  file_message("write", 0, "all.qorpresets");
  EXPECT_NE(python_reads("all.qorpresets").find("\n1 [5, "), std::string::npos);

  // Reading merges: slot 1 stays, slot 3 comes back from the file.
  msg("clear", {3});
  // Slot 2 is stored after the file was written and is not in it, so finding it afterwards shows
  // that reading does not empty the box first.
  msg("store", {2});
  file_message("read", 0, "three.qorpresets");
  EXPECT_TRUE(stored(1));
  EXPECT_TRUE(stored(2));
  EXPECT_TRUE(stored(3));
  k("k1")->value = k("k2")->value = 0;
  msg("int", {3});
  EXPECT_EQ(k("k1")->value, 3);
  EXPECT_EQ(k("k2")->value, -2);
}

TEST_F(PresetFileTest, EmptyFilesMissingFilesAndOutOfRangeNumbers) {
  ASSERT_TRUE(load(patcher_json({preset_box(), knob_box("k1")})));
  // With no slots stored, the file is an empty dictionary without the "preset_data" key, so the
  // reader prints an empty list of keys.
  file_message("write", 0, "empty.qorpresets");
  EXPECT_EQ(python_reads("empty.qorpresets"), "[]\n");
  // Reading the console empties it, so the lines collected next come from the message in between.
  console_capture::console_lines();
  file_message("read", 0, "nothere.qorpresets");
  const auto lines = console_capture::console_lines();
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [](const console_capture::Line &l) { return l.text.find("file nothere.qorpresets not found") !=
                                                             std::string::npos; }),
            lines.end());
  console_capture::console_lines();
  write_file("old.txt", "1 2 3;\n");
  file_message("read", 0, "old.txt");
  // Posted on its own, not for the box: the line carries no object name.
  std::vector<std::string> posted;
  void *from = nullptr;
  t_symbol *name = nullptr;
  char kind = 0, flags = 0;
  char *text = nullptr;
  // The ring is read directly to see the object name of each line. The call answers 0 while there
  // are lines, and each text handed out is freed here.
  while (!console_ring_dequeue(console_ring_get(), &from, &name, &kind, &flags, &text)) {
    posted.push_back(std::string(name && name->s_name[0] ? name->s_name : "-") + " " + (text ? text : ""));
    sysmem_freeptr(text);
  }
  EXPECT_THAT(posted, ::testing::Contains("- importing old preset files not implemented"));
  // A file name that does not fit is refused, not cut to another file's name.
  console_capture::console_lines();
  std::string longname;
  // 250 times "./" is 500 characters and "victim.qorpresets" adds 17, which gives the 517 in the
  // messages. The path itself would still lead to a file in the test folder.
  for (int i = 0; i < 250; i++) longname += "./";
  longname += "victim.qorpresets";
  msg("store", {1});
  file_message("write", 0, longname.c_str());
  file_message("read", 0, longname.c_str());
  EXPECT_THAT(console_capture::console_texts(),
              ElementsAre("file name too long (517 characters)", "file name too long (517 characters)"));
  // This is the name that the first 511 characters would leave, 500 and then 11, so its absence
  // shows that nothing was cut and written.
  EXPECT_FALSE(std::filesystem::exists(folder_ + "/victim.qorp"));
  msg("clear", {1});
  write_file("big.qorpresets",
             "{\"preset_data\":[{\"number\":99999999,\"data\":[5,\"k1\",\"presettest_knob\",\"int\",1]},"
             "{\"number\":-3,\"data\":[5,\"k1\",\"presettest_knob\",\"int\",1]},"
             "{\"number\":4,\"data\":[5,\"k1\",\"presettest_knob\",\"int\",44]}]}");
  file_message("read", 0, "big.qorpresets");
  // 99999999 and -3 are refused, so the list ends at slot 4. Growing it to the first number would
  // make millions of empty places.
  EXPECT_EQ(linklist_getsize(pre()->p_slots), 4);
  msg("int", {4});
  EXPECT_EQ(k("k1")->value, 44);
}

}  // namespace

namespace {

// Only the rectangle is given, so the sizes left out get the old format's values 8, 4 and 2, which
// differ from the 9, 3 and 3 of a box made without arguments.
TEST_F(PresetTest, OldTextFormatArgumentsBecomeTheBoxDictionary) {
  ASSERT_TRUE(load(patcher_json({preset_box()})));
  method fn = zgetfn(&pre()->p_box.b_ob, gensym("stdargs"));
  ASSERT_TRUE(fn);
  t_dictionary *d = dictionary_new();
  t_atom av[4];
  for (int i = 0; i < 4; i++) atom_setlong(&av[i], 10 * (i + 1));
  // The method is called straight through its pointer, so the template arguments must match its
  // real signature: result type first, then the parameters.
  dispatch_call<t_qor_err, t_dictionary *, t_symbol *, long, t_atom *>(fn, d, gensym("preset"), 4, av);
  EXPECT_EQ(entry_text(d, "patching_rect"), "10 20 30 40");
  EXPECT_EQ(entry_text(d, "bubblesize"), "8");
  EXPECT_EQ(entry_text(d, "margin"), "4");
  EXPECT_EQ(entry_text(d, "spacing"), "2");
  object_free(d);
}

}  // namespace

namespace {

// The same conversion from end to end: the patcher turns the line into a dictionary and makes the
// box from it, so the values are checked on the finished box.
TEST_F(PresetTest, AnOldTextFormatPresetLineMakesTheBoxFromItsArguments) {
  ASSERT_TRUE(load(patcher_json({knob_box("k1")})));
  t_atom av[4];
  const t_qor_int rect[4] = {200, 10, 60, 30};
  for (int i = 0; i < 4; i++) atom_setlong(&av[i], rect[i]);
  t_object *b = jpatcher_oldformatbox(p_, gensym("preset"), 4, av);
  ASSERT_TRUE(b);
  // The class is checked before the cast below, since a line that could not be made might give a
  // box of another class.
  ASSERT_EQ(object_classname(b), gensym("preset"));
  t_jpreset *x = (t_jpreset *)b;
  t_rect r{};
  jbox_get_patching_rect(b, &r);
  EXPECT_EQ(r.x, 200);
  EXPECT_EQ(r.y, 10);
  EXPECT_EQ(r.width, 60);
  EXPECT_EQ(r.height, 30);
  EXPECT_EQ(x->p_bubblesize, 8);
  EXPECT_EQ(x->p_margin, 4);
  EXPECT_EQ(x->p_spacing, 2);
}

}  // namespace
