// Geometry and colour values passed between boxes, patchers and views.
#pragma once

#include "graphics/jgraphics_types.h"
