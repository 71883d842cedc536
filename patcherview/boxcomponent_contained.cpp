// Box component: the contained component, the movement watcher, the
// annotation in the clue window and the quick-reference menu.
#include <cstdio>
#include <string>

#include "core/objects/attr.h"
#include "core/objects/attr_access.h"
#include "core/objects/attr_typed.h"
#include "core/objects/dictionary.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "patcher/clue.h"
#include "patcher/refpage.h"
#include "patcher/jbox_quickref.h"
#include "patcher/accessors.h"
#include "patcherview/boxcomponent.h"
#include "patcherview/patchercomponent.h"

namespace qor_view {

// Tells the box when its component moves on screen or shows or hides.
class BoxComponent::MovementWatcher : public juce::ComponentMovementWatcher {
 public:
  MovementWatcher(BoxComponent &c) : juce::ComponentMovementWatcher(&c), owner(c) {}
  void componentMovedOrResized(bool, bool) override { tell("boxscreenrectchanged"); }
  void componentPeerChanged() override { tell("boxscreenrectchanged"); }
  void componentVisibilityChanged() override {
    t_object *box = owner.getObject();
    // Sent only when the box's class implements it, like the messages that go through tell. The
    // argument is whether the component is really on screen, with parents and window counted in,
    // not just its own visible flag, and it travels as a pointer-sized integer.
    if (zgetfn(box, gensym("boxvisibilitychanged")))
      object_method(box, gensym("boxvisibilitychanged"), owner.surface.getView(),
                    (void *)(intptr_t)owner.isShowing());
  }
  using juce::ComponentMovementWatcher::componentMovedOrResized;
  using juce::ComponentMovementWatcher::componentVisibilityChanged;

 private:
  void tell(const char *message) {
    t_object *box = owner.getObject();
    if (zgetfn(box, gensym(message))) object_method(box, gensym(message), owner.surface.getView());
  }
  BoxComponent &owner;
};

void BoxComponent::makeMovementWatcher() {
  // Either message is enough to get a watcher. With only one of them in the class, the checks at
  // each send keep the other from going out.
  if (zgetfn(box, gensym("boxscreenrectchanged")) || zgetfn(box, gensym("boxvisibilitychanged")))
    watcher = std::make_unique<MovementWatcher>(*this);
}

void BoxComponent::setContainedComponent(juce::Component *c) {
  // Takes ownership of c and deletes the component held before; null just removes the old one.
  contained.reset(c);
  if (!c) return;
  // The component's own click settings are saved before an unlocked view turns them off, since
  // they could not be read back afterwards.
  c->getInterceptsMouseClicks(containedClicks, containedChildClicks);
  addAndMakeVisible(c);
  if (!surface.getLocked()) c->setInterceptsMouseClicks(false, false);
  resized();
  // Adding a child does not move the box itself, so the watcher would stay quiet; calling it by
  // hand gives the box's object its screen position notice.
  if (watcher) watcher->componentMovedOrResized(true, true);
}

void BoxComponent::placeContained() {
  if (!contained) return;
  const double zoom = surface.getZoomFactor();
  // Offsets and sizes are cut to whole pixels, not rounded. At zoom 1.5 a component 200 pixels
  // wide gives an offset of 4 (from 4.5) and a width of 191 (200 less 9).
  const int i = (int)(getMargin() * zoom);
  contained->setBounds(i, i, (int)(getWidth() - 6 * zoom), (int)(getHeight() - 6 * zoom));
}

void BoxComponent::moved() { placeContained(); }

void BoxComponent::showAnnotation() {
  // Set before the text is chosen, so it also holds when the class digest is shown instead, and
  // later text changes refresh either one.
  annotationShown = true;
  const char *note = jbox_get_annotation(box);
  t_object *o = jbox_get_object(box);
  char headline[1024] = "";
  if (note && *note) {
    t_qor_int user = 1;
    t_symbol *name = o ? object_attr_getsym(o, gensym("annotation_name")) : nullptr;
    t_symbol *varname = jbox_get_varname(box);
    // The headline is the object's annotation_name if it has one, else the class with the
    // scripting name, as in "button (go)", else the box's description. An annotation_name marked
    // invisible still serves as headline but turns the first argument to 0.
    if (name && *name->s_name) {
      if (t_object *a = object_attr_get(o, gensym("annotation_name")))
        if (object_attr_getlong(a, gensym("invisible"))) user = 0;
      std::snprintf(headline, sizeof headline, "%s", name->s_name);
    } else if (!varname || !*varname->s_name) {
      t_symbol *d = object_attr_getsym(box, gensym("description"));
      std::snprintf(headline, sizeof headline, "%s", d ? d->s_name : "");
    } else {
      std::snprintf(headline, sizeof headline, "%s (%s)", o ? object_classname(o)->s_name : "", varname->s_name);
    }
    jclue_writetext(user, headline, note);
    return;
  }
  showClassDigest();
}

namespace {

// The word an object box's text starts with: its class name.
std::string first_word_of_text(t_object *box) {
  char *text = nullptr;
  long size = 0;
  if (t_object *field = jbox_get_textfield(box)) object_method(field, gensym("gettextptr"), &text, &size);
  char word[1024] = "";
  // Skips leading white space and stops at the next, so "metro 500" gives "metro". The width
  // leaves room for the terminator, and empty text leaves the word empty.
  if (text) std::sscanf(text, "%1023s", word);
  return word;
}

const char *dictionary_text(t_dictionary *d, const char *key) {
  const char *text = nullptr;
  return dictionary_getstring(d, gensym(key), &text) == QOR_ERR_NONE ? text : nullptr;
}

}  // namespace

// The class's name and digest from the reference pages, unless the view has
// an owner that answers for it.
void BoxComponent::showClassDigest() {
  t_object *view = surface.getView();
  if (view && object_attr_getobj(view, gensym("owner"))) return;
  t_object *o = jbox_get_object(box);
  t_symbol *boxclass = object_classname(box);
  std::string name = o ? object_classname(o)->s_name : "";
  // For these two box classes the typed text names the class, so it replaces the object's own
  // class name.
  if (boxclass == gensym("newobj") || boxclass == gensym("jbogus")) name = first_word_of_text(box);
  if (name.empty()) return;
  t_symbol *name_space = object_attr_getsym(surface.getPatcher(), gensym("classnamespace"));
  t_dictionary *info = object_refpage_get_class_info_fromclassname_ex(name_space, gensym(name.c_str()));
  if (!info) return;
  // Done after the lookup, which needs the original name; only the name shown changes.
  if (name_space == gensym("box"))
    if (const char *shown = dictionary_text(info, "k93object")) name = shown;
  const char *digest = dictionary_text(info, "digest");
  // A patcher is described by its box's description rather than the reference digest; with no
  // description symbol nothing is written and the clue window keeps its contents.
  if (name == "jpatcher") {
    t_symbol *d = object_attr_getsym(box, gensym("description"));
    digest = d ? d->s_name : nullptr;
  }
  if (!digest) return;
  char text[1024];
  std::snprintf(text, sizeof text, "%s: %s", name.c_str(), digest);
  jclue_writetext(0, name.substr(0, sizeof text - 1).c_str(), text);
}

void BoxComponent::clearAnnotation() {
  // Cleared so that later text changes do not bring the annotation back.
  annotationShown = false;
  jclue_writetext(-1, "", "");
}

// Flag nonzero (option held): the box's own items and spacers too.
void BoxComponent::showInletMenu(long index, long flag) {
  jbox_quickref_show(box, surface.getView(), flag ? 3 : 0, index);
}

}  // namespace qor_view
