// The colour panel and the font panel: one shared window each, reporting the
// user's choice to a receiver (colour) or to the qor receiver's attributes
// (font). Without a display the panels keep their state and show nothing.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "graphics/jgraphics_types.h"

QOR_BEGIN_C

// Makes the panel's target on first use; the receiver gets "colorchanged"
// (pointer to the colour) and "panelclosing" (0).
QOR_API void cocoa_utils_colorpanel_init(t_object *receiver);
// Nothing before init; else sets the colour without reporting it and shows
// the panel in front, with or without its alpha control.
QOR_API void cocoa_utils_colorpanel_show(const t_jrgba *colour, t_qor_int showalpha);
// 0 before init or while a change is under way; else sets the colour quietly.
QOR_API t_qor_int cocoa_utils_colorpanel_setcolor(const t_jrgba *colour);

QOR_API void cocoa_utils_fontpanel_init(void);
QOR_API void cocoa_utils_fontpanel_show(t_qor_int show);
// The font the panel shows: that name when it exists, else for fixed width
// only the toolkit's fixed-width face, else the preference
// "default_fontname", else the toolkit's sans-serif face.
QOR_API void cocoa_utils_fontpanel_setselection(const char *name, double size, const t_jrgba *colour,
                                                t_qor_int fixedwidthonly, t_qor_int multiple);
// The user chose a font (colour null: unchanged). A proportional font is
// refused while fixed width only is set, and the panel is asked to show the
// kept font again. The qor receiver's "fontpanelfontname", "fontpanelfontsize"
// and, with a colour, "fontpanelfontcolor" then hold the selection.
QOR_API void cocoa_utils_fontpanel_handle_change(const char *name, double size, const t_jrgba *colour);
QOR_API t_qor_int cocoa_utils_font_isfixedwidth(const char *name);
// The selected font's name, or null before any selection.
QOR_API t_symbol *cocoa_utils_fontpanel_selectedname(void);

QOR_END_C

#ifdef __cplusplus
#include <juce_gui_extra/juce_gui_extra.h>
namespace qor_ui {
// The colour panel's selector (null before init), for tests to drive.
juce::ColourSelector *colourPanelSelector();
// Closes the colour panel as its close button does.
void closeColourPanel();
}  // namespace qor_ui
#endif
