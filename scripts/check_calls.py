#!/usr/bin/env python3
"""Holds every call by name with a literal selector against the methods
registered under that name.

Usage: check_calls.py REPO_ROOT [--list] [EXTRA_FILE ...]

Reads the C and C++ sources of the tree (and the extra files named, which are
checked as if they were part of it). A call site is a call of object_method,
object_method_direct (the direct road) or object_method_typed, typedmess and
the kernel's one-value typed wrappers (the typed road) whose selector is a
literal: gensym("x") or a one-line function or macro over gensym, or a symbol
variable or table member made from gensym("x"). A call of a helper of the
same file (or of a header) that passes one of its parameters as the selector
is a call site of the helper's road when that argument is a literal; its
result is read where the helper reads it, or where the helper returns it and
its caller reads that. A registration is a
class_addmethod (or object_addmethod, class_addtypedwrapper, addmess) with a
literal name, or a row of a method table ({"x", fn, ...} or {fn, "x", ...})
registered by a loop over the table; its type codes come from the row or the
loop's call, its return type and parameter count from the C function.

Fails (exit 1, one line per fault) on:
  - a direct call whose result is used where every method of the name
    returns nothing;
  - a typed call of a name registered only as A_CANT (without typed wrapper),
    or without a result atom of a name registered only as A_GIMMERET;
  - a direct call of a name registered only as A_GIMME;
  - a direct call whose word count differs from every registration (a method
    that reads no words takes any), or a typed call of a fixed number of
    atoms that no method of fixed argument types takes;
  - a call of a name with two conventions (some methods answer through their
    result, others write to an out place) anywhere but in the one function
    that takes the receiver's road (ROADS).
Calls whose receivers' classes are not built here (OUTSIDE) and tests that
check a refusal (REFUSALS) are named with their reason and let through.
--list prints every call site and the registrations of its name.
"""
import functools
import os
import re
import sys

SOURCE_EXT = (".c", ".cc", ".cpp", ".h", ".hpp", ".mm", ".def")
# Probe files that break the rules on purpose; their test passes them in.
SKIP_DIRS = {os.path.join("tests", "fixtures", "calls")}

DIRECT_CALLS = {"object_method": 1, "object_method_direct": 1}
# Typed road: selector position, then the number of atoms when it is fixed.
TYPED_CALLS = {
    "object_method_typed": (1, None), "typedmess": (1, None),
    "object_method_long": (1, 1), "object_method_char": (1, 1), "object_method_float": (1, 1),
    "object_method_double": (1, 1), "object_method_sym": (1, 1), "object_method_obj": (1, 1),
    "object_method_objval": (1, 1),
    "object_method_long_array": (1, None), "object_method_char_array": (1, None),
    "object_method_float_array": (1, None), "object_method_double_array": (1, None),
    "object_method_sym_array": (1, None), "object_method_obj_array": (1, None),
    "object_method_parse": (1, None), "object_method_binbuf": (1, None),
    "object_method_attrval": (1, None), "object_method_format": (1, None),
}
# Registering calls: function argument, name argument, the codes when the call
# fixes them (None: the codes follow the name).
REGISTRARS = {"class_addmethod": (1, 2, None), "object_addmethod": (1, 2, None),
              "class_addtypedwrapper": (1, 2, None), "addmess": (0, 1, None),
              "class_addcommand": (1, 4, ["A_GIMMERET"])}
# Names with two conventions, and the one function through which each is called.
ROADS = {"getwind": "object_method_answer"}

ANY = "any"
# Calls whose receivers are of classes that are not built in this tree, so that
# the registrations of their names found here belong to other classes.
OUTSIDE = {
    ("internals/preset_store.cpp", "delete"): "a preset's storage object",
    ("internals/sysmidi.cpp", "resume"): "a MIDI driver, asked only when it has the method",
    ("parameter/param_host.cpp", "getdevicestate"): "the host's device",
    ("parameter/param_hub_values.cpp", "write"): "the host's automation buffer",
    ("projects/preferences_table.cpp", "revealinfinder"): "the workspace object",
    ("projects/toolviewer.cpp", "revealinfinder"): "the workspace object",
}

