// Texts laid out once in a font for measuring, shared by the text fields that
// show the same text in the same font (boxes of one document often do).
#pragma once

#include "graphics/jgraphics_text.h"

struct textfield_measure;

// The shared measure of the text in the font, one more holder counted; null
// when it cannot be made.
textfield_measure *textfield_measure_take(t_jfont *font, const char *text);
// Whether m is the measure of the text in the font.
bool textfield_measure_is(const textfield_measure *m, t_jfont *font, const char *text);
t_jtextmeasure *textfield_measure_layout(const textfield_measure *m);
// One holder fewer; the last one frees it.
void textfield_measure_release(textfield_measure *m);
