// The box class: the common attributes and messages that jbox_initclass gives
// every interface class.
#include <cstring>

#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/class.h"
#include "core/objects/symbol.h"
#include "patcher/jbox_attrs_private.h"
#include "patcher/jbox_interact.h"
#include "patcher/jbox_private.h"
#include "patcher/textfield.h"

namespace {

// Gives a class the attributes and messages that boxes have in common. jbox_initclass prepares the
// class, wraps it in a declarer, and passes it through declare_visible, declare_invisible and
// declare_messages. The declarer turns one short call into the creation of an attribute and its
// registration, and others attach details such as style, label or default. Those details are
// attached by attribute name, so an attribute has to be added before the calls that describe it.
// The flags argument decides which optional groups, such as fonts or colour, a class receives.
constexpr t_qor_int k_readonly = QOR_ATTR_NOSET | QOR_ATTR_NOUSERGET | QOR_ATTR_NOUSERSET;  // 0x302
// Lacks QOR_ATTR_NOSET, so unlike k_readonly it leaves setting from code open and only shuts out
// the user.
constexpr t_qor_int k_userhidden = QOR_ATTR_NOUSERGET | QOR_ATTR_NOUSERSET;                 // 0x300
constexpr t_qor_int k_writeonly = QOR_ATTR_NOGET | QOR_ATTR_NOUSERGET;                       // 0x101

// Holds the class pointer without owning it and lives only for the length of jbox_initclass.
struct declarer {
  t_class *c;

