"""The reference's script examples, read and run as FileMaker Pro would.

`examples(markdown)` finds each "**Example: TITLE**" with the code block
that follows it. `Script` runs such a block: the steps the examples use
(Set Field, If/Else/End If, Loop/End Loop, Go to Record/Request/Page,
Show Message, Halt Script, Perform Script, comments) and the calculation
functions they use; every External(...) goes to the caller's `external`,
so each becomes one fmhost call. A step or function not known here stops
the run with its line, so a changed example cannot pass by being skipped.
"""

import datetime
import re

EXAMPLE = re.compile(r"^\*\*Example: (.+?)\*\*\s*\n+```[^\n]*\n(.*?)\n```", re.M | re.S)


def examples(markdown):
    """Title -> (the line number of the block's first line, its lines), in
    the order written."""
    found = {}
    for m in EXAMPLE.finditer(markdown):
        found[m.group(1)] = (markdown.count("\n", 0, m.start(2)) + 1, m.group(2).split("\n"))
    return found


class ScriptError(Exception):
    pass


class Halt(Exception):
    pass


# ---------------------------------------------------------------- calculations

TOKEN = re.compile(r"""\s*(?:
    (?P<text>"(?:[^"]|"")*")
  | (?P<number>\d+(?:\.\d+)?)
  | (?P<name>[A-Za-z_][A-Za-z0-9_]*(?:::[A-Za-z_][A-Za-z0-9_]*)?)
  | (?P<op><>|>=|<=|[&=≠<>\-(),¶]))""", re.X)


def tokenize(calc):
    tokens, i = [], 0
    while i < len(calc):
        if calc[i:].strip() == "":
            break
        m = TOKEN.match(calc, i)
        if not m:
            raise ScriptError("cannot read the calculation at: %s" % calc[i:])
        kind = m.lastgroup
        value = m.group(kind)
        if kind == "text":
            value = value[1:-1].replace('""', '"').replace("¶", "\r")
        tokens.append((kind, value))
        i = m.end()
    return tokens


def number(value):
    if isinstance(value, (int, float)):
        return value
    digits = re.sub(r"[^0-9.\-]", "", str(value))
    try:
        return float(digits) if "." in digits else int(digits)
    except ValueError:
        return 0


def text(value):
    if isinstance(value, float) and value.is_integer():
        value = int(value)
    return str(value)


class Calculation:
    """Recursive descent over the operators the examples use: or, and, not,
    the comparisons, &, a minus sign. Text compares without regard to case,
    as FileMaker's does."""

    def __init__(self, script, calc):
        self.script = script
        self.calc = calc
        self.tokens = tokenize(calc)
        self.i = 0

    def value(self):
        v = self.disjunction()
        if self.i != len(self.tokens):
            raise ScriptError("unexpected %r in: %s" % (self.tokens[self.i][1], self.calc))
        return v

    def peek(self):
        return self.tokens[self.i] if self.i < len(self.tokens) else (None, None)

    def take(self, value=None):
        kind, v = self.peek()
        if kind is None or (value is not None and v != value):
            raise ScriptError("expected %r in: %s" % (value, self.calc))
        self.i += 1
        return kind, v

    def keyword(self, word):
        kind, v = self.peek()
        if kind == "name" and v.lower() == word:
            self.i += 1
            return True
        return False

    def disjunction(self):
        return self.joined("or", self.conjunction, lambda a, b: a or b)

    def conjunction(self):
        return self.joined("and", self.negation, lambda a, b: a and b)

    def joined(self, word, operand, combine):
        v = operand()
        while self.keyword(word):
            w = operand()
            v = int(combine(bool(number(v)), bool(number(w))))
        return v

    def negation(self):
        if self.keyword("not"):
            return int(not number(self.negation()))
        return self.comparison()

    def comparison(self):
        v = self.concatenation()
        kind, op = self.peek()
        if kind == "op" and op in ("=", "≠", "<>", "<", ">", "<=", ">="):
            self.i += 1
            w = self.concatenation()
            if all(isinstance(x, (int, float)) for x in (v, w)):
                a, b = v, w
            else:
                a, b = text(v).lower(), text(w).lower()
            return int({"=": a == b, "≠": a != b, "<>": a != b, "<": a < b, ">": a > b,
                        "<=": a <= b, ">=": a >= b}[op])
        return v

    def concatenation(self):
        v = self.unary()
        while self.peek() == ("op", "&"):
            self.i += 1
            v = text(v) + text(self.unary())
        return v

    def unary(self):
        if self.peek() == ("op", "-"):
            self.i += 1
            return -number(self.unary())
        return self.primary()

    def primary(self):
        kind, v = self.take()
        if kind == "text":
            return v
        if kind == "number":
            return number(v)
        if (kind, v) == ("op", "¶"):
            return "\r"
        if (kind, v) == ("op", "("):
            inner = self.disjunction()
            self.take(")")
            return inner
        if kind == "name":
            if self.peek() == ("op", "("):
                self.i += 1
                args = []
                if self.peek() != ("op", ")"):
                    while True:
                        args.append(self.argument(v, len(args)))
                        if self.peek() != ("op", ","):
                            break
                        self.i += 1
                self.take(")")
                return self.script.function(v, args)
            if v in ("Today",):
                return self.script.function(v, [])
            return self.script.field(v)
        raise ScriptError("unexpected %r in: %s" % (v, self.calc))

    def argument(self, function, index):
        # Status() takes the name of what it reports, not a value.
        if function == "Status":
            return self.take()[1]
        return self.disjunction()


