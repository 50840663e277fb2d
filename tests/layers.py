#!/usr/bin/env python3
"""The layer rules, checked on the include graph of the sources.

    python3 tests/layers.py ROOT            check the tree at ROOT
    python3 tests/layers.py --planted ROOT  check that each planted wrong include is caught

Each quoted #include is resolved as the build resolves it (beside the file, then the
include folders below) and the folder of the file it reaches must be one that the
including file's layer may use. Includes that reach no file of the tree (system headers,
generated files) are not rules' business. docs/architecture.md states the same rules.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

# Where the build looks for a quoted include, after the including file's own folder.
INCLUDE_ROOTS = ["", "include", "host"]

# Layer: (folder of the including file, folders it may include from). The most specific
# folder that holds a file names its layer; a folder's own files are always allowed.
LAYERS = [
    ("include/zeluser", ["include/zeluser"]),
    ("frame/io", ["frame/io", "include/zeluser"]),
    ("frame", ["frame", "include/zeluser"]),
    ("entry", ["entry", "frame", "include/zeluser"]),
    ("slots", ["slots", "frame", "include/zeluser"]),
    ("samples", ["samples", "include/zeluser"]),
    ("host/platform", ["host/platform"]),
    ("host/core", ["host/core", "host/platform", "include/zeluser"]),
    ("host/mat", ["host/mat", "host/core", "host/platform", "include/zeluser"]),
    ("host", ["host", "include/zeluser"]),
]

# One wrong include per rule that matters most: (including folder, included file).
PLANTED = [
    ("frame/io", "frame/dispatch/dispatch_scope.hpp"),
    ("frame", "entry/law_user_store.hpp"),
    ("host/mat", "host/cli/commands.hpp"),
    ("host/core", "host/mat/options.hpp"),
    ("include/zeluser", "frame/io/output.hpp"),
    ("samples", "frame/channels/report.hpp"),
]

SOURCE = re.compile(r"\.(c|cc|cpp|h|hpp|inc|def)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def layer_of(path):
    best = None
    for folder, allowed in LAYERS:
        if path.startswith(folder + "/") and (best is None or len(folder) > len(best[0])):
            best = (folder, allowed)
    return best


def inside(path, folder):
    return path.startswith(folder + "/")


def resolve(root, path, name):
    for base in [os.path.dirname(path)] + INCLUDE_ROOTS:
        candidate = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate.replace(os.sep, "/")
    return None


def faults(root):
    found = []
    for folder, _ in LAYERS:
        for dirpath, _, files in os.walk(os.path.join(root, folder)):
            for f in sorted(files):
                path = os.path.relpath(os.path.join(dirpath, f), root).replace(os.sep, "/")
                layer = layer_of(path)
                if not SOURCE.search(f) or layer is None or layer[0] != folder:
                    continue
                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as text:
                    for number, line in enumerate(text, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = resolve(root, path, m.group(1))
                        if target is None or any(inside(target, a) for a in layer[1]):
                            continue
                        found.append(f"{path}:{number}: includes {target}, outside what {folder}/ may use "
                                     f"({', '.join(a + '/' for a in layer[1])})")
    return found


def check(root):
    found = faults(root)
    for line in found:
        print(line)
    if not found:
        print("layers kept")
    return 1 if found else 0


def planted(root):
    """Each planted include, in a copy of the tree, must be caught, and by its own line."""
    failed = 0
    if faults(root):
        print("the tree itself breaks a rule; run the plain check")
        return 1
    for folder, target in PLANTED:
        with tempfile.TemporaryDirectory() as tmp:
            for top in {l[0].split("/")[0] for l in LAYERS}:
                shutil.copytree(os.path.join(root, top), os.path.join(tmp, top), symlinks=True)
            headers = sorted(os.path.relpath(os.path.join(d, f), tmp).replace(os.sep, "/")
                             for d, _, fs in os.walk(os.path.join(tmp, folder)) for f in fs if f.endswith(".hpp"))
            headers = [h for h in headers if layer_of(h)[0] == folder]
            if not headers or not os.path.isfile(os.path.join(tmp, target)):
                print(f"cannot plant {target} into {folder}/: no header of that layer, or no such file")
                failed = 1
                continue
            victim = headers[0]
            with open(os.path.join(tmp, victim), "a", encoding="utf-8") as f:
                f.write(f'#include "{target}"\n')
            result = subprocess.run([sys.executable, __file__, tmp], capture_output=True, text=True)
            want = f"includes {target}, outside what {folder}/ may use"
            if result.returncode == 0 or not any(victim in l and want in l for l in result.stdout.splitlines()):
                print(f"not caught: {victim} including {target}; the check said:\n{result.stdout}")
                failed = 1
            else:
                print(f"caught: {victim} including {target}")
    return failed


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--planted":
        sys.exit(planted(sys.argv[2]))
    if len(sys.argv) == 2:
        sys.exit(check(sys.argv[1]))
    sys.exit(__doc__)
