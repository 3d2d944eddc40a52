#!/usr/bin/env python3
"""Fails when a header under src/ includes a library that Vorn's libraries link privately (SQLite,
OpenSSL, libacl, libblkid, libudev, libcurl, libplist): those are used inside the sources of the
area that links them, so its dependents neither see their types nor need their headers.
Usage: check_private_headers.py <source root>"""

import pathlib
import re
import sys

PRIVATE_INCLUDE = re.compile(
    r"^[ \t]*#[ \t]*include\s*<(sqlite3\.h|openssl/[^>]+|sys/acl\.h|acl/libacl\.h|"
    r"blkid/blkid\.h|libudev\.h|curl/[^>]+|plist/[^>]+)>",
    re.MULTILINE)


def violations(root):
    for path in sorted((root / "src").rglob("*.h")):
        text = path.read_text(errors="replace")
        for match in PRIVATE_INCLUDE.finditer(text):
            yield path, text.count("\n", 0, match.start()) + 1, match.group(1)


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    root = pathlib.Path(sys.argv[1])
    if not (root / "src").is_dir():
        print(f"{root} has no src", file=sys.stderr)
        return 2
    found = list(violations(root))
    for path, number, header in found:
        print(f"{path.relative_to(root)}:{number}: includes <{header}>, a privately linked library")
    if found:
        return 1
    print("no header includes a privately linked library")
    return 0


if __name__ == "__main__":
    sys.exit(main())
