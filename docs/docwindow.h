// Documentation windows: a page named by a URL or a document name, shown with
// an optional style.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"
#include "core/runtime/filehandle.h"

QOR_BEGIN_C

// Shows the page in the front documentation window, or in a new one when
// newwindow is nonzero or none exists; answers that window.
QOR_API t_object *docwindow_open(t_symbol *url, t_symbol *style, t_qor_int newwindow);
// The front documentation window (null when none), its page and its style
// (null when none was given).
QOR_API t_object *docwindow_front(void);
QOR_API t_symbol *docwindow_geturl(t_object *window);
QOR_API t_symbol *docwindow_getstyle(t_object *window);
// Searches the documentation in the file database and writes a result
// page: its native path, or null when no page was written.
QOR_API t_symbol *docwindow_result_page(const char *text);
// The window's patcher and its web view box (null when none).
QOR_API t_object *docwindow_patcher(t_object *window);
QOR_API t_object *docwindow_webbox(t_object *window);
// Registers the classes "docwindow" and "docstyle" and the five styles; once.
QOR_API void docwindow_initclass(void);
// Writes the search result page of the text and points the window's web
// view at it (nothing without a page).
QOR_API void docwindow_generate_result_page(t_object *window, const char *text);
// Writes the line and a newline to the file and adds the bytes written to
// the count.
QOR_API void docwindow_writeline(t_filehandle fh, t_qor_size *count, const char *line);
// Writes the list of one vignette, tutorial or reference section of the
// result rows: a linked name and an excerpt of each row whose file is found.
QOR_API void docwindow_writeresults(t_filehandle fh, t_qor_size *count, t_object *result, const char *text);
// The five window rectangle preferences, one per kind.
QOR_API void docwindow_definepreferences(void);
// How many documentation windows exist.
QOR_API t_qor_int docwindow_count(void);

QOR_END_C
