// Fills the print object's pop-up hooks with the view's bubbles.
#pragma once

void patcherview_initpopups();
