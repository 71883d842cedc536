// Drawing contexts and paths: the part of the drawing API that builds and
// queries paths. A context made here has no target surface and an identity
// user matrix (no drawing, no transforms, no saved states yet).
#pragma once

#include "core/qor_export.h"
#include "core/qor_types.h"
#include "patcher/jbox_types.h"

QOR_BEGIN_C

typedef struct _jsurface t_jsurface;
typedef struct _jgraphics t_jgraphics;
typedef struct _jpath t_jpath;

// ---- Contexts (counted references, 1 at creation) --------------------------
// A context over the surface; with none, a context without target.
QOR_API t_jgraphics *jgraphics_create(t_jsurface *target);
QOR_API t_jgraphics *jgraphics_reference(t_jgraphics *g);
QOR_API void jgraphics_destroy(t_jgraphics *g);

// ---- The current path (user coordinates) -----------------------------------
QOR_API void jgraphics_new_path(t_jgraphics *g);
QOR_API void jgraphics_move_to(t_jgraphics *g, double x, double y);
QOR_API void jgraphics_line_to(t_jgraphics *g, double x, double y);
QOR_API void jgraphics_curve_to(t_jgraphics *g, double x1, double y1, double x2, double y2, double x3, double y3);
QOR_API void jgraphics_close_path(t_jgraphics *g);
// Replaces the current path by its version with rounded corners.
QOR_API void jgraphics_path_roundcorners(t_jgraphics *g, double radius);
// The current position; both outputs are required.
QOR_API void jgraphics_get_current_point(t_jgraphics *g, double *x, double *y);
// A copy of the current path, owned by the caller.
QOR_API t_jpath *jgraphics_copy_path(t_jgraphics *g);
// Bounding corners of the flattened current path; an empty path gives
// (1e9, 1e9) and (-1e9, -1e9). All four outputs are required.
QOR_API void jgraphics_fill_extents(t_jgraphics *g, double *x1, double *y1, double *x2, double *y2);

// ---- Free-standing paths -----------------------------------------------------
QOR_API void jgraphics_path_destroy(t_jpath *path);  // null is ignored
// 1 when the segment crosses the path (tolerance 1.0), else 0.
QOR_API t_atom_long jgraphics_path_intersectsline(t_jpath *path, double x1, double y1, double x2, double y2);

QOR_END_C

#ifdef __cplusplus
namespace juce {
class Path;
}
// The toolkit path a path object is.
juce::Path *jgraphics_juce_path_from_path(t_jpath *path);
#endif
