// Items dragged inside the program over a view's components: the
// description names an existing drag, the receiver is asked and told of the
// drag passing, the drop runs its offer, and a drop records its screen point.
#include <string>
#include <vector>

#include "core/objects/dictionary_box.h"
#include "drag_items.h"
#include "patcher/clue.h"
#include "patcher/jdrag.h"
#include "patcherview/dragrecipient.h"
#include "view_fixture.h"

namespace view_test {
namespace {

// A receiver that offers `offers` actions and logs every drag message.
struct listener {
  // First member, so that a listener can be handed around as a t_object.
  t_object ob;
  // Belongs to the test and must outlive the listener.
  std::vector<std::string> *log;
  long offers;
  t_object *reference;
};

void log(listener *x, const char *what) { x->log->push_back(what); }
// Puts the offers on the drag itself, each naming this object and its "dropped" method. Offer 0
// reads "First %s" and later ones "Second %s". The result is nonzero only if something was
// offered, which is what makes the recipient interested.
t_qor_int listener_acceptsdrag(listener *x, t_object *drag, t_object *reference) {
  log(x, "acceptsdrag");
  x->reference = reference;
  for (long i = 0; i < x->offers; i++) jdrag_add(drag, &x->ob, gensym("dropped"), i ? "Second %s" : "First %s", nullptr);
  return x->offers > 0;
}
void listener_dragenter(listener *x) { log(x, "dragenter"); }
void listener_dragmove(listener *x) { log(x, "dragmove"); }
void listener_dragexit(listener *x) { log(x, "dragexit"); }
// Logs first and then has the drag run its offer, so "dragdrop" comes before any "dropped" entry.
// With no offers the entry is still logged but nothing runs.
void listener_dragdrop(listener *x, t_object *drag, t_object *view, void *, t_qor_int px, t_qor_int py) {
  log(x, "dragdrop");
  jdrag_process_drop(drag, &x->ob, view, gensym("dropaction"), (double)px, (double)py);
}
// The index is that of the dragged item, not of the offer: one offer on a drag of two items logs
// "dropped 0" and "dropped 1".
void listener_dropped(listener *x, t_object *, t_qor_int index) { x->log->push_back("dropped " + std::to_string(index)); }

// The class is created once and is not registered by name, so the object is allocated straight
// from the class pointer. It has no constructor, so the fields are filled in here.
listener *make_listener(std::vector<std::string> *into, long offers) {
  static t_class *c = [] {
    t_class *k = class_new("view_test_droplistener", nullptr, nullptr, sizeof(listener), nullptr, 0);
    class_addmethod(k, QOR_METHOD(listener_acceptsdrag), "acceptsdrag", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(listener_dragenter), "dragenter", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(listener_dragmove), "dragmove", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(listener_dragexit), "dragexit", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(listener_dragdrop), "dragdrop", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(listener_dropped), "dropped", A_CANT, 0);
    return k;
  }();
  auto *x = (listener *)object_alloc(c);
  x->log = into;
  x->offers = offers;
  return x;
}

// A recipient of the listener, with a fixed reference.
struct Recipient : juce::Component, qor_tool::DragRecipient {
  t_object *receiver = nullptr, *reference = nullptr;
  t_object *getDragReceiver() override { return receiver; }
  t_object *getDragReference() override { return reference; }
};

TEST_F(ViewTest, ARecipientAsksTellsAndDropsInOrder) {
  drag_items::Items items;
  struct {
    long offers;
    bool interested;
    std::vector<std::string> log;
  } cases[] = {
      {1, true, {"acceptsdrag", "dragenter", "dragmove", "dragexit", "dragdrop", "dropped 0", "dropped 1"}},
      // No offers: no "dragmove" and the drop runs nothing.
      {0, false, {"acceptsdrag", "dragenter", "dragexit", "dragdrop"}},
  };
  for (const auto &c : cases) {
    std::vector<std::string> got;
    listener *k = make_listener(&got, c.offers);
    Recipient r;
    r.receiver = &k->ob;
    r.reference = &k->ob;
    // Two items, so that the log shows the single offer being run once for each of them.
    t_symbol *names[] = {gensym("one"), gensym("two")};
    t_object *drag = items.drag("message", 2, names);
    // The drag travels as text that names it, not as a pointer. This is why a description kept
    // after the drag is freed can be found to name nothing.
    const juce::var description(jdrag_tostring(drag));
    EXPECT_EQ(r.isInterestedInDragSource(description, nullptr), c.interested);
    r.itemDragEnter(description, nullptr, 1, 2);
    r.itemDragMove(description, nullptr, 3, 4);
    // The exit comes before the drop on purpose: the offers stay on the drag, so the drop after it
    // still runs them.
    r.itemDragExit(description, nullptr);
    r.itemDropped(description, nullptr, 5, 6);
    EXPECT_EQ(got, c.log) << c.offers;
    // The recipient's reference was set to the listener itself, and this shows it reached
    // "acceptsdrag".
    EXPECT_EQ(k->reference, &k->ob);
    object_free(drag);
    // The drag is gone: its description names nothing, and nothing is sent.
    got.clear();
    EXPECT_FALSE(r.isInterestedInDragSource(description, nullptr));
    r.itemDropped(description, nullptr, 5, 6);
    EXPECT_TRUE(got.empty());
    object_free(k);
  }
}

// What the clue window shows while a drag passes: the hint on a move with
// offers, nothing new without, and both texts cleared on the exit.
TEST_F(ViewTest, TheClueWindowShowsTheHintWhileTheDragMoves) {
  drag_items::Items items;
  struct {
    // With two offers the hint is the text of the first, its "%s" left as written, and the heading
    // ends in the receiver's class name.
    long offers;
    const char *heading, *text;
  } cases[] = {{2, "Drag message to view_test_droplistener", "First %s"}, {0, "before", "unchanged"}};
  for (const auto &c : cases) {
    std::vector<std::string> got;
    listener *k = make_listener(&got, c.offers);
    Recipient r;
    r.receiver = &k->ob;
    t_object *drag = items.drag("message", "m");
    const juce::var description(jdrag_tostring(drag));
    // Asking is what places the offers on the drag, so it must come before the move even though
    // its answer is not checked here.
    r.isInterestedInDragSource(description, nullptr);
    // Known texts are put in first, so that a move without offers can be seen to leave them alone.
    jclue_writetext(0, "before", "unchanged");
    r.itemDragMove(description, nullptr, 3, 4);
    EXPECT_STREQ(jclue_getheading(), c.heading) << c.offers;
    EXPECT_STREQ(jclue_gettext(), c.text) << c.offers;
    r.itemDragExit(description, nullptr);
    EXPECT_STREQ(jclue_getheading(), "") << c.offers;
    EXPECT_STREQ(jclue_gettext(), "") << c.offers;
    object_free(drag);
    object_free(k);
  }
}

TEST_F(ViewTest, AskingAgainReplacesTheOffersOfTheLastReceiver) {
  drag_items::Items items;
  std::vector<std::string> got;
  listener *k = make_listener(&got, 2);
  Recipient r;
  r.receiver = &k->ob;
  t_object *drag = items.drag("message", "m");
  const juce::var description(jdrag_tostring(drag));
  EXPECT_TRUE(r.isInterestedInDragSource(description, nullptr));
  // The listener adds two offers each time it is asked. The count stays at 2 rather than 4 because
  // the earlier ones are dropped before the second asking.
  EXPECT_TRUE(r.isInterestedInDragSource(description, nullptr));
  EXPECT_EQ(jdrag_getoffercount(drag), 2);
  object_free(drag);
  object_free(k);
}

TEST_F(ViewTest, TheHintNamesRoleReceiverAndTheActionOptionPicks) {
  drag_items::Items items;
  std::vector<std::string> got;
  t_object *patcher = (t_object *)object_new(gensym("nobox"), gensym("jpatcher"));
  // The option key matters only with exactly two offers, where it picks the second. With one offer
  // there is no other to pick, and three give the text about the menu.
  struct {
    long offers;
    bool option;
    const char *text;
  } cases[] = {{1, false, "First %s"},
               {1, true, "First %s"},
               {2, false, "First %s"},
               {2, true, "Second %s"},
               {3, true, "Multiple actions possible, menu will appear when item dropped"}};
  for (const auto &c : cases) {
    t_object *drag = items.drag("message", "m");
    // Offers are added directly, without asking a receiver, so the count is exact. Only offer 1 is
    // "Second %s"; a third reads "First %s" again.
    for (long i = 0; i < c.offers; i++) jdrag_add(drag, patcher, gensym("x"), i == 1 ? "Second %s" : "First %s", nullptr);
    juce::String headline, text;
    qor_tool::dragHint(drag, patcher, c.option, headline, text);
    EXPECT_EQ(headline, "Drag message to patcher");
    EXPECT_EQ(text, c.text) << c.offers << " " << c.option;
    object_free(drag);
  }
  // A drag without a role is called "item" in the headline.
  t_object *unnamed = items.drag(nullptr, "m");
  jdrag_add(unnamed, patcher, gensym("x"), "Go", nullptr);
  juce::String headline, text;
  qor_tool::dragHint(unnamed, patcher, false, headline, text);
  EXPECT_EQ(headline, "Drag item to patcher");
  object_free(unnamed);
  object_free(patcher);
}

// A box that offers one action on itself and runs the drop with the view it is given.
struct dropbox {
  // First member, so that the box functions and casts to t_object work on the whole struct.
  t_jbox b;
  t_object *view;
  long drops;
};

void dropbox_dropped(dropbox *x, t_object *, t_qor_int, t_object *view, void *) {
  x->view = view;
  x->drops++;
}
// Names the box itself as the receiver of the one action, so the drop comes back to
// dropbox_dropped().
t_qor_int dropbox_acceptsdrag(dropbox *x, t_object *drag, t_object *) {
  jdrag_add(drag, &x->b.b_ob, gensym("dropped"), "Drop %s", nullptr);
  return 1;
}
void dropbox_dragdrop(dropbox *x, t_object *drag, t_object *view, void *, t_qor_int px, t_qor_int py) {
  jdrag_process_drop(drag, &x->b.b_ob, view, gensym("dropaction"), (double)px, (double)py);
}
// Declared ahead because the class setup needs the constructor's address, while the constructor in
// turn asks dropbox_class() for the class.
void *dropbox_new(t_symbol *, long argc, t_atom *argv);
void dropbox_free(dropbox *x) { jbox_free(&x->b); }

t_class *dropbox_class() {
  static t_class *c = [] {
    t_class *k = class_new("view_test_dropbox", QOR_METHOD(dropbox_new), QOR_METHOD(dropbox_free), sizeof(dropbox),
                           nullptr, A_GIMME, 0);
    jbox_initclass(k, 0);
    class_addmethod(k, QOR_METHOD(dropbox_dropped), "dropped", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(dropbox_acceptsdrag), "acceptsdrag", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(dropbox_dragdrop), "dragdrop", A_CANT, 0);
    class_register(gensym("box"), k);
    return k;
  }();
  return c;
}

// jbox_ready() comes last, once the box has taken its attributes and its first inlet points at
// itself.
void *dropbox_new(t_symbol *, long argc, t_atom *argv) {
  auto *x = (dropbox *)object_alloc(dropbox_class());
  jbox_new(&x->b, QOR_BOX_FIRSTINLET, argc, argv);
  x->b.b_firstin = &x->b.b_ob;
  jbox_ready(&x->b);
  return x;
}

TEST_F(ViewTest, AnItemDroppedOnABoxRunsTheDragsOfferWithTheView) {
  drag_items::Items items;
  // Registers the class before it is asked for by name below.
  dropbox_class();
  t_dictionary *d = dictionary_fromtext("@patching_rect 10 20 50 30");
  t_atom a[2];
  atom_setobj(&a[0], p_);
  atom_setobj(&a[1], d);
  auto *x = (dropbox *)object_new_typed(gensym("box"), gensym("view_test_dropbox"), 2, a);
  object_free(d);
  ASSERT_NE(x, nullptr);
  t_object *v = make_view();
  deliver();
  BoxComponent *c = surface(v).boxComponentFromBox(&x->b.b_ob);
  ASSERT_NE(c, nullptr);
  t_object *drag = items.drag("message", "bang");
  const juce::var description(jdrag_tostring(drag));
  // Must come before the drop: being asked is what makes the box put its action on the drag.
  EXPECT_TRUE(c->isInterestedInDragSource({description, nullptr, {5, 5}}));
  c->itemDropped(description, nullptr, 5, 5);
  EXPECT_EQ(x->drops, 1);
  // The view object itself is handed through to the action, not the surface or the box's
  // component.
  EXPECT_EQ(x->view, v);
  EXPECT_EQ(c->getRecipientComponent(), c);
  object_free(drag);
  // The drag is gone: its description names nothing, and nothing is sent.
  EXPECT_FALSE(c->isInterestedInDragSource({description, nullptr, {5, 5}}));
  c->itemDropped(description, nullptr, 5, 5);
  EXPECT_EQ(x->drops, 1);
  object_free(v);
  object_free(&x->b.b_ob);
}

TEST_F(ViewTest, ADropOnTheSurfaceStoresItsScreenPointOnTheDrag) {
  drag_items::Items items;
  t_object *v = make_view();
  PatcherComponent &s = surface(v);
  // An origin other than 0, 0 keeps the local point and the stored one from agreeing by accident.
  s.setBounds(30, 40, 400, 300);
  t_object *drag = items.drag("message", "m");
  // No one was asked beforehand and the drag carries no offers, yet its drop point is recorded all
  // the same.
  s.itemDropped(juce::var(jdrag_tostring(drag)), nullptr, 10, 12);
  t_qor_int x = 0, y = 0;
  jdrag_getglobalcoords(drag, &x, &y);
  // The expected point is worked out by the component's own conversion, so the test does not
  // depend on where the surface lies on the screen.
  const juce::Point<int> screen = s.localPointToGlobal(juce::Point<int>(10, 12));
  EXPECT_EQ(x, screen.x);
  EXPECT_EQ(y, screen.y);
  object_free(drag);
  object_free(v);
}

}  // namespace
}  // namespace view_test
