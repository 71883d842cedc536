// What the catalogue list views share on the toolkit side: the file-kind
// icon of a row, the drag of one entry, and symbol texts.
#pragma once

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "core/objects/qor_types.h"
#include "docs/objectinfo.h"

class HierarchicalListBox;
class HierarchicalListBoxModel;

// The icon of the file kind (none for null or a kind without one).
juce::Image listview_kindicon(t_symbol *kind);
// A new drag of the entry (kind 0); the previous drag in *last is freed and
// the new one kept there. The drag's text form, or the empty text.
juce::String listview_drag(t_object **last, t_object *entry);
juce::String listview_text(t_symbol *s);
// Paints a row from the model's icon, name and description through the skin
// (alternate shading on odd rows).
void listview_paintrow(HierarchicalListBoxModel &model, void *section, int row, juce::Graphics &g, int width,
                       int height, bool selected);
// Copies text into a filter buffer of bytes (terminator included), cut to
// whole characters.
void listview_copyfilter(char *buffer, size_t bytes, const char *text);
// A filter message's text (its optional symbol, else the empty text) copied
// into the buffer as listview_copyfilter does; the buffer.
const char *listview_filtertext(char *buffer, size_t bytes, long ac, t_atom *av);
// The filter tests of the query and reference lists: an empty text passes
// every entry; bytes compare exactly.
t_qor_int listview_namestarts(const char *text, t_objectinfo *entry);
t_qor_int listview_namecontains(const char *text, t_objectinfo *entry);
// After a filter: the list box, when there is one, takes the new rows.
void listview_refresh(HierarchicalListBox *list);
// A list box over the model (no name), made a visible child of the parent,
// on a transparent ground.
std::unique_ptr<HierarchicalListBox> listview_newlist(juce::Component &parent, HierarchicalListBoxModel *model);
