// Drops into a patcher. Boxes are described by dictionaries built key by key,
// so a dragged name always stays one value, whatever characters it holds.
#include "patcher/jpatcher_drag.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/files/locatefile.h"
#include "core/files/prototype.h"
#include "core/files/soundfile.h"
#include "core/objects/atom.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate.h"
#include "patcher/accessors.h"
#include "patcher/bpatcher.h"
#include "patcher/boxids.h"
#include "patcher/controller.h"
#include "patcher/jpatcher.h"
#include "patcher/jpatcher_private.h"
#include "patcher/jdrag.h"
#include "patcher/toolwindows_services.h"

namespace {

// Decides which actions a patcher offers for a dragged item and holds the handlers that carry them
// out. jpatcher_acceptsdrag matches the item's role to a table, and jpatcher_dragadd hands the
// table's rows to the drag object, each as a message name, a label and an optional argument.
// jpatcher_drag_initclass registers handlers on the patcher class under those same message names,
// so a row and its handler are tied together only by spelling. A drop goes through
// jpatcher_dragdrop to jdrag_process_drop. The handlers read the item back from the drag object by
// index and then create boxes, paste or open files, or set a colour.
#define M(f) (QOR_METHOD(f))

// Symbols are interned, so equal text gives the same pointer; the name tests below compare
// pointers and rely on this.
t_symbol *sym(const char *s) { return gensym(s); }

using action_table = t_jpatcher_dragtable;

// Each row holds the message name, the label and an argument symbol for the handler. Rows left out
// are zero-filled, and jpatcher_dragadd takes a null message as the end of the table. A message
// name must match one registered in jpatcher_drag_initclass.
const action_table kObject = {{{"drag_object_new", "Create a new instance of %s", nullptr}}};
// Chosen when the dragged attribute object has no "getformat" method, so it offers neither the
// pattern action, which needs that method, nor the current values.
const action_table kDocumentedAttribute = {{
    {"drag_attr_attrui", "Create an attrui object with this attribute", nullptr},
    {"drag_attr_noargs", "Create a message box with this attribute name", nullptr}}};
const action_table kAttribute = {{
    {"drag_attr_attrui", "Create an attrui object with this attribute", nullptr},
    {"drag_attr_dollarargs", "Create a message box with this attribute", nullptr},
    {"drag_attr_values", "Create a message box with this attribute's current values", nullptr}}};
const action_table kMessage = {{{"drag_message", "Create a message box with this message name", nullptr}}};
const action_table kPatcher = {{
    {"drag_patcher_abstraction", "Create an instance of %s as an abstraction", nullptr},
    {"drag_patcher_subpatcher", "Create a subpatcher with the contents of %s", nullptr},
    {"drag_patcher_insert", "Insert the contents of %s into the patcher", nullptr},
    {"drag_patcher_bpatcher", "Create a bpatcher with the contents of %s", nullptr},
    {"drag_patcher_open", "Open %s in a new window", nullptr}}};
const action_table kPrototype = {{{"drag_prototype", "Create a new instance of the %s prototype", nullptr}}};
const action_table kClipping = {{{"drag_clipping_patcher", "Insert the contents of %s into the patcher", nullptr},
                                {"drag_clipping_bpatcher", "Create a bpatcher with the contents of %s", nullptr}}};
const action_table kImage = {{{"drag_image_fpic", "Create an fpic object that loads %s", nullptr},
                             {"drag_image_embedded", "Create an embedded image from %s", nullptr},
                             {"drag_file_message", "Create a message box with 'read %s'", "read"}}};
// drag_file_message is shared by several tables; the third column tells it which word starts the
// message, here "open" and elsewhere "read" or "plug".
const action_table kAudioFile = {{{"drag_audiofile_sfplay", "Create an sfplay~ object with %s", nullptr},
                                 {"drag_audiofile_buffer", "Create a buffer~ object with %s", nullptr},
                                 {"drag_file_message", "Create a message box with 'open %s'", "open"}}};
const action_table kSpectral = {{{"drag_patcher_pfft", "Create a pfft~ object with %s", nullptr}}};
const action_table kPoly = {{{"drag_patcher_poly", "Create a poly~ object with %s", nullptr}}};
const action_table kAudioPlugin = {{{"drag_audioplugin_vst", "Create a vst~ object with %s", nullptr},
                                   {"drag_file_message", "Create a message box with 'plug %s'", "plug"}}};
const action_table kMovie = {{{"drag_movie_qtmovie", "Create an vyx.qt.movie object that loads %s", nullptr},
                             {"drag_movie_imovie", "Create an imovie object with %s", nullptr},
                             {"drag_file_message", "Create a message box with 'read %s'", "read"}}};
const action_table kScript = {{{"drag_javascript_jsui", "Create a jsui object that loads %s", nullptr},
                              {"drag_javascript_js", "Create a js object that loads %s", nullptr}}};
const action_table kText = {{{"drag_text_text", "Create a text object that loads %s", nullptr},
                            {"drag_file_message", "Create a message box with 'read %s'", "read"}}};
const action_table kShader = {{{"drag_shader_slab", "Create a vyx.gl.slab object that loads %s", nullptr},
                              {"drag_shader_shader", "Create a vyx.gl.shader object that loads %s", nullptr}}};
const action_table kBrovDsp = {{{"drag_brovdsp", "Create a brov~ object with %s", nullptr}}};
const action_table kBrovVyx = {{{"drag_brovvyx", "Create a vyx.brov object with %s", nullptr}}};
const action_table kWebPage = {{{"drag_webpage_zuve", "Create a web browser object that loads %s", nullptr}}};
const action_table kFolder = {{
    {"drag_folder_umenu", "Create a umenu object populated with the contents of %s", nullptr},
    {"drag_folder_folder", "Create a folder object that loads %s", nullptr}}};
const action_table kFile = {{{"drag_file_message", "Create a message box with 'read %s'", "read"}}};
const action_table kColor = {{{"drag_color_bg", "Set the background color", nullptr},
                             {"drag_color_editingbg", "Set the editing background color", nullptr}}};
// This table and the next are reached only through jpatcher_acceptsdrag_locked; their roles are
// absent from kRoles, so an unlocked patcher does not look for them.
const action_table kModule = {{{"drag_module", "Insert the contents of %s in module mode", nullptr}}};
const action_table kPatcherModule = {{{"drag_patchermodule", "Create a bpatcher with %s in module mode", nullptr}}};

// Roles in the order they are tried; the attribute role is handled apart.
struct role_row {
  // The alias is a second role name that leads to the same table, or null when there is none.
  const char *role, *alias;
  const action_table *table;
};
// The first matching row wins, so order matters for an item that answers to several roles: one
// that matches both "imagefile" and "file" gets the image actions, because "file" stands near the
// end. A new specific file role belongs before "file".
const role_row kRoles[] = {
    {"message", nullptr, &kMessage},          {"patcher", "helpfile", &kPatcher},
    {"object", nullptr, &kObject},            {"prototype", nullptr, &kPrototype},
    {"clipping", nullptr, &kClipping},        {"imagefile", "vectorimagefile", &kImage},
    {"audiofile", nullptr, &kAudioFile},      {"pfft_patcher", nullptr, &kSpectral},
    {"poly_patcher", nullptr, &kPoly},        {"audioplugin", nullptr, &kAudioPlugin},
    {"moviefile", nullptr, &kMovie},          {"javascript", nullptr, &kScript},
    {"textfile", nullptr, &kText},            {"shader", nullptr, &kShader},
    {"brovdsp", nullptr, &kBrovDsp},          {"brovvyx", nullptr, &kBrovVyx},
    {"webpage", nullptr, &kWebPage},          {"folder", nullptr, &kFolder},
    {"file", nullptr, &kFile},                {"color", nullptr, &kColor},
};

// The translated format with every "%s" replaced by the item text, cut to
// the label size.
std::string format_label(const char *format, const char *itemtext) {
  std::string out;
  // The item text is appended to the output and not scanned again, so a name that itself contains
  // "%s" is kept as it is. For example, "Open %s in a new window" with the item "synth" gives
  // "Open synth in a new window". A "%" followed by another character is copied unchanged.
  for (const char *c = str_tr(format); *c; c++) {
    if (c[0] == '%' && c[1] == 's') {
      out += itemtext ? itemtext : "";
      // Steps over the "s"; the loop's own increment steps over the "%".
      c++;
    } else {
      out += *c;
    }
  }
  // One byte of the label size is kept for the terminating null, so the longest text is
  // JPATCHER_DRAG_LABEL_BYTES - 1 bytes.
  if (out.size() >= JPATCHER_DRAG_LABEL_BYTES) out.resize(JPATCHER_DRAG_LABEL_BYTES - 1);
  return out;
}


// The item's name; quoted for an object box's text, with its quotes and
// backslashes escaped, so that it stays one argument.
std::string item(t_object *drag, t_qor_int index, bool quoted) {
  // Use the quoted form for text that will be parsed as an object box, and the plain form for
  // symbols, file names and dictionary values, where added quotes would become part of the name. A
  // null string from the drag object becomes an empty one.
  const char *s = jdrag_getitemstring(drag, index, quoted ? 1 : 0, quoted ? 1 : 0);
  return s ? s : "";
}

// A box description of the class with symbol attributes, each value one atom.
t_dictionary *description(const char *qorclass, std::initializer_list<std::pair<const char *, t_symbol *>> attrs = {}) {
  // The caller may append more keys before passing the dictionary to make.
  t_dictionary *d = dictionary_new();
  dictionary_appendsym(d, sym("qorclass"), sym(qorclass));
  for (auto &[key, value] : attrs) dictionary_appendsym(d, sym(key), value);
  return d;
}

// The handlers neither use nor free the dictionary after this call. The result can be null, so
// callers that go on to work with the box test it first.
t_object *make(t_object *drag, t_object *view, t_dictionary *d, t_qor_int index) {
  return jdrag_createobject(drag, view, d, index);
}

// Can be null. The paste handlers then skip the paste, while jpatcher_setdragcolor sets the
// attribute on the patcher directly.
t_object *controller(t_object *x) { return jpatcher_get_controller(x); }

// The view's own lock state decides when there is a view; the patcher's state is read only without
// one.
bool view_locked(t_object *x, t_object *view) {
  return view ? patcherview_get_locked(view) != 0 : jpatcher_get_locked(x) != 0;
}

// ---- Handlers ----------------------------------------------------------------------

void drag_object_new(t_object *x, t_object *drag, t_qor_int index, t_object *view, t_symbol *) {
  // An interface class gets a box of its own class. Any other name, including one that is not
  // found, becomes the text of a "newobj" box, so an unknown name still leaves a box that shows
  // what was dropped.
  t_symbol *name = sym(item(drag, index, false).c_str());
  t_symbol *ns = object_attr_getsym(x, sym("classnamespace"));
  // A patcher with no namespace, or an empty one, looks its classes up among the box classes.
  if (!ns || !*ns->s_name) ns = sym("box");
  t_class *c = class_findbyname(ns, name);
  if (c && class_is_ui(c)) {
    t_object *box = make(drag, view, description(name->s_name), index);
    // These three boxes hold text the user types, so editing starts at once. It needs the view of
    // the drop and is skipped without one.
    if (box && view && (name == sym("newobj") || name == sym("message") || name == sym("comment")))
      object_method(view, sym("begineditbox"), box);
    return;
  }
  // The box is created without text, and the name is inserted afterwards through the patcher's
  // first view, which need not be the view dropped on. If the patcher has no view, the box stays
  // empty.
  t_object *box = make(drag, view, description("newobj"), index);
  if (!box) return;
  if (t_object *first = jpatcher_get_firstview(x)) object_method(first, sym("insertboxtext"), box, name->s_name);
}

// Returns the box it made, or null, unlike most handlers here; that return type keeps it out of
// the handler table in jpatcher_drag_initclass.
t_object *drag_attr_attrui(t_object *, t_object *drag, t_qor_int index, t_object *view, t_symbol *) {
  t_object *o = jdrag_getobject(drag, index);
  if (!o) return nullptr;
  t_symbol *name = nullptr;
  object_method(o, sym("getname"), &name);
  t_dictionary *d = description("newobj");
  dictionary_appendstring(d, sym("text"), "attrui");
  t_object *box = make(drag, view, d, index);
  // "attr" is set on the object inside the box, which exists only once the box has been made, so
  // it cannot go into the description. Without a name the box is still returned, with no attribute
  // chosen.
  if (box && name) object_attr_setsym(jbox_get_object(box), sym("attr"), name);
  return box;
}

// The attribute's message with args, through "sendbox" when the attribute says so.
void attribute_message(t_object *o, t_object *drag, t_object *view, t_symbol *name, t_qor_int ac, t_atom *av) {
  // Stays 0 when the object does not fill it in, which selects the plain message.
  t_qor_int sendbox = 0;
  object_method(o, sym("sendboxattr"), &sendbox);
  if (!sendbox) {
    jdrag_createmessage(drag, view, name, ac, av);
    return;
  }
  // The name moves into the arguments, so there is one atom more than ac. An attribute "bgcolor"
  // with the values 1 0 0 1 becomes "sendbox bgcolor 1 0 0 1" instead of "bgcolor 1 0 0 1". With
  // ac 0 the copy loop does not run, so av may be null.
  std::vector<t_atom> all((size_t)ac + 1);
  atom_setsym(&all[0], name);
  for (t_qor_int i = 0; i < ac; i++) all[(size_t)i + 1] = av[i];
  jdrag_createmessage(drag, view, sym("sendbox"), (t_qor_int)all.size(), all.data());
}

void drag_attr_noargs(t_object *, t_object *drag, t_qor_int index, t_object *view, t_symbol *) {
  t_object *o = jdrag_getobject(drag, index);
  t_symbol *name = nullptr;
  // The name sent in a message is asked for separately from the attribute's own name, which
  // drag_attr_attrui gets through "getname". If none comes back, no message box is made.
  if (o) object_method(o, sym("getmsgname"), &name);
  if (name) attribute_message(o, drag, view, name, 0, nullptr);
}

void drag_attr_dollarargs(t_object *, t_object *drag, t_qor_int index, t_object *view, t_symbol *) {
  t_object *o = jdrag_getobject(drag, index);
  if (!o) return;
  t_atom pattern[16];
  t_qor_int count = 0;
  // The object fills in the argument pattern and its length; the pattern then follows the message
  // name as its arguments.
  object_method(o, sym("getformat"), &count, pattern);
  // A count outside 0 to 16 is treated as none, and the message then holds the name alone.
  if (count < 0 || count > 16) count = 0;
  t_symbol *name = nullptr;
  object_method(o, sym("getmsgname"), &name);
  if (name) attribute_message(o, drag, view, name, count, pattern);
}

void drag_attr_values(t_object *, t_object *drag, t_qor_int index, t_object *view, t_symbol *) {
  t_object *o = jdrag_getobject(drag, index);
  if (!o) return;
  t_symbol *name = nullptr;
  object_method(o, sym("getname"), &name);
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  object_method(o, sym("getcurrentvalue"), &ac, &av);
  // An attribute with no current value makes no message box.
  if (name && ac > 0 && av) attribute_message(o, drag, view, name, ac, av);
  // The value array belongs to this function once "getcurrentvalue" has filled it in, and it is
  // released whether or not a message was made. This must come after attribute_message, which
  // reads from it.
  sysmem_freeptr(av);
}

t_object *drag_message(t_object *, t_object *drag, t_qor_int index, t_object *view, t_symbol *) {
  t_object *o = jdrag_getobject(drag, index);
  if (!o) return nullptr;
  t_symbol *name = nullptr;
  object_method(o, sym("getname"), &name);
  if (!name) return nullptr;
  t_dictionary *d;
  // Messages that have a matching interface object get that object instead of a message box: "int"
  // a number, "float" a flonum and "bang" a button.
  if (name == sym("int") || name == sym("float")) {
    d = description(name == sym("int") ? "number" : "flonum");
    dictionary_appendstring(d, sym("text"), name->s_name);
  } else if (name == sym("bang")) {
    d = description("button");
  } else {
    d = description("message");
    // "list" and "anything" stand for arbitrary arguments and not for a word to send, so the box
    // gets two placeholders instead of the name.
    dictionary_appendstring(d, sym("text"), name == sym("list") || name == sym("anything") ? "$1 $2" : name->s_name);
  }
  return make(drag, view, d, index);
}

void drag_patcher_abstraction(t_object *, t_object *drag, t_qor_int index, t_object *view, t_symbol *) {
  t_dictionary *d = description("newobj");
  dictionary_appendstring(d, sym("text"), item(drag, index, false).c_str());
  make(drag, view, d, index);
}

void drag_patcher_subpatcher(t_object *x, t_object *drag, t_qor_int index, t_object *view, t_symbol *) {
  // Works in two steps: first a "p" box with the quoted name as its argument, then the file's
  // contents pasted into that box. The paste takes the unquoted name because it is a file name and
  // not box text. Without a controller the new subpatcher stays empty.
  t_object *box = jdrag_createnewobj(drag, view, "p", item(drag, index, true).c_str());
  if (box && controller(x))
    jpatchercontroller_pastefileintoobject((t_jpatchercontroller *)controller(x), box,
                                           sym(item(drag, index, false).c_str()));
}

void drag_patcher_insert(t_object *x, t_object *drag, t_qor_int index, t_object *view, t_symbol *) {
  auto *c = (t_jpatchercontroller *)controller(x);
  // Leaving before the transaction begins keeps the begin and end calls below paired.
  if (!c) return;
  double px = 0, py = 0;
  // The drop point is asked for relative to the view, so the contents land where the item was
  // dropped.
  jdrag_getlocation(drag, view, &px, &py);
  jpatchercontroller_begintransaction(c, "drag");
  jpatchercontroller_pastefileat(c, sym(item(drag, index, false).c_str()), px, py);
  jpatchercontroller_endtransaction(c);
}

void drag_patcher_bpatcher(t_object *, t_object *drag, t_qor_int index, t_object *view, t_symbol *) {
  t_dictionary *d = description("bpatcher", {{"name", sym(item(drag, index, false).c_str())}});
  dictionary_appendlong(d, sym("embed"), 1);
  make(drag, view, d, index);
}

void drag_patcher_open(t_object *, t_object *drag, t_qor_int index, t_object *, t_symbol *) {
  // The message goes to the object bound to the symbol "qor"; when nothing is bound to it, the
  // drop does nothing.
  auto *qor = (t_object *)sym("qor")->s_thing;
  if (!qor) return;
  t_atom av[2];
  // The first argument is a newly generated symbol, so two opens do not share it; the file name
  // comes second.
  atom_setsym(av, symbol_unique());
  atom_setsym(av + 1, sym(item(drag, index, false).c_str()));
  typedmess(qor, sym("openfile"), 2, av);
}

void drag_prototype(t_object *, t_object *drag, t_qor_int index, t_object *view, t_symbol *) {
  t_symbol *name = jdrag_getitemsymbol(drag, index);
  t_dictionary *proto = nullptr;
  // A nonzero result means failure. Nothing has been allocated here yet, so returning needs no
  // cleanup.
  if (!name || prototype_getdictionary(nullptr, name, &proto) || !proto) return;
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  t_object *first = nullptr, *box = nullptr;
  // Only the first entry of "boxes" is used, even if the prototype holds more. Its atom type and
  // then its class are checked before the casts, so a prototype with another layout creates no
  // box.
  if (!dictionary_getatoms(proto, sym("boxes"), &ac, &av) && ac > 0 && atom_gettype(av) == A_OBJ)
    first = (t_object *)atom_getobj(av);
  if (first && object_classname(first) == sym("dictionary"))
    dictionary_getdictionary((t_dictionary *)first, sym("box"), &box);
  if (box) {
    t_dictionary *d = dictionary_new();
    // The box description is copied into a new dictionary because the original is part of proto,
    // which is freed below, while the copy is handed to make. The prototype's name is added to the
    // copy only.
    dictionary_copyunique(d, (t_dictionary *)box);
    dictionary_appendsym(d, sym("prototypename"), name);
    make(drag, view, d, index);
  }
  // Reached whether or not a usable box was found, since proto must be released in either case.
  object_free(proto);
}

void drag_file_message(t_object *, t_object *drag, t_qor_int index, t_object *view, t_symbol *selector) {
  // The selector is the argument column of the table row. With "read" and an item "cat.png", the
  // message box holds "read cat.png".
  if (!selector) return;
  t_atom a;
  // The name is one symbol atom, so spaces in it do not split it into several arguments.
  atom_setsym(&a, sym(item(drag, index, false).c_str()));
  jdrag_createmessage(drag, view, selector, 1, &a);
}

// A box of the class with one attribute holding the item's name.
template <const char *Class, const char *Key, bool Embed>
void drag_described(t_object *, t_object *drag, t_qor_int index, t_object *view, t_symbol *) {
  // The name goes in as a symbol value and is not parsed as text, so it needs no quoting. With
  // kFpic, kPic and Embed true this describes an fpic whose "pic" is the item and whose "embed" is
  // 1.
  t_dictionary *d = description(Class, {{Key, sym(item(drag, index, false).c_str())}});
  if (Embed) dictionary_appendlong(d, sym("embed"), 1);
  make(drag, view, d, index);
}
// Named arrays are needed because a string literal cannot be a template argument.
constexpr char kFpic[] = "fpic", kPic[] = "pic", kImovie[] = "imovie", kName[] = "name", kJsui[] = "jsui",
               kFilename[] = "filename", kJweb[] = "jweb", kUrl[] = "url";

// An object box of the text with the item name after it, quoted when it must
// be to stay one argument (the patcher names of pfft~ and poly~ too).
template <const char *Text>
void drag_objbox(t_object *, t_object *drag, t_qor_int index, t_object *view, t_symbol *) {
  // The item text follows the fixed text as its last argument, so a text that ends in an attribute
  // name gives that attribute the item as its value: "vyx.gl.slab foo @file" with "blur.jxs"
  // becomes "vyx.gl.slab foo @file blur.jxs".
  jdrag_createnewobj(drag, view, Text, item(drag, index, true).c_str());
}
constexpr char kPfft[] = "pfft~", kPolyObj[] = "poly~", kVst[] = "vst~", kQtMovie[] = "vyx.qt.movie @moviename",
               kJs[] = "js", kTextObj[] = "text", kSlab[] = "vyx.gl.slab foo @file",
               kShaderObj[] = "vyx.gl.shader foo @name new_shader @file", kBrovDspObj[] = "brov~ @brov",
               kBrovVyxObj[] = "vyx.brov @brov", kFolderObj[] = "folder";

void drag_folder_umenu(t_object *, t_object *drag, t_qor_int index, t_object *view, t_symbol *) {
  // The folder becomes the menu's prefix, and the two flags below switch on the filling of the
  // menu from it.
  t_dictionary *d = description("umenu", {{"prefix", sym(item(drag, index, false).c_str())}});
  dictionary_appendlong(d, sym("autopopulate"), 1);
  dictionary_appendlong(d, sym("depth"), 1);
  make(drag, view, d, index);
}

void drag_audiofile_sfplay(t_object *, t_object *drag, t_qor_int index, t_object *view, t_symbol *) {
  // The box text holds only the argument 2. The file is opened by a message to the finished
  // object, so its name is passed as a symbol and needs no quoting. If the object could not be
  // made, no message is sent.
  t_object *box = jdrag_createnewobj(drag, view, "sfplay~", "2");
  t_object *o = box ? jbox_get_object(box) : nullptr;
  if (!o) return;
  t_atom a;
  atom_setsym(&a, sym(item(drag, index, false).c_str()));
  typedmess(o, sym("open"), 1, &a);
}

// The channel count from the file's header as text, empty when unreadable.
std::string channel_field(const std::string &file) {
  // locatefile_extended takes a writable name and may change it to the name found, so the text is
  // copied to a local buffer and the same buffer is used for soundfile_info.
  char name[QOR_PATH_CHARS];
  strncpy(name, file.c_str(), sizeof name - 1);
  // strncpy writes no terminator when the source fills the space it is given.
  name[sizeof name - 1] = 0;
  short path = 0;
  t_qor_uint type = 0;
  if (locatefile_extended(name, &path, &type, nullptr, 0)) return "";
  t_soundfileinfo info{};
  // The path and type found by the lookup above are used here, so the two calls must stay in this
  // order.
  if (soundfile_info(name, path, type, &info)) return "";
  return std::to_string((long)info.sf_channels);
}

void drag_audiofile_buffer(t_object *, t_object *drag, t_qor_int index, t_object *view, t_symbol *) {
  std::string quoted = item(drag, index, true);
  // The name is used twice, first for the buffer and then for the file. A stereo file "drums.wav"
  // gives "drums.wav drums.wav -1 2", apart from any quoting. If the header cannot be read, the
  // last field is empty and the box simply has no channel argument. The lookup needs the unquoted
  // name.
  std::string args = quoted + " " + quoted + " -1 " + channel_field(item(drag, index, false));
  jdrag_createnewobj(drag, view, "buffer~", args.c_str());
}

// The item index is ignored, because jpatcher_setdragcolor reads the first item itself.
void drag_color_bg(t_object *x, t_object *drag, t_qor_int, t_object *, t_symbol *) {
  jpatcher_setdragcolor(x, drag, sym("bgcolor"));
}
void drag_color_editingbg(t_object *x, t_object *drag, t_qor_int, t_object *, t_symbol *) {
  jpatcher_setdragcolor(x, drag, sym("editing_bgcolor"));
}

void drag_module(t_object *x, t_object *drag, t_qor_int index, t_object *view, t_symbol *s) {
  // The contents must be inserted first, because the patcher's last object is looked up afterwards
  // to find what to adjust.
  drag_patcher_insert(x, drag, index, view, s);
  t_object *last = jpatcher_get_lastobject(x);
  // Anything but a bpatcher is left as it was inserted.
  if (!last || jbox_get_qorclass(last) != sym("bpatcher")) return;
  t_rect r{};
  jbox_get_rect_for_view(last, view, &r);
  // The same 12 by 36 margin is added in drag_patchermodule; keep the two equal. A 200 by 100 box
  // becomes 212 by 136, with its position unchanged.
  r.width += 12;
  r.height += 36;
  jbox_set_rect_for_view(last, view, &r);
  object_attr_setlong(last, sym("modulemode"), 1);
}

void drag_patchermodule(t_object *, t_object *drag, t_qor_int index, t_object *view, t_symbol *) {
  t_dictionary *d = description("bpatcher", {{"name", sym(item(drag, index, false).c_str())}});
  dictionary_appendlong(d, sym("embed"), 1);
  dictionary_appendlong(d, sym("modulemode"), 1);
  t_object *box = make(drag, view, d, index);
  if (!box) return;
  // The size used when the inner patcher is missing or has no box named "moduleinterface"; the
  // result is then a 212 by 136 box with no offset.
  t_rect r{0, 0, 200, 100};
  t_object *inner = jbpatcher_getpatcher((t_jbpatcher *)box);
  t_object *ui = inner ? jpatcher_getnamedbox(inner, sym("moduleinterface")) : nullptr;
  if (ui) {
    // The rectangle is read in the layout the inner patcher shows, presentation or patching, since
    // a box can have a different one in each.
    if (jpatcher_get_presentation(inner)) jbox_get_presentation_rect(ui, &r);
    else jbox_get_patching_rect(ui, &r);
  }
  // The current rectangle is read first so that the position from the drop is kept and only the
  // size changes.
  t_rect mine{};
  jbox_get_rect_for_view(box, view, &mine);
  mine.width = r.width + 12;
  mine.height = r.height + 36;
  jbox_set_rect_for_view(box, view, &mine);
  t_atom offset[2];
  // Scrolls the contents so that the interface box's corner lies at the origin. An interface at
  // 30, 40 of size 300 by 150 gives an outer box of 312 by 186 and an offset of -30, -40.
  atom_setfloat(offset, -r.x);
  atom_setfloat(offset + 1, -r.y);
  object_attr_setvalueof(box, sym("offset"), 2, offset);
}

}  // namespace

