// The drawing API: contexts, paths, colours and patterns, fonts and text,
// image surfaces and SVG drawings.
#pragma once

#include "graphics/jgraphics_color.h"
#include "graphics/jgraphics_context.h"
#include "graphics/jgraphics_path.h"
#include "graphics/jgraphics_surface.h"
#include "graphics/jgraphics_text.h"
#include "graphics/jgraphics_types.h"