  // A null attribute is dropped silently. Otherwise the flag is merged into the existing ones
  // before registration, and the "jboxattr" marker follows it, because the marker is looked up by
  // name on the class.
  void add(t_object *attr, bool boxflag = true) {
    if (!attr) return;
    if (boxflag) attr_setflags(attr, attr_getflags(attr) | ATTR_DICTIONARY_SKIP);
    class_addattr(c, attr);
    longval(attr_getname(attr)->s_name, "jboxattr", 1);
  }
  // With get or set left null, no function of the box is involved on that side and the attribute
  // has only the offset to work from. boxflag = false leaves out ATTR_DICTIONARY_SKIP but not the
  // "jboxattr" marker.
  void field(const char *name, t_symbol *type, t_qor_int flags, size_t offset, method get = nullptr,
             method set = nullptr, bool boxflag = true) {
    add(attr_offset_new(name, type, flags, get, set, (t_qor_int)offset), boxflag);
  }
  // The elements are float64, so the offset must point at that many doubles in a row: four for a
  // rectangle or colour, two for a position or size.
  void array(const char *name, t_qor_int size, t_qor_int flags, size_t offset, method get, method set) {
    add(attr_offset_array_new(name, jbox_sym().float64, size, flags, get, set, 0, (t_qor_int)offset));
  }
  // No offset is given, so the value exists only through the functions passed in.
  void computed(const char *name, t_symbol *type, t_qor_int flags, method get, method set = nullptr) {
    add(attribute_new(name, type, flags, get, set));
  }
  void text(const char *attr, const char *key, const char *value) {
    t_atom a;
    atom_setsym(&a, gensym(value));
    class_attr_addattr_atoms(c, attr, key, jbox_sym().symbol, 0, 1, &a);
  }
  void longval(const char *attr, const char *key, t_qor_int v) {
    t_atom a;
    atom_setlong(&a, v);
    class_attr_addattr_atoms(c, attr, key, jbox_sym().longsym, 0, 1, &a);
  }
  // The value is parsed into atoms, so "0. 0. 0. 0." becomes four numbers, where text would store
  // it as a single symbol.
  void parsed(const char *attr, const char *key, const char *value) {
    class_attr_addattr_parse(c, attr, key, jbox_sym().atom, 0, value);
  }
  // Null parts are skipped; "id" for example has no category.
  void look(const char *attr, const char *style, const char *label, const char *category) {
    if (style) text(attr, "style", style);
    if (label) text(attr, "label", label);
    if (category) text(attr, "category", category);
  }
  void save(const char *attr) { longval(attr, "save", 1); }
  void paint(const char *attr) { longval(attr, "paint", 1); }
  void invisible(const char *attr) { longval(attr, "invisible", 1); }
};

// Also takes a nested member, such as b_patching_rect.width.
#define FIELD(f) offsetof(t_jbox, f)

// Declares the attributes that carry labels. Font, colour and click handling vary with flags; the
// rest is the same for each class.
void declare_visible(declarer &d, t_qor_int flags) {
  const jbox_symbols &s = jbox_sym();
  t_symbol *chr = s.charsym, *sym = s.symbol;
  // The getter is null but the setter is not: reads need no box function, while writes go through
  // one that can do more than store the numbers.
  d.array("presentation_rect", 4, 0, FIELD(b_presentation_rect), nullptr, QOR_METHOD(jbox_attr_set_presentation_rect));
  d.save("presentation_rect");
  d.look("presentation_rect", "rect", "Presentation Rectangle", "Appearance");
  d.parsed("presentation_rect", "default", "0. 0. 0. 0.");
  d.array("patching_rect", 4, 0, FIELD(b_patching_rect), nullptr, QOR_METHOD(jbox_attr_set_patching_rect));
  d.save("patching_rect");
  d.look("patching_rect", "rect", "Patching Rectangle", "Appearance");
  d.field("hidden", chr, 0, FIELD(b_hidden), nullptr, QOR_METHOD(jbox_attr_set_hidden));
  d.save("hidden");
  d.look("hidden", "onoff", "Hide on Lock", "Appearance");
  d.parsed("hidden", "default", "0");
  // Either flag is enough, so a class with a text field gets the font attributes without asking
  // for them separately.
  if (flags & (QOR_BOX_TEXTFIELD | QOR_BOX_FONTATTRS)) {
    d.field("fontname", sym, 0, FIELD(b_fontname), nullptr, QOR_METHOD(jbox_attr_set_fontname));
    d.save("fontname");
    d.paint("fontname");
    d.look("fontname", "font", "Font Name", "Font");
    d.field("fontface", chr, 0, FIELD(b_fontface), nullptr, QOR_METHOD(jbox_attr_set_fontface));
    d.save("fontface");
    d.paint("fontface");
    d.look("fontface", "enumindex", "Font Style", "Font");
    // The style is an index into this list, so 2 is italic; the inner quotes keep "bold italic"
    // together as entry 3.
    d.parsed("fontface", "enumvals", "regular bold italic \"bold italic\"");
    d.parsed("fontface", "default", "0");
    d.field("fontsize", s.float64, 0, FIELD(b_fontsize), nullptr, QOR_METHOD(jbox_attr_set_fontsize));
    // Only the lower limit is switched on: a size of 2 becomes 4, while 200 stays as it is. The
    // lookup by name needs the attribute to be on the class already.
    attr_addfilterset_clip(class_attr_get(d.c, s.fontsize), 4.0, 0.0, 1, 0);
    d.save("fontsize");
    d.paint("fontsize");
    d.look("fontsize", "enum", "Font Size", "Font");
    d.parsed("fontsize", "enumvals", "8 9 10 11 12 13 14 16 18 20 24 30 36 48 64 72");
    // The colour lives in the text field and not in t_jbox, so there is no offset to give. A class
    // with font attributes but no text field in its boxes reads back zero atoms.
    d.computed("textcolor", s.float64, 0, QOR_METHOD(jbox_attr_get_textcolor), QOR_METHOD(jbox_attr_set_textcolor));
    d.look("textcolor", "rgba", "Text Color", "Color");
    d.paint("textcolor");
    d.save("textcolor");
  }
  // b_hint is a C string and the attribute is a symbol, so it needs functions to convert in both
  // directions.
  d.computed("hint", sym, 0, QOR_METHOD(jbox_attr_get_hint), QOR_METHOD(jbox_attr_set_hint));
  d.look("hint", "text_onesymbol", "Hint", "Description");
  if (flags & QOR_BOX_COLORATTR) {
    d.array("color", 4, 0, FIELD(b_color), nullptr, QOR_METHOD(jbox_attr_set_color));
    d.save("color");
    d.look("color", "rgba", "Color", "Color");
  }
  d.field("varname", sym, 0, FIELD(b_varname), nullptr, QOR_METHOD(jbox_attr_set_varname));
  d.look("varname", "filtertext", "Scripting Name", "Name");
  d.text("varname", "filterval", ".:");
  d.longval("varname", "unique", 1);
  // Read-only and invisible, but still marked to be saved with the box.
  d.field("id", sym, k_readonly, FIELD(b_id));
  d.invisible("id");
  d.save("id");
  d.look("id", "text", "Object ID", nullptr);
  d.field("background", chr, 0, FIELD(b_background), nullptr, QOR_METHOD(jbox_attr_set_background));
  d.save("background");
  d.look("background", "onoff", "Include in Background", "Appearance");
  d.parsed("background", "default", "0");
  // With QOR_BOX_IGNORECLICK the class fixes this setting: the attribute becomes read-only,
  // defaults to 1 and is hidden. Without the flag it is an ordinary switch that defaults to 0.
  d.field("ignoreclick", chr, (flags & QOR_BOX_IGNORECLICK) ? k_readonly : 0, FIELD(b_ignoreclick), nullptr,
          QOR_METHOD(jbox_attr_set_ignoreclick));
  d.save("ignoreclick");
  d.look("ignoreclick", "onoff", "Ignore Click", "Behavior");
  if (flags & QOR_BOX_IGNORECLICK) {
    d.parsed("ignoreclick", "default", "1");
    d.invisible("ignoreclick");
  } else {
    d.parsed("ignoreclick", "default", "0");
  }
  d.field("presentation", chr, 0, FIELD(b_presentation), nullptr, QOR_METHOD(jbox_attr_set_presentation));
  d.save("presentation");
  d.look("presentation", "onoff", "Include in Presentation", "Appearance");
  d.parsed("presentation", "default", "0");
  d.computed("annotation", sym, 0, QOR_METHOD(jbox_attr_get_annotation), QOR_METHOD(jbox_attr_set_annotation));
  d.look("annotation", "text_onesymbol", "Annotation", "Description");
  // The same flag that fixes ignoreclick also disables the annotation.
  if (flags & QOR_BOX_IGNORECLICK) d.longval("annotation", "disabled", 1);
}

// Declares the attributes without labels: shorthands for parts of the rectangles, values worked
// out on request, and internal box state.
void declare_invisible(declarer &d) {
  const jbox_symbols &s = jbox_sym();
  t_symbol *chr = s.charsym, *obj = s.object, *sym = s.symbol, *lng = s.longsym;
  d.array("rect", 4, k_writeonly, FIELD(b_patching_rect), nullptr, QOR_METHOD(jbox_attr_set_rect));
  d.array("position", 2, k_writeonly, FIELD(b_patching_rect), nullptr, QOR_METHOD(jbox_attr_set_position));
  // Starting at width makes the two doubles the second half of the rectangle, while "position"
  // covers the first half.
  d.array("size", 2, k_writeonly, FIELD(b_patching_rect.width), nullptr, QOR_METHOD(jbox_attr_set_size));
  d.array("presentation_position", 2, 0, FIELD(b_presentation_rect), nullptr,
          QOR_METHOD(jbox_attr_set_presentation_position));
  // The alias names the full rectangle of which this attribute is a part.
  d.text("presentation_position", "alias", "presentation_rect");
  d.array("patching_position", 2, 0, FIELD(b_patching_rect), nullptr, QOR_METHOD(jbox_attr_set_patching_position));
  d.text("patching_position", "alias", "patching_rect");
  d.array("presentation_size", 2, 0, FIELD(b_presentation_rect.width), nullptr,
          QOR_METHOD(jbox_attr_set_presentation_size));
  d.text("presentation_size", "alias", "presentation_rect");
  d.array("patching_size", 2, 0, FIELD(b_patching_rect.width), nullptr, QOR_METHOD(jbox_attr_set_patching_size));
  d.text("patching_size", "alias", "patching_rect");
  // One minimum for each of the two elements, width and height.
  d.parsed("patching_size", "min", "10. 10.");
  // The computed attributes from here to "outlettype" have a getter and no setter, matching
  // k_readonly.
  d.computed("qorclass", sym, k_readonly, QOR_METHOD(jbox_attr_get_qorclass));
  d.computed("object", obj, k_readonly, QOR_METHOD(jbox_attr_get_object));
  d.computed("qorfilename", sym, k_readonly, QOR_METHOD(jbox_attr_get_qorfilename));
  d.computed("description", sym, k_readonly, QOR_METHOD(jbox_attr_get_description));
  d.computed("nextobject", obj, k_readonly, QOR_METHOD(jbox_attr_get_nextobject));
  d.computed("prevobject", obj, k_readonly, QOR_METHOD(jbox_attr_get_prevobject));
  d.computed("numinlets", lng, k_readonly, QOR_METHOD(jbox_attr_get_numinlets));
  d.save("numinlets");
  d.computed("numoutlets", lng, k_readonly, QOR_METHOD(jbox_attr_get_numoutlets));
  d.save("numoutlets");
  d.computed("outlettype", sym, k_readonly, QOR_METHOD(jbox_attr_get_outlettype));
  d.save("outlettype");
  // From here to "textfield" the attributes expose box fields directly, with no functions of their
  // own.
  d.field("patcher", obj, k_readonly, FIELD(b_patcher));
  d.field("hinttrack", chr, k_readonly, FIELD(b_hinttrack));
  d.field("canhilite", chr, k_readonly, FIELD(b_canhilite));
  d.field("drawfirstin", chr, k_readonly, FIELD(b_drawfirstin));
  d.field("growy", chr, k_readonly, FIELD(b_growy));
  d.field("growboth", chr, k_readonly, FIELD(b_growboth));
  d.field("nogrow", chr, k_readonly, FIELD(b_nogrow));
  d.field("drawinlast", chr, k_readonly, FIELD(b_drawinlast));
  d.field("textfield", obj, k_readonly, FIELD(b_textfield));
  d.field("mousedragdelta", chr, k_userhidden, FIELD(b_mousedragdelta));
  // The final false, here and on the four attributes after it, keeps ATTR_DICTIONARY_SKIP off
  // them; "mousedragdelta" above still gets it.
  d.field("opaque", chr, k_userhidden, FIELD(b_opaque), nullptr, QOR_METHOD(jbox_attr_set_opaque), false);
  d.field("editactive", chr, k_userhidden, FIELD(b_editactive), nullptr, QOR_METHOD(jbox_attr_set_editactive), false);
  d.field("useimagebuffer", chr, k_userhidden, FIELD(b_useimagebuffer), nullptr,
          QOR_METHOD(jbox_attr_set_useimagebuffer), false);
  d.field("paintoverchildren", chr, k_userhidden, FIELD(b_paintoverchildren), nullptr, nullptr, false);
  d.field("prototypename", sym, k_userhidden, FIELD(b_prototypename), nullptr, nullptr, false);
}

// The last argument of each call tells how the method receives its arguments: A_GIMME passes a
// list of atoms, A_GIMMERET adds an atom for the answer, and A_CANT marks methods with plain C
// parameters. The assistance text also leaves A_CANT methods out of its list of message names.
void declare_messages(t_class *c, t_qor_int flags) {
  class_addmethod(c, QOR_METHOD(jbox_message), "message", A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(jbox_help), "help", A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(jbox_help), "reference", A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(jbox_openquery), "openquery", A_GIMME, 0);
  class_addmethod(c, QOR_METHOD(jbox_subpatcher), "subpatcher", A_GIMMERET, 0);
  class_addmethod(c, QOR_METHOD(jbox_understands), "understands", A_GIMMERET, 0);
  class_addmethod(c, QOR_METHOD(jbox_bpupdate), "bpupdate", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jbox_appendtodictionary), "appendtodictionary", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jbox_dump), "boxdump", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jbox_orderafter), "orderafter", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jbox_orderbefore), "orderbefore", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jbox_orderincrement), "orderincrement", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jbox_orderdecrement), "orderdecrement", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jbox_bringtofront), "bringtofront", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jbox_bringforward), "bringforward", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jbox_sendtoback), "sendtoback", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jbox_sendbackward), "sendbackward", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jbox_canmoveforward), "canmoveforward", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jbox_canmovebackward), "canmovebackward", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jbox_iosetup), "iosetup", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jbox_dynlet_begin), "dynlet_begin", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jbox_dynlet_end), "dynlet_end", A_CANT, 0);
  class_addmethod(c, QOR_METHOD(jbox_dynlet_update), "dynlet_update", A_CANT, 0);
  // The drag and drop and context-menu messages come with box hit testing.
  class_addmethod(c, QOR_METHOD(jbox_notify), "notify", A_CANT, 0);
  if (flags & QOR_BOX_TEXTFIELD) {
    // "bfixwidth" is bound to one of two functions: a class with a text field gets jbox_bfixwidth,
    // one without gets jbox_set_to_defaultsize below. Without QOR_BOX_FIXWIDTH this function does
    // not register the message.
    if (flags & QOR_BOX_FIXWIDTH) class_addmethod(c, QOR_METHOD(jbox_bfixwidth), "bfixwidth", A_GIMME, 0);
    class_addmethod(c, QOR_METHOD(jbox_reline), "reline", A_CANT, 0);
    class_addmethod(c, QOR_METHOD(jbox_settext), "settext", A_CANT, 0);
    class_addmethod(c, QOR_METHOD(jbox_bfont), "bfont", A_CANT, 0);
    class_addmethod(c, QOR_METHOD(jbox_fontchanged), "fontchanged", A_CANT, 0);
    class_addmethod(c, QOR_METHOD(jbox_measuretext_message), "measuretext", A_CANT, 0);
    class_addmethod(c, QOR_METHOD(jbox_fontfixwidth_message), "fontfixwidth", A_CANT, 0);
  } else if (flags & QOR_BOX_FIXWIDTH) {
    class_addmethod(c, QOR_METHOD(jbox_set_to_defaultsize), "bfixwidth", A_GIMME, 0);
  }
}

}  // namespace

// Meant to be called while a class is being set up; a null class is refused before anything is
// registered.
t_qor_err jbox_initclass(t_class *c, t_qor_int flags) {
  if (!c) return QOR_ERR_INVALID_PTR;
  // Runs again for each class that is initialised here, so it has to tolerate repeated calls.
  textfield_initclass();
  class_set_ui(c);
  // The offset is measured within t_jbox, as are those of the attributes, so the class's own
  // struct must begin with its t_jbox.
  class_obexoffset_set(c, offsetof(t_jbox, b_obex));
  declarer d{c};
  declare_visible(d, flags);
  declare_invisible(d);
  declare_messages(c, flags);
  jbox_interact_initclass(c);
  return QOR_ERR_NONE;
}
