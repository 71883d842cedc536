// A menu of commands popped up on the virtual screen: the chosen command
// runs with its id and its id is answered; dismissed, nothing runs.
#include <string>
#include <vector>

#include "core/objects/class.h"
#include "core/objects/object.h"
#include "core/objects/symbol.h"
#include "gui_fixture.h"
#include "kernel_fixture.h"
#include "ui/jmenu.h"

namespace {

using namespace gui_test;

// Pops up a menu with jmenu_popup and compares the id it returns, and what the receiver heard,
// with the expected choice. The commands name their target by a symbol whose s_thing is the
// receiver, and its two methods append to s_heard. Since jmenu_popup returns only once the choice
// is made, a Stepper created before the call sends the keys while it runs.
struct receiver {
  t_object ob;
};
std::vector<std::string> s_heard;
void heard_a(receiver *, t_qor_int id) { s_heard.push_back("a " + std::to_string(id)); }
void heard_b(receiver *, t_qor_int id) { s_heard.push_back("b " + std::to_string(id)); }

t_class *receiver_class() {
  static t_class *c = [] {
    t_class *k = class_new("jmenupopup_receiver", nullptr, nullptr, sizeof(receiver), nullptr, 0);
    class_addmethod(k, QOR_METHOD(heard_a), "jmenupopup_a", A_INT, 0);
    class_addmethod(k, QOR_METHOD(heard_b), "jmenupopup_b", A_INT, 0);
    return k;
  }();
  return c;
}

// Also asks for a peer, so keys are held back until the menu has a native window.
bool menu_shown() {
  juce::Component *menu = juce::Component::getCurrentlyModalComponent();
  return menu && menu->isShowing() && menu->getPeer();
}

TEST(CommandPopUp, TheChosenCommandRunsAndEscapeRunsNothing) {
  FocusWindow focus;
  move_to({300, 300});
  auto *x = (t_object *)object_alloc(receiver_class());
  gensym("jmenupopup_target")->s_thing = x;
  t_jcommand *a = jcommand_new(gensym("jmenupopup_a"), gensym("Alpha"), gensym("jmenupopup_target"));
  t_jcommand *b = jcommand_new(gensym("jmenupopup_b"), gensym("Beta"), gensym("jmenupopup_target"));
  t_jm *menu = jm_new("Pop");
  jmenu_add(menu, a);
  jm_appendseparator(menu);
  jmenu_add(menu, b);
  // Up with nothing highlighted goes to the last item, Beta, so Return gives b->id; Escape gives 0
  // and an empty list.
  struct Case {
    const char *keys;
    t_qor_int id;
    std::vector<std::string> heard;
  } cases[] = {{"key Up Return", b->id, {"b " + std::to_string(b->id)}}, {"key Escape", 0, {}}};
  for (const Case &c : cases) {
    s_heard.clear();
    int step = 0;
    Stepper stepper([&] {
      // Calls before the menu shows are not counted, so the keys go out on the 21st call with it
      // showing.
      if (!menu_shown()) return true;
      if (step++ == 20) xdotool(c.keys);  // the menu settles first
      // Closes a menu that ignored its keys, so that jmenu_popup returns and the test fails
      // instead of hanging.
      if (step > 400) juce::PopupMenu::dismissAllActiveMenus();
      return step <= 400;
    });
    EXPECT_EQ(jmenu_popup(menu, nullptr, 0, 0, nullptr), c.id) << c.keys;
    EXPECT_EQ(s_heard, c.heard) << c.keys;
    EXPECT_EQ(jmenu_gettargetwind(), nullptr);
  }
  object_free(menu);
  object_free(a);
  object_free(b);
  // Unbound before x is freed, or the symbol would keep a dangling pointer.
  gensym("jmenupopup_target")->s_thing = nullptr;
  object_free(x);
}

}  // namespace
