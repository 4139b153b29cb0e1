#!/usr/bin/python3
"""Writes address_entries.h: each entry of address_entries.txt with the
envelope addresses Python's email package reads in it, or the ones the
line names, and the answer the line names, if any: the kept address texts
and the refused lines."""
import re
import sys
from email.policy import default
from email.utils import getaddresses


def unescape(text):
    return re.sub(r"\\x([0-9a-fA-F]{2})", lambda m: chr(int(m.group(1), 16)), text)


def python_reading(entry):
    try:
        pairs = getaddresses([entry], strict=False)
    except TypeError:  # a Python without the strict reading
        pairs = getaddresses([entry])
    return [address for _, address in pairs if address]


def header_reading(kept):
    """The mailboxes Python's header parser reads in a kept address text (in
    Windows-1252), each as its display name in UTF-8 and its address."""
    field = default.header_factory("To", kept.encode("latin-1").decode("cp1252"))
    return [(a.display_name.encode("utf-8").decode("latin-1"), a.addr_spec) for a in field.addresses]


def c_string(text):
    out = '"'
    for byte in text.encode("latin-1"):
        if byte in (0x22, 0x5C):
            out += "\\" + chr(byte)
        elif 0x20 <= byte < 0x7F:
            out += chr(byte)
        else:
            out += '" "\\x%02x" "' % byte
    return out + '"'


def main(source, target):
    rows = []
    for line in open(source, encoding="ascii").read().splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        line, answered, answer = line.partition("\t->")
        entry, named, rest = line.partition("\t=>")
        entry = unescape(entry)
        addresses = [unescape(a) for a in rest.split("\t")[1:]] if named else python_reading(entry)
        answer = [unescape(a) for a in answer.split("\t")[1:]]
        read = [pair for kept in answer if not kept.startswith("!") for pair in header_reading(kept)]
        rows.append("    {%s, {%s}, %s, %s, {%s}, {%s}}," % (
            c_string(entry), ", ".join(c_string(a) for a in addresses), "false" if named else "true",
            "true" if answered else "false", ", ".join(c_string(a) for a in answer),
            ", ".join("{%s, %s}" % (c_string(n), c_string(a)) for n, a in read)))
    with open(target, "w", encoding="ascii") as out:
        out.write("// Made by address_entries.py from address_entries.txt.\n")
        out.write("struct AddressEntry {\n  const char* entry;\n  std::vector<std::string> addresses;\n"
                  "  bool python;  // the addresses are Python's reading\n"
                  "  bool answered;  // the line names the answer\n"
                  "  std::vector<std::string> answer;  // kept texts, then the refused lines after \"!\"\n"
                  "  // Python's header parser on the kept texts: display name (UTF-8), address.\n"
                  "  std::vector<std::pair<std::string, std::string>> read;\n};\n")
        out.write("const AddressEntry kAddressEntries[] = {\n%s\n};\n" % "\n".join(rows))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
