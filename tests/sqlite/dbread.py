"""Reads a database file with Python's sqlite3, apart from the code under test.

dbread.py FILE SQL: prints each row's values joined by "|", one row a line."""
import sqlite3
import sys

con = sqlite3.connect("file:%s?mode=ro" % sys.argv[1], uri=True)
for row in con.execute(sys.argv[2]):
    print("|".join("" if v is None else str(v) for v in row))
