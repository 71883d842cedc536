// A whole text read into a caller's atom array with the message-text lexer.
#include <limits.h>
#include <string.h>

#include "core/objects/atom.h"
#include "core/objects/lexer.h"

void text_toatoms(char *text, short *count, t_atom *av) {
  if (!count) return;
  *count = 0;
  if (!text || !av) return;
  const char *reading = text;
  const t_qor_int length = (t_qor_int)strlen(text);
  t_qor_int pos = 0;
  short n = 0;
  // Each atom is read aside first: the array need hold only the text's atoms.
  t_atom next;
  while (n < SHRT_MAX && readatom(nullptr, 0, &reading, &pos, length, &next)) av[n++] = next;
  *count = n;
}

void textToAtoms(char *text, short *count, t_atom *av) { text_toatoms(text, count, av); }