# Tests that make a refused call on purpose, to check the refusal.
REFUSALS = {
    ("tests/core/objects/dispatch_test.cpp", "square"),
    ("tests/graphics/mgraphics_test.cpp", "get_line_join"),
    ("tests/patcher/appearance_test.cpp", "setbglock"),
}

GIMME = {"A_GIMME", "A_ONMAIN", "A_ONMAIN_LATEST", "A_ONMAIN_QUEUED", "A_ONMAIN_LATEST_QUEUED"}
OPTIONAL = {"A_DEFINT", "A_DEFFLOAT", "A_DEFSYM"}
TYPE_CODE = re.compile(r"\bA_[A-Z_]+\b")
STRING = r'"(?:[^"\\\n]|\\.)*"'
IDENT = re.compile(r"[A-Za-z_]\w*")


LEXEMES = re.compile(r'\bR"([^(\s]*)\(.*?\)\1"|//[^\n]*|/\*.*?\*/|"(?:[^"\\\n]|\\.)*"|\'(?:[^\'\\\n]|\\.)*\'', re.S)


def strip_comments(text):
    """Blanks comments and raw strings, keeping other strings and line breaks."""
    def keep(m):
        s = m.group(0)
        if s.startswith("/"):
            return "\n" * s.count("\n")
        if s.startswith("R"):
            return '""' + "\n" * s.count("\n")
        return s
    return LEXEMES.sub(keep, text)


def closing(text, i):
    """Index of the bracket closing the one at text[i], or -1."""
    pairs = {"(": ")", "[": "]", "{": "}"}
    stack = []
    j, n = i, len(text)
    while j < n:
        c = text[j]
        if c == '"' or c == "'":
            k = j + 1
            while k < n and text[k] != c and text[k] != "\n":
                k += 2 if text[k] == "\\" else 1
            j = k
        elif c in pairs:
            stack.append(pairs[c])
        elif c in ")]}":
            if not stack or stack.pop() != c:
                return -1
            if not stack:
                return j
        j += 1
    return -1


def split_args(inner):
    """Top-level comma-separated pieces of an argument list."""
    args, depth, start, j = [], 0, 0, 0
    while j < len(inner):
        c = inner[j]
        if c == '"' or c == "'":
            k = j + 1
            while k < len(inner) and inner[k] != c:
                k += 2 if inner[k] == "\\" else 1
            j = k
        elif c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif c == "<" and depth == 0 and re.match(r"[\w:]*\s*$", inner[start:j]) and inner[start:j].strip():
            end = inner.find(">", j)  # template arguments: f<a, b>(...)
            if end > 0 and "(" not in inner[j:end]:
                j = end
        elif c == "," and depth == 0:
            args.append(inner[start:j].strip())
            start = j + 1
        j += 1
    tail = inner[start:].strip()
    if tail or args:
        args.append(tail)
    return args


@functools.lru_cache(maxsize=None)
def call_pattern(names):
    return re.compile(r"(?<![\w.>:])(" + "|".join(map(re.escape, names)) + r")\s*\(")


class Source:
    def __init__(self, root, path):
        self.path = os.path.relpath(path, root)
        with open(path, encoding="utf-8", errors="replace") as f:
            self.text = strip_comments(f.read())
        self._lines = None

    def line(self, pos):
        return self.text.count("\n", 0, pos) + 1

    def calls(self, names):
        """(name, start, args, end) of each call of one of the names."""
        for m in call_pattern(tuple(names)).finditer(self.text):
            end = closing(self.text, m.end() - 1)
            if end > 0:
                yield m.group(1), m.start(), split_args(self.text[m.end():end]), end


# ---- symbols ---------------------------------------------------------------

def symbol_makers(sources):
    """Functions and macros of one string that return gensym of it."""
    makers = {"gensym", "QOR_CACHED_SYM"}
    fn = re.compile(r"t_symbol\s*\*\s*(\w+)\s*\(\s*const\s+char\s*\*\s*(\w+)\s*\)\s*\{\s*return\s+gensym\(\s*\2\s*\)")
    for s in sources:
        makers.update(m.group(1) for m in fn.finditer(s.text))
    return makers


