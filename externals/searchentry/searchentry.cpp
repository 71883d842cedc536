// The "searchentry" box: a one-line text field that shows "emptytext"
// while empty; it tells attached clients "searchtext" with the text (a
// symbol) on Return and, with "output_on_keypress" 1, on every key;
// "safeclear" empties it without telling.
#include <string>

#include "../uibox.h"

using uibox::M;

namespace {

struct t_searchentry {
  t_jbox box;
  // Held by pointer because object_alloc makes the struct without running C++ constructors;
  // searchentry_new creates the string and searchentry_free deletes it.
  std::string *text;
  t_symbol *emptytext;
  t_qor_int deboss, indent, output_on_keypress, repetitious, has_history_popup;
  t_jrgba textcolor, emptytextcolor, bgcolor, bordercolor;
};

t_class *s_searchentry = nullptr;

// The text travels as a symbol, so an empty field is told as the empty symbol.
void tell(t_searchentry *x) { object_notify(x, gensym("searchtext"), gensym(x->text->c_str())); }

// Removes the last character of a UTF-8 text.
void drop_last_character(std::string &s) {
  while (!s.empty() && ((unsigned char)s.back() & 0xC0) == 0x80) s.pop_back();
  // The loop has taken the continuation bytes (10xxxxxx), so what is left to remove is the lead
  // byte or a plain ASCII character. For "a" and U+00E9, bytes 61 C3 A9, the loop takes A9 and
  // this line C3.
  if (!s.empty()) s.pop_back();
}

// Adds the character as one to four bytes of UTF-8, which drop_last_character relies on to find
// where it starts. Codes from 0x110000 up add nothing.
void append_character(std::string &s, t_qor_int c) {
  const uint32_t u = (uint32_t)c;
  if (u < 0x80) {
    s += (char)u;
  } else if (u < 0x800) {
    // U+00E9 becomes C3 A9: the upper bits give 3, the lower six give 0x29.
    s += (char)(0xC0 | (u >> 6));
    s += (char)(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    // U+20AC becomes E2 82 AC, with 4, 6 and 6 bits in the three bytes.
    s += (char)(0xE0 | (u >> 12));
    s += (char)(0x80 | ((u >> 6) & 0x3F));
    s += (char)(0x80 | (u & 0x3F));
  } else if (u < 0x110000) {
    s += (char)(0xF0 | (u >> 18));
    s += (char)(0x80 | ((u >> 12) & 0x3F));
    s += (char)(0x80 | ((u >> 6) & 0x3F));
    s += (char)(0x80 | (u & 0x3F));
  }
}

// (view, key code, modifiers, character): nonzero when the key was used.
void *searchentry_key(t_searchentry *x, t_object *, t_qor_int code, t_qor_int modifiers, t_qor_int character) {
  // Only typed characters heed this; Return, Backspace and Delete act the same with the modifiers
  // held.
  const bool command = (modifiers & (QOR_MOD_COMMAND | QOR_MOD_CONTROL)) != 0;
  if (code == QOR_KEY_RETURN) {
    tell(x);
    return (void *)1;
  }
  if (code == QOR_KEY_BACKSPACE || code == QOR_KEY_DELETE) {
    // The key counts as used although nothing changes, so there is neither a redraw nor a message
    // to the clients.
    if (x->text->empty()) return (void *)1;
    // The field has no caret, so Backspace and Delete both take the character at the end.
    drop_last_character(*x->text);
  } else if (!command && character >= 0x20 && character != 0x7F) {
    append_character(*x->text, character);
  } else {
    // Control characters and command shortcuts are left unused for the caller.
    return nullptr;
  }
  jbox_redraw(&x->box);
  // Reached after a removal as well as after typing, so deleting also tells the new text.
  if (x->output_on_keypress) tell(x);
  return (void *)1;
}

void searchentry_paint(t_searchentry *x, t_object *view) {
  t_jgraphics *g = patcherview_get_jgraphics(view);
  if (!g) return;
  t_rect r = uibox::local_rect(&x->box.b_ob, view);
  uibox::fill_rect(g, r, &x->bgcolor, r.height / 2);
  uibox::stroke_rect(g, r, &x->bordercolor, x->deboss ? 2 : 1, r.height / 2);
  const bool empty = x->text->empty();
  const double inset = 6 + (double)x->indent;
  r.x += inset;
  // The rectangle was needed whole for the fill and the border and is narrowed only now. With an
  // indent of 10 in a box 150 wide, the text starts at 16 and is 128 wide, which leaves 6 free on
  // the right.
  r.width -= inset + 6;
  uibox::draw_text(g, &x->box.b_ob, empty ? x->emptytext->s_name : x->text->c_str(),
                   empty ? &x->emptytextcolor : &x->textcolor, r, JTEXTLAYOUT_LEFT | JTEXTLAYOUT_VCENTRED,
                   JTEXTLAYOUT_ONELINE);
}

t_qor_err searchentry_setemptytext(t_searchentry *x, t_object *, t_qor_int ac, t_atom *av) {
  // text_symbol joins several atoms into one text, so a prompt of more than one word needs no
  // quoting.
  x->emptytext = uibox::text_symbol(ac, av);
  jbox_redraw(&x->box);
  return QOR_ERR_NONE;
}

// Empties the field without telling the clients.
void searchentry_safeclear(t_searchentry *x) {
  x->text->clear();
  jbox_redraw(&x->box);
}

void searchentry_nothing(t_searchentry *, t_object *, t_pt, t_qor_int) {}

void *searchentry_new(t_symbol *, long argc, t_atom *argv) {
  auto *x = uibox::box_alloc<t_searchentry>(
      s_searchentry, QOR_BOX_FIRSTINLET | QOR_BOX_NOBORDER | QOR_BOX_GROWBOTH | QOR_BOX_HILITE, argc, argv);
  if (!x) return nullptr;
  // The paint reads both the string and emptytext without a null check, so they have to exist
  // before box_ready activates the box.
  x->text = new std::string;
  x->emptytext = gensym("");
  x->textcolor = {0, 0, 0, 1};
  x->emptytextcolor = {0.55, 0.55, 0.55, 1};
  x->bgcolor = {1, 1, 1, 1};
  x->bordercolor = {0.6, 0.6, 0.6, 1};
  return uibox::box_ready(x, argc, argv);
}

void searchentry_free(t_searchentry *x) {
  delete x->text;
  jbox_free(&x->box);
}

}  // namespace

UIBOX_MAIN(searchentry_main);

void searchentry_main(void *) {
  t_class *c = uibox::box_class("searchentry", M(searchentry_new), M(searchentry_free), sizeof(t_searchentry),
                                QOR_BOX_FONTATTRS);
  class_addmethod(c, M(searchentry_paint), "paint", A_CANT, 0);
  class_addmethod(c, M(searchentry_key), "key", A_CANT, 0);
  // A press takes the keyboard focus (the box can be highlighted); it does nothing else.
  class_addmethod(c, M(searchentry_nothing), "mousedown", A_CANT, 0);
  uibox::attr(c, "emptytext", "symbol", offsetof(t_searchentry, emptytext), 1, M(searchentry_setemptytext));
  uibox::attr(c, "deboss", "long", offsetof(t_searchentry, deboss), 1, nullptr, "0");
  uibox::attr(c, "indent", "long", offsetof(t_searchentry, indent), 1, nullptr, "0");
  uibox::attr(c, "output_on_keypress", "long", offsetof(t_searchentry, output_on_keypress), 1, nullptr, "0");
  class_addmethod(c, M(searchentry_safeclear), "safeclear", 0);
  uibox::attr(c, "has_history_popup", "long", offsetof(t_searchentry, has_history_popup), 1, nullptr, "0");
  uibox::attr(c, "repetitious", "long", offsetof(t_searchentry, repetitious), 1, nullptr, "0");
  uibox::default_size(c, 150, 22);
  class_register(gensym("box"), c);
  s_searchentry = c;
}
