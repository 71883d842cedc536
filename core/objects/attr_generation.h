// A count that moves whenever an attribute may answer differently: an
// attribute added to or taken from an object (an attribute's own attributes
// included), an object's table of own attributes or its extension replaced,
// an attribute with its own storage set or resized, an attribute's getter,
// get filter or type replaced, or an attribute freed. Values, tables and
// methods move it once the change is made (a value's storage: under its
// lock), so that a reader on another thread that saw the new count sees it.
// A reader that keeps answers read from attribute objects makes them again
// once the count moved.
#pragma once

#include <stdint.h>

uint32_t attr_generation();
void attr_generation_bump();

struct object;
// Whether attr is an attribute of the class "attribute" read from its own
// storage alone (its own getter, no get filter): an answer read from it holds
// while the count stays.
bool attr_reads_own_storage(struct object *attr);
