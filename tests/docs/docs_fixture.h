// The documentation floor's tests: the kernel and the patcher library
// started, the toolkit's message thread, boxes made in a patcher from an
// attribute text, a stand-in view that keeps the component a box hands it,
// and mouse events.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/startup/patcher_api_init.h"
#include "core/console_capture.h"
#include "core/files/locatefile.h"
#include "core/files/path.h"
#include "core/files/pathlist.h"
#include "core/path_fixture.h"
#include "core/objects/atom.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/dictionary_box.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "kernel_fixture.h"
#include "patcher/jpatcher.h"
#include "ui/window_manager_atoms.h"

namespace docs_test {

// Before any test opens the toolkit's display.
inline const bool window_manager_atoms = (window_manager_atoms_intern(), true);

// A markup box's own text, which "getattrtext" hands out without copying: the
// caller does not free it.
inline std::string markup_text(t_object *box) {
  t_qor_int length = -1;
  char *t = nullptr;
  object_method(box, gensym("getattrtext"), gensym("text"), nullptr, &length, &t);
  return t ? t : "";
}

// A view that adopts what a box hands it, as the patcher view's box component does.
struct StandInView {
  t_object ob;
  juce::Component *contained;
};

inline t_class *&standin_class() {
  static t_class *c = nullptr;
  return c;
}

inline void standin_setcontained(StandInView *v, t_object *, juce::Component *c) { v->contained = c; }

inline StandInView *standin_view() {
  if (!standin_class()) {
    t_class *c = class_new("docs_test_view", nullptr, nullptr, sizeof(StandInView), nullptr, 0);
    class_addmethod(c, QOR_METHOD(standin_setcontained), "setcontainedcomponent", A_CANT, 0);
    class_register(gensym("nobox"), c);
    standin_class() = c;
  }
  return (StandInView *)object_alloc(standin_class());
}

// A folder on the search path while it lives, searched without the file
// cache the application builds at start.
class FolderOnThePath {
 public:
  explicit FolderOnThePath(const char *folder) : slow_(locatefile_getslowsearch()) {
    short id = 0;
    char file[QOR_FILENAME_CHARS];
    if (path_frompathname(folder, &id, file, sizeof file) == 0) lists_.swap_in(id, id);
    locatefile_setslowsearch(1);
  }
  ~FolderOnThePath() {
    locatefile_setslowsearch(slow_);
    lists_.restore();
  }

 private:
  short slow_;
  SwappedPathLists lists_;
};

#ifdef QOR_EXTERNALS_DIR
// The folder of the interface box bundles on the search path.
struct ExternalsOnThePath : FolderOnThePath {
  ExternalsOnThePath() : FolderOnThePath(QOR_EXTERNALS_DIR) {}
};
#endif

// A mouse event on c at a point of c, pressed there, with the modifier keys.
inline juce::MouseEvent mouse_event(juce::Component *c, juce::Point<float> at, juce::ModifierKeys mods = {}) {
  const auto t = juce::Time::getCurrentTime();
  return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0, 0, 0, 0, c, c, t, at,
                          t, 1, false);
}

class DocsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    jpatcher_api_init();
    patcher_ = (t_object *)jpatcher_new(gensym("jpatcher"), 0, nullptr);
    view_ = standin_view();
    console_capture::console_texts();
  }
  void TearDown() override {
    for (t_object *b : boxes_) object_free(b);
    object_free(patcher_);
    object_free(view_);
    console_capture::console_texts();
  }

  // A box of the class made from a text of attribute pairs, in the patcher.
  t_object *make_box(const char *classname, const char *attributes) {
    t_dictionary *d = dictionary_fromtext(attributes);
    if (!d) return nullptr;
    dictionary_appendobject_flags(d, gensym("#P"), patcher_, 1);
    t_atom a;
    atom_setobj(&a, d);
    auto *box = (t_object *)object_new_typed(gensym("box"), gensym(classname), 1, &a);
    object_free(d);
    if (box) boxes_.push_back(box);
    return box;
  }

  // The component a box makes for a new view, owned by the test.
  template <class C>
  std::unique_ptr<C> new_component(t_object *box, int width = 300, int height = 200) {
    view_->contained = nullptr;
    object_method(box, gensym("newpatcherview"), view_);
    std::unique_ptr<C> c(dynamic_cast<C *>(view_->contained));
    if (c) c->setSize(width, height);
    return c;
  }

  juce::ScopedJuceInitialiser_GUI toolkit_;
  t_object *patcher_ = nullptr;
  StandInView *view_ = nullptr;
  std::vector<t_object *> boxes_;
};

}  // namespace docs_test
