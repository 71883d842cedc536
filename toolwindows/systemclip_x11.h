// Reading the X11 CLIPBOARD selection as "image/png" (also when the owner
// sends it in INCR chunks), on a display connection of its own.
#pragma once

#include <stdint.h>

#include <vector>

// Whether the selection offers "image/png"; with bytes, also reads it. The
// owner own (this process's clipboard window) is never asked: it offers text
// only, and asking it would wait on the thread that must answer. Waits at
// most timeout_ms for the owner's answers.
bool systemclip_x11_png(unsigned long own, std::vector<uint8_t> *bytes, int timeout_ms);
