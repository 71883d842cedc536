// The object palette opened for a view: started once with the preference
// rectangle, shown in a view of its own patcher, its rectangle read back
// through the palette.
#include <vector>

#include "app/startup/patcher_api_init.h"
#include "core/objects/atom.h"
#include "core/objects/attr_typed.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "docs/objectpalette.h"
#include "docs/palette_standins.h"
#include "gui_fixture.h"
#include "kernel_fixture.h"
#include "patcher/jpatcher.h"
#include "patcherview/palette_holder.h"
#include "patcherview/patcherview_hooks.h"

namespace {

// Adapts the typed startup to the hook's signature: the new palette goes out through *palette as
// the plain object embedded in it, and its patcher is the result.
t_object *start_palette(t_object **palette, const double *prefrect) {
  t_objectpalette *x = nullptr;
  t_object *patcher = objectpalette_startup(&x, prefrect);
  *palette = &x->p_ob;
  return patcher;
}

std::vector<double> palette_rect() {
  double r[4] = {0, 0, 0, 0};
  patcherview_palette_getrect(r);
  return {r[0], r[1], r[2], r[3]};
}

TEST(PaletteHolder, TheViewStartsThePaletteOnceWithItsPreferenceRectangle) {
  jpatcher_api_init();
  palette_test::register_standins();
  // The hooks are shared by the whole program, so a copy is kept here and put back at the end; the
  // test changes one entry in a second copy.
  const t_qor_patcherviewhooks saved = *qor_patcherviewhooks();
  t_qor_patcherviewhooks hooks = saved;
  hooks.objectpalette_startup = start_palette;
  qor_setpatcherviewhooks(&hooks);
  const double pref[4] = {10, 20, 300, 200};
  // Set before the first view is made, because the startup is handed this rectangle.
  patcherview_palette_setrect(pref);
  t_object *target = (t_object *)jpatcher_new(gensym("jpatcher"), 0, nullptr);
  t_object *first = patcherview_initpalettepatcher(target);
  ASSERT_TRUE(first);
  t_object *palettepatcher = (t_object *)object_attr_getobj(first, gensym("patcher"));
  ASSERT_TRUE(palettepatcher);
  EXPECT_EQ(object_attr_getsym(palettepatcher, gensym("title")), gensym("object-palette"));
  EXPECT_EQ(palette_rect(), (std::vector<double>{10, 20, 300, 200}));
  // The palette's own rectangle is the preference's from now on.
  t_atom size[2];
  atom_setfloat(&size[0], 420);
  atom_setfloat(&size[1], 260);
  // The message carries a width and a height but no position, so {10, 20, 300, 200} becomes {10,
  // 20, 420, 260}.
  typedmess(gensym("__objectpalette__")->s_thing, gensym("resizeaction"), 2, size);
  EXPECT_EQ(palette_rect(), (std::vector<double>{10, 20, 420, 260}));
  // A second view of the same target is a separate object, freed separately below, but it must
  // show the patcher the first call made.
  t_object *second = patcherview_initpalettepatcher(target);
  ASSERT_TRUE(second);
  EXPECT_EQ(object_attr_getobj(second, gensym("patcher")), palettepatcher) << "one palette patcher";
  object_free(second);
  object_free(first);
  object_free(target);
  qor_setpatcherviewhooks(&saved);
}

}  // namespace
