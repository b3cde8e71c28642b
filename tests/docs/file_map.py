#!/usr/bin/env python3
"""Every file of a folder is named in the folder's README.md map, as `name` or `stem.*`, so that
the one map of the files cannot fall behind them.

    file_map.py FOLDER
"""
import os
import sys

folder = sys.argv[1]
with open(os.path.join(folder, "README.md"), encoding="utf-8") as file:
    text = file.read()
missing = []
for root, _, names in os.walk(folder):
    for name in sorted(names):
        if name == "README.md" and root == folder:
            continue
        stem = name.split(".")[0]
        if f"`{name}`" not in text and f"`{stem}.*`" not in text:
            missing.append(os.path.relpath(os.path.join(root, name), folder))
for path in missing:
    print(f"{folder}/README.md does not name {path}: give it its line in the map")
print(f"{folder}: {'every file named' if not missing else f'{len(missing)} files not named'}")
sys.exit(1 if missing else 0)
