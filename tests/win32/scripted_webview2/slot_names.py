#!/usr/bin/env python3
"""Writes the slot names of every C vtable in the SDK's WebView2.h, so that an unexpected call names what
the program called: slot_names.py WebView2.h output.hpp"""
import re
import sys

header, output = sys.argv[1], sys.argv[2]
text = open(header, encoding="utf-8", errors="replace").read()
tables = []
for match in re.finditer(r"typedef struct (\w+Vtbl)\s*\{(.*?)\}\s*\1;", text, re.S):
    name, body = match.group(1), match.group(2)
    slots = re.findall(r"DECLSPEC_XFGVIRT\((\w+),\s*(\w+)\)", body)
    if slots:
        tables.append((name, [f"{interface}.{method}" for interface, method in slots]))

lines = ["// Generated from WebView2.h by slot_names.py: each C vtable's slots, in order.", "#pragma once", ""]
for name, slots in tables:
    lines.append(f"inline constexpr const char* slot_names_{name}[] = {{")
    lines.extend(f'    "{slot}",' for slot in slots)
    lines.append("};")
content = "\n".join(lines) + "\n"
try:
    if open(output, encoding="utf-8").read() == content:
        sys.exit(0)
except OSError:
    pass
open(output, "w", encoding="utf-8").write(content)
