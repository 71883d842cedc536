// The data tree: a root set only once a view exists, items that free their
// objects with their tree items, indexes among siblings, and painting that
// shows names in black on alternating rows.
#include <juce_gui_basics/juce_gui_basics.h>

#include "core/console_capture.h"
#include "dataview_fixture.h"
#include "toolwindows/jdatatree.h"
#include "toolwindows/jdatatree_components.h"

namespace {

struct Populating {
  t_object ob;
  t_jdatatreeitem *root;
};

void *populate(Populating *x, t_jdatatree *) { return x->root; }

t_class *populating_class() {
  static t_class *c = [] {
    t_class *k = class_new("dvtestpopulating", nullptr, nullptr, sizeof(Populating), nullptr, 0);
    class_addmethod(k, QOR_METHOD(populate), "populate", A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

// The tree shown by a stand-in patcher view, its root holding two children.
struct Tree {
  juce::ScopedJuceInitialiser_GUI toolkit;
  t_jdatatree *tree = jdatatree_new();
  Populating *client = (Populating *)object_alloc(populating_class());
  t_jdatatreeitem *root = jdatatreeitem_new(gensym("root"), nullptr);
  t_jdatatreeitem *a = jdatatreeitem_new(gensym("alpha"), (void *)1);
  t_jdatatreeitem *b = jdatatreeitem_new(gensym("beta"), (void *)2);
  std::unique_ptr<DataTreeComponent> shown;
  Tree() {
    jdatatreeitem_addchild(root, a);
    jdatatreeitem_addchild(root, b);
    client->root = root;
    jdatatree_setclient(tree, (t_object *)client);
  }
  void show() {
    jdatatree_patchervis(tree, nullptr);
    shown.reset(jdatatree_getview(tree));
    shown->setSize(200, 100);
    shown->getRootItem()->setOpen(true);
  }
  ~Tree() {
    shown.reset();
    object_free(tree);
    object_free(client);
  }
};

}  // namespace

TEST(DataTree, TheRootIsSetOnlyOnceAViewExists) {
  jdatatree_initclass();
  Tree t;
  EXPECT_EQ(jdatatree_setrootitem(t.tree, t.root), 0);
  EXPECT_EQ(jdatatree_getrootitem(t.tree), nullptr);
  t.show();
  EXPECT_EQ(jdatatree_getrootitem(t.tree), t.root);
  EXPECT_EQ(t.shown->getitemownerforassoc((void *)2), t.b);
  EXPECT_EQ(t.shown->getitemownerforassoc((void *)3), nullptr);
  EXPECT_EQ(jdatatreeitem_getindex(t.root), -1);
  EXPECT_EQ(jdatatreeitem_getindex(t.b), 1);
}

TEST(DataTree, RemovingAChildFreesItsItemAndFreeingTheRootClearsTheTree) {
  jdatatree_initclass();
  Tree t;
  t.show();
  console_capture::console_texts();
  jdatatreeitem_removechild_atindex(t.root, 0);
  std::vector<std::string> lines = console_capture::console_texts();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "deleting alpha"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "freeing jdatatreeitem (callback from Component)"), 1);
  EXPECT_EQ(jdatatreeitem_getindex(t.b), 0);
  t.shown.reset();
  EXPECT_EQ(jdatatree_getrootitem(t.tree), nullptr) << "the root item said free";
}

TEST(DataTree, ItemsShowTheirNamesInBlackOnAlternatingRows) {
  jdatatree_initclass();
  Tree t;
  t.show();
  juce::Image image(juce::Image::RGB, 200, 20, true);
  {
    juce::Graphics g(image);
    g.fillAll(juce::Colours::white);
    static_cast<DataTreeItemComponent *>(t.shown->getRootItem()->getSubItem(0))->paintItem(g, 200, 20);
  }
  juce::Image odd(juce::Image::RGB, 200, 20, true);
  {
    juce::Graphics g(odd);
    g.fillAll(juce::Colours::white);
    static_cast<DataTreeItemComponent *>(t.shown->getRootItem()->getSubItem(1))->paintItem(g, 200, 20);
  }
  auto darkest = [](const juce::Image &im) {
    int least = 255;
    for (int x = 0; x < im.getWidth(); x++)
      for (int y = 0; y < im.getHeight(); y++) least = std::min(least, (int)(im.getPixelAt(x, y).getBrightness() * 255));
    return least;
  };
  EXPECT_LT(darkest(image), 60) << "black text";
  // Row 1 (alpha, under the root) is odd: honeydew behind it; row 2 is plain.
  EXPECT_NE(image.getPixelAt(195, 10), juce::Colours::white) << "honeydew";
  EXPECT_EQ(odd.getPixelAt(195, 10), juce::Colours::white);
}
