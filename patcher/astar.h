// A* search on an unbounded grid of cells. The owner object may supply the
// step cost ("movementcost") and the estimate ("heuristiccost"); a time
// budget bounds each run.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

typedef struct _astarnode {
  t_object ob;
  struct _astarnode *parent;  // null for the start
  t_atom_long direction;      // 0 to 7, the step from the parent (0 for the start)
  t_atom_long x, y;
  t_atom_long f, g, h;
} t_astarnode;

typedef struct _astar {
  t_object ob;
  t_object *owner;
  void *state;  // open list and tables
  t_atom_long startx, starty, goalx, goaly;
  t_atom_long fourway;  // nonzero: only the orthogonal neighbours 1, 3, 5, 7
  t_atom_long budget;   // milliseconds per run
} t_astar;

// Directions: 0 up-left, 1 up, 2 up-right, 3 right, 4 down-right, 5 down,
// 6 down-left, 7 left (y grows downward).
QOR_API t_astar *astar_new(t_object *owner, t_atom_long budget);
// 0 when the goal was reached, -1 when no cell is left or the budget is spent.
QOR_API t_qor_err astar_process(t_astar *a, t_atom_long startx, t_atom_long starty, t_atom_long goalx,
                                t_atom_long goaly);
// The path from start to goal as count pairs (x, y) of 32-bit cells in a new
// block the caller frees; count 0 without a path.
QOR_API t_qor_err astar_getpath(t_astar *a, t_atom_long *count, int32_t **points);
QOR_API void astar_free(t_astar *a);
// 10 for an orthogonal step, 14 for a diagonal one.
QOR_API t_atom_long astar_movementcost(t_astar *a, t_astarnode *from, t_atom_long x, t_atom_long y,
                                       t_atom_long direction);

QOR_END_C
