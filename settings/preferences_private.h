// State shared by the registry, its table of preferences and the preference
// file: the `qor` class and object, the restored dictionaries and the
// built-in defaults flag.
#pragma once

#include "core/objects/dictionary.h"
#include "core/objects/qor_types.h"

struct mclass;

namespace qor_prefs {

// Set once by preferences_qorclass.
void set_class(struct mclass *c);
// The `qor` object (null before it is made).
t_object *receiver();
// The dictionary read from the preference file and its "preferences" entry,
// held from start-up to shutdown; null otherwise.
void hold_restored(t_dictionary *d, t_dictionary *sub);
t_dictionary *restored();
t_dictionary *restored_sub();
// True while preferences_defaults runs.
bool applying_defaults();
// Adds "category", "label", "style", "invisible" and "save" as a definition
// asks (nulls leave an attribute-attribute out).
void add_definition_attrs(struct mclass *c, const char *name, const char *label, const char *style,
                          const char *category, t_qor_int flags);

}  // namespace qor_prefs
