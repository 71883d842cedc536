// The clue of a command: its text among the clue texts of "commands".
#include <string.h>

#include "core/objects/symbol.h"
#include "patcher/clue.h"
#include "ui/jmenu.h"

// Finds a command's clue text by its cluename, or by its name when that is empty, and writes it
// under a heading; without a command or a text it clears the clue instead.
void jcommand_showclue(t_jcommand *command, const char *text) {
  t_symbol *title = nullptr, *body = nullptr;
  if (command) {
    t_symbol *key = command->cluename && *command->cluename->s_name ? command->cluename : command->name;
    jclue_getmessage(gensym("commands"), key, &title, &body);
  }
  if (!body || !*body->s_name) {
    jclue_writetext(-1, nullptr, nullptr);
    return;
  }
  // A body was found, so command cannot be null here.
  const char *heading = title && *title->s_name ? title->s_name
                        : text && *text                 ? text
                        : command->label                ? command->label->s_name
                                                        : "";
  jclue_writetext(-1, heading, body->s_name);
}

void jmenu_showcmdclue(t_qor_int id) { jcommand_showclue(jcommand_fromid(id), nullptr); }
