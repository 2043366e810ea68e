#!/usr/bin/python3
"""Compares two EPUB books that two programs made of the same site: the same entries in the same
order, each entry's bytes equal (chapters, contents, title page, cover, ...), except that the
package document (.opf) and the NCX (.ncx) may differ in the book's identifier
("urn:uuid:...", new for every book) and in the time of the last change (dcterms:modified).
Prints what differs and exits 1 when they are not the same book.

Usage: tools/compare_epubs.py A.epub B.epub
"""

import re
import sys
import zipfile

sys.dont_write_bytecode = True

UUID = re.compile(rb"urn:uuid:[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-"
                  rb"[0-9A-Fa-f]{12}")
MODIFIED = re.compile(rb'(<meta property="dcterms:modified"[^>]*>)[^<]*(</meta>)')


def normalised(name: str, data: bytes) -> bytes:
    """The entry's bytes with what may differ between two downloads made alike."""
    if name.endswith((".opf", ".ncx")):
        data = UUID.sub(b"urn:uuid:IDENTIFIER", data)
        data = MODIFIED.sub(rb"\1MODIFIED\2", data)
    return data


def first_difference(a: bytes, b: bytes) -> str:
    at = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
    return (f"{len(a)} and {len(b)} bytes, first difference at byte {at}: "
            f"{a[max(0, at - 40):at + 40]!r} against {b[max(0, at - 40):at + 40]!r}")


def main() -> int:
    if len(sys.argv) != 3:
        print("usage: tools/compare_epubs.py A.epub B.epub", file=sys.stderr)
        return 2
    try:
        books = [zipfile.ZipFile(path) for path in sys.argv[1:]]
    except (OSError, zipfile.BadZipFile) as error:
        print(f"not an EPUB: {error}", file=sys.stderr)
        return 1
    names = [book.namelist() for book in books]
    if names[0] != names[1]:
        print(f"the entries differ: {names[0]} against {names[1]}", file=sys.stderr)
        return 1
    differ = []
    for name in names[0]:
        a, b = (normalised(name, book.read(name)) for book in books)
        if a != b:
            differ.append(name)
            print(f"{name} differs: {first_difference(a, b)}", file=sys.stderr)
    if differ:
        return 1
    print(f"  the same {len(names[0])} entries")
    return 0


if __name__ == "__main__":
    sys.exit(main())
