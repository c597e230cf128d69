#!/usr/bin/python3
"""Checks that the documentation names the project's version wherever it names the program's version.

    scripts/check-version-mentions.py <version> <source folder>

The version is set once, in CMakeLists.txt; the documents only repeat it in examples. Each row below is a
place that shows the running program's version: it must be found, and must show <version>. Prints every
disagreement and exits 1, or prints "version mentions agree" and exits 0.
"""

import os
import re
import sys

MENTIONS = [
    ("docs/README.md", r'invoke\("plugin:app\|version"\);\s*// "([^"]*)"'),
    ("docs/app.md", r'\| `version` \| none \| "([^"]*)" \|'),
    ("docs/app.md", r"\| `vorle_version` \| none \| the window shell's version, \"([^\"]*)\" \|"),
    ("docs/updater.md", r'"currentVersion": "([^"]*)"'),
]


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    version, root = argv[1], argv[2]
    failures = []
    for name, pattern in MENTIONS:
        try:
            with open(os.path.join(root, name), encoding="utf-8") as document:
                text = document.read()
        except OSError as e:
            failures.append(f"{name}: cannot read: {e.strerror}")
            continue
        found = re.findall(pattern, text)
        if not found:
            failures.append(f"{name}: no mention matching {pattern!r}")
        failures += [f"{name}: names version {seen!r}, the project is {version!r}" for seen in found if seen != version]
    for failure in failures:
        print(f"FAIL: {failure}")
    if failures:
        return 1
    print("version mentions agree")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
