/*
 * Implements the "codebox" class and the component it puts in a view. The code text exists twice:
 * in the document of each open editor and as the box's own UTF-8 copy, cb_code. A new view and
 * "setcode" push cb_code into editors, while codebox_updatecode pulls an editor's text back before
 * a save, on "updatecode" and when a view closes. Reported errors are kept as dictionaries beside
 * the text, so a view opened later shows the same annotations. The compile button and the editor's
 * evaluate call both send "compile" to the box, which passes it to cb_target.
 */
#include "toolwindows/codebox.h"
#include "graphics/jgraphics_juce.h"

#include <stddef.h>
#include <string.h>

#include <algorithm>

#include "core/files/locatefile.h"
#include "core/files/path.h"
#include "core/objects/atom.h"
#include "core/objects/attr.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/objects/dictionary.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/objects/string_object.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/translate_string.h"
#include "patcher/accessors.h"
#include "toolwindows/jed.h"

namespace {

t_class *s_codebox = nullptr;
juce::Drawable *s_compileIcon = nullptr;  // shared, never freed

t_symbol *sym(const char *s) { return gensym(s); }

// Height of the title band and of the bottom band before zoom. At zoom 1 a box 200 high leaves 200
// - 2 * 16 = 168 for the editor.
constexpr int kBand = 16;

juce::String stored_text(const t_codebox *x) { return x->cb_code ? juce::String::fromUTF8(x->cb_code) : juce::String(); }

// Replaces cb_code. The new block is allocated and filled before the old one is freed, so a failed
// allocation keeps the previous text.
void store_text(t_codebox *x, const juce::String &text) {
  const size_t n = text.getNumBytesAsUTF8();
  char *copy = (char *)sysmem_newptr((t_qor_size)n + 1);
  if (!copy) return;
  // The extra byte copies the terminating zero, which readers of cb_code as a C string depend on.
  memcpy(copy, text.toRawUTF8(), n + 1);
  if (x->cb_code) sysmem_freeptr(x->cb_code);
  x->cb_code = copy;
}

// Puts one reported error into one view. Only the type "warning" makes a warning; every other type
// is shown as an error.
void add_annotation(CodeBoxComponent &c, t_dictionary *d) {
  t_symbol *type = sym("");
  t_qor_int line = 1, col = -1;
  const char *msg = "", *description = nullptr;
  dictionary_getsym(d, sym("type"), &type);
  dictionary_getlong(d, sym("line"), &line);
  dictionary_getlong(d, sym("col"), &col);
  dictionary_getstring(d, sym("msg"), &msg);
  const bool described = dictionary_getstring(d, sym("description"), &description) == QOR_ERR_NONE && description;
  JedCodeAnnotation *a = c.getTextEditor().getAnnotationComponent().addAnnotation(
      type == sym("warning") ? JedCodeAnnotation::warning : JedCodeAnnotation::error,
      juce::String::fromUTF8(msg ? msg : ""), (int)line, (int)col);
  if (a && described) a->setDescription(juce::String::fromUTF8(description));
}

// Finds the box's component in one view. The result is null for a null view or when the view holds
// some other kind of component, so callers must test it.
CodeBoxComponent *component_in(t_codebox *x, t_object *view) {
  juce::Component *c = nullptr;
  if (view) object_method(view, sym("getcontainedcomponent"), x, &c);
  return dynamic_cast<CodeBoxComponent *>(c);
}

// With false, neither the editor nor its children take mouse clicks, and JUCE hands them to
// whatever lies behind.
void set_intercepts(CodeBoxComponent &c, bool unlocked) {
  c.getTextEditor().getEditor().setInterceptsMouseClicks(unlocked, unlocked);
}

// ---- Messages ---------------------------------------------------------------

void codebox_newpatcherview(t_codebox *x, t_object *view) {
  if (!view) return;
  // Attaching to the view is what brings its "zoomfactor" and "locked" changes to codebox_notify.
  object_attach_byptr(x, view);
  auto *c = new CodeBoxComponent(x);
  set_intercepts(*c, !patcherview_get_locked(view));
  x->cb_components->push_back(c);
  c->setVisible(true);
  c->setMargin((int)x->cb_margin);
  // setMargin only stores the number; the editor moves when resized computes its bounds again.
  c->resized();
  object_method(view, sym("setcontainedcomponent"), x, c);
  if (x->cb_code) c->getTextEditor().getDocument().replaceAllContent(stored_text(x));
  // Replays the errors reported before this view was opened.
  for (t_dictionary *d : *x->cb_errors) add_annotation(*c, d);
}

void codebox_freepatcherview(t_codebox *x, t_object *view) {
  if (CodeBoxComponent *c = component_in(x, view)) {
    // The closing view's edits are kept: it is read before it leaves.
    codebox_updatecode(x, c);
    auto &list = *x->cb_components;
    // Once the view lets go of the component its pointer would dangle here, and the loops over
    // cb_components would then use it.
    list.erase(std::remove(list.begin(), list.end(), c), list.end());
  }
  object_detach_byptr(x, view);
}

void codebox_zoom(t_codebox *x, t_object *view) {
  if (CodeBoxComponent *c = component_in(x, view)) c->zoomTo(patcherview_get_zoomfactor(view));
}

// Follows the views' zoom and lock state. The box's own attribute changes are skipped by the
// sender test, and each notice, handled or not, still goes on to jbox_notify.
t_qor_err codebox_notify(t_codebox *x, t_symbol *s, t_symbol *msg, void *sender, void *data) {
  if (data && msg == sym("attr_modified") && sender != x) {
    auto *name = (t_symbol *)object_method(data, sym("getname"));
    if (name == sym("zoomfactor")) codebox_zoom(x, (t_object *)sender);
    else if (name == sym("locked"))
      if (CodeBoxComponent *c = component_in(x, (t_object *)sender))
        set_intercepts(*c, !patcherview_get_locked((t_object *)sender));
  }
  return jbox_notify(&x->cb_box, s, msg, sender, data);
}

// Showing or hiding a view needs no work: components come and go with "newpatcherview" and
// "freepatcherview".
void codebox_nothing(t_codebox *, t_object *) {}

// Pastes into the view that has been open longest; with no view open it does nothing and still
// reports success.
t_qor_err codebox_paste(t_codebox *x, t_symbol *, t_qor_int, t_atom *, t_atom *) {
  if (!x->cb_components->empty()) x->cb_components->front()->getTextEditor().getEditor().handlePaste();
  return QOR_ERR_NONE;
}

void codebox_updatecode_message(t_codebox *x) { codebox_updatecode(x); }

void codebox_jsave(t_codebox *x, t_dictionary *d) {
  // Pulls the text out of an open editor first, otherwise edits made since the last refresh would
  // be missing from the saved dictionary.
  codebox_updatecode(x);
  if (d && x->cb_code) dictionary_appendstring(d, sym("code"), x->cb_code);
}

// The point is the box's own (the view takes off the box's corner).
t_qor_int codebox_wantsunlockedinteraction(t_codebox *x, t_object *view, t_pt pt, t_qor_int) {
  t_rect r{};
  if (jbox_get_rect_for_view((t_object *)x, view, &r)) return 0;
  // Only the area between the two bands answers 1. In a box 200 high, y from 16 up to but not
  // including 184 counts; 10 and 190 fall in the bands and give 0.
  return pt.y >= kBand && pt.y < r.height - kBand ? 1 : 0;
}

t_qor_int codebox_one(t_codebox *) { return 1; }

void codebox_compile(t_codebox *x) {
  if (x->cb_target) object_method(x->cb_target, sym("compile"), x);
}

// Overwrites the text in the box and in every open view. A null string is stored as empty text,
// not as a null cb_code, so a later save still writes a "code" entry.
void codebox_setcode(t_codebox *x, t_string *s) {
  const char *text = s ? string_getptr(s) : nullptr;
  store_text(x, juce::String::fromUTF8(text ? text : ""));
  for (CodeBoxComponent *c : *x->cb_components) c->getTextEditor().getDocument().replaceAllContent(stored_text(x));
}

void free_errors(t_codebox *x) {
  for (t_dictionary *d : *x->cb_errors) object_free(d);
  // Emptying the list matters as much as freeing its entries: it keeps a later clear or
  // codebox_free from freeing them again.
  x->cb_errors->clear();
}

t_qor_err codebox_clearerrors(t_codebox *x, t_symbol *, t_qor_int, t_atom *, t_atom *) {
  for (CodeBoxComponent *c : *x->cb_components) c->getTextEditor().getAnnotationComponent().clearAnnotations();
  free_errors(x);
  return QOR_ERR_NONE;
}

t_qor_err codebox_seterror(t_codebox *x, t_symbol *, t_qor_int argc, t_atom *argv, t_atom *) {
  if (argc < 1 || !argv || atom_gettype(argv) != A_OBJ) return QOR_ERR_GENERIC;
  auto *d = (t_dictionary *)atom_getobj(argv);
  if (!d || object_classname(d) != sym("dictionary")) return QOR_ERR_GENERIC;
  // The box keeps its own clone, since the caller's dictionary may be gone when a later view needs
  // the error.
  t_dictionary *copy = dictionary_clone(d);
  if (!copy) return QOR_ERR_OUT_OF_MEM;
  for (CodeBoxComponent *c : *x->cb_components) add_annotation(*c, copy);
  x->cb_errors->push_back(copy);
  return QOR_ERR_NONE;
}

// Setter of the "margin" attribute. It also runs while codebox_new processes the saved attributes;
// the component list must exist by then, and being empty it leaves only the number to store.
t_qor_err set_margin(t_codebox *x, void *, t_qor_int ac, t_atom *av) {
  if (ac < 1 || !av) return QOR_ERR_GENERIC;
  const t_qor_int m = atom_getlong(av);
  if (m == x->cb_margin) return QOR_ERR_NONE;
  x->cb_margin = m;
  for (CodeBoxComponent *c : *x->cb_components) {
    c->setMargin((int)m);
    c->resized();
  }
  return QOR_ERR_NONE;
}

void *codebox_new(t_symbol *, t_qor_int argc, t_atom *argv) {
  auto *d = (t_dictionary *)object_dictionaryarg(argc, argv);
  if (!d) return nullptr;
  auto *x = (t_codebox *)object_alloc(s_codebox);
  if (!x) return nullptr;
  // Both lists are made before jbox_new because codebox_free, reached through object_free if that
  // call fails, walks the component list without a null test.
  x->cb_components = new std::vector<CodeBoxComponent *>;
  x->cb_errors = new std::vector<t_dictionary *>;
  if (jbox_new(&x->cb_box, 67, argc, argv) != QOR_ERR_NONE) {
    object_free(x);
    return nullptr;
  }
  x->cb_box.b_firstin = &x->cb_box.b_ob;
  const char *code = nullptr;
  if (dictionary_getstring(d, sym("code"), &code) == QOR_ERR_NONE && code) store_text(x, juce::String::fromUTF8(code));
  // Defaults go in before attr_dictionary_process so that values saved in the dictionary replace
  // them.
  x->cb_syntax = sym(".js");
  x->cb_margin = 4;
  attr_dictionary_process(x, d);
  // Reset after the attributes are processed, so a "dirty" value from the dictionary does not
  // survive loading.
  x->cb_dirty = 0;
  jbox_ready(&x->cb_box);
  return x;
}

void codebox_free(t_codebox *x) {
  if (x->cb_code) sysmem_freeptr(x->cb_code);
  x->cb_code = nullptr;
  // The views own the components, which may outlive the box. forgetBox clears their back pointer,
  // so a later destructor leaves the deleted list alone and a click on the button sends nothing.
  for (CodeBoxComponent *c : *x->cb_components) c->forgetBox();
  delete x->cb_components;
  x->cb_components = nullptr;
  jbox_free(&x->cb_box);
  if (x->cb_errors) free_errors(x);
  delete x->cb_errors;
  x->cb_errors = nullptr;
}

}  // namespace