def symbol_names(sources, makers):
    """Variable or member name -> texts, per file and over the tree."""
    maker = "(?:" + "|".join(map(re.escape, sorted(makers))) + ")"
    bind = re.compile(r"\b(\w+)\s*(?:=|\(|\{)\s*" + maker + r"\s*\(\s*(" + STRING + r"\s*\)|[^)]*)")
    table = re.compile(r"\bPS\s*\(\s*(\w+)\s*,\s*(" + STRING + r")\s*\)")  # PS(var, "text") makes ps_var
    per_file, tree = {}, {}
    for s in sources:
        names = per_file.setdefault(s.path, {})
        found = [(m.group(1), m.group(2)) for m in bind.finditer(s.text)]
        found += [("ps_" + m.group(1), m.group(2) + ")") for m in table.finditer(s.text)]
        for name, value in found:
            # A name also bound to a symbol made at run time names no fixed symbol.
            text = value[1:value.rindex('"')] if value.startswith('"') else None
            names.setdefault(name, set()).add(text)
            tree.setdefault(name, set()).add(text)
    return per_file, tree


def literal_selector(expr, path, makers, per_file, tree):
    """The text of a selector expression that names one fixed symbol, or None."""
    expr = expr.strip()
    m = re.fullmatch(r"(\w+)\s*\(\s*(" + STRING + r")\s*\)", expr)
    if m and m.group(1) in makers:
        return m.group(2)[1:-1]
    m = re.fullmatch(r"\w+\s*<\s*(" + STRING + r")\s*>\s*\(\s*\)", expr)
    if m:
        return m.group(1)[1:-1]
    m = re.fullmatch(r"(?:[\w:]+(?:\(\s*\))?\s*(?:\.|->)\s*)*(\w+)", expr)
    if not m:
        return None
    name = m.group(1)
    texts = per_file.get(path, {}).get(name)
    # A bare name bound in another file is a global symbol only by its prefix.
    if not texts and (name != expr or name.startswith(("ps_", "_sym_"))):
        texts = tree.get(name)
    if not texts or len(texts) != 1 or None in texts:
        return None
    return next(iter(texts))


# ---- registrations -----------------------------------------------------------

class Method:
    def __init__(self, name, codes, fn, source, pos, wrapper=False):
        self.name, self.codes, self.fn = name, codes, fn
        self.where = "%s:%d" % (source.path, source.line(pos))
        self.path = source.path
        self.wrapper = wrapper
        self.returns = None  # True, False or None (unknown)
        self.params = None   # words after the receiver, or None

    def kind(self):
        first = self.codes[0] if self.codes else "A_NOTHING"
        if first == "A_CANT":
            return "cant"
        if first in GIMME:
            return "gimme"
        if first == "A_GIMMERET":
            return "gimmeret"
        return "typed"


def function_name(expr):
    """The function named by a method expression such as QOR_METHOD(f) or M(f<I>)."""
    if "[]" in expr or "+[" in expr:
        return None
    expr = re.sub(r"<[^<>]*>", "", expr)
    idents = [i for i in IDENT.findall(expr) if i not in ("method", "void", "QOR_METHOD", "as_method", "M",
                                                           "attr_as_method", "reinterpret_cast", "qor_method")]
    return idents[-1] if idents else None


def table_rows(text, table, before):
    """The rows of the last array or list initialiser named table before a
    position: [(pos, row text)]."""
    m = None
    pattern = re.compile(r"\b" + re.escape(table) + r"\s*(?:\[[^\]]*\])?\s*(?:=\s*)?\{")
    for m in pattern.finditer(text, 0, before):
        pass
    if not m:
        return []
    start = m.end() - 1
    end = closing(text, start)
    rows, j = [], start + 1
    while 0 < end and j < end:
        k = text.find("{", j, end)
        if k < 0:
            break
        e = closing(text, k)
        if e < 0:
            break
        rows.append((k, text[k + 1:e]))
        j = e + 1
    return rows


