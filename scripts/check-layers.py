#!/usr/bin/python3
"""Checks that no file under src/ includes a file of a layer above its own (see CONTRIBUTING.md, "Layers"),
and that the command groups do not include the application object.

Usage: check-layers.py [SRC]   (default: the src/ folder beside this script's)

A file's layer is decided by where it lives, so header-only files are checked as well as the ones the
linker would catch. Prints each upward include as `file:line: layer includes path (layer)` and exits 1.
"""
import os
import re
import sys

# Folder (relative to src/) to layer; the longest matching folder wins. Files directly in src/ belong to
# the program's own layer, except the configuration's.
FOLDERS = {
    "util": "util",
    "platform": "platform",
    "net": "net",
    "permissions": "permissions",
    "updater": "updater",
    "shell": "shell",
    "shell/gtk": "backend",
    "shell/win32": "backend",
    "": "app",
}
TOP_LEVEL = {"config.hpp": "config", "config.cpp": "config", "app_identifier.hpp": "config", "main.cpp": "program"}

# What each layer may include besides itself: the layers its library links, directly or not.
BENEATH = {
    "util": set(),
    "platform": {"util"},
    "net": {"platform", "util"},
    "config": {"net", "platform", "util"},
    "permissions": {"config", "net", "platform", "util"},
    "updater": {"config", "net", "platform", "util"},
    "shell": {"permissions", "config", "net", "platform", "util"},
    "backend": {"shell", "permissions", "config", "net", "platform", "util"},
    "app": {"shell", "updater", "permissions", "config", "net", "platform", "util"},
    "program": {"app", "backend", "shell", "updater", "permissions", "config", "net", "platform", "util"},
}

# Files of the shell that a folder of it may not include: the command groups see the application only
# through what their calls carry (their uses), never the application object.
KEPT_OUT = {
    "shell/builtin": {"shell/application.hpp"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def layer_of(relative):
    if "/" not in relative:
        return TOP_LEVEL.get(relative, FOLDERS[""])
    folder = os.path.dirname(relative)
    best = ""
    for candidate in FOLDERS:
        if candidate and (folder == candidate or folder.startswith(candidate + "/")) and len(candidate) > len(best):
            best = candidate
    return FOLDERS[best]


def resolve(src, including, name):
    """The included file relative to src/ (beside the including file first, then from src/), or None."""
    for base in (os.path.dirname(os.path.join(src, including)), src):
        path = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(path):
            relative = os.path.relpath(path, src)
            return None if relative.startswith("..") else relative.replace(os.sep, "/")
    return None


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
    src = os.path.normpath(src)
    faults = []
    checked = 0
    for folder, _, files in os.walk(src):
        for file in sorted(files):
            if not file.endswith((".cpp", ".hpp", ".h", ".c")):
                continue
            relative = os.path.relpath(os.path.join(folder, file), src).replace(os.sep, "/")
            layer = layer_of(relative)
            checked += 1
            with open(os.path.join(src, relative), encoding="utf-8") as text:
                for number, line in enumerate(text, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    target = resolve(src, relative, match.group(1))
                    if target is None:
                        continue  # generated or third-party
                    target_layer = layer_of(target)
                    if target_layer != layer and target_layer not in BENEATH[layer]:
                        faults.append(f"{relative}:{number}: {layer} includes {target} ({target_layer})")
                    for folder_kept, kept_out in KEPT_OUT.items():
                        if relative.startswith(folder_kept + "/") and target in kept_out:
                            faults.append(f"{relative}:{number}: {folder_kept} may not include {target}")
    for fault in faults:
        print(fault)
    if checked == 0:
        print(f"no sources under {src}")
        return 1
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
