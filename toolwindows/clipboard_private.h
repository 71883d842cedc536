// The parts of the "clipboard" class kept in files of their own.
#pragma once

struct mclass;

// Adds "newfrom" (clipboard_newfrom.cpp).
void clipboard_addnewfrom(struct mclass *c);
