#!/usr/bin/env python3
"""Fails when the DOS program is larger than the limit in bytes."""
import os
import sys

path, limit = sys.argv[1], int(sys.argv[2])
size = os.path.getsize(path)
print(f"{os.path.basename(path)}: {size} bytes, limit {limit}")
sys.exit(0 if size <= limit else 1)
