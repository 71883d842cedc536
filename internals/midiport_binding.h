// The port look-ups the MIDI objects share: choosing a port by its name or
// abbreviation, and the port that replaces a deleted one.
#pragma once

#include "core/objects/symbol.h"
#include "internals/sysmidi.h"

// The port `name` names (input or output side), with its abbreviation letter;
// false when nothing is named so, leaving the outputs alone.
inline bool midiport_named(t_symbol *name, t_qor_int input, t_sysmidi_port **port, t_qor_int *abbrev) {
  t_qor_int letter = 0, found = 0;
  const t_qor_int id = sysmidi_parseport(name, input, &letter, &found);
  if (!found) return false;
  *port = sysmidi_idtoport(id, input);
  *abbrev = letter;
  return true;
}

// After a port is deleted: the port of the same abbreviation, else the first.
inline t_sysmidi_port *midiport_replacement(t_qor_int abbrev, t_qor_int input) {
  t_sysmidi_port *port = abbrev ? sysmidi_abbrevtoport(abbrev, input) : nullptr;
  return port ? port : sysmidi_indextoport(0, input);
}
