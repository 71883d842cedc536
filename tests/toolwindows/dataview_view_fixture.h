// A data view test table: rows with a name, a count, a check state, a
// choice among three, a file, notes and a font, a client answering their
// cells and logging the changes it is sent, and the data view's component
// in a window component.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/startup/patcher_api_init.h"
#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/attr.h"
#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "toolwindows/datatablecomponents.h"
#include "toolwindows/dataviewcomponent.h"
#include "toolwindows/jdataview.h"
#include "toolwindows/jdataview_private.h"

namespace dataview_view {

// Gives tests a small data view and a record of what it sends its client. A Table builds the Row
// objects, hands their addresses to the data view and puts the view's component in a Window. The
// view then calls the Client's methods by message name with a Row pointer. These read and write
// that Row, and those that report an action also append a line to the log in heard(). Making a
// Table clears this log, which all tables share, so a test reads it before making the next one.
const char *const kPicks[] = {"one", "two", "three"};

// The data view knows a row by its address, so a Row must stay where it is once a Table has handed
// it over.
struct Row {
  std::string name;
  t_qor_int count = 5;
  t_qor_int check = 0;
  t_qor_int pick = 0;
  double level = 0.5;
  bool editable = true;
  // Of the "menu" column: its options, how many of the three choices the
  // client offers, and its value.
  t_qor_int menuOptions = 0, menuItems = 3, menuValue = 0;
  std::vector<t_atom> values;  // of the "units" column: numbers and a unit
  // Red, green, blue and alpha from 0 to 1; a new row is opaque black.
  double colour[4] = {0, 0, 0, 1};
  t_object *object = nullptr;  // what dragging the row drags
  // Of the "file" and "notes" text columns and the "font" menu column.
  std::string text, font, description;
  std::vector<t_qor_uint> fileTypes;  // what "choose" accepts
};

// The object header must stay first, since Client pointers are cast to t_object pointers and back.
struct Client {
  t_object ob;
  char modal;  // set by the data view around an editor window's modal loop
};

// The atoms' texts joined by spaces, symbols as they are.
std::string joined(t_qor_int count, t_atom *values) {
  std::string s;
  for (t_qor_int i = 0; i < count; i++) {
    // The space goes before each atom but the first, so a single atom comes out bare and a count
    // of 0 gives an empty string.
    if (i) s += " ";
    s += atom_gettype(values + i) == A_SYM ? atom_getsym(values + i)->s_name : atom_string(values + i);
  }
  return s;
}

// Returns a reference to the one log, made on the first call, so that client methods append to the
// same vector that tests compare and clear.
std::vector<std::string> &heard() {
  static std::vector<std::string> log;
  return log;
}

// A column not listed here gets an empty text.
void *cl_getcelltext(Client *, t_symbol *col, Row *row, char *text, t_qor_int size) {
  // gensym gives one pointer per name, so comparing pointers compares names here and in the
  // methods below.
  std::string t = col == gensym("name") ? row->name
                  : col == gensym("count") ? std::to_string(row->count)
                  : col == gensym("pick")  ? kPicks[row->pick]
                  : col == gensym("file") || col == gensym("notes") ? row->text
                                                                    : "";
  // snprintf cuts a text longer than the buffer and still ends it with a null.
  snprintf(text, (size_t)size, "%s", t.c_str());
  return nullptr;
}

// For the "units" column, *count is the room in values on entry; on return it is the number of
// atoms written. Single-value columns fall through to the shared count of 1 at the end, and an
// unlisted column leaves both arguments untouched.
void *cl_getcellvalue(Client *, t_symbol *col, Row *row, t_qor_int *count, t_atom *values) {
  if (col == gensym("check"))
    atom_setlong(values, row->check);
  else if (col == gensym("count"))
    atom_setlong(values, row->count);
  else if (col == gensym("level"))
    atom_setfloat(values, row->level);
  else if (col == gensym("menu"))
    atom_setlong(values, row->menuValue);
  else if (col == gensym("pick"))
    atom_setsym(values, gensym(kPicks[row->pick]));
  else if (col == gensym("font")) {
    // No font is reported as no value at all, not as an empty symbol.
    if (row->font.empty()) {
      *count = 0;
      return nullptr;
    }
    atom_setsym(values, gensym(row->font.c_str()));
  }
  else if (col == gensym("colour")) {
    for (int i = 0; i < 4; i++) atom_setfloat(values + i, row->colour[i]);
    *count = 4;
    return nullptr;
  } else if (col == gensym("units")) {
    // Copies no more than the caller has room for: 20 stored values with room for 16 give 16.
    const size_t n = std::min(row->values.size(), (size_t)*count);
    for (size_t i = 0; i < n; i++) values[i] = row->values[i];
    *count = (t_qor_int)n;
    return nullptr;
  } else
    return nullptr;
  *count = 1;
  return nullptr;
}

// Logs the change, then stores it in the row, so that the next getcellvalue or getcelltext answers
// with the new value.
void *cl_setvalue(Client *, t_symbol *col, Row *row, t_qor_int count, t_atom *values) {
  // An empty value is neither logged nor stored.
  if (count < 1) return nullptr;
  // Text columns log their whole text. The others log just the last atom, so "10 ms" sent to
  // "units" is logged as "value units ms".
  const bool whole = col == gensym("file") || col == gensym("notes") || col == gensym("font");
  heard().push_back(std::string("value ") + col->s_name + " " +
                    (whole ? joined(count, values) : std::string(atom_string(values + count - 1))));
  if (col == gensym("check")) row->check = atom_getlong(values);
  if (col == gensym("count")) row->count = atom_getlong(values);
  if (col == gensym("level")) row->level = atom_getfloat(values);
  // Replaces the whole list, unit included, so the row can end up with more or fewer values than
  // before.
  if (col == gensym("units")) row->values.assign(values, values + count);
  if (col == gensym("colour"))
    for (int i = 0; i < 4 && i < count; i++) row->colour[i] = atom_getfloat(values + i);
  if (col == gensym("file") || col == gensym("notes")) row->text = joined(count, values);
  if (col == gensym("font")) row->font = joined(count, values);
  // Looks for the last atom among the three choices; a symbol that is none of them leaves the pick
  // as it was.
  if (col == gensym("pick"))
    for (int i = 0; i < 3; i++)
      if (atom_getsym(values + count - 1) == gensym(kPicks[i])) row->pick = i;
  return nullptr;
}

// Logged separately from the value, so a test can check that an edit is framed as begin, value,
// end.
void *cl_begin(Client *, t_symbol *col, void *) {
  heard().push_back(std::string("begin ") + col->s_name);
  return nullptr;
}

void *cl_end(Client *, t_symbol *col, void *) {
  heard().push_back(std::string("end ") + col->s_name);
  return nullptr;
}

// Chooses the component for a cell. Menus take their options from the row, so a test can vary
// them; text cells take theirs from the column, and a column not named here, such as "pick",
// becomes a value list.
void *cl_rowcomp(Client *, t_symbol *col, Row *row, t_qor_int *kind, t_qor_int *options) {
  if (col == gensym("menu") || col == gensym("font")) {
    *kind = QOR_CELL_MENU;
    *options = row->menuOptions;
    return nullptr;
  }
  if (col == gensym("colour")) {
    *kind = QOR_CELL_COLOR;
    *options = 0;
    return nullptr;
  }
  *kind = QOR_CELL_TEXT;
  *options = col == gensym("count")   ? QOR_CELLOPT_INTDRAG
             : col == gensym("level") ? QOR_CELLOPT_FLOATDRAG
             : col == gensym("units") ? QOR_CELLOPT_UNITS
             : col == gensym("file")  ? QOR_CELLOPT_BUTTON | QOR_CELLOPT_CHOOSE | QOR_CELLOPT_1
             : col == gensym("notes") ? QOR_CELLOPT_BUTTON | QOR_CELLOPT_EDITWINDOW | QOR_CELLOPT_1
                                      : QOR_CELLOPT_VALUELIST;
  return nullptr;
}

// A custom column menu: "first", a separator, "second" (disabled), "third".
void *cl_columnmenu(Client *, t_symbol *, Row *, t_qor_int *count, t_atom **items, char **enabled) {
  const char *const names[] = {"first", "-", "second", "third"};
  *count = 4;
  *items = (t_atom *)sysmem_newptr(4 * sizeof(t_atom));
  *enabled = (char *)sysmem_newptr(4);
  // The separator counts as an item: "second" is at index 2, and that is the one flag cleared.
  for (int i = 0; i < 4; i++) {
    atom_setsym(*items + i, gensym(names[i]));
    (*enabled)[i] = i != 2;
  }
  return nullptr;
}

// Stores nothing in the row; the log line, such as "menu name Apple 3", is the only trace of the
// choice.
void *cl_columnmenuresult(Client *, t_symbol *col, Row *row, t_qor_int item) {
  heard().push_back(std::string("menu ") + col->s_name + " " + row->name + " " + std::to_string(item));
  return nullptr;
}

// The types "choose" accepts, in an array the view frees.
void *cl_getcellfiletypes(Client *, t_symbol *, Row *row, t_qor_int *count, t_qor_uint **types, char *allocated) {
  *count = (t_qor_int)row->fileTypes.size();
  *types = (t_qor_uint *)sysmem_newptr(sizeof(t_qor_uint) * (row->fileTypes.size() + 1));
  // The block has one element more than the row's types, so that an empty list still asks for a
  // nonzero size.
  std::copy(row->fileTypes.begin(), row->fileTypes.end(), *types);
  *allocated = 1;
  return nullptr;
}

// Without a description the caller's buffer is left as it came.
void *cl_getcelldescription(Client *, t_symbol *, Row *row, char *text) {
  if (!row->description.empty()) snprintf(text, 2048, "%s", row->description.c_str());
  return nullptr;
}

void *cl_getrowobject(Client *, Row *row) { return row ? row->object : nullptr; }

// Methods return a pointer, so the yes or no travels as the integer 1 or 0 cast to one.
void *cl_getcelleditable(Client *, t_symbol *, Row *row) { return (void *)(intptr_t)(row->editable ? 1 : 0); }

// Only records that a sort was asked for; the rows vector keeps its order.
void *cl_sortdata(Client *, t_symbol *col, void *) {
  heard().push_back(std::string("sortdata ") + col->s_name);
  return nullptr;
}

// A sort order test: nonzero keeps a before b.
t_qor_int cl_compare(void *a, void *b) { return ((Row *)a)->name <= ((Row *)b)->name; }

// Offers the first n choices. menuItems must not exceed 3, the length of kPicks. The enabled and
// current arguments may be null and are then skipped.
void *cl_getcellmenu(Client *, t_symbol *col, Row *row, t_qor_int *count, t_atom *items, char **enabled,
                     t_qor_int *current) {
  const t_qor_int n = col == gensym("menu") ? row->menuItems : 3;
  for (int i = 0; i < n; i++) atom_setsym(items + i, gensym(kPicks[i]));
  *count = n;
  if (enabled) *enabled = nullptr;
  if (current) *current = row->pick;
  return nullptr;
}

// The class is built and registered inside a static's initialiser, so this happens once however
// many tables ask for it.
t_class *client_class() {
  static t_class *c = [] {
    t_class *k = class_new("dvguiclient", nullptr, nullptr, sizeof(Client), nullptr, 0);
    // The data view finds methods by these names. Some are also given to columns by name, in
    // addColumn or by a test, so renaming one means changing it there too.
    class_addmethod(k, QOR_METHOD(cl_getcelltext), "getcelltext", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(cl_getcellvalue), "getcellvalue", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(cl_setvalue), "setvalue", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(cl_begin), "begin", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(cl_end), "end", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(cl_rowcomp), "rowcomp", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(cl_getcellmenu), "getcellmenu", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(cl_getcelleditable), "getcelleditable", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(cl_getrowobject), "getrowobject", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(cl_columnmenu), "columnmenu", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(cl_columnmenuresult), "columnmenuresult", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(cl_sortdata), "sortdata", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(cl_compare), "compare", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(cl_getcellfiletypes), "getcellfiletypes", A_CANT, 0);
    class_addmethod(k, QOR_METHOD(cl_getcelldescription), "getcelldescription", A_CANT, 0);
    class_addattr(k, attr_offset_new("modal", gensym("char"), 0, nullptr, nullptr, offsetof(Client, modal)));
    class_register(gensym("nobox"), k);
    return k;
  }();
  return c;
}

// Fills its whole area because Table marks it opaque, and JUCE expects an opaque component to
// paint every pixel.
class Window : public juce::Component {
 public:
  void paint(juce::Graphics &g) override { g.fillAll(juce::Colours::white); }
};

// A data view of the rows with the columns asked for, shown on the desktop.
struct Table {
  // The data view holds pointers into this vector: don't add, remove or reorder rows after the
  // constructor.
  std::vector<Row> rows;
  t_jdataview *dv = nullptr;
  Client *client = nullptr;
  // Deleted by the destructor. A test that deletes it earlier must set this to null.
  DataViewComponent *view = nullptr;
  std::unique_ptr<Window> window;
  t_jdataview_section *section = nullptr;

