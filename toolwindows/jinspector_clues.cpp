// The inspector's hints, the font target it hands the font panel, and
// copying an attribute to the clipboard.
#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/dictionary.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate.h"
#include "patcher/refpage.h"
#include "toolwindows/jinspector.h"

namespace {

// The attribute's reference description, or null.
const char *description_of(t_attreditor *row) {
  t_object *o = objectlist_getfirst(row->list);
  // Rows for box attributes are described on the "jbox" page, because those attributes are common
  // to all boxes and not specific to the object's class.
  t_dictionary *info =
      row->boxattr ? object_refpage_get_class_info_fromclassname(gensym("jbox")) : object_refpage_get_class_info(o);
  if (!info) info = object_refpage_get_fallback_dictionary_item(o);
  t_object *attrs = nullptr, *entry = nullptr;
  const char *text = nullptr;
  // Walks from "attributes" to the entry with the row's name and then to its "description". The
  // lookups return nonzero on failure, so a missing step ends the walk and text stays null.
  if (info && !dictionary_getdictionary(info, gensym("attributes"), &attrs) && attrs &&
      !dictionary_getdictionary((t_dictionary *)attrs, row->name, &entry) && entry)
    dictionary_getstring((t_dictionary *)entry, gensym("description"), &text);
  return text;
}

}  // namespace

void jinspector_columnheaderclue(t_jinspector *, t_jcolumn *c, t_qor_int, const char **classname, const char **name,
                                 char *reference) {
  if (!c || !classname || !name || !reference) return;
  // A column that is neither "attrname" nor "name" is treated as the value column.
  t_symbol *col = jcolumn_getname(c);
  *classname = "inspector";
  *name = col == gensym("attrname") ? "attrnameheader" : col == gensym("name") ? "nameheader" : "valueheader";
  *reference = 1;
}

void jinspector_cell_clue(t_jinspector *x, t_symbol *col, t_attreditor *row, const char **headline, const char **text,
                          char *reference, char *) {
  if (!row || !headline || !text || !reference || col == gensym("tool")) return;
  const char *description = description_of(row);
  // With no description but lookup allowed, the class and attribute names are handed over instead,
  // and reference is set to 1 to say that they are keys to look up. In the other case it is 0 and
  // the strings are the words to show.
  if (!description && x->cluelookupattr) {
    *headline = (x->clueclass ? x->clueclass : gensym("inspector"))->s_name;
    *text = row->name->s_name;
    *reference = 1;
    return;
  }
  *headline = object_attr_getlabel(objectlist_getfirst(row->list), row->name)->s_name;
  *text = description ? description : str_tr("No reference description available");
  *reference = 0;
}

void jinspector_getfonttarget(t_jinspector *x, t_qor_int *count, t_atom **objects, t_object **view) {
  if (!count || !objects) return;
  *count = 0;
  *objects = nullptr;
  // Both outputs were cleared first, so they are defined even if the list adds nothing. The view
  // is written only when there is a controller to ask.
  objectlist_toatoms(x->inspectees, count, objects);
  if (view && x->controller) object_method(x->controller, gensym("getfontview"), view);
}

void jinspector_copy(t_jinspector *x) {
  t_attreditor *row = nullptr;
  if (jinspector_getselected(x, &row) || !row) return;
  // Selected text in a cell takes precedence: then just that text is copied and not the attribute.
  if (jinspector_textselected(x, 0)) {
    if (x->dv) jdataview_cellcopy(x->dv);
    return;
  }
  t_qor_int n = 0;
  t_atom *value = nullptr;
  object_attr_getvalueof(objectlist_getfirst(row->list), row->name, &n, &value);
  if (n > 0 && value) {
    // The clipboard gets two levels, an outer dictionary whose "attributes" entry holds the name
    // and its value, for example attributes, then fontsize, then 12.
    t_dictionary *attrs = dictionary_new(), *outer = dictionary_new();
    dictionary_appendatoms(attrs, row->name, n, value);
    dictionary_appenddictionary(outer, gensym("attributes"), (t_object *)attrs);
    if (t_object *clip = (t_object *)object_new(gensym("nobox"), gensym("clipboard"))) {
      object_method(clip, gensym("fromdictionary"), outer);
      object_free(clip);
    }
    object_free(outer);  // frees the inner dictionary with it
  }
  // Outside the block above because a value array may have been returned even when its count is 0.
  if (value) sysmem_freeptr(value);
}
