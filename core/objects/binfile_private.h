// The reader and the writer of binary message files as records of their own,
// so that one-pass loaders and message buffers read and write without
// touching the current read and write of the bf_ functions.
#pragma once

#include <string>
#include <vector>

#include "core/objects/binfile.h"

// ---- Reading -------------------------------------------------------------

struct bf_reader {
  t_toolfile *stream = nullptr;  // owned once opened
  short binary = 0;
  bool failed = false;           // a malformed record ended the read
  std::vector<t_symbol *> symbols;  // by number
  std::string name;              // scratch for symbol names
};

// Reads and checks the version word; 0 with s taken over, or 1 for a bad
// header (s stays the caller's).
short bf_reader_open(bf_reader &r, t_toolfile *s, short binary);
// 0 with the next atom; -1 with an atom of type 0 at the end or on error.
short bf_reader_getatom(bf_reader &r, t_atom *a);
// Frees the stream and the symbols.
void bf_reader_close(bf_reader &r);

// ---- Writing -------------------------------------------------------------

struct bf_index_entry {
  t_symbol *sym;
  int32_t next;  // entry index, -1 at the end of the chain
  t_qor_int number;
};

struct bf_writer {
  t_toolfile *stream = nullptr;
  short binary = 0;
  bool writing = false;          // a file is written (not a handle)
  bool failed = false;           // memory ran out in the symbol index
  bool lastnew = false;          // the last bs_index numbered a new symbol
  t_qor_int count = 0;         // symbols numbered
  std::vector<int32_t> chains;   // 1024 chain heads, or empty when not started
  std::vector<bf_index_entry> entries;
  std::string tempname, finalname, tempfull;
  short path = 0;
};

// Creates the file under its temporary name and writes the header; 0, or the
// file error (nothing posted).
short bf_writer_openfile(bf_writer &w, const char *name, short path, short binary);
// A binary stream into a handle; 0, or -1.
short bf_writer_openhandle(bf_writer &w, t_handle h);
void bf_writer_putatom(bf_writer &w, const t_atom *a);
void bf_writer_putlong(bf_writer &w, short bigkind, short smallkind, t_qor_int value);
t_qor_err bf_writer_start(bf_writer &w);
t_qor_int bf_writer_index(bf_writer &w, t_symbol *s);
// Flushes and frees the stream, then ends the write (bf_writer_quit).
t_qor_err bf_writer_close(bf_writer &w);
t_qor_err bf_writer_quit(bf_writer &w, t_qor_err error);
