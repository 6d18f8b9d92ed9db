"""Prints the files a Wine prefix will delete at its next start, as ./path under drive_c.

    pending_deletions.py PREFIX/system.reg

They are the PendingFileRenameOperations pairs whose target is empty.
"""
import re
import sys

text = open(sys.argv[1], encoding="utf-8", errors="replace").read()
match = re.search(r'^"PendingFileRenameOperations"=str\(7\):"(.*)"$', text, re.M)
if match:
    # The .reg file doubles each backslash and writes each NUL as \0.
    parts = match.group(1).split("\\0")
    parts = [part.replace("\\\\", "\\") for part in parts]
    for source, target in zip(parts[0::2], parts[1::2]):
        if target == "" and source.lower().startswith("\\??\\c:\\"):
            print("./" + source[len("\\??\\c:\\"):].replace("\\", "/"))