def row_method(source, pos, row, codes_from_call):
    args = split_args(row)
    names = [a for a in args if re.fullmatch(STRING, a)]
    fns = [a for a in args if not re.fullmatch(STRING, a) and not TYPE_CODE.fullmatch(a) and not a.startswith("{")
           and not re.fullmatch(r"[\d\s]+", a)]
    if len(names) != 1 or not fns:
        return None
    codes = codes_from_call or [c for c in TYPE_CODE.findall(row) if c != "A_NOTHING"]
    return Method(names[0][1:-1], codes, function_name(fns[0]), source, pos)


def registering_helpers(sources, registrars):
    """Functions that hand their own name (and function) parameter to a registrar."""
    helpers = {}
    for s in sources:
        for name, pos, args, end in s.calls(registrars):
            fpos, npos, fixed = registrars[name]
            if len(args) <= npos or not re.fullmatch(r"\w+", args[npos]):
                continue
            head = None
            for m in DECL.finditer(s.text, max(0, pos - 3000), pos):
                head = m
            if not head or head.group(2) in registrars:
                continue
            close = closing(s.text, head.end() - 1)
            if close < 0 or close > pos:
                continue
            params = [IDENT.findall(p)[-1] if IDENT.findall(p) else "" for p in split_args(s.text[head.end():close])]
            if args[npos] not in params:
                continue
            fn = function_name(args[fpos]) if fpos < len(args) else None
            codes = fixed or [c for a in args[npos + 1:] for c in TYPE_CODE.findall(a) if c != "A_NOTHING"]
            helpers[head.group(2)] = (params.index(fn) if fn in params else -1, params.index(args[npos]),
                                      codes or None)
    return helpers


def registrations(sources):
    registrars = dict(REGISTRARS)
    registrars.update(registering_helpers(sources, REGISTRARS))
    methods = []
    for s in sources:
        for name, pos, args, end in s.calls(registrars):
            fpos, npos, fixed = registrars[name]
            if len(args) <= npos:
                continue
            codes = fixed or [c for a in args[npos + 1:] for c in TYPE_CODE.findall(a) if c != "A_NOTHING"]
            fn = args[fpos] if 0 <= fpos < len(args) else ""
            if name == "class_addcommand" and args[3] not in ("nullptr", "NULL", "0"):
                fn = args[3]
            if re.fullmatch(STRING, args[npos]):
                methods.append(Method(args[npos][1:-1], codes, function_name(fn), s, pos,
                                      wrapper=name == "class_addtypedwrapper"))
                continue
            # A loop over a table: for (... : rows) class_addmethod(c, r.fn, r.name, ...)
            head = s.text[max(0, pos - 300):pos]
            loop = re.search(r"for\s*\([^;{}]*?:\s*(\w+)\s*\)\s*\{?\s*$", head)
            table = loop.group(1) if loop else None
            if not table:
                m = re.match(r"(\w+)\s*\[", args[npos])
                table = m.group(1) if m else None
            if not table:
                continue
            literal_codes = all(TYPE_CODE.fullmatch(a) or a == "0" for a in args[npos + 1:])
            call_codes = fixed or (codes if literal_codes else None)
            for rpos, row in table_rows(s.text, table, pos):
                m = row_method(s, rpos, row, call_codes)
                if m:
                    methods.append(m)
        # Tables whose rows carry their own codes: {"name", QOR_METHOD(fn), {A_INT}}.
        for m in re.finditer(r"\{\s*(" + STRING + r")\s*,\s*((?:QOR_METHOD|as_method|M)\s*\([^()]*\))\s*,\s*\{([^{}]*)\}\s*\}",
                             s.text):
            codes = [c for c in TYPE_CODE.findall(m.group(3)) if c != "A_NOTHING"]
            methods.append(Method(m.group(1)[1:-1], codes, function_name(m.group(2)), s, m.start()))
    return methods


DECL = re.compile(r"(?m)^[ \t]*((?:template\s*<[^>]*>\s*)?[A-Za-z_][\w:<>, \t\*&]*?[\s\*&])(\w+)\s*\(")
NOT_TYPES = {"return", "else", "case", "new", "delete", "throw", "goto", "typedef", "using", "define"}
STORAGE = {"static", "inline", "extern", '"C"', "QOR_API", "constexpr", "virtual", "friend", "const"}