// A null itemtext is allowed, and "%s" in the label is then replaced by nothing.
void jpatcher_dragadd(t_object *x, t_object *drag, const t_jpatcher_dragtable *table, const char *itemtext) {
  if (!drag || !table) return;
  for (const t_jpatcher_dragaction &row : table->rows) {
    // Ends a table that is shorter than the row array; a full one ends with the array itself.
    if (!row.message) break;
    jdrag_add(drag, x, sym(row.message), format_label(row.label, itemtext).c_str(),
              row.argument ? sym(row.argument) : nullptr);
  }
}

t_qor_int jpatcher_acceptsdrag_locked(t_object *x, t_object *drag, t_object *) {
  // The role and the label both come from item 0, so the first item decides what is offered for
  // the whole drag.
  std::string text = item(drag, 0, false);
  const action_table *table = jdrag_matchdragrole(drag, sym("module"), 0)          ? &kModule
                              : jdrag_matchdragrole(drag, sym("patchermodule"), 0) ? &kPatcherModule
                                                                                   : nullptr;
  // Returning 0 refuses the drag, so a locked patcher takes module drags and no others.
  if (!table) return 0;
  jpatcher_dragadd(x, drag, table, text.c_str());
  return 1;
}

// Returns 1 once a table of actions has been added and 0 to refuse. The tests run from the most
// restrictive: lock state, then namespace, then the attribute role, then kRoles in order.
t_qor_int jpatcher_acceptsdrag(t_object *x, t_object *drag, t_object *view) {
  if (!x || !drag) return 0;
  if (view_locked(x, view)) return jpatcher_acceptsdrag_locked(x, drag, view);
  std::string text = item(drag, 0, false);
  // A patcher of another namespace accepts only an object, and only one whose class exists in that
  // namespace. For other roles it returns here, so they never reach the tables below.
  if (!jpatcher_is_box_namespace(x)) {
    t_symbol *ns = object_attr_getsym(x, sym("classnamespace"));
    if (!jdrag_matchdragrole(drag, sym("object"), 0) || !class_findbyname(ns, sym(text.c_str()))) return 0;
    jpatcher_dragadd(x, drag, &kObject, text.c_str());
    return 1;
  }
  // Handled outside kRoles because the table depends on the object as well as on the role.
  if (jdrag_matchdragrole(drag, sym("attribute"), 0)) {
    t_object *o = jdrag_getobject(drag, 0);
    // "getformat" is what drag_attr_dollarargs later asks the object for, so the actions that
    // include it are offered only when the method exists. A missing object gets the shorter table.
    // These labels have no "%s", so the item text is empty.
    jpatcher_dragadd(x, drag, o && zgetfn(o, sym("getformat")) ? &kAttribute : &kDocumentedAttribute, "");
    return 1;
  }
  for (const role_row &r : kRoles)
    if (jdrag_matchdragrole(drag, sym(r.role), 0) || (r.alias && jdrag_matchdragrole(drag, sym(r.alias), 0))) {
      jpatcher_dragadd(x, drag, r.table, r.table == &kMessage ? "" : text.c_str());
      return 1;
    }
  return 0;
}

