#!/usr/bin/env python3
"""Fails when a source file under src/ includes a header of a layer above its
own (cmake/layers.txt), even where the build happens to find the header."""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
allowed = {}
for line in (root / "cmake" / "layers.txt").read_text().splitlines():
    match = re.match(r"^([a-z]+):(.*)$", line)
    if match:
        allowed[match.group(1)] = set(match.group(2).split()) | {match.group(1)}

include = re.compile(r'^\s*#\s*include\s*[<"]([a-z_]+)/', re.M)
faults = []
for path in sorted((root / "src").rglob("*")):
    if path.suffix not in (".h", ".hpp", ".cpp", ".cc", ".inc"):
        continue
    layer = path.relative_to(root / "src").parts[0]
    if layer not in allowed:
        faults.append(f"{path.relative_to(root)}: folder {layer}/ is not in cmake/layers.txt")
        continue
    text = path.read_text(encoding="utf-8", errors="replace")
    for match in include.finditer(text):
        target = match.group(1)
        if target in allowed and target not in allowed[layer]:
            line = text.count("\n", 0, match.start()) + 1
            faults.append(f"{path.relative_to(root)}:{line}: {layer}/ may not include {target}/")
for fault in faults:
    print(fault)
sys.exit(1 if faults else 0)
