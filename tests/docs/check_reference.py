#!/usr/bin/env python3
"""Checks the user's reference (docs/) against the plug-in's own sources.

Fails when
- a function of the plug-in's string table (ids 144 + n in plugin/Quorix.rc)
  has no section in docs/functions.md, or a section names a function the
  table does not have, or a function's section has no answer table;
- an answer the reference writes cannot be made from the plug-in's string
  literals (a text the code does not have);
- an "ERROR: ..." text of the code is written nowhere in the reference;
- a registry value of the settings table (kSettings in
  plugin/settings/Plugin_prefs.cpp) has no row in docs/settings.md, a row
  names a value the table does not have, or a row's Type is not the one the
  value is stored as (REG_DWORD, REG_SZ, REG_BINARY; "REG_SZ, lines" for a
  list);
- a script example of docs/functions.md ("**Example: ...**" and its code
  block) calls External("SMTP-...") with a name the string table does not
  have, or its steps do not read as a script (fmscript.py; the examples
  themselves run in the win64 tests docs_example_*).

The reference writes answers in tables whose first heading cell is "Answer"
(or "Reason", for the reasons after "ERROR: Send: "): every code span in the
first column is one answer line. A part the code fills in at run time is
written as a placeholder, <lower-case words>, e.g. `Connected to <host>`.
Between placeholders the text must be a run of whole string literals of the
plug-in's sources (so "ERROR: " + "BodyAppend" + ": Nothing to Append" passes;
a function's name without "SMTP-" counts as one, since the code makes some of
them from its method names), and a literal of one or two characters may only
stand next to a placeholder: a stray "." after a fixed text is caught.

An "ERROR: ..." literal of the code counts as written when some answer of the
reference begins with it, with anything in the places where the code joins
values to it: std::string("ERROR: ") + t.name + ": Nothing to append." is
written by `ERROR: ToAppend: Nothing to append.`.
"""
import argparse
import pathlib
import re
import sys

import fmscript

PLACEHOLDER = re.compile(r"<[a-z][a-z0-9 ']*>")
SOURCE_SUFFIXES = {".cpp", ".h"}


# ----------------------------------------------------------------- sources

