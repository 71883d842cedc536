// The console window's entry points; no window yet.
#include "toolwindows/jqorwindow.h"

void jqorwindow_show(void) {}
// No window and no settings of its own yet: lines keep going to the ring.
void jqorwindow_shutdown(void) {}