  Table(std::vector<std::string> names, std::vector<const char *> columns) {
    jpatcher_api_init();
    heard().clear();
    // All rows are in place before their addresses are taken below, since push_back may move the
    // earlier ones.
    for (std::string &n : names) rows.push_back(Row{n});
    dv = jdataview_new();
    client = (Client *)object_alloc(client_class());
    jdataview_setclient(dv, (t_object *)client);
    jdataview_setkeyfocusable(dv, 1);
    for (const char *name : columns) addColumn(name);
    std::vector<void *> refs;
    for (Row &r : rows) refs.push_back(&r);
    jdataview_addrows(dv, (t_qor_int)refs.size(), refs.data());
    section = jdataview_getnthsection(dv, 0);
    DataViewComponent::install();  // other tests put their own views in place
    jdataview_patchervis(dv, nullptr, nullptr);
    // The view is created by the call above, so it can only be fetched now; the cast gives null
    // for any other kind of component.
    view = dynamic_cast<DataViewComponent *>(jdataview_firstview(dv)->getComponent());
    window = std::make_unique<Window>();
    window->setOpaque(true);
    window->addAndMakeVisible(view);
    window->setBounds(40, 40, 640, 480);
    view->setBounds(window->getLocalBounds());
  }
  // The window doesn't own its child, so the view is deleted separately, which does nothing if a
  // test has set it to null. The client goes last because deleting a view with an open editor can
  // still send it a value.
  ~Table() {
    object_free(dv);
    window.reset();
    delete view;
    object_free(client);
  }

