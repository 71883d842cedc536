// The least of the key objects: no classes and no outlets yet.
#include "internals/keys.h"

void *g_key_outlets[4];
void *g_keyup_outlets[4];

void key_initclass(void) {}    // no key class yet
void keyup_initclass(void) {}  // no keyup class yet
