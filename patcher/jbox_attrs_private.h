// Attribute getters and setters and message entry points of the box class,
// defined beside the code they belong to.
#pragma once

#include "core/objects/qor_types.h"
#include "patcher/jbox.h"

// Declares the functions that jbox_class.cpp attaches to the box class, plus the helper that
// getters use for their result. A setter receives the atoms and their count; a getter hands both
// back through ac and av. The attr argument goes unused in the definitions in jbox_attrs.cpp.
// Since registration turns functions of different shapes into one method type, each parameter list
// has to stay in step with the way its attribute or message is called.
t_qor_err jbox_attr_set_presentation_rect(t_jbox *x, t_object *attr, t_qor_int ac, t_atom *av);
t_qor_err jbox_attr_set_patching_rect(t_jbox *x, t_object *attr, t_qor_int ac, t_atom *av);
// This setter and the next two serve write-only attributes that are declared on the patching
// rectangle's storage.
t_qor_err jbox_attr_set_rect(t_jbox *x, t_object *attr, t_qor_int ac, t_atom *av);
t_qor_err jbox_attr_set_position(t_jbox *x, t_object *attr, t_qor_int ac, t_atom *av);
t_qor_err jbox_attr_set_size(t_jbox *x, t_object *attr, t_qor_int ac, t_atom *av);
// The four position and size setters from here on each cover two of a rectangle's four values, and
// their attributes are declared as aliases of that rectangle.
t_qor_err jbox_attr_set_presentation_position(t_jbox *x, t_object *attr, t_qor_int ac, t_atom *av);
t_qor_err jbox_attr_set_patching_position(t_jbox *x, t_object *attr, t_qor_int ac, t_atom *av);
t_qor_err jbox_attr_set_presentation_size(t_jbox *x, t_object *attr, t_qor_int ac, t_atom *av);
t_qor_err jbox_attr_set_patching_size(t_jbox *x, t_object *attr, t_qor_int ac, t_atom *av);
t_qor_err jbox_attr_set_presentation(t_jbox *x, t_object *attr, t_qor_int ac, t_atom *av);
// The font setters are attached only for classes that ask for a text field or for font attributes.
t_qor_err jbox_attr_set_fontname(t_jbox *x, t_object *attr, t_qor_int ac, t_atom *av);
t_qor_err jbox_attr_set_fontface(t_jbox *x, t_object *attr, t_qor_int ac, t_atom *av);
t_qor_err jbox_attr_set_fontsize(t_jbox *x, t_object *attr, t_qor_int ac, t_atom *av);
t_qor_err jbox_attr_set_hidden(t_jbox *x, t_object *attr, t_qor_int ac, t_atom *av);
t_qor_err jbox_attr_set_textcolor(t_jbox *x, t_object *attr, t_qor_int ac, t_atom *av);
t_qor_err jbox_attr_set_hint(t_jbox *x, t_object *attr, t_qor_int ac, t_atom *av);
// Attached only when the class passes QOR_BOX_COLORATTR.
t_qor_err jbox_attr_set_color(t_jbox *x, t_object *attr, t_qor_int ac, t_atom *av);
t_qor_err jbox_attr_set_varname(t_jbox *x, t_object *attr, t_qor_int ac, t_atom *av);
t_qor_err jbox_attr_set_background(t_jbox *x, t_object *attr, t_qor_int ac, t_atom *av);
t_qor_err jbox_attr_set_ignoreclick(t_jbox *x, t_object *attr, t_qor_int ac, t_atom *av);
t_qor_err jbox_attr_set_annotation(t_jbox *x, t_object *attr, t_qor_int ac, t_atom *av);
t_qor_err jbox_attr_set_opaque(t_jbox *x, t_object *attr, t_qor_int ac, t_atom *av);
t_qor_err jbox_attr_set_editactive(t_jbox *x, t_object *attr, t_qor_int ac, t_atom *av);
t_qor_err jbox_attr_set_useimagebuffer(t_jbox *x, t_object *attr, t_qor_int ac, t_atom *av);

t_qor_err jbox_attr_get_textcolor(t_jbox *x, t_object *attr, t_qor_int *ac, t_atom **av);
t_qor_err jbox_attr_get_hint(t_jbox *x, t_object *attr, t_qor_int *ac, t_atom **av);
t_qor_err jbox_attr_get_annotation(t_jbox *x, t_object *attr, t_qor_int *ac, t_atom **av);
t_qor_err jbox_attr_get_qorclass(t_jbox *x, t_object *attr, t_qor_int *ac, t_atom **av);
t_qor_err jbox_attr_get_object(t_jbox *x, t_object *attr, t_qor_int *ac, t_atom **av);
t_qor_err jbox_attr_get_qorfilename(t_jbox *x, t_object *attr, t_qor_int *ac, t_atom **av);
t_qor_err jbox_attr_get_description(t_jbox *x, t_object *attr, t_qor_int *ac, t_atom **av);
// Neighbours are taken from the order of the patcher's p_boxes list.
t_qor_err jbox_attr_get_nextobject(t_jbox *x, t_object *attr, t_qor_int *ac, t_atom **av);
t_qor_err jbox_attr_get_prevobject(t_jbox *x, t_object *attr, t_qor_int *ac, t_atom **av);
// The inlet and outlet counts and the outlet types are read-only attributes, yet they are marked
// to be saved.
t_qor_err jbox_attr_get_numinlets(t_jbox *x, t_object *attr, t_qor_int *ac, t_atom **av);
t_qor_err jbox_attr_get_numoutlets(t_jbox *x, t_object *attr, t_qor_int *ac, t_atom **av);
t_qor_err jbox_attr_get_outlettype(t_jbox *x, t_object *attr, t_qor_int *ac, t_atom **av);

// Messages.
t_qor_err jbox_message(t_jbox *x, t_symbol *s, long argc, t_atom *argv);
// Serves two messages, "help" and "reference".
t_qor_err jbox_help(t_jbox *x, t_symbol *s, long argc, t_atom *argv);
t_qor_err jbox_openquery(t_jbox *x, t_symbol *s, long argc, t_atom *argv);
// Registered as A_GIMMERET, as is the next one, hence the extra rv atom for the answer.
t_qor_err jbox_subpatcher(t_jbox *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
t_qor_err jbox_understands(t_jbox *x, t_symbol *s, long argc, t_atom *argv, t_atom *rv);
void *jbox_bpupdate(t_jbox *x, void *arg);
void jbox_dump(t_jbox *x);
// This and the next are registered only for classes with a text field.
void jbox_measuretext_message(t_jbox *x, t_symbol *which, t_qor_int *lines, double *ratio);
void jbox_fontfixwidth_message(t_jbox *x, t_symbol *which, t_qor_int linecount, double *ratio);

// Fills a getter's result with n atoms (allocating when the caller gave none).
t_qor_err jbox_attr_result(t_qor_int n, t_qor_int *ac, t_atom **av);
