// Writes a binary message file from an atom listing on standard input, or
// lists the atoms of one: one atom a line ("long 5", "float 0.5", "sym qor",
// "dollsym 1x", "semi", "comma", "dollar 3"). The other side of
// tests/binfile_reader.py.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <iostream>
#include <string>

#include "app/startup/startup_hooks.h"
#include "core/objects/atom.h"
#include "core/objects/binfile.h"
#include "core/objects/obex_init.h"
#include "core/objects/symbol.h"

namespace {

// Splits at the first space only, so a symbol keeps its later spaces: "sym a b" gives the symbol
// "a b". Returns false for an unknown kind or a failed setter.
bool parse(const std::string &line, t_atom *a) {
  size_t space = line.find(' ');
  std::string kind = line.substr(0, space);
  // The missing space is tested for because npos + 1 wraps to 0, and substr would then give the
  // whole line as the value.
  std::string value = space == std::string::npos ? "" : line.substr(space + 1);
  if (kind == "long") return atom_setlong(a, (t_qor_int)strtol(value.c_str(), nullptr, 10)) == 0;
  if (kind == "float") return atom_setfloat(a, strtod(value.c_str(), nullptr)) == 0;
  if (kind == "sym" || kind == "dollsym") {
    atom_setsym(a, gensym(value.c_str()));
    // Set after atom_setsym, which marks the atom as a plain symbol.
    if (kind == "dollsym") a->a_type = A_DOLLSYM;
    return true;
  }
  // The caller's atom is uninitialised, and semi and comma set no value of their own.
  a->a_w.w_long = 0;
  if (kind == "semi") a->a_type = A_SEMI;
  else if (kind == "comma") a->a_type = A_COMMA;
  else if (kind == "dollar") {
    a->a_type = A_DOLLAR;
    a->a_w.w_long = (t_qor_int)strtol(value.c_str(), nullptr, 10);
  } else {
    return false;
  }
  return true;
}

void print(const t_atom &a) {
  switch (a.a_type) {
    case A_INT: printf("long %d\n", (int)a.a_w.w_long); break;
    // Nine significant digits are enough to tell apart any two single-precision floats.
    case A_FLOAT: printf("float %.9g\n", (double)a.a_w.w_float); break;
    // An empty name prints as "sym" with no trailing space, which parse reads back as the empty
    // symbol.
    case A_SYM: printf(*a.a_w.w_sym->s_name ? "sym %s\n" : "sym%s\n", a.a_w.w_sym->s_name); break;
    case A_DOLLSYM: printf(*a.a_w.w_sym->s_name ? "dollsym %s\n" : "dollsym%s\n", a.a_w.w_sym->s_name); break;
    case A_SEMI: printf("semi\n"); break;
    case A_COMMA: printf("comma\n"); break;
    case A_DOLLAR: printf("dollar %d\n", (int)a.a_w.w_long); break;
    default: printf("? %d\n", (int)a.a_type); break;
  }
}

}  // namespace

int main(int argc, char **argv) {
  // The count is tested first so that argv[2] exists; an empty path fails too, its first character
  // being the terminator.
  if (argc != 3 || argv[2][0] != '/') {
    fprintf(stderr, "usage: binfile_tool read|write /full/path\n");
    return 2;
  }
  startup_fillhooks();
  if (obex_kernel_startup()) return 1;
  if (!strcmp(argv[1], "write")) {
    if (bf_opentowrite(argv[2], 0, 1)) return 1;
    std::string line;
    while (std::getline(std::cin, line)) {
      t_atom a;
      if (line.empty()) continue;
      if (!parse(line, &a)) {
        fprintf(stderr, "bad line: %s\n", line.c_str());
        return 1;
      }
      bf_putatom(&a);
    }
    return bf_closewrite() ? 1 : 0;
  }
  if (!strcmp(argv[1], "read")) {
    if (bf_opentoread(argv[2], 0, 1)) return 1;
    t_atom a;
    while (bf_getatom(&a) == 0) print(a);
    bf_closeread();
    return 0;
  }
  return 2;
}