  // A column of the kind its name says: "name" sorts and is searched,
  // "check" holds check boxes, others ("colour" a swatch, "font" a font menu, "file" a
  // "choose" button, "notes" an "edit" button) ask the client for their components.
  void addColumn(const char *name) {
    t_jcolumn *c = jdataview_addcolumn(dv, gensym(name), nullptr);
    jcolumn_setlabel(c, gensym(name));
    jcolumn_setmaxwidth(c, 200);
    jcolumn_setwidth(c, 120);
    if (!strcmp(name, "name")) {
      jcolumn_setsortable(c, 1);
      jdataview_setsearchcolumn(dv, c);
    } else if (!strcmp(name, "check")) {
      jcolumn_setcheckbox(c, gensym("setvalue"));
    } else {
      // The component is asked for row by row through cl_rowcomp, so row fields it reads must be
      // set before the cell is made.
      jcolumn_setrowcomponentmsg(c, gensym("rowcomp"));
    }
    // strcmp is nonzero for every name but "name", so all other columns send their edits as begin,
    // setvalue, end.
    if (strcmp(name, "name")) jcolumn_setvaluemsg(c, gensym("setvalue"), gensym("begin"), gensym("end"));
  }

  HierarchicalTableListBox *list() const { return view->getListBox(); }
  int columnId(const char *name) { return (int)jdataview_colname2id(dv, gensym(name)); }
  juce::Point<int> cellCentre(const char *col, int row) {
    // Asks for the cell in the list's own coordinates, which localPointToGlobal then turns into a
    // screen position.
    const juce::Rectangle<int> r = list()->getSectionCellPosition(section, columnId(col), row, true);
    return list()->localPointToGlobal(r.getCentre());
  }
  // The index follows the displayed order, not that of rows: with Cherry, Apple, Banana sorted by
  // name, rowAt(0) is rows[1].
  Row *rowAt(int index) { return (Row *)jdataview_id2row(dv, section, index); }
  template <class T>
  T *cellComponent(const char *col, int row) {
    // Null if the cell has no component or one of another type, so tests check the result before
    // using it.
    return dynamic_cast<T *>(list()->getSectionCellComponent(section, columnId(col), row));
  }
};

}  // namespace dataview_view
