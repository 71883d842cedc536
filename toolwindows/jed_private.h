// The text editor window's record, shared by its object, its files and its
// frame component.
#pragma once

#include "core/objects/qor_types.h"
#include "core/runtime/sysmem.h"

class JedFrameComponent;
class JedTextEditor;

struct t_jed {
  t_object j_ob;
  void *j_obex;
  t_object *j_owner;
  t_object *j_wind;
  JedFrameComponent *j_frame;
  JedTextEditor *j_editor;  // the frame's, renewed when it rebuilds
  t_symbol *j_filename;
  t_symbol *j_title;
  t_qor_int j_path;
  double j_rect[4];
  char j_dirty;
  char j_visible;
  char j_scratch;
  t_symbol *j_fontname;
  double j_fontsize;
  char j_fontface;
  t_symbol *j_syntax;
};

// The syntax chosen by the owner's "getsyntax", else by the file's suffix.
t_symbol *jed_getsyntax(t_jed *x);
// Recomputes the syntax and rebuilds the surface when it changed.
void jed_updatesyntax(t_jed *x);
// Applies the font fields to the code editor.
void jed_applyfont(t_jed *x);
// The whole text as UTF-8 in a new handle of length + 1 bytes (length in
// *length), or null when memory runs out or there is no surface.
t_handle jed_texthandle(t_jed *x, t_qor_int *length);
// Sets file name, path and title; -1 without a surface.
t_qor_err jed_filename(t_jed *x, const char *name, t_qor_int path);
// Writes the text to the file (or the owner's "edsave" takes it): 0, -1 when
// memory runs out, else the file error (the old name and "dirty" kept).
t_qor_err jed_saveto(t_jed *x, const char *name, t_qor_int path);
// The shown editor's text replaced, character set as "settext".
t_qor_err jed_settext(t_jed *x, const char *text, t_symbol *charset);
// Find next / previous in the frame's find bar text; 1 on a hit.
t_qor_int jed_findnext(t_jed *x);
t_qor_int jed_findprev(t_jed *x);
void jed_selectline(t_jed *x, t_qor_int line);
t_qor_err jed_inserttext(t_jed *x, const char *text, t_symbol *charset);
