// The category list of the object explorer ("obc" box): the filtered
// catalogue as collapsible sections of rows, and the text test of the
// explorer's filter.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

QOR_API void obc_initclass(void);

// The explorer's text test. A one-character pattern matches only with
// firstletter set: the text starts with it (any case), or the character
// after the text's first "." (not its last character) is exactly it. A
// longer pattern matches anywhere in the text, any case. An empty pattern
// matches nothing.
QOR_API t_qor_int obc_searchtext(const char *text, const char *pattern, t_qor_int firstletter);

QOR_END_C
