// print: whatever arrives written to the console as one line of the object,
// and, with "popup" on, shown in a bubble over its box.
#include <stdio.h>
#include <string.h>

#include <mutex>
#include <string>

#include "core/objects/atom.h"
#include "core/objects/atom_text.h"
#include "core/objects/attr.h"
#include "core/objects/attr_typed.h"
#include "core/objects/class.h"
#include "core/runtime/console.h"
#include "core/objects/obex.h"
#include "core/objects/object.h"
#include "core/runtime/qelem.h"
#include "core/objects/symbol.h"
#include "core/runtime/sysmem.h"
#include "core/runtime/systhread.h"
#include "core/runtime/translate.h"
#include "internals/builtin_lists.h"
#include "internals/lists_util.h"
#include "internals/operators_support.h"
#include "internals/print_popup.h"

namespace {

// Console texts are built in buffers of this many bytes.
#define PRINT_TEXT_MAX 2048

// The holder and the qelem are made when popup is first turned on and released by popup_off. The
// name is kept as an atom because it may be a number as well as a symbol.
struct t_print {
  t_object ob;
  t_atom name;
  char popup;
  t_popup_holder *holder;
  char *popuptext;  // owned copy of the last posted text, or null
  t_qelem *qelem;
};

t_class *s_print_class = nullptr;

// Guards the popup texts, which posts on any thread write and the main
// thread reads.
std::mutex &popup_mutex() {
  // One mutex serves all print objects. It is held just while a text pointer is exchanged or
  // freed, not while a bubble is shown.
  static std::mutex m;
  return m;
}

// Replaces a text that has not been shown yet, so after several quick posts the bubble shows the
// last one. The copy is made before the lock is taken, and if memory is short the older text
// stays.
void keep_popup_text(t_print *x, const char *text) {
  if (!x->popup || !x->qelem) return;
  const size_t n = strlen(text) + 1;
  char *copy = (char *)sysmem_newptr((t_qor_size)n);
  if (!copy) return;
  memcpy(copy, text, n);
  {
    std::lock_guard<std::mutex> lock(popup_mutex());
    sysmem_freeptr(x->popuptext);
    x->popuptext = copy;
  }
  // Defers the showing to print_showpopup, since the post may come from a thread that must not
  // touch the view.
  qelem_set(x->qelem);
}

void print_post(t_print *x, const char *text) {
  // The text goes in as an argument, not as the format, so that percent signs in it are printed as
  // they are.
  object_post(x, "%s", text);
  keep_popup_text(x, text);
}

void print_bang(t_print *x) { print_post(x, "bang"); }

void print_int(t_print *x, t_qor_int n) {
  // The longest 64-bit value, -9223372036854775808, takes 20 characters and the terminating null.
  char b[32];
  snprintf(b, sizeof b, "%ld", (long)n);
  print_post(x, b);
}

void print_float(t_print *x, double f) {
  // "%f" writes large values out in full: the largest double has 309 digits before the point,
  // which with sign, point and six decimals makes 317 characters.
  char b[PRINT_TEXT_MAX];
  snprintf(b, sizeof b, "%f", f);
  print_post(x, b);
}

// The atoms as text into the rest of the buffer from pos on.
void atoms_into(char *buf, size_t pos, t_qor_int ac, t_atom *av) {
  // The call gets the space left after pos as its size. On an error the text is cut at pos, so
  // what stands before it is still posted.
  char *text = buf + pos;
  t_qor_int size = (t_qor_int)(PRINT_TEXT_MAX - pos);
  if (atom_gettext(ac, av, &size, &text, ATOMTEXT_SYM_RAW) != QOR_ERR_NONE) buf[pos] = 0;
}

void print_list(t_print *x, t_symbol *s, t_qor_int ac, t_atom *av) {
  char buf[PRINT_TEXT_MAX] = "";
  if (ac > 0 && av) atoms_into(buf, 0, ac, av);
  print_post(x, buf);
}

// Writes the selector, a space and the atoms. For "foo" with 1 and 2, the space goes to index 3
// and the atoms start at index 4, giving "foo 1 2".
void print_anything(t_print *x, t_symbol *s, t_qor_int ac, t_atom *av) {
  char buf[PRINT_TEXT_MAX];
  const char *sel = s ? s->s_name : "";
  const size_t len = strlen(sel);
  // A selector of 2047 or more characters fills the buffer and its arguments are dropped. At 2046
  // there is still room for the space and the null, and the atoms get a size of 1.
  if (len >= PRINT_TEXT_MAX - 1) {
    memcpy(buf, sel, PRINT_TEXT_MAX - 1);
    buf[PRINT_TEXT_MAX - 1] = 0;
  } else {
    memcpy(buf, sel, len + 1);
    if (ac > 0 && av) {
      buf[len] = ' ';
      buf[len + 1] = 0;
      atoms_into(buf, len + 1, ac, av);
    }
  }
  print_post(x, buf);
}

void print_dblclick(t_print *x) { post_show(); }

std::string atom_string_of(const t_atom *a) {
  char buf[64] = "";
  char *text = buf;
  t_qor_int size = sizeof buf;
  atom_gettext(1, a, &size, &text, ATOMTEXT_SYM_RAW);
  return buf;
}

// Gives ps_ for the default name "print", also when that was typed as the argument, so such an
// object counts as unnamed. A number is turned into a symbol of its text.
void print_postname(t_print *x, t_symbol **name) {
  static t_symbol *const ps_print = gensym("print");
  if (!name) return;
  if (x->name.a_type == A_SYM)
    *name = x->name.a_w.w_sym == ps_print ? ps_ : x->name.a_w.w_sym;
  else
    *name = gensym(atom_string_of(&x->name).c_str());
}

void print_assist(t_print *x, void *b, t_qor_int m, t_qor_int a, char *s) {
  builtin_assist(s, "%s", str_tr(" Anything to be Printed in Qor Window"));
}

// Shows the last text over the box, in the first view of its patcher.
void print_showpopup(t_print *x) {
  if (!systhread_ismainthread()) return;
  char *text = nullptr;
  {
    std::lock_guard<std::mutex> lock(popup_mutex());
    // Takes the text over from the object, so that the lock is free while the bubble is shown and
    // a new post can leave its own text meanwhile.
    text = x->popuptext;
    x->popuptext = nullptr;
  }
  // Nothing is left when popup_off has already freed the text.
  if (!text) return;
  t_object *box = nullptr, *patcher = nullptr;
  // Box and patcher are looked up at each showing, and both start as null, so an object without a
  // box or an open view shows nothing. The text is freed either way.
  object_obex_lookup(&x->ob, gensym("#B"), &box);
  object_obex_lookup(&x->ob, gensym("#P"), &patcher);
  t_object *view = patcher ? (t_object *)object_attr_getobj(patcher, gensym("firstview")) : nullptr;
  if (box && view) popup_show(x->holder, box, view, text);
  sysmem_freeptr(text);
}

// The qelem goes first, so that no pending call of print_showpopup finds the holder freed. Each
// pointer is set to null, which makes a second call, such as the one from print_free, harmless.
void popup_off(t_print *x) {
  if (x->qelem) qelem_free(x->qelem);
  x->qelem = nullptr;
  popup_free(x->holder);
  x->holder = nullptr;
  std::lock_guard<std::mutex> lock(popup_mutex());
  sysmem_freeptr(x->popuptext);
  x->popuptext = nullptr;
}

// Turning popup on makes the holder and the qelem once; a change from one nonzero value to another
// reuses them. Without atoms the value is 0, which releases everything.
t_qor_err print_popup_set(t_print *x, t_object *attr, t_qor_int ac, t_atom *av) {
  const char v = ac > 0 && av ? (char)atom_getlong(av) : 0;
  if (v && v != x->popup) {
    if (!x->holder) x->holder = popup_new();
    if (!x->qelem) x->qelem = qelem_new(x, lists_m(print_showpopup));
  } else if (!v) {
    popup_off(x);
  }
  x->popup = v;
  return QOR_ERR_NONE;
}

void print_free(t_print *x) { popup_off(x); }

void *make_print(t_symbol *s, long argc, t_atom *argv) {
  if (argc < 0 || !argv) argc = 0;
  // The attribute functions take the count as a short, and 32767 is the largest value that fits.
  if (argc > 32767) argc = 32767;
  t_print *x = (t_print *)object_alloc(s_print_class);
  if (!x) return nullptr;
  // Counts the arguments before the first attribute. In "print foo @popup 1" that is one, so foo
  // becomes the name; with "@popup 1" alone the name is "print".
  const t_qor_int plain = attr_args_offset((short)argc, argv);
  if (plain > 0 && (argv[0].a_type == A_SYM || argv[0].a_type == A_INT || argv[0].a_type == A_FLOAT))
    x->name = argv[0];
  else
    atom_setsym(&x->name, gensym("print"));
  attr_args_process(x, (short)argc, argv);
  return x;
}

void register_class() {
  t_class *c = class_new("print", lists_m(make_print), lists_m(print_free), sizeof(t_print), nullptr, A_GIMME, 0);
  class_addmethod(c, lists_m(print_bang), "bang", 0);
  class_addmethod(c, lists_m(print_int), "int", A_INT, 0);
  class_addmethod(c, lists_m(print_float), "float", A_FLOAT, 0);
  class_addmethod(c, lists_m(print_list), "list", A_GIMME, 0);
  class_addmethod(c, lists_m(print_anything), "anything", A_GIMME, 0);
  class_addmethod(c, lists_m(print_dblclick), "dblclick", A_CANT, 0);
  class_addmethod(c, lists_m(print_postname), "postname", A_CANT, 0);
  class_addmethod(c, lists_m(print_assist), "assist", A_CANT, 0);
  // Reading the attribute uses the field at the offset, while setting it goes through
  // print_popup_set, which must manage the holder and the qelem.
  class_addattr(c, attr_offset_new("popup", gensym("char"), 0, nullptr, lists_m(print_popup_set),
                                   (t_qor_int)offsetof(t_print, popup)));
  class_attr_addattr_parse(c, "popup", "default", gensym("long"), 0, "0");
  class_attr_addattr_parse(c, "popup", "style", gensym("symbol"), 0, "onoff");
  class_attr_addattr_format(c, "popup", "label", gensym("symbol"), 0, "s",
                            gensym_tr("Popup When Message Received"));
  class_attr_addattr_parse(c, "popup", "basic", gensym("long"), 0, "1");
  class_attr_addattr_format(c, "popup", "category", gensym("symbol"), 0, "s", gensym_tr("Behavior"));
  class_register(gensym("box"), c);
  s_print_class = c;
}

}  // namespace

// Threads that arrive together wait until the one registration is done, so s_print_class is set
// when this returns.
void print_initclass(void) {
  static std::once_flag once;
  std::call_once(once, register_class);
}

void *print_new(t_symbol *s, long argc, t_atom *argv) {
  print_initclass();
  return make_print(s, argc, argv);
}
