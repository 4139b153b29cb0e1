#!/usr/bin/env python3
"""Checks the user's reference (docs/) against the plug-in's own sources.

Fails when
- a function of the plug-in's string table (ids 144 + n in plugin/Quorix.rc)
  has no section in docs/functions.md, or a section names a function the
  table does not have, or a function's section has no answer table;
- an answer the reference writes cannot be made from the plug-in's string
  literals (a text the code does not have);
- an "ERROR: ..." text of the code is written nowhere in the reference;
- a registry value the settings write (plugin/settings/Plugin_prefs.cpp) has
  no row in docs/settings.md, or a row names a value the code does not write.

The reference writes answers in tables whose first heading cell is "Answer"
(or "Reason", for the reasons after "ERROR: Send: "): every code span in the
first column is one answer line. A part the code fills in at run time is
written as a placeholder, <lower-case words>, e.g. `Connected to <host>`.
Between placeholders the text must be a run of whole string literals of the
plug-in's sources (so "ERROR: " + "BodyAppend" + ": Nothing to Append" passes),
and a literal of one or two characters may only stand next to a placeholder:
a stray "." after a fixed text is caught.

An "ERROR: ..." literal of the code counts as written when some answer of the
reference begins with it, with anything in the places where the code joins
values to it: std::string("ERROR: ") + t.name + ": Nothing to append." is
written by `ERROR: ToAppend: Nothing to append.`.
"""
import argparse
import pathlib
import re
import sys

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


def registry_values(root):
    prefs = (root / "plugin" / "settings" / "Plugin_prefs.cpp").read_text(encoding="latin-1")
    return set(re.findall(r'\breg\.Write\w+\("(\w+)"', prefs))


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
    """First-column code spans of the table whose first heading is "Value"."""
    values = {}
    in_table = False
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if not line.startswith("|"):
            in_table = False
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if not in_table:
            in_table = cells[0] == "Value"
            continue
        for span in code_spans(cells[0]):
            values[span] = number
    return values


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

    written = registry_values(root)
    values = documented_values(root / "docs" / "settings.md")
    if not written:
        problems.append("plugin/settings/Plugin_prefs.cpp: no registry values found (reg.Write...)")
    for name in sorted(written - values.keys()):
        problems.append(f"missing setting: registry value {name} has no row in docs/settings.md")
    for name in sorted(values.keys() - written):
        problems.append(f"docs/settings.md:{values[name]}: unknown setting: the plug-in writes no "
                        f"registry value {name}")

    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} difference(s) between docs/ and the plug-in's sources")
        return 1
    print(f"docs/ matches the plug-in: {len(names)} functions, {len(answers)} answer lines, "
          f"{len(chains)} error texts, {len(written)} registry values")
    return 0


if __name__ == "__main__":
    sys.exit(main())
