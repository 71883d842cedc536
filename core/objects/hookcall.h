// The calls through a hook table: each answers with its hook, or with the
// headless answer when the hook is unfilled. A table `table` with a member
// `name` gets the function `prefix##name`.
#pragma once

#define QOR_HOOKCALL(table, prefix, type, name, params, args, otherwise) \
  type prefix##name params { return table.name ? table.name args : otherwise; }
#define QOR_HOOKCALL_VOID(table, prefix, name, params, args) \
  void prefix##name params {                                 \
    if (table.name) table.name args;                         \
  }
