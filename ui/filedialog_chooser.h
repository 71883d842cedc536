// The file dialogs of the file layer drawn with the toolkit's file chooser.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Installs the chooser as the file dialog handler. Without a display each
// dialog answers cancelled.
QOR_API void filedialog_installchooser(void);

QOR_END_C
