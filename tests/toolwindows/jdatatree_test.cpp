// The data tree: a root set only once a view exists, items that free their
// objects with their tree items, indexes among siblings, and painting that
// shows names in black on alternating rows.
#include <juce_gui_basics/juce_gui_basics.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/console_capture.h"
#include "core/files/path.h"
#include "core/objects/obex.h"
#include "core/runtime/sysmem.h"
#include "dataview_fixture.h"
#include "toolwindows/jdatatree.h"
#include "toolwindows/jdatatree_components.h"
#include "toolwindows/jdatatreetest.h"

namespace {

// The tree's client: it owns the folder records and hears every item's "free".
struct Client {
  t_object ob;
  // A pointer to the test's list and not a list, because object_alloc runs no C++ constructors.
  // The list has to outlive the client.
  std::vector<std::string> *freed;
};

// Acts only on the free message of an item. The name is noted while the item can still be read,
// then the client detaches and frees the record, which belongs to it and not to the item.
void client_notify(Client *x, t_symbol *, t_symbol *msg, t_jdatatreeitem *sender, void *) {
  if (msg != gensym("free") || !sender) return;
  x->freed->push_back(sender->name->s_name);
  object_detach_byptr(x, sender);
  sysmem_freeptr(sender->data);
}

t_class *client_class() {
  static t_class *c = [] {
    t_class *k = class_new("dvtesttreeclient", nullptr, nullptr, sizeof(Client), nullptr, 0);
    class_addmethod(k, QOR_METHOD(client_notify), "notify", A_CANT, 0);
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

// Searches direct children only and returns null when none matches. Comparing pointers is enough,
// since gensym gives equal names the same symbol.
t_jdatatreeitem *child_named(t_jdatatreeitem *parent, const char *name) {
  for (int i = 0; i < parent->treeitem->getNumSubItems(); i++) {
    auto *item = static_cast<DataTreeItemComponent *>(parent->treeitem->getSubItem(i));
    if (item->name == gensym(name)) return item->owner;
  }
  return nullptr;
}

// A default folder holding alpha, beta, .hidden and sub/gamma, shown by a
// stand-in patcher view.
struct Tree {
  // Declared first so that JUCE is set up before the other members and shut down after they are
  // gone.
  juce::ScopedJuceInitialiser_GUI toolkit;
  std::filesystem::path folder;
  // Read as the members are initialised, before the constructor body changes the default folder.
  short before = path_getdefault();
  std::vector<std::string> freed;
  t_jdatatree *tree = jdatatree_new();
  Client *client = (Client *)object_alloc(client_class());
  t_jdatatreeitem *root = nullptr, *a = nullptr, *b = nullptr, *sub = nullptr;
  std::unique_ptr<DataTreeComponent> shown;
  Tree() {
    // The process id and a running number keep the folders of parallel runs and of several trees
    // apart.
    folder = std::filesystem::temp_directory_path() /
             ("qor_datatree_" + std::to_string(getpid()) + "_" + std::to_string(counter()++));
    std::filesystem::create_directories(folder / "sub");
    for (const char *name : {"alpha", "beta", ".hidden", "sub/gamma"}) std::ofstream(folder / name) << "x";
    short id = 0;
    char file[QOR_FILENAME_CHARS];
    EXPECT_EQ(path_frompathname(folder.c_str(), &id, file, sizeof file), 0);
    path_setdefault(id, 0);
    client->freed = &freed;
    jdatatree_setclient(tree, (t_object *)client);
  }
  static int &counter() {
    static int n = 0;
    return n;
  }
  // Kept out of the constructor because the root can only exist once there is a view, and because
  // tests change the folder or the client before the tree is filled.
  void show() {
    jdatatree_patchervis(tree, nullptr);
    // The view is handed over to the unique pointer, so resetting that pointer is how a test
    // closes the view.
    shown.reset(jdatatree_getview(tree));
    shown->setSize(200, 100);
    shown->getRootItem()->setOpen(true);
    root = jdatatree_getrootitem(tree);
    // A failed assertion here leaves this function only, with a, b and sub still null, so the test
    // itself carries on.
    ASSERT_NE(root, nullptr);
    a = child_named(root, "alpha");
    b = child_named(root, "beta");
    sub = child_named(root, "sub");
  }
  ~Tree() {
    // The view goes first, because its items report their end to the client, which must still be
    // alive to free their records.
    shown.reset();
    object_free(tree);
    object_free(client);
    path_setdefault(before, 0);
    std::filesystem::remove_all(folder);
  }
};

}  // namespace

TEST(DataTree, TheRootIsSetOnlyOnceAViewExists) {
  jdatatree_initclass();
  Tree t;
  t_jdatatreeitem *early = jdatatreeitem_new(gensym("early"), nullptr);
  // The call returns 0 but sets nothing without a view, so the item stays with the test, which has
  // to delete it.
  EXPECT_EQ(jdatatree_setrootitem(t.tree, early), 0);
  EXPECT_EQ(jdatatree_getrootitem(t.tree), nullptr);
  delete early->treeitem;  // frees the item
  t.show();
  ASSERT_NE(t.b, nullptr);
  EXPECT_EQ(t.shown->getitemownerforassoc(t.b->data), t.b);
  t_jdatatreeitem *gamma = child_named(t.sub, "gamma");
  ASSERT_NE(gamma, nullptr);
  EXPECT_EQ(t.shown->getitemownerforassoc(gamma->data), gamma) << "depth first, below the top";
  EXPECT_EQ(t.shown->getitemownerforassoc((void *)3), nullptr);
  EXPECT_EQ(jdatatreeitem_getindex(t.root), -1);
  // The sum of the three indexes is checked and not each one, so the test does not depend on the
  // order in which the folder is listed.
  EXPECT_EQ(jdatatreeitem_getindex(t.a) + jdatatreeitem_getindex(t.b) + jdatatreeitem_getindex(t.sub), 0 + 1 + 2);
}

TEST(DataTree, TheTreeIsFilledFromTheDefaultFolderDepthFirst) {
  jdatatree_initclass();
  Tree t;
  t.show();
  EXPECT_EQ(std::string(t.root->name->s_name), t.folder.filename().string()) << "the root is named after the folder";
  EXPECT_EQ(t.root->treeitem->getNumSubItems(), 3) << "names beginning with . are left out";
  short folder = path_getdefault(), subfolder = 0;
  ASSERT_EQ(path_getpath(folder, "sub", &subfolder), 0);
  // For a folder the path is that of the folder itself, and for a file that of the folder holding
  // it. So alpha carries the default folder, while sub and gamma both carry the subfolder.
  struct Case {
    t_jdatatreeitem *item;
    short isfolder, path;
    int children;
  };
  t_jdatatreeitem *gamma = t.sub ? child_named(t.sub, "gamma") : nullptr;
  const Case cases[] = {
      {t.root, 1, folder, 3}, {t.a, 0, folder, 0}, {t.sub, 1, subfolder, 1}, {gamma, 0, subfolder, 0}};
  for (const Case &k : cases) {
    ASSERT_NE(k.item, nullptr);
    auto *record = (t_jdatatreetest_folder *)k.item->data;
    ASSERT_NE(record, nullptr) << k.item->name->s_name;
    EXPECT_EQ(record->name, k.item->name);
    EXPECT_EQ(record->isfolder, k.isfolder) << k.item->name->s_name;
    EXPECT_EQ(record->path, k.path) << k.item->name->s_name;
    EXPECT_EQ(k.item->treeitem->getNumSubItems(), k.children) << k.item->name->s_name;
  }
  // The client is attached to every item: removing a folder tells it of both.
  jdatatreeitem_removechild_atindex(t.root, jdatatreeitem_getindex(t.sub));
  // Sorted because the test asks only that both were freed, not which went first.
  std::sort(t.freed.begin(), t.freed.end());
  EXPECT_EQ(t.freed, (std::vector<std::string>{"gamma", "sub"}));
}

TEST(DataTree, RemovingAChildFreesItsItemAndFreeingTheRootClearsTheTree) {
  jdatatree_initclass();
  Tree t;
  t.show();
  // Discards what filling the tree printed, so the counts of 1 below belong to the removal alone.
  console_capture::console_texts();
  // Both indexes are taken before the removal, after which t.a is dead. If alpha was 0 and beta 1,
  // beta becomes 0. If beta came first, it stays at 0.
  int beta = jdatatreeitem_getindex(t.b), alpha = jdatatreeitem_getindex(t.a);
  jdatatreeitem_removechild_atindex(t.root, alpha);
  std::vector<std::string> lines = console_capture::console_texts();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "deleting alpha"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "freeing jdatatreeitem (callback from Component)"), 1);
  EXPECT_EQ(jdatatreeitem_getindex(t.b), beta > alpha ? beta - 1 : beta) << "later siblings move up";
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
  // Despite its name, this image takes sub-item 1, which is row 2 and has the plain background.
  juce::Image odd(juce::Image::RGB, 200, 20, true);
  {
    juce::Graphics g(odd);
    g.fillAll(juce::Colours::white);
    static_cast<DataTreeItemComponent *>(t.shown->getRootItem()->getSubItem(1))->paintItem(g, 200, 20);
  }
  // Finds the lowest brightness in the image on a scale of 0 to 255. Both backgrounds are light,
  // so a value under 60 can only come from the text.
  auto darkest = [](const juce::Image &im) {
    int least = 255;
    for (int x = 0; x < im.getWidth(); x++)
      for (int y = 0; y < im.getHeight(); y++) least = std::min(least, (int)(im.getPixelAt(x, y).getBrightness() * 255));
    return least;
  };
  EXPECT_LT(darkest(image), 60) << "black text";
  // Row 1 (alpha, under the root) is odd: honeydew behind it; row 2 is plain.
  EXPECT_NE(image.getPixelAt(195, 10), juce::Colours::white) << "honeydew";
  // The pixel lies close to the right edge, past the end of the short names, so it shows the
  // background and not the text.
  EXPECT_EQ(odd.getPixelAt(195, 10), juce::Colours::white);
}

