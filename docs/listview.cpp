/*
 * Gives the object lists and the icon view their common pieces: kind icons, drag texts, row
 * painting, name filters and list creation. The functions keep no state of their own; buffers and
 * the last drag belong to the caller. Filter text is first cut to the caller's buffer, then
 * compared with entry names by the two match functions.
 */
#include "docs/listview.h"

#include <string.h>

#include "core/objects/atom.h"
#include "core/objects/object.h"
#include "graphics/jgraphics_juce.h"
#include "graphics/qor_lookandfeel.h"
#include "patcher/jdrag.h"
#include "projects/filekind.h"
#include "ui/hierarchicallistbox.h"
#include "ui/hierarchicallistboxmodel.h"

juce::Image listview_kindicon(t_symbol *kind) {
  t_jsurface *icon = kind ? filekind_nametoicon(kind) : nullptr;
  return icon ? jgraphics_image_from_surface(icon) : juce::Image();
}

// The old drag is freed only once a new one exists, so on failure the caller's pointer stays as it
// was.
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

void listview_paintrow(HierarchicalListBoxModel &model, void *section, int row, juce::Graphics &g, int width,
                       int height, bool selected) {
  juce::Image icon;
  juce::String name, description;
  model.getSectionItem(section, row, icon, name, description);
  QorLookAndFeel::paintRowItem(g, width, height, selected, (row % 2) != 0, model.getSectionItemFont(section, row),
                               icon, name, description);
}

void listview_copyfilter(char *buffer, size_t bytes, const char *text) {
  if (!buffer || !bytes) return;
  size_t n = text ? strlen(text) : 0;
  if (n >= bytes) {
    // For "abcé", 5 bytes long, a buffer of 5 starts with n = 4, inside the last character, and
    // steps back to 3, leaving "abc".
    n = bytes - 1;
    while (n > 0 && ((unsigned char)text[n] & 0xC0) == 0x80) n--;  // not inside a character
  }
  if (n) memcpy(buffer, text, n);
  buffer[n] = 0;
}

const char *listview_filtertext(char *buffer, size_t bytes, long ac, t_atom *av) {
  listview_copyfilter(buffer, bytes, ac > 0 ? atom_getsym(av)->s_name : "");
  return buffer;
}

// Case counts, and an empty text matches every entry.
t_qor_int listview_namestarts(const char *text, t_objectinfo *entry) {
  return !*text || !strncmp(entry->name->s_name, text, strlen(text));
}

t_qor_int listview_namecontains(const char *text, t_objectinfo *entry) {
  return !*text || strstr(entry->name->s_name, text);
}

void listview_refresh(HierarchicalListBox *list) {
  if (!list) return;
  list->updateContent();
  list->repaint();
}

// The parent only shows the list; the returned pointer owns it.
std::unique_ptr<HierarchicalListBox> listview_newlist(juce::Component &parent, HierarchicalListBoxModel *model) {
  auto list = std::make_unique<HierarchicalListBox>(juce::String(), model);
  parent.addAndMakeVisible(*list);
  list->setColour(juce::ListBox::backgroundColourId, juce::Colour(0, 0, 0).withAlpha((juce::uint8)0));
  return list;
}
