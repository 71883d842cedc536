-- The four tables the query kinds read, with rows per role and tag: valid
-- and invalid files, flags 2 (kept though invalid), flags of 8 and more
-- (never listed), tags in mixed case, a repeated name and a quoted name.
CREATE TABLE files (file_id INTEGER PRIMARY KEY NOT NULL, validity INTEGER);
CREATE TABLE roles (role_id INTEGER PRIMARY KEY NOT NULL, rolename VARCHAR(256));
CREATE TABLE objects (object_id INTEGER PRIMARY KEY NOT NULL, file_id_ext INTEGER, name VARCHAR(256),
                      role_id_ext INTEGER, flags INTEGER);
CREATE TABLE metadata (metadata_id INTEGER PRIMARY KEY NOT NULL, object_id_ext INTEGER, class VARCHAR(256),
                       data TEXT);
INSERT INTO files VALUES (1, 1), (2, 0), (3, 1);
INSERT INTO roles VALUES (1, 'patcher'), (2, 'object'), (3, 'helpfile'), (4, 'it''s');
INSERT INTO objects VALUES
  (1, 1, 'alpha', 1, 0),
  (2, 2, 'Beta', 1, 2),
  (3, 2, 'gamma', 1, 0),
  (4, 1, 'delta', 1, 8),
  (5, 1, 'o''brien', 1, 0),
  (6, 1, 'cycle~', 2, 0),
  (7, 1, 'pirl.grid', 2, 1),
  (8, 1, 'pirl.hidden', 2, 9),
  (9, 3, 'gen1', 1, 0),
  (10, 3, 'gen2', 1, 0),
  (11, 1, 'docpage', 3, 0),
  (12, 3, 'alpha', 1, 0),
  (13, 1, 'quoted', 4, 0),
  (14, 1, 'zeta', 1, 16),
  (15, 1, 'apply~', 2, 0);
INSERT INTO metadata (object_id_ext, class, data) VALUES
  (1, 'tag', 'BPatcher'), (1, 'tag', 'abstraction'), (1, 'tag', 'midi'),
  (2, 'tag', 'abstraction'), (2, 'tag', 'zub'), (2, 'tag', 'pfft'), (2, 'tag', 'bpatcher'),
  (3, 'tag', 'bpatcher'), (3, 'tag', 'abstraction'),
  (4, 'tag', 'bpatcher'), (4, 'tag', 'abstraction'), (4, 'tag', 'midi'),
  (5, 'tag', 'poly'), (5, 'tag', 'Abstraction'), (5, 'tag', 'glimra'), (5, 'tag', 'midi'),
  (9, 'tag', 'dsp'), (9, 'tag', 'brov'),
  (10, 'tag', 'glimra'), (10, 'tag', 'brov'),
  (12, 'tag', 'bpatcher'),
  (14, 'tag', 'bpatcher'), (14, 'tag', 'abstraction'),
  (6, 'digest', 'bpatcher'), (7, 'tag', 'pfft');