# ---------------------------------------------------------------- steps

STEP = re.compile(r"^(?P<name>[A-Za-z/ ]+?)\s*(?:\[\s*(?P<args>.*?)\s*\])?$")
STEPS = ("Set Field", "If", "Else", "End If", "Loop", "End Loop", "Go to Record/Request/Page", "Show Message",
         "Halt Script", "Perform Script")


def split_arguments(args):
    """A step's options, split at the commas outside quotes and parentheses."""
    parts, depth, quoted, start = [], 0, False, 0
    for i, c in enumerate(args):
        if c == '"':
            quoted = not quoted
        elif not quoted and c == "(":
            depth += 1
        elif not quoted and c == ")":
            depth -= 1
        elif not quoted and depth == 0 and c == ",":
            parts.append(args[start:i].strip())
            start = i + 1
    parts.append(args[start:].strip())
    return [p for p in parts if p]


class Script:
    """Runs one example block.

    external(name, parameter) -> answer: one call of the plug-in.
    fields: global fields (gResult ...) by name, read and written.
    tables: table name -> list of records (dicts); the found set is that
    of `current_table`, which Go to Record moves through.
    status: Status(NAME) -> value. scripts: name -> Script, for Perform Script.
    Show Message is a dialog: its text is kept in `shown` instead.
    """

    def __init__(self, lines, external, fields=None, tables=None, current_table=None, status=None,
                 scripts=None, first_line=1):
        self.steps = []
        for n, raw in enumerate(lines, first_line):
            line = raw.strip()
            if not line or line.startswith("#"):
                continue
            m = STEP.match(line)
            if not m or m.group("name") not in STEPS:
                raise ScriptError("line %d: not a script step known to the test: %s" % (n, line))
            args = m.group("args")
            self.steps.append((n, m.group("name"), split_arguments(args) if args else []))
        self.external = external
        self.fields = fields if fields is not None else {}
        self.tables = tables or {}
        self.current_table = current_table
        self.record = {name: 0 for name in self.tables}
        self.status = status or {}
        self.scripts = scripts or {}
        self.shown = []
        self._match_blocks()

    def _match_blocks(self):
        """For an If, where its false branch goes on (past its Else, or at
        its End If); for an Else, its End If; for a Loop, its End Loop, and
        for an End Loop, its Loop."""
        self.jump = {}
        stack = []
        for k, (n, name, _) in enumerate(self.steps):
            if name in ("If", "Loop"):
                stack.append((name, k))
            elif name == "Else":
                if not stack or stack[-1][0] != "If":
                    raise ScriptError("line %d: Else without If" % n)
                self.jump[stack.pop()[1]] = k
                stack.append(("Else", k))
            elif name in ("End If", "End Loop"):
                openers = ("Loop",) if name == "End Loop" else ("If", "Else")
                if not stack or stack[-1][0] not in openers:
                    raise ScriptError("line %d: %s without its start" % (n, name))
                start = stack.pop()[1]
                self.jump[start] = k
                if name == "End Loop":
                    self.jump[k] = start
        if stack:
            raise ScriptError("line %d: %s is not closed" % (self.steps[stack[-1][1]][0], stack[-1][0]))

    # -- calculations ---------------------------------------------------

    def calculate(self, calc):
        return Calculation(self, calc).value()

    def _table(self, name):
        table = name.split("::")[0]
        if table not in self.tables:
            raise ScriptError("no table %s" % table)
        return self.tables[table][self.record[table]], name.split("::")[1]

    def field(self, name):
        if "::" in name:
            record, column = self._table(name)
            return record.get(column, "")
        if name not in self.fields:
            raise ScriptError("no field %s" % name)
        return self.fields[name]

    def set_field(self, name, value):
        if "::" in name:
            record, column = self._table(name)
            record[column] = text(value)
        else:
            self.fields[name] = text(value)

    def function(self, name, args):
        def want(count):
            if len(args) != count:
                raise ScriptError("%s takes %d arguments" % (name, count))

        if name == "External":
            want(2)
            return self.external(text(args[0]), text(args[1]))
        if name == "Left":
            want(2)
            return text(args[0])[:max(0, int(number(args[1])))]
        if name == "Length":
            want(1)
            return len(text(args[0]))
        if name == "PatternCount":
            want(2)
            return text(args[0]).lower().count(text(args[1]).lower()) if text(args[1]) else 0
        if name == "Position":
            want(4)
            return position(text(args[0]), text(args[1]), int(number(args[2])), int(number(args[3])))
        if name == "Today":
            want(0)
            return datetime.date.today()
        if name == "Month":
            want(1)
            return args[0].month
        if name == "Status":
            want(1)
            if args[0] not in self.status:
                raise ScriptError("Status(%s) is not known to the test" % args[0])
            return self.status[args[0]]
        raise ScriptError("function %s is not known to the test" % name)

    # -- steps --------------------------------------------------------------

    def run(self):
        try:
            self._run()
        except Halt:
            pass

    def _run(self):
        k = 0
        loops = []  # the Loop steps we are inside, innermost last
        while k < len(self.steps):
            n, name, args = self.steps[k]
            try:
                k = self._step(k, name, args, loops)
            except ScriptError as e:
                raise ScriptError("line %d: %s: %s" % (n, name, e)) from None

    def _step(self, k, name, args, loops):
        wanted = {"Set Field": 2, "If": 1, "Show Message": 1, "Perform Script": 1}.get(name)
        if wanted is not None and len(args) != wanted:
            raise ScriptError("takes %d options" % wanted)
        if name == "Set Field":
            self.set_field(args[0], self.calculate(args[1]))
        elif name == "If":
            if not number(self.calculate(args[0])):
                return self.jump[k] + 1  # past the Else, or at the End If
        elif name == "Else":
            return self.jump[k]  # the If's block ran: skip to End If
        elif name == "Loop":
            loops.append(k)
        elif name == "End Loop":
            return self.jump[k] + 1
        elif name == "Go to Record/Request/Page":
            records = self.tables.get(self.current_table)
            if records is None:
                raise ScriptError("no found set to move through")
            where = args[0] if args else ""
            if where == "First":
                self.record[self.current_table] = 0
            elif where == "Next":
                if self.record[self.current_table] + 1 < len(records):
                    self.record[self.current_table] += 1
                elif "Exit after last" in args[1:]:
                    if not loops:
                        raise ScriptError("Exit after last outside a loop")
                    return self.jump[loops.pop()] + 1
            else:
                raise ScriptError("record %r is not known to the test" % where)
        elif name == "Show Message":
            self.shown.append(text(self.calculate(args[0])))
        elif name == "Halt Script":
            raise Halt()
        elif name == "Perform Script":
            title = self.calculate(args[0])
            if title not in self.scripts:
                raise ScriptError("script %r is not known to the test" % title)
            self.scripts[title].run_within(self)
        return k + 1

    def run_within(self, caller):
        """Performed by another script: the same fields and records; a Halt
        Script here halts the caller too."""
        self.fields, self.tables, self.record = caller.fields, caller.tables, caller.record
        self.current_table, self.status = caller.current_table, caller.status
        self.shown = caller.shown
        self._run()


def position(haystack, needle, start, occurrence):
    """FileMaker's Position: where the occurrence-th match starts, counted
    forward from start, or backward from it when occurrence is negative
    (1 is the first character); 0 when there is none."""
    h, s = haystack.lower(), needle.lower()
    matches = [i for i in range(len(h)) if s and h.startswith(s, i)]
    if occurrence > 0:
        candidates = [i for i in matches if i >= start - 1]
    else:
        candidates = [i for i in reversed(matches) if i <= start - 1]
    n = abs(occurrence)
    return candidates[n - 1] + 1 if 0 < n <= len(candidates) else 0
