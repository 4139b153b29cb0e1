#!/usr/bin/python3
"""Writes address_entries.h: each entry of address_entries.txt with the
envelope addresses Python's email package reads in it, or the ones the
line names."""
import re
import sys
from email.utils import getaddresses


def unescape(text):
    return re.sub(r"\\x([0-9a-fA-F]{2})", lambda m: chr(int(m.group(1), 16)), text)


def python_reading(entry):
    try:
        pairs = getaddresses([entry], strict=False)
    except TypeError:  # a Python without the strict reading
        pairs = getaddresses([entry])
    return [address for _, address in pairs if address]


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
        entry, named, rest = line.partition("\t=>")
        entry = unescape(entry)
        addresses = [unescape(a) for a in rest.split("\t")[1:]] if named else python_reading(entry)
        rows.append("    {%s, {%s}, %s}," % (c_string(entry), ", ".join(c_string(a) for a in addresses),
                                             "false" if named else "true"))
    with open(target, "w", encoding="ascii") as out:
        out.write("// Made by address_entries.py from address_entries.txt.\n")
        out.write("struct AddressEntry {\n  const char* entry;\n  std::vector<std::string> addresses;\n"
                  "  bool python;  // the addresses are Python's reading\n};\n")
        out.write("const AddressEntry kAddressEntries[] = {\n%s\n};\n" % "\n".join(rows))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