// With no component given and no view open, the stored text stays as it was.
void codebox_updatecode(t_codebox *x, CodeBoxComponent *from) {
  if (!from && !x->cb_components->empty()) from = x->cb_components->front();
  if (from) store_text(x, from->getTextEditor().getDocument().getAllContent());
}

// ---- The component ------------------------------------------------------------

CodeBoxComponent::CodeBoxComponent(t_codebox *box) : codeBox(box) {
  textEditor = std::make_unique<JedTextEditor>((t_object *)box);
  // Read before any zoom is applied, because zoomTo derives every later font height from this
  // value.
  baseFontHeight = textEditor->getEditor().getFont().getHeight();
  textEditor->getEditor().setEditorFont(jfont_with_fallback(textEditor->getEditor().getFont()));
  addAndMakeVisible(textEditor->getAnnotationComponent());
  loadCompileIcon();
  resized();
  textEditor->getEditor().addJedListener(this);
}

// Unregisters while textEditor still exists, since members are destroyed after this body. Leaving
// the list here covers a component deleted without "freepatcherview"; if it has already left, the
// erase removes nothing.
CodeBoxComponent::~CodeBoxComponent() {
  textEditor->getEditor().removeJedListener(this);
  if (codeBox && codeBox->cb_components) {
    auto &list = *codeBox->cb_components;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
}

// Lays out the editor inside the frame. With margin 4, a 200 by 200 component at zoom 1 gives it
// 192 by 168 at (4, 16); 400 by 400 at zoom 2 gives 384 by 336 at (8, 32). Components smaller than
// the frame get a size of 0 instead of a negative one.
void CodeBoxComponent::resized() {
  const int inX = juce::roundToInt(margin * zoom), inY = juce::roundToInt(kBand * zoom);
  textEditor->getAnnotationComponent().setBounds(inX, inY, juce::jmax(0, getWidth() - 2 * inX),
                                                 juce::jmax(0, getHeight() - 2 * inY));
}

void CodeBoxComponent::zoomTo(double z) {
  zoom = z;
  JedCodeEditorComponent &e = textEditor->getEditor();
  // Scales the original height, not the current one, so zooms do not pile up: from a base of 12,
  // zoom 2 gives 24 and a following 0.5 gives 6.
  e.setEditorFont(jfont_with_fallback(e.getFont().withHeight((float)(baseFontHeight * z))));
  resized();
}

juce::Rectangle<float> CodeBoxComponent::compileButtonZone() const {
  // At zoom 1 and height 200, b is 17, so the zone is a 13.6 pixel square at (10, 186.4). It
  // shares its top left corner with the icon in paint but is larger than the icon's 10.2 pixels.
  const float z = (float)zoom, b = kBand * z + 1.0f;
  return {10.0f * z, (float)getHeight() - 0.8f * b, 0.8f * b, 0.8f * b};
}

void CodeBoxComponent::sendCompile() {
  if (codeBox) object_method(codeBox, sym("compile"));
}

void CodeBoxComponent::mouseMove(const juce::MouseEvent &e) {
  const bool inside = insideButton(e.getPosition());
  // Repaints only when the pointer crosses the zone's edge, not on every move.
  if (inside == hover) return;
  hover = inside;
  repaint();
}

void CodeBoxComponent::mouseExit(const juce::MouseEvent &) {
  hover = false;
  repaint();
}

void CodeBoxComponent::mouseDown(const juce::MouseEvent &e) {
  if (!insideButton(e.getPosition())) return;
  pressed = true;
  repaint();
}

// Compiles only if both press and release fall in the button's zone, so dragging off it cancels
// the click.
void CodeBoxComponent::mouseUp(const juce::MouseEvent &e) {
  if (insideButton(e.getPosition())) {
    if (pressed) sendCompile();
  } else {
    // JUCE sends mouseDrag, not mouseMove, while a button is held, so the hover flag has to be
    // dropped here.
    hover = false;
  }
  pressed = false;
  repaint();
}

void CodeBoxComponent::evaluate() { sendCompile(); }

void CodeBoxComponent::paint(juce::Graphics &g) {
  if (!frameShown) return;
  const float z = (float)zoom, w = (float)getWidth(), h = (float)getHeight();
  // The added pixel makes the grey frame reach slightly under the editor, so the rounding in
  // resized leaves no gap. At zoom 1 with margin 4 the band is 17 high and the side strips 5 wide.
  const float b = kBand * z + 1.0f, r = 10.0f * z, m = (float)margin * z + 1.0f;
  const juce::Font font(juce::Font::getDefaultMonospacedFontName(), 12.5f * z, juce::Font::bold);
  const juce::String title = String_tr("CodeBox");
  g.setColour(juce::Colours::lightgrey);
  juce::Path top;
  top.startNewSubPath(0, b);
  top.lineTo(0, r);
  top.quadraticTo(0, 0, r, 0);
  top.lineTo(w - r, 0);
  top.quadraticTo(w, 0, w, r);
  top.lineTo(w, b);
  top.closeSubPath();
  g.fillPath(top);
  // The side strips overlap both bands by one zoomed pixel to avoid seams: at zoom 1 and height
  // 200 they run from 16 to 184, while the bands end at 17 and begin at 183.
  g.fillRect(0.0f, b - z, m, 2 * z + h - 2 * b);
  g.fillRect(w - m, b - z, m, 2 * z + h - 2 * b);
  g.fillRect(0.0f, h - b, w, b);
  juce::Path outline;
  outline.startNewSubPath(0, h);
  outline.lineTo(0, r);
  outline.quadraticTo(0, 0, r, 0);
  outline.lineTo(w - r, 0);
  outline.quadraticTo(w, 0, w, r);
  outline.lineTo(w, h);
  outline.closeSubPath();
  const juce::Colour dark = juce::Colours::darkgrey.withAlpha(0.7f);
  g.setColour(dark);
  g.strokePath(outline, juce::PathStrokeType(z));
  g.setFont(font);
  const float tw = (float)font.getStringWidth(title);
  // The text rectangle is as tall as the component but shifted up so that its middle lies in the
  // title band: at zoom 1 and height 200 it starts at -92, which puts the centre at 8.
  g.drawText(title, juce::Rectangle<float>(w - tw - 5 * z, (kBand * z - h) / 2, tw, h), juce::Justification::centredLeft,
             false);
  const juce::Rectangle<float> icon(10 * z, h - 0.8f * b, 0.6f * b, 0.6f * b);
  if (hover) {
    g.setColour(juce::Colours::white.withAlpha(0.8f));
    g.fillRoundedRectangle(10 * z - 2, h - 0.8f * b - 2, 0.6f * b + 4, 0.6f * b + 4, 6.0f);
  }
  // Without a loaded icon the button still works; only its picture is missing.
  if (s_compileIcon) s_compileIcon->drawWithin(g, icon, juce::RectanglePlacement::centred, 1.0f);
  if (hover && pressed) {
    g.setColour(juce::Colours::black.withAlpha(0.2f));
    g.fillRoundedRectangle(icon, 0.6f);
  }
}

void CodeBoxComponent::loadCompileIcon() {
  // One drawable serves all code boxes. A failed load leaves it null, so the next component built
  // tries again.
  if (s_compileIcon) return;
  char name[QOR_PATH_CHARS] = "compile.svg";
  short path = 0;
  t_qor_uint type = 0;
  if (locatefile_extended(name, &path, &type, nullptr, 0)) return;
  char full[QOR_PATH_CHARS] = "", conformed[QOR_PATH_CHARS] = "";
  path_topathname(path, name, full);
  path_nameconform(full, conformed, 3, 3);
  std::unique_ptr<juce::XmlElement> svg = juce::parseXML(juce::File(juce::String::fromUTF8(conformed)));
  if (svg) s_compileIcon = juce::Drawable::createFromSVG(*svg).release();
}

void codebox_initclass(void) {
  if (s_codebox) return;
  t_class *c = class_new("codebox", QOR_METHOD(codebox_new), QOR_METHOD(codebox_free), sizeof(t_codebox), nullptr,
                         A_GIMME, 0);
  c->c_flags |= QOR_CLASS_TAKESDICT;
  jbox_initclass(c, 0x40000);
  struct row {
    method fn;
    const char *name;
  };
  const row direct[] = {
      {QOR_METHOD(codebox_notify), "notify"},
      {QOR_METHOD(codebox_nothing), "patcherview_vis"},
      {QOR_METHOD(codebox_nothing), "patcherview_invis"},
      {QOR_METHOD(codebox_newpatcherview), "newpatcherview"},
      {QOR_METHOD(codebox_freepatcherview), "freepatcherview"},
      {QOR_METHOD(codebox_updatecode_message), "updatecode"},
      {QOR_METHOD(codebox_jsave), "jsave"},
      {QOR_METHOD(codebox_wantsunlockedinteraction), "wantsunlockedinteraction"},
      {QOR_METHOD(codebox_one), "unlockedinteraction_continuousfocus"},
      {QOR_METHOD(codebox_zoom), "notifyzoom"},
      {QOR_METHOD(codebox_compile), "compile"},
      {QOR_METHOD(codebox_setcode), "setcode"},
  };
  for (const row &r : direct) class_addmethod(c, r.fn, r.name, A_CANT, 0);
  t_object *undocumented = attribute_new_parse("undocumented", sym("long"), 0, "1");
  // The sticky attribute marks the methods added until it is cleared, so only "paste" is
  // undocumented.
  if (undocumented) class_sticky(c, sym("sticky_method"), sym("undocumented"), undocumented);
  class_addmethod(c, QOR_METHOD(codebox_paste), "paste", A_GIMMERET, 0);
  class_sticky_clear(c, sym("sticky_method"), sym("undocumented"));
  class_addmethod(c, QOR_METHOD(codebox_clearerrors), "clearerrors", A_GIMMERET, 0);
  class_addmethod(c, QOR_METHOD(codebox_seterror), "seterror", A_GIMMERET, 0);
  class_addattr(c, attr_offset_new("syntax", sym("symbol"), 0, nullptr, nullptr, offsetof(t_codebox, cb_syntax)));
  // Margin needs a setter because open views must be laid out again; "syntax" and "dirty" are
  // plain stored values.
  class_addattr(c, attr_offset_new("margin", sym("long"), 0, nullptr, QOR_METHOD(set_margin), offsetof(t_codebox, cb_margin)));
  class_addattr(c, attr_offset_new("dirty", sym("char"), 0, nullptr, nullptr, offsetof(t_codebox, cb_dirty)));
  // These defaults repeat the values codebox_new assigns, ".js" and 4; change both places
  // together.
  class_attr_addattr_parse(c, "syntax", "default", sym("symbol"), 0, ".js");
  class_attr_addattr_parse(c, "margin", "default", sym("long"), 0, "4");
  class_attr_addattr_parse(c, "patching_rect", "default", sym("float64"), 0, "0. 0. 200. 200.");
  class_register(sym("box"), c);
  s_codebox = c;
}
