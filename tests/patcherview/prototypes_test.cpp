// The prototype lists the views share: made once per class with their
// preview images, and dropped with the images they hold.
#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include "core/files/filetype.h"
#include "core/files/prototype.h"
#include "core/objects/dictionary.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/path_fixture.h"
#include "core/runtime/dictionary_file.h"
#include "core/runtime/packedtext.h"
#include "graphics/jgraphics_private.h"
#include "graphics/jgraphics_surface.h"
#include "kernel_fixture.h"
#include "patcherview/patcherview_enumerate.h"

namespace {

// The fixture builds a temporary tree with one class folder, cachetest, holding a prototype with a
// preview and one without, and then points the path lists at it. The files exist and the lists are
// swapped before prototype_init5 runs, and TearDown undoes this in reverse.
class PrototypeCache : public PathTempTree {
 protected:
  void SetUp() override {
    PathTempTree::SetUp();
    fileformat_init();
    dir("object-prototypes/cachetest");
    write_prototype("shot", true);
    write_prototype("plain", false);
    lists_.swap_in(root_id_, root_id_);
    prototype_init5();
  }
  void TearDown() override {
    // The list stays cached until it is invalidated, so it is dropped here, while the path lists
    // still lead to this test's folder. Otherwise the next test asking for the same class would
    // get this one's list.
    patcherview_objectprototypes_invalidate(gensym("cachetest"));
    prototype_reset();
    lists_.restore();
    PathTempTree::TearDown();
  }
  // A prototype file, with a 4 by 3 preview picture when asked.
  void write_prototype(const char *name, bool preview) {
    t_dictionary *d = dictionary_new();
    dictionary_appenddictionary(d, gensym("box"), (t_object *)dictionary_new());
    if (preview) {
      // The width of 4 is what the test later reads back from the cached surface. The last
      // argument clears the pixels.
      juce::Image image(juce::Image::ARGB, 4, 3, true);
      juce::MemoryOutputStream png;
      juce::PNGImageFormat().writeImageToStream(image, png);
      binarydata_appendtodictionary(png.getData(), (t_qor_size)png.getDataSize(), gensym("preview_image"),
                                    gensym("PNG"), d);
    }
    const std::string file = std::string(name) + ".qorproto";
    EXPECT_EQ(dictionary_write(d, file.c_str(), id_of(at("object-prototypes/cachetest"))), 0);
    // Writing leaves the dictionary with its maker, so it is freed here.
    object_free(d);
  }
  SwappedPathLists lists_;
};

TEST_F(PrototypeCache, AClassListIsMadeOnceAndDroppingItDestroysItsImages) {
  const t_patcherview_prototypes *p = patcherview_prototypes_for(gensym("cachetest"));
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->count, 2);
  EXPECT_EQ(patcherview_prototypes_for(gensym("cachetest")), p);  // the cached entry
  t_jsurface *image = nullptr;
  for (t_qor_int i = 0; i < p->count; i++) {
    // The order of the two prototypes is not assumed, so the one with a picture is found by its
    // name.
    if (p->names[i] == gensym("shot")) image = p->images[i];
    else EXPECT_EQ(p->images[i], nullptr) << "a prototype without a preview has no image";
  }
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(jgraphics_image_surface_get_width(image), 4);
  // The cache holds one reference and the test adds its own, which makes 2. The surface thus
  // outlives the invalidation, and its count can be read afterwards: 1 is left, the test's, which
  // the destroy below gives back.
  jgraphics_surface_reference(image);
  ASSERT_EQ(image->refcount, 2);
  patcherview_objectprototypes_invalidate(gensym("cachetest"));
  EXPECT_EQ(image->refcount, 1);  // the cache let its image go
  jgraphics_surface_destroy(image);
  patcherview_objectprototypes_invalidate(gensym("cachetest"));  // nothing cached: nothing happens

  const t_patcherview_prototypes *again = patcherview_prototypes_for(gensym("cachetest"));
  ASSERT_NE(again, nullptr);
  // A new file alone does not touch the cached list, so the count stays 2. It takes
  // patcherview_updateprototypelist to have the folder read again and give 3.
  write_prototype("third", false);
  EXPECT_EQ(patcherview_prototypes_for(gensym("cachetest"))->count, 2);  // still the cached list
  patcherview_updateprototypelist(gensym("cachetest"));
  EXPECT_EQ(patcherview_prototypes_for(gensym("cachetest"))->count, 3);
}

}  // namespace
