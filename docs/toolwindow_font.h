// The font of the documentation tool windows: the "system_fontname"
// preference (Arial while it is unset).
#pragma once

// The font name itself, for measuring.
const char *docs_systemfont(void);
// The font name for a box text: in double quotes when it holds a blank.
const char *docs_systemfont_quoted(void);
