// The text editor window object "jed" (in "nobox"): one text in a
// syntax-coloured code editor with a find bar, a status line and error
// annotations, in a window of its own. Made with an object atom, that object
// is its owner and answers the owner protocol ("edsave", "edclose",
// "okclose", "getsyntax", ...); a second long atom with bit 0 set keeps the
// window hidden.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Registers "jed" once, then the code box class.
QOR_API void jed_initclass(void);
// The whole text as UTF-8 (valid until the next call), or null for no editor.
QOR_API const char *jed_gettext(t_object *x);
// Closes the editor as its window's close box would for a dirty text: asks
// "okclose" (3 for a scratch text, else 0, then the owner's say) and unless
// the answer is 4 frees x (the owner told "edclose"). 1 when it closed.
QOR_API t_qor_int jed_close(t_object *x);
// Registers the "codebox" box class once.
QOR_API void codebox_initclass(void);

QOR_END_C

#ifdef __cplusplus
class JedFrameComponent;
// The editor's window content, or null for no editor.
JedFrameComponent *jed_getframe(t_object *x);
#endif