// Turns the view's drag state on; jpatcher_dragexit and jpatcher_dragdrop turn it off again, so
// the view does not stay marked after either ending. The flag is cast because method arguments are
// passed as pointer-sized values.
void jpatcher_dragenter(t_object *, t_object *, t_object *view) {
  if (view) object_method(view, sym("dragactive"), (void *)1);
}

void jpatcher_dragexit(t_object *, t_object *, t_object *view) {
  if (view) object_method(view, sym("dragactive"), (void *)0);
}

void jpatcher_dragmove(t_object *, t_object *, t_object *) {}

void jpatcher_dragdrop(t_object *x, t_object *drag, t_object *view, void *, t_qor_int px, t_qor_int py) {
  // "dropaction" is passed along with the target and the drop point; the drag state is cleared
  // only after this returns.
  jdrag_process_drop(drag, x, view, sym("dropaction"), (double)px, (double)py);
  if (view) object_method(view, sym("dragactive"), (void *)0);
}

void jpatcher_setdragcolor(t_object *x, t_object *drag, t_symbol *attrname) {
  t_object *o = jdrag_getobject(drag, 0);
  if (!o) return;
  t_qor_int ac = 0;
  t_atom *av = nullptr;
  // The array comes back allocated and is freed at the end of this function, after either setter
  // has read it.
  object_attr_getvalueof(o, sym("color"), &ac, &av);
  if (ac > 0 && av) {
    // The controller is preferred for the change; the attribute is set directly only when the
    // patcher has none.
    if (auto *c = (t_jpatchercontroller *)controller(x)) jpatchercontroller_setpatcherattr(c, attrname, ac, av);
    else object_attr_setvalueof(x, attrname, ac, av);
  }
  sysmem_freeptr(av);
}