TEST(DataTree, WithoutAClientTheItemsCarryNoRecordsNoOneWouldFree) {
  jdatatree_initclass();
  Tree t;
  // The constructor has already set a client, so it is taken away before the tree is filled.
  jdatatree_setclient(t.tree, nullptr);
  t.show();
  ASSERT_NE(t.a, nullptr);
  ASSERT_NE(t.sub, nullptr);
  EXPECT_EQ(t.root->treeitem->getNumSubItems(), 3) << "filled all the same";
  EXPECT_NE(child_named(t.sub, "gamma"), nullptr);
  for (t_jdatatreeitem *item : {t.root, t.a, t.sub}) EXPECT_EQ(item->data, nullptr) << item->name->s_name;
}

TEST(DataTree, ALinkedFolderIsListedButNotEntered) {
  jdatatree_initclass();
  Tree t;
  // Both links are made before the tree is filled. The second points to a folder above itself, so
  // following it would never come to an end.
  std::filesystem::create_directory_symlink(t.folder / "sub", t.folder / "link");
  std::filesystem::create_directory_symlink(t.folder, t.folder / "sub" / "up");
  t.show();
  t_jdatatreeitem *link = child_named(t.root, "link");
  ASSERT_NE(link, nullptr) << "the link is an entry of the folder";
  EXPECT_EQ(link->treeitem->getNumSubItems(), 0);
  ASSERT_NE(t.sub, nullptr);
  t_jdatatreeitem *up = child_named(t.sub, "up");
  ASSERT_NE(up, nullptr);
  EXPECT_EQ(up->treeitem->getNumSubItems(), 0) << "a link back up is not followed either";
  EXPECT_NE(child_named(t.sub, "gamma"), nullptr) << "the real folder is entered";
}
