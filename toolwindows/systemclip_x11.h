// Reading the X11 CLIPBOARD selection of another program as one target type
// ("image/png", "UTF8_STRING"; also when the owner sends it in INCR chunks),
// on a display connection of its own.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

// Whether the selection offers the target; with bytes, also reads it. The
// owner own (this process's clipboard window) is never asked: asking it would
// wait on the thread that must answer. Waits at most timeout_ms for the
// owner's answers.
bool systemclip_x11_read(unsigned long own, const char *target, std::vector<uint8_t> *bytes, int timeout_ms);
// Which of the names another program's selection lists as targets (one flag
// a name); false when this process (own) or nobody owns the selection, or
// the owner gives no list of targets in time.
bool systemclip_x11_offered(unsigned long own, const std::vector<std::string> &names, std::vector<bool> *offered,
                            int timeout_ms);
// Makes the window own the selection now (the server's time), for a write
// the toolkit claimed with the time of its last event, which the server
// refuses when another program took the selection later.
void systemclip_x11_claim(unsigned long own);
// Serves a text past one chunk from a window and a thread of its own (in
// INCR chunks) until another program takes the selection; true when it does.
// A shorter text or none stops serving: false, the toolkit's owner serves it.
bool systemclip_x11_serve(const std::string *utf8);
// Whether a served text still owns the selection, and that text.
bool systemclip_x11_served(std::string *utf8);
