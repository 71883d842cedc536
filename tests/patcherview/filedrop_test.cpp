// Files dragged onto the surface from outside: each toolkit callback reaches
// the view's owner as a message with the point and one symbol per path.
// Outside drags cannot be made under Xvfb, so the tests call the callbacks.
#include <string>
#include <vector>

#include "view_fixture.h"

namespace view_test {
namespace {

// A message receiver that writes down what it is told. ob comes first so that a pointer to the
// struct also serves as a t_object; log belongs to the test fixture, and interested is the answer
// the owner gives when asked.
struct dropowner {
  t_object ob;
  std::vector<std::string> *log;
  t_qor_int interested;
};

// Turns one message into a line such as "dragenter 2 /tmp/a /tmp/b @5,6". The point is cut to
// whole numbers and left out when pt is null.
void note(dropowner *x, const char *what, t_pt *pt, t_qor_int ac, t_atom *av) {
  std::string line = what;
  line += " " + std::to_string(ac);
  for (t_qor_int i = 0; i < ac; i++) line += std::string(" ") + atom_getsym(av + i)->s_name;
  if (pt) line += " @" + std::to_string((int)pt->x) + "," + std::to_string((int)pt->y);
  x->log->push_back(line);
}
// One instantiation per message, so that each handler knows which name to log.
template <const char *Name>
void *owner_drag(dropowner *x, t_object *, t_pt *pt, t_qor_int ac, t_atom *av) {
  note(x, Name, pt, ac, av);
  return nullptr;
}
// The question is logged too, which lets a test count how often owners were asked.
t_qor_int owner_interested(dropowner *x, t_object *, t_pt *pt, t_qor_int ac, t_atom *av) {
  note(x, "isinterestedinfiledrag", pt, ac, av);
  return x->interested;
}
// Arrays with static storage, because a string literal cannot be a template argument.
constexpr char kEnter[] = "dragenter", kMove[] = "dragmove", kExit[] = "dragexit", kDrop[] = "dropfiles";

// With asks, the owner answers "isinterestedinfiledrag" itself.
dropowner *make_owner(std::vector<std::string> *log, bool asks, t_qor_int interested) {
  static t_class *answering = nullptr, *silent = nullptr;
  // A reference to the static, so the class made below is kept and each variant is registered only
  // once.
  t_class *&c = asks ? answering : silent;
  if (!c) {
    c = class_new(asks ? "view_test_fileowner_asks" : "view_test_fileowner", nullptr, nullptr, sizeof(dropowner),
                  nullptr, 0);
    // The silent class lacks the method altogether, which is different from answering 0.
    if (asks) class_addmethod(c, QOR_METHOD(owner_interested), "isinterestedinfiledrag", A_CANT, 0);
    class_addmethod(c, QOR_METHOD(owner_drag<kEnter>), "dragenter", A_CANT, 0);
    class_addmethod(c, QOR_METHOD(owner_drag<kMove>), "dragmove", A_CANT, 0);
    class_addmethod(c, QOR_METHOD(owner_drag<kExit>), "dragexit", A_CANT, 0);
    class_addmethod(c, QOR_METHOD(owner_drag<kDrop>), "dropfiles", A_CANT, 0);
  }
  auto *x = (dropowner *)object_alloc(c);
  x->log = log;
  x->interested = interested;
  return x;
}

class FileDrop : public ViewTest {
 protected:
  // Sets the owner directly in the view. The view then points to it, so the tests free the view
  // first.
  t_object *view_owned_by(dropowner *owner) {
    t_object *v = make_unlocked_view();
    ((t_patcherview *)v)->v_owner = &owner->ob;
    return v;
  }
  std::vector<std::string> log_;
};

TEST_F(FileDrop, TwoDroppedFilesGiveDropfilesWithCountTwoThenDragexit) {
  dropowner *owner = make_owner(&log_, false, 0);
  t_object *v = view_owned_by(owner);
  juce::StringArray files;
  files.add("/tmp/first.wav");
  // The space in this name shows that a path stays one symbol: the count remains 2.
  files.add("/tmp/second one.txt");
  PatcherComponent &s = surface(v);
  s.fileDragEnter(files, 5, 6);
  s.fileDragMove(files, 10, 20);
  s.filesDropped(files, 10, 20);
  ASSERT_EQ(log_.size(), 4u);
  EXPECT_EQ(log_[0], "dragenter 2 /tmp/first.wav /tmp/second one.txt @5,6");
  EXPECT_EQ(log_[1], "dragmove 2 /tmp/first.wav /tmp/second one.txt @10,20");
  EXPECT_EQ(log_[2], "dropfiles 2 /tmp/first.wav /tmp/second one.txt @10,20");
  // Only the beginning is compared, since the point sent with dragexit is left open.
  EXPECT_EQ(log_[3].rfind("dragexit 2 /tmp/first.wav /tmp/second one.txt @", 0), 0u) << log_[3];
  object_free(v);
  object_free(owner);
}

// An owner without the method counts as interested; one with it decides by its answer.
TEST_F(FileDrop, InterestComesFromTheOwner) {
  juce::StringArray files;
  files.add("/tmp/a.png");
  const struct {
    bool asks;
    t_qor_int answer;
    bool interested;
  } rows[] = {{false, 0, true}, {true, 1, true}, {true, 0, false}};
  for (const auto &r : rows) {
    dropowner *owner = make_owner(&log_, r.asks, r.answer);
    t_object *v = view_owned_by(owner);
    EXPECT_EQ(surface(v).isInterestedInFileDrag(files), r.interested) << r.asks << " " << r.answer;
    object_free(v);
    object_free(owner);
  }
  // Three owners were tried, but the first has no method that could log the question.
  EXPECT_EQ(log_.size(), 2u);  // only owners that answer were asked
}

TEST_F(FileDrop, AViewWithoutOwnerTakesNoFiles) {
  t_object *v = make_unlocked_view();
  juce::StringArray files;
  files.add("/tmp/a.png");
  EXPECT_FALSE(surface(v).isInterestedInFileDrag(files));
  surface(v).filesDropped(juce::StringArray(), 1, 1);  // nothing to tell, nothing breaks
  object_free(v);
}

}  // namespace
}  // namespace view_test
