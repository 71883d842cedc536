// A* search on an unbounded grid of cells. The owner object may replace the
// step cost ("movementcost") and the estimate ("heuristiccost"); a time
// budget bounds each run.
#pragma once

#include "core/objects/qor_export.h"
#include "core/objects/qor_types.h"

QOR_BEGIN_C

struct astar_tables;

typedef struct _astarnode {
  t_object n_ob;
  struct _astarnode *n_parent;  // null for the start
  t_qor_int n_direction;      // 0..7, the step from the parent
  t_qor_int n_x, n_y;
  t_qor_int n_f, n_g, n_h;
  t_qor_int n_seq;            // insertion serial: later insertions win ties
  char n_where;                 // 0 none, 1 open, 2 closed
} t_astarnode;

typedef struct _astar {
  t_object a_ob;
  t_object *a_owner;             // may be null
  struct astar_tables *a_tables; // open heap and the open and closed tables
  t_qor_int a_reserved[2];
  t_qor_int a_startx, a_starty;
  t_qor_int a_goalx, a_goaly;
  t_qor_int a_fourway;         // 0: eight neighbours per cell
  t_qor_int a_budget;          // milliseconds per run
} t_astar;

typedef t_qor_int (*t_astar_movementcost)(t_astar *a, t_astarnode *from, t_qor_int x, t_qor_int y,
                                            t_qor_int direction);
typedef t_qor_int (*t_astar_heuristiccost)(t_astar *a, t_qor_int x, t_qor_int y);

QOR_API void astar_initclass(void);
QOR_API void astarnode_initclass(void);
QOR_API t_astar *astar_new(t_object *owner, t_qor_int budget);
QOR_API void astar_free(t_astar *a);
// 0 when the goal was reached; -1 when the open cells ran out or the budget was spent.
QOR_API t_qor_err astar_process(t_astar *a, t_qor_int startx, t_qor_int starty, t_qor_int goalx,
                                t_qor_int goaly);
// *points: count pairs (x, y), start first; the caller frees it. No path: count 0.
QOR_API t_qor_err astar_getpath(t_astar *a, t_qor_int *count, t_qor_int **points);
QOR_API t_qor_int astar_movementcost(t_astar *a, t_astarnode *from, t_qor_int x, t_qor_int y,
                                       t_qor_int direction);
QOR_API t_qor_int astar_heuristiccost(t_astar *a, t_qor_int x, t_qor_int y);
QOR_API t_qor_err astar_insertopennode(t_astar *a, t_astarnode *node);
QOR_API t_qor_err astar_insertclosednode(t_astar *a, t_astarnode *node);
QOR_API t_astarnode *astar_popnextopennode(t_astar *a);
QOR_API t_astarnode *astar_getopennode(t_astar *a, t_qor_int x, t_qor_int y);
QOR_API t_astarnode *astar_getclosednode(t_astar *a, t_qor_int x, t_qor_int y);
QOR_API t_qor_err astar_removeopennode(t_astar *a, t_astarnode *node);
QOR_API t_qor_err astar_removeclosednode(t_astar *a, t_astarnode *node);
// The 32-bit cell value (y << 16) | (x & 0xFFFF); the tables key by both coordinates.
QOR_API t_qor_int astar_getnodeid(t_qor_int x, t_qor_int y);

QOR_API t_astarnode *astarnode_new(void);
QOR_API void astarnode_free(t_astarnode *node);
QOR_API void astarnode_neighborcoords(t_astarnode *node, t_qor_int direction, t_qor_int *x, t_qor_int *y);
// Nonzero when a goes before b (a.f <= b.f).
QOR_API t_qor_int astarnode_cmpfun(t_astarnode *a, t_astarnode *b);

QOR_END_C
