// The tab action menu of a patcher view: the interface menu
// "tab_actionmenu", its enumerated commands expanded into the documents and
// objects the view offers.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

// Pops the menu up at the screen point and sends the chosen command's
// message to the view (with an expanded line's name and kind); returns when
// the menu has closed. The text is not used.
QOR_API void tabmenu_popup(t_object *view, const char *text, t_qor_int x, t_qor_int y);

QOR_END_C