def function_index(sources, wanted):
    """Function name -> [(path, returns a value, words after the receiver)]."""
    index = {}
    for s in sources:
        for m in DECL.finditer(s.text):
            name = m.group(2)
            if name not in wanted:
                continue
            prefix = re.sub(r"template\s*<[^>]*>", "", m.group(1))
            words = prefix.replace("*", " * ").replace("&", " & ").split()
            if not words or words[0] in NOT_TYPES or "=" in prefix:
                continue
            open_ = m.end() - 1
            close = closing(s.text, open_)
            if close < 0:
                continue
            after = s.text[close + 1:close + 40].lstrip()
            if not re.match(r"(const\b|noexcept\b|->|\{|;|__attribute__)", after):
                continue
            rtype = [w for w in words if w not in STORAGE]
            params = split_args(s.text[open_ + 1:close])
            if params in ([], ["void"]):
                count = -1  # not even the receiver
            elif any(p == "..." for p in params):
                count = None
            else:
                count = len(params) - 1
            index.setdefault(name, []).append((s.path, rtype != ["void"], count))
    return index


def describe_functions(methods, index):
    for m in methods:
        found = index.get(m.fn, [])
        local = [f for f in found if f[0] == m.path] or [f for f in found if f[0].endswith(".h")] or found
        if local and len({(r, c) for _, r, c in local}) == 1:
            m.returns, m.params = local[0][1], local[0][2]


# ---- call sites ----------------------------------------------------------------

class Call:
    def __init__(self, source, pos, fn, selector, words, used, atoms=None, inside=None, via=None):
        self.where = "%s:%d" % (source.path, source.line(pos)) + (" (through %s)" % via if via else "")
        self.path = source.path
        self.fn, self.selector, self.words, self.used, self.atoms = fn, selector, words, used, atoms
        self.inside = inside
        self.direct = fn in DIRECT_CALLS


def result_used(text, start, end):
    """Whether the value of the call text[start:end + 1] is read."""
    after = text[end + 1:end + 40].lstrip()
    if not after.startswith(";"):
        return True
    before = text[:start].rstrip()
    if before.endswith("(void)") or before.endswith("static_cast<void>("):
        return False
    if not before or before[-1] in ";{}:" or re.search(r"\belse$", before):
        return False
    if before[-1] == ")":
        open_ = matching_open(before, len(before) - 1)
        if open_ >= 0 and re.search(r"\b(if|while|for)\s*$", before[:open_]):
            return False
    return True


def matching_open(text, i):
    depth = 0
    for j in range(i, -1, -1):
        if text[j] == ")":
            depth += 1
        elif text[j] == "(":
            depth -= 1
            if depth == 0:
                return j
    return -1


def enclosing_function(text, pos):
    """Name of the function whose body holds pos (the last definition head before it)."""
    best = None
    for m in DECL.finditer(text, 0, pos):
        best = m.group(2)
    return best


def defining_head(text, pos):
    """(name, parameter names) of the function whose body holds pos, or None."""
    head = None
    for m in DECL.finditer(text, max(0, pos - 3000), pos):
        words = m.group(1).split()
        if words and words[0] not in NOT_TYPES:
            head = m
    if not head:
        return None
    close = closing(text, head.end() - 1)
    if close < 0 or close > pos or not re.match(r"\s*(const\b|noexcept\b|->[^{;]*)?\s*\{", text[close + 1:pos]):
        return None
    params = [(IDENT.findall(p) or [""])[-1] for p in split_args(text[head.end():close])]
    return head.group(2), params