// Only ever clears the flag. With a locked view, or no view at all, the caller's value is left
// alone.
void jpatcher_clearifunlocked(t_object *view, t_qor_int *flag) {
  if (flag && view && !patcherview_get_locked(view)) *flag = 0;
}

void jpatcher_drag_initclass(void) {
  t_class *c = jpatcher_class();
  // The patcher class must already exist; otherwise nothing is registered.
  if (!c) return;
  class_addmethod(c, M(jpatcher_acceptsdrag), "acceptsdrag", A_CANT, 0);
  class_addmethod(c, M(jpatcher_dragenter), "dragenter", A_CANT, 0);
  class_addmethod(c, M(jpatcher_dragexit), "dragexit", A_CANT, 0);
  class_addmethod(c, M(jpatcher_dragmove), "dragmove", A_CANT, 0);
  class_addmethod(c, M(jpatcher_dragdrop), "dragdrop", A_CANT, 0);
  struct handler {
    const char *name;
    // Functions that return a box do not fit this type and are registered separately below.
    void (*fn)(t_object *, t_object *, t_qor_int, t_object *, t_symbol *);
  };
  // Every message name used in the tables at the top needs an entry here or among the two calls
  // after the loop. Some functions appear under more than one name, as drag_patcher_insert does
  // for patchers and clippings, so a change to one affects each action that shares it.
  const handler handlers[] = {
      {"drag_object_new", drag_object_new},
      {"drag_attr_noargs", drag_attr_noargs},
      {"drag_attr_dollarargs", drag_attr_dollarargs},
      {"drag_attr_values", drag_attr_values},
      {"drag_patcher_abstraction", drag_patcher_abstraction},
      {"drag_patcher_subpatcher", drag_patcher_subpatcher},
      {"drag_patcher_insert", drag_patcher_insert},
      {"drag_clipping_patcher", drag_patcher_insert},
      {"drag_patcher_bpatcher", drag_patcher_bpatcher},
      {"drag_clipping_bpatcher", drag_patcher_bpatcher},
      {"drag_patcher_open", drag_patcher_open},
      {"drag_clipping_open", drag_patcher_open},
      {"drag_prototype", drag_prototype},
      {"drag_file_message", drag_file_message},
      {"drag_image_fpic", drag_described<kFpic, kPic, false>},
      {"drag_image_embedded", drag_described<kFpic, kPic, true>},
      {"drag_audiofile_sfplay", drag_audiofile_sfplay},
      {"drag_audiofile_buffer", drag_audiofile_buffer},
      {"drag_patcher_pfft", drag_objbox<kPfft>},
      {"drag_patcher_poly", drag_objbox<kPolyObj>},
      {"drag_audioplugin_vst", drag_objbox<kVst>},
      {"drag_movie_imovie", drag_described<kImovie, kName, false>},
      {"drag_movie_qtmovie", drag_objbox<kQtMovie>},
      {"drag_javascript_jsui", drag_described<kJsui, kFilename, false>},
      {"drag_javascript_js", drag_objbox<kJs>},
      {"drag_text_text", drag_objbox<kTextObj>},
      {"drag_shader_slab", drag_objbox<kSlab>},
      {"drag_shader_shader", drag_objbox<kShaderObj>},
      {"drag_brovdsp", drag_objbox<kBrovDspObj>},
      {"drag_brovvyx", drag_objbox<kBrovVyxObj>},
      {"drag_webpage_zuve", drag_described<kJweb, kUrl, false>},
      {"drag_folder_umenu", drag_folder_umenu},
      {"drag_folder_folder", drag_objbox<kFolderObj>},
      {"drag_color_bg", drag_color_bg},
      {"drag_color_editingbg", drag_color_editingbg},
      {"drag_module", drag_module},
      {"drag_patchermodule", drag_patchermodule},
  };
  for (const handler &h : handlers) class_addmethod(c, M(h.fn), h.name, A_CANT, 0);
  // These two answer the box they make, which the box dropped on connects.
  class_addmethod(c, M(drag_attr_attrui), "drag_attr_attrui", A_CANT, 0);
  class_addmethod(c, M(drag_message), "drag_message", A_CANT, 0);
}
