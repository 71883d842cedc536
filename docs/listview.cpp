#include "docs/listview.h"

#include "core/objects/object.h"
#include "graphics/jgraphics_juce.h"
#include "patcher/jdrag.h"
#include "projects/filekind.h"

juce::Image listview_kindicon(t_symbol *kind) {
  t_jsurface *icon = kind ? filekind_nametoicon(kind) : nullptr;
  return icon ? jgraphics_image_from_surface(icon) : juce::Image();
}

juce::String listview_drag(t_object **last, t_object *entry) {
  if (!entry) return {};
  t_object *drag = jdrag_new();
  if (!drag) return {};
  jdrag_addsource(drag, entry, nullptr);
  if (*last) object_free(*last);
  *last = drag;
  return juce::String::fromUTF8(jdrag_tostring(drag));
}

juce::String listview_text(t_symbol *s) { return juce::String::fromUTF8(s ? s->s_name : ""); }
