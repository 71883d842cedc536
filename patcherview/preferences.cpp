// The six preferences every editing surface shares: two selection colours,
// two assistance colours, the box fade time and the scroll animation time.
#include "core/objects/atom.h"
#include "graphics/jgraphics_color.h"
#include "graphics/jgraphics_juce.h"
#include "patcherview/patcherview.h"
#include "patcherview/patchercomponent.h"
#include "settings/preferences.h"

using qor_view::PatcherComponent;

namespace {

t_qor_err get_colour(const juce::Colour &c, t_qor_int *ac, t_atom **av) {
  char alloc = 0;
  // On failure this returns before *av is written to; on success the four atoms take red, green,
  // blue and alpha.
  if (t_qor_err e = atom_alloc_array(4, ac, av, &alloc)) return e;
  t_jrgba r = jrgba_from_juce_color(c);
  jrgba_to_atoms(&r, *av);
  return QOR_ERR_NONE;
}

// Converts into a local first, so atoms that are no valid colour return their error and leave the
// preference as it was.
t_qor_err set_colour(juce::Colour &c, t_qor_int ac, t_atom *av) {
  t_jrgba r;
  if (t_qor_err e = atoms_to_jrgba(ac, av, &r)) return e;
  c = juce_color_from_jrgba(&r);
  return QOR_ERR_NONE;
}

t_qor_err get_long(long v, t_qor_int *ac, t_atom **av) {
  char alloc = 0;
  if (t_qor_err e = atom_alloc_array(1, ac, av, &alloc)) return e;
  atom_setlong(*av, (t_qor_int)v);
  return QOR_ERR_NONE;
}

t_qor_err set_long(long &v, t_qor_int ac, t_atom *av) {
  // An empty list changes nothing and still counts as success.
  if (ac > 0 && av) v = (long)atom_getlong(av);
  return QOR_ERR_NONE;
}

}  // namespace

// Defines a getter and a setter whose names are pasted from fname. Both ignore their object
// arguments, because the value is a static member of PatcherComponent and so is shared by all
// surfaces. The bodies are complete functions, so the uses need no semicolon.
#define QOR_COLOUR_PREF(fname, var)                                                                  \
  t_qor_err patchercomponent_get##fname(t_object *, t_object *, t_qor_int *ac, t_atom **av) {      \
    return get_colour(PatcherComponent::var, ac, av);                                               \
  }                                                                                                  \
  t_qor_err patchercomponent_set##fname(t_object *, t_object *, t_qor_int ac, t_atom *av) {        \
    return set_colour(PatcherComponent::var, ac, av);                                               \
  }
// The same pair for a long, going through get_long and set_long.
#define QOR_LONG_PREF(fname, var)                                                                    \
  t_qor_err patchercomponent_get##fname(t_object *, t_object *, t_qor_int *ac, t_atom **av) {      \
    return get_long(PatcherComponent::var, ac, av);                                                 \
  }                                                                                                  \
  t_qor_err patchercomponent_set##fname(t_object *, t_object *, t_qor_int ac, t_atom *av) {        \
    return set_long(PatcherComponent::var, ac, av);                                                 \
  }

// The first argument becomes part of the function names that the table in define_preferences()
// refers to, so the two must be changed together.
QOR_COLOUR_PREF(boxselectioncolor, s_box_selectioncolor)
QOR_COLOUR_PREF(boxactiveselectioncolor, s_box_activeselectioncolor)
QOR_COLOUR_PREF(assistancebgcolor, s_assistance_bgcolor)
QOR_COLOUR_PREF(assistancetextcolor, s_assistance_textcolor)
QOR_LONG_PREF(boxfadetime, s_boxfadetime)
QOR_LONG_PREF(scrollanimatetime, s_scrollanimatetime)

void qor_view::define_preferences() {
  // The colours get their defaults before registration, so a getter called from then on finds a
  // value; running this function again would reset them. The cast to uint8 picks the overload with
  // alpha from 0 to 255, where 128 is about half opaque. The two times are not set here.
  PatcherComponent::s_box_selectioncolor = juce::Colour(211, 211, 211).withAlpha((juce::uint8)128);
  PatcherComponent::s_box_activeselectioncolor = juce::Colour(135, 206, 235).withAlpha((juce::uint8)128);
  PatcherComponent::s_assistance_bgcolor = juce::Colour(0, 0, 0).withAlpha((juce::uint8)140);
  PatcherComponent::s_assistance_textcolor = juce::Colours::white;
  // The first entry's preference name says inactive, while its accessors use the plain
  // boxselectioncolor. The long entries have no style and pass null.
  const struct {
    const char *name, *label, *type, *style, *category;
    method get, set;
  } prefs[] = {
      {"box_inactiveselectioncolor", "Box Select-Highlight Color", "atom", "rgba", "Patching",
       QOR_METHOD(patchercomponent_getboxselectioncolor), QOR_METHOD(patchercomponent_setboxselectioncolor)},
      {"box_activeselectioncolor", "Box Select-Highlight Color (Active)", "atom", "rgba", "Patching",
       QOR_METHOD(patchercomponent_getboxactiveselectioncolor), QOR_METHOD(patchercomponent_setboxactiveselectioncolor)},
      {"assistance_bgcolor", "Assistance Background Color", "atom", "rgba", "Assistance",
       QOR_METHOD(patchercomponent_getassistancebgcolor), QOR_METHOD(patchercomponent_setassistancebgcolor)},
      {"assistance_textcolor", "Assistance Text Color", "atom", "rgba", "Assistance",
       QOR_METHOD(patchercomponent_getassistancetextcolor), QOR_METHOD(patchercomponent_setassistancetextcolor)},
      {"patcher_boxfadetime", "Box Fade Time (ms)", "long", nullptr, "Patching",
       QOR_METHOD(patchercomponent_getboxfadetime), QOR_METHOD(patchercomponent_setboxfadetime)},
      {"patcher_scrollanimatetime", "Scroll Animation Time (ms)", "long", nullptr, "Patching",
       QOR_METHOD(patchercomponent_getscrollanimatetime), QOR_METHOD(patchercomponent_setscrollanimatetime)},
  };
  // The table lists the label before the type, but the call takes the type first. Both are plain
  // strings, so the compiler would not notice a swap.
  for (const auto &p : prefs) preferences_define(p.name, p.type, p.label, p.style, p.category, 0, p.get, p.set, 0);
}
