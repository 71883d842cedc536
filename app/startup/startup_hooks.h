// The hook tables of the lower floors, filled by the application at start-up.
#pragma once

// Fills every hook table; the first thing qor_startup does.
void startup_fillhooks(void);
