// Help and reference pages: nothing to open in this edition.
#include "patcher/help.h"

void openhelp(t_symbol *) {}
void openrefpage(t_symbol *) {}
void openrefbar(t_symbol *) {}