def calling_helpers(sources, makers):
    """Functions that pass one of their parameters (a name, or the symbol made
    from it) as the selector of a call by name: helper -> (parameter index,
    call, selector position, words, result read, atoms)."""
    helpers = {}
    maker = "(?:" + "|".join(map(re.escape, sorted(makers))) + ")"
    for s in sources:
        for fn, pos, args, end in s.calls(list(DIRECT_CALLS) + list(TYPED_CALLS)):
            sel_pos = DIRECT_CALLS.get(fn) or TYPED_CALLS[fn][0]
            if len(args) <= sel_pos:
                continue
            m = re.fullmatch(r"(?:" + maker + r"\s*\(\s*(\w+)\s*\)|(\w+))", args[sel_pos])
            if not m:
                continue
            param = m.group(1) or m.group(2)
            head = defining_head(s.text, pos)
            if not head or param not in head[1] or head[0] in DIRECT_CALLS or head[0] in TYPED_CALLS \
                    or head[0] in ROADS.values():
                continue
            atoms = TYPED_CALLS[fn][1] if fn in TYPED_CALLS else None
            if fn in ("object_method_typed", "typedmess") and len(args) > 2 and re.fullmatch(r"\d+", args[2]):
                atoms = int(args[2])
            used = result_used(s.text, pos, end) if fn in DIRECT_CALLS else False
            if fn == "object_method_typed" and len(args) > 4 and args[4] in ("nullptr", "NULL", "0"):
                used = None
            statement = s.text[max(s.text.rfind(c, 0, pos) for c in ";{}") + 1:pos].lstrip()
            if used and statement.startswith("return"):
                used = "returned"  # read when the helper's caller reads it
            helpers.setdefault((s.path, head[0]), set()).add((head[1].index(param), fn, used, atoms))
    # A helper that takes one road or another as it runs is not held to either.
    return {key: next(iter(shapes)) for key, shapes in helpers.items() if len(shapes) == 1}


def call_sites(sources, makers, per_file, tree):
    calls = []
    names = list(DIRECT_CALLS) + list(TYPED_CALLS) + list(ROADS.values())
    helpers = calling_helpers(sources, makers)
    # A helper is called in its own file, or anywhere when a header defines it.
    shared = {name: shape for (path, name), shape in helpers.items() if path.endswith((".h", ".hpp"))}
    for s in sources:
        local = {name: shape for (path, name), shape in helpers.items() if path == s.path}
        known = dict(shared, **local)
        for name, pos, args, end in s.calls(list(known)) if known else ():
            index, fn, used, atoms = known[name]
            if index >= len(args) or defining_head(s.text, pos) is None:
                continue
            arg = args[index]
            selector = arg[1:-1] if re.fullmatch(STRING, arg) else literal_selector(arg, s.path, makers, per_file, tree)
            if selector is None:
                continue
            # The helper passes words of its own: their count is not the caller's. A
            # result it reads is read when its caller reads the helper's.
            if used == "returned":
                used = result_used(s.text, pos, end)
            calls.append(Call(s, pos, fn, selector, None, used, atoms, None, via=name))
        for fn, pos, args, end in s.calls(names):
            sel_pos = DIRECT_CALLS.get(fn, TYPED_CALLS.get(fn, (1, None))[0] if fn in TYPED_CALLS else 1)
            if len(args) <= sel_pos:
                continue
            selector = literal_selector(args[sel_pos], s.path, makers, per_file, tree)
            if selector is None:
                continue
            words = len(args) - sel_pos - 1
            atoms = None
            if fn in TYPED_CALLS:
                atoms = TYPED_CALLS[fn][1]
                if fn in ("object_method_typed", "typedmess") and len(args) > 2 and re.fullmatch(r"\d+", args[2]):
                    atoms = int(args[2])
            used = result_used(s.text, pos, end) if fn in DIRECT_CALLS else False
            if fn == "object_method_typed" and len(args) > 4 and args[4] in ("nullptr", "NULL", "0"):
                used = None  # no result atom
            inside = enclosing_function(s.text, pos) if selector in ROADS else None
            calls.append(Call(s, pos, fn, selector, words, used, atoms, inside))
    return calls


# ---- rules -----------------------------------------------------------------------