def tokens(text):
    """C++ tokens that matter here: string literals (adjacent ones joined),
    identifiers, and single punctuation characters. Comments and character
    literals are dropped."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            i = text.find("\n", i)
            i = n if i < 0 else i
        elif text.startswith("/*", i):
            i = text.find("*/", i + 2)
            i = n if i < 0 else i + 2
        elif c == "#" and (i == 0 or text[i - 1] == "\n"):
            # A preprocessor line: #include "x.h" is no text of the plug-in.
            while i < n and text[i] != "\n":
                i = i + 2 if text.startswith("\\\n", i) else i + 1
        elif c == '"' or (c == "R" and text.startswith('R"', i)):
            value, i = string_literal(text, i)
            if out and out[-1][0] == "str":
                out[-1] = ("str", out[-1][1] + value)
            else:
                out.append(("str", value))
        elif c == "'":
            j = i + 1
            while j < n and text[j] != "'":
                j += 2 if text[j] == "\\" else 1
            out.append(("chr", text[i:j + 1]))
            i = j + 1
        elif c.isalnum() or c == "_":
            j = i
            while j < n and (text[j].isalnum() or text[j] == "_"):
                j += 1
            out.append(("id", text[i:j]))
            i = j
        elif c.isspace():
            i += 1
        else:
            out.append(("op", c))
            i += 1
    return out


ESCAPES = {"n": "\n", "r": "\r", "t": "\t", "\\": "\\", '"': '"', "'": "'", "0": "\0"}


def string_literal(text, i):
    if text[i] == "R":
        close = text.index("(", i)
        delim = text[i + 2:close]
        end = text.index(")" + delim + '"', close)
        return text[close + 1:end], end + len(delim) + 2
    value = []
    j = i + 1
    while text[j] != '"':
        if text[j] == "\\":
            value.append(ESCAPES.get(text[j + 1], text[j + 1]))
            j += 2
        else:
            value.append(text[j])
            j += 1
    return "".join(value), j + 1


def skip_operand(toks, k):
    """Index after one operand of a + chain (a name, a call, a member or a
    subscript); None when toks[k] starts none."""
    if k >= len(toks) or toks[k][0] not in ("id", "chr"):
        return None
    k += 1
    while k < len(toks):
        kind, value = toks[k]
        if kind == "op" and value in "([":
            k = skip_group(toks, k)
        elif kind == "op" and value in ".:" or (kind == "op" and value == "-" and k + 1 < len(toks)
                                                and toks[k + 1] == ("op", ">")):
            k += 2 if value == "-" else 1
            if k < len(toks) and toks[k] == ("op", ":"):
                k += 1
            if k < len(toks) and toks[k][0] == "id":
                k += 1
        else:
            break
    return k


def skip_group(toks, k):
    close = {"(": ")", "[": "]"}[toks[k][1]]
    open_ = toks[k][1]
    depth = 0
    while k < len(toks):
        if toks[k] == ("op", open_):
            depth += 1
        elif toks[k] == ("op", close):
            depth -= 1
            if depth == 0:
                return k + 1
        k += 1
    return k


def error_chains(toks):
    """For each literal beginning "ERROR:", the literals of the + chain it
    starts, None standing for each operand in between that is not one."""
    chains = []
    for k, (kind, value) in enumerate(toks):
        if kind != "str" or not value.startswith("ERROR:"):
            continue
        chain = [value]
        j = k + 1
        while True:
            while j < len(toks) and toks[j] == ("op", ")"):
                j += 1  # std::string("ERROR: ") + ...
            if j + 1 >= len(toks) or toks[j] != ("op", "+") or toks[j + 1] == ("op", "+"):
                break
            j += 1
            if toks[j][0] == "str":
                chain.append(toks[j][1])
                j += 1
                continue
            after = skip_operand(toks, j)
            if after is None:
                break
            chain.append(None)
            j = after
        chains.append(chain)
    return chains


def read_sources(root):
    literals = set()
    chains = []
    for path in sorted((root / "plugin").rglob("*")):
        if path.suffix not in SOURCE_SUFFIXES:
            continue
        toks = tokens(path.read_text(encoding="latin-1"))
        literals.update(v for kind, v in toks if kind == "str" and v)
        for chain in error_chains(toks):
            chains.append((path.relative_to(root), chain))
    return literals, chains


def function_names(root):
    rc = (root / "plugin" / "Quorix.rc").read_text(encoding="latin-1")
    names = {}
    for number, name in re.findall(r'^\s*(\d+)\s+"([^"]*)"', rc, re.M):
        if 144 <= int(number) <= 255:
            names[name] = int(number) - 144
    return names


WRITE_TYPES = {"WriteBool": "REG_DWORD", "WriteInteger": "REG_DWORD", "WriteString": "REG_SZ",
               "WriteBinaryData": "REG_BINARY"}


def registry_values(root):
    """The settings table of Plugin_prefs.cpp: value name -> (kind, registry
    type), plus problems met while reading it. A row is a call of a helper
    (Text("Host", &P::Host, ...)) whose body names the kind (Kind::Text); the
    kind's registry type is the reg.Write... call of its case in the code
    that writes the values."""
    path = root / "plugin" / "settings" / "Plugin_prefs.cpp"
    prefs = path.read_text(encoding="latin-1")
    problems = []
    helpers = dict(re.findall(r"\bSetting\s+(\w+)\s*\([^)]*\)\s*\{\s*return\s*\{\s*\w+\s*,\s*Kind::(\w+)",
                              prefs))
    writes = {}
    body = re.search(r"::WriteValues\b.*?\n\}", prefs, re.S)
    if body:
        cases = re.split(r"\bcase\s+Kind::", body.group(0))[1:]
        for case in cases:
            kind = re.match(r"\w+", case).group(0)
            call = re.search(r"\breg\.(Write\w+)\(", case)
            if call and call.group(1) in WRITE_TYPES:
                writes[kind] = WRITE_TYPES[call.group(1)]
    table = re.search(r"\bkSettings\s*\[\s*\]\s*=\s*\{(.*?)\n\};", prefs, re.S)
    values = {}
    if not table:
        return values, problems
    rows = re.sub(r"//[^\n]*", "", table.group(1))
    for helper, name in re.findall(r"\b(\w+)\(\s*\"(\w+)\"", rows):
        kind = helpers.get(helper)
        if kind is None:
            problems.append(f"{path.relative_to(root)}: registry value {name}: its kind is unknown "
                            f"(no helper {helper} returning a Kind:: in the file)")
            values[name] = (None, None)  # its row is still looked for; its type is not checked
            continue
        if kind not in writes:
            problems.append(f"{path.relative_to(root)}: registry value {name}: no reg.Write... call stores "
                            f"kind {kind} (WriteValues)")
        values[name] = (kind, writes.get(kind))
    return values, problems


# --------------------------------------------------------------- reference

class Section:
    def __init__(self, title, line):
        self.title = title
        self.line = line
        self.answers = []  # (text, line)
        self.tables = 0


def code_spans(cell):
    return re.findall(r"`([^`]+)`", cell)


def read_reference(path):
    """Function sections and every answer line of every answer table."""
    sections = []
    current = Section(None, 0)
    sections.append(current)
    in_table = False
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        heading = re.match(r"^(#{1,6})\s+(.*?)\s*$", line)
        if heading:
            title = heading.group(2).strip("` ")
            current = Section(title, number)
            sections.append(current)
            in_table = False
            continue
        if not line.startswith("|"):
            in_table = False
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if not in_table:
            in_table = cells[0] in ("Answer", "Reason")
            header_seen = False
            if in_table:
                current.tables += 1
            continue
        if not header_seen:
            header_seen = True  # the |---| line
            continue
        for span in code_spans(cells[0]):
            current.answers.append((span, number))
    return sections


def documented_values(path):
    """First-column code spans of the table whose first heading is "Value",
    each with its line and its "Type" cell (None without that column)."""
    values = {}
    in_table = False
    type_column = None
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if not line.startswith("|"):
            in_table = False
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if not in_table:
            in_table = cells[0] == "Value"
            type_column = cells.index("Type") if "Type" in cells else None
            continue
        kind = cells[type_column] if type_column is not None and type_column < len(cells) else None
        for span in code_spans(cells[0]):
            values[span] = (number, kind)
    return values


def type_problem(documented, kind, reg_type):
    """What is wrong with a Type cell ("REG_SZ, lines") for a value of that
    kind stored as reg_type; None when it fits. A list is REG_SZ text of
    lines, and only a list says "lines"."""
    if documented is None:
        return "has no Type cell"
    words = [w.strip() for w in documented.split(",")]
    if words[0] != reg_type:
        return f"is written {words[0] or 'empty'} but stored as {reg_type} ({kind})"
    if (kind == "List") != ("lines" in words):
        return (f"is a list of lines: write `{reg_type}, lines`" if kind == "List" else
                f"is no list ({kind}): drop \"lines\"")
    return None


# ----------------------------------------------------------------- checks

def made_of_literals(segment, literals, placeholder_before, placeholder_after):
    """True when segment is a run of whole literals; short ones only at an
    end that touches a placeholder."""
    n = len(segment)
    reach = [False] * (n + 1)
    reach[0] = True
    for i in range(n):
        if not reach[i]:
            continue
        for j in range(i + 1, n + 1):
            piece = segment[i:j]
            if piece not in literals:
                continue
            if len(piece) < 3 and not ((i == 0 and placeholder_before) or (j == n and placeholder_after)):
                continue
            reach[j] = True
    return reach[n]


def known_answer(text, literals):
    parts = PLACEHOLDER.split(text)
    for k, segment in enumerate(parts):
        if segment and not made_of_literals(segment, literals, k > 0, k < len(parts) - 1):
            return False
    return True


def chain_pattern(chain):
    out = ""
    for piece in chain:
        out += ".*" if piece is None else re.escape(piece)
    return re.compile(out, re.S)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", type=pathlib.Path, default=pathlib.Path(__file__).resolve().parents[2])
    args = parser.parse_args()
    root = args.root
    reference = root / "docs" / "functions.md"
    literals, chains = read_sources(root)
    names = function_names(root)
    # Some answers name their function by a method name cut short
    # ("DoBodyAssign" + 2): the names of the string table count as texts.
    literals.update(name[len("SMTP-"):] for name in names if name.startswith("SMTP-"))
    sections = read_reference(reference)
    problems = []

    if len(names) == 0:
        problems.append("plugin/Quorix.rc: no function names found (ids 144 and up)")
    documented = {}
    for s in sections:
        if s.title and s.title.startswith("SMTP-"):
            if s.title in documented:
                problems.append(f"docs/functions.md:{s.line}: function {s.title} documented twice")
            documented[s.title] = s
    for name, n in sorted(names.items(), key=lambda item: item[1]):
        if name not in documented:
            problems.append(f"missing function: {name} (number {n}, string {144 + n}) has no section "
                            f"\"### {name}\" in docs/functions.md")
        elif documented[name].tables == 0:
            problems.append(f"docs/functions.md:{documented[name].line}: function {name} has no answer table")
    for title, s in documented.items():
        if title not in names:
            problems.append(f"docs/functions.md:{s.line}: unknown function: {title} is not in the "
                            f"plug-in's string table (plugin/Quorix.rc)")

    answers = [(text, line, s.title) for s in sections for text, line in s.answers]
    for text, line, where in answers:
        if not known_answer(text, literals):
            problems.append(f"docs/functions.md:{line}: unknown answer text (under {where}): `{text}` "
                            f"is not made of the plug-in's texts")
    texts = [text for text, _, _ in answers]
    for source, chain in chains:
        pattern = chain_pattern(chain)
        if not any(pattern.match(t) for t in texts):
            shown = "".join("<...>" if p is None else p for p in chain)
            problems.append(f"missing answer text: `{shown}` ({source}) is written nowhere in "
                            f"docs/functions.md")

    examples = fmscript.examples(reference.read_text(encoding="utf-8"))
    for title, (first, lines) in examples.items():
        try:
            fmscript.Script(lines, external=None, first_line=first)
        except fmscript.ScriptError as e:
            problems.append(f"docs/functions.md: example \"{title}\": {e}")
        for n, line in enumerate(lines, first):
            for name in re.findall(r'External\(\s*"([^"]*)"', line):
                if name not in names:
                    problems.append(f"docs/functions.md:{n}: example \"{title}\" calls {name}, which is not in "
                                    f"the plug-in's string table")

    written, table_problems = registry_values(root)
    problems.extend(table_problems)
    values = documented_values(root / "docs" / "settings.md")
    if not written:
        problems.append("plugin/settings/Plugin_prefs.cpp: no registry values found (the kSettings table)")
    for name in sorted(written.keys() - values.keys()):
        problems.append(f"missing setting: registry value {name} has no row in docs/settings.md")
    for name in sorted(values.keys() - written.keys()):
        problems.append(f"docs/settings.md:{values[name][0]}: unknown setting: the plug-in writes no "
                        f"registry value {name}")
    for name in sorted(written.keys() & values.keys()):
        (kind, reg_type), (line, documented) = written[name], values[name]
        wrong = reg_type and type_problem(documented, kind, reg_type)
        if wrong:
            problems.append(f"docs/settings.md:{line}: setting {name}: its type {wrong}")

    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} difference(s) between docs/ and the plug-in's sources")
        return 1
    print(f"docs/ matches the plug-in: {len(names)} functions, {len(answers)} answer lines, "
          f"{len(chains)} error texts, {len(written)} registry values, {len(examples)} script examples")
    return 0


if __name__ == "__main__":
    sys.exit(main())
