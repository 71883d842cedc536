// No editor windows exist yet: these open nothing.
#include "toolwindows/texteditor.h"

void jed_binbuf(struct binbuf *) {}
void jed_openfile(const char *, short) {}