def expected_words(m):
    kind = m.kind()
    if kind in ("cant", "gimmeret"):
        if m.params is None:
            return None
        # A method that reads no words can be called with any.
        return ANY if m.params <= 0 else {m.params}
    if kind == "typed":
        if any(c in GIMME for c in m.codes):
            return ANY  # the atoms left after the typed ones
        need = sum(1 for c in m.codes if c not in OPTIONAL)
        return set(range(need, len(m.codes) + 1))
    return None


def faults(calls, by_name):
    found = []
    for c in calls:
        regs = by_name.get(c.selector, [])
        if c.selector in ROADS:
            if c.fn != ROADS[c.selector] and c.inside != ROADS[c.selector]:
                found.append('%s: "%s" has two conventions: call it through %s' % (c.where, c.selector, ROADS[c.selector]))
            continue
        if not regs or c.fn in ROADS.values() or (c.path, c.selector) in OUTSIDE or (c.path, c.selector) in REFUSALS:
            continue
        kinds = {m.kind() for m in regs}
        if c.direct:
            if kinds <= {"gimme"}:
                found.append('%s: direct call of "%s", registered only as A_GIMME (%s)' % (c.where, c.selector, regs[0].where))
                continue
            if c.used and all(m.returns is False for m in regs):
                found.append('%s: the result of "%s" is read, but its methods return nothing (%s)'
                             % (c.where, c.selector, regs[0].where))
            expected = [expected_words(m) for m in regs if m.kind() != "gimme"]
            if c.words is not None and expected and None not in expected and ANY not in expected \
                    and not any(c.words in e for e in expected):
                counts = sorted({w for e in expected for w in e})
                found.append('%s: "%s" called with %d words; its methods take %s (%s)'
                             % (c.where, c.selector, c.words, " or ".join(map(str, counts)), regs[0].where))
        else:
            if kinds == {"cant"} and not any(m.wrapper for m in regs):
                found.append('%s: typed call of "%s", registered only as A_CANT (%s)' % (c.where, c.selector, regs[0].where))
            elif kinds == {"gimmeret"} and c.used is None:
                found.append('%s: typed call of "%s" without a result atom, registered only as A_GIMMERET (%s)'
                             % (c.where, c.selector, regs[0].where))
            elif c.atoms is not None and kinds == {"typed"} and not any(
                    expected_words(m) == ANY or c.atoms in expected_words(m) for m in regs):
                found.append('%s: "%s" sent %d atoms; its methods take %s (%s)'
                             % (c.where, c.selector, c.atoms, " or ".join(str(len(m.codes)) for m in regs),
                                regs[0].where))
    return found


def read_tree(root, extra):
    sources = []
    for top in sorted(os.listdir(root)):
        if top.startswith(".") or top.startswith("build") or not os.path.isdir(os.path.join(root, top)):
            continue
        for dp, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = [d for d in dirs if os.path.relpath(os.path.join(dp, d), root) not in SKIP_DIRS]
            for f in sorted(files):
                if f.endswith(SOURCE_EXT):
                    sources.append(Source(root, os.path.join(dp, f)))
    sources += [Source(root, os.path.abspath(p)) for p in extra]
    return sources


def main(argv):
    listing = "--list" in argv
    args = [a for a in argv[1:] if a != "--list"]
    if not args:
        print(__doc__)
        return 2
    root, extra = args[0], args[1:]
    sources = read_tree(root, extra)
    makers = symbol_makers(sources)
    per_file, tree = symbol_names(sources, makers)
    methods = registrations(sources)
    describe_functions(methods, function_index(sources, {m.fn for m in methods if m.fn}))
    by_name = {}
    for m in methods:
        by_name.setdefault(m.name, []).append(m)
    calls = call_sites(sources, makers, per_file, tree)
    if listing:
        for c in calls:
            print("%s %s %s words=%s%s" % (c.where, c.fn, c.selector, c.words, " used" if c.used else ""))
            for m in by_name.get(c.selector, []):
                print("    %s %s %s returns=%s params=%s" % (m.where, m.fn, ",".join(m.codes) or "-", m.returns, m.params))
    problems = faults(calls, by_name)
    for p in problems:
        print(p)
    print("check_calls: %d call sites, %d registrations, %d faults" % (len(calls), len(methods), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
