#!/usr/bin/python3
"""Checks what an EPUB book made by cuijian-cli holds, beyond what epubcheck checks: the title,
the author and the cover it should have, one chapter document per chapter in list order, each
XHTML document well-formed, no markup of the pages passed on into a chapter, and texts that must
appear. Prints one line of what it found; exits 1, saying why, when the book is not as expected.

Usage: tools/check_epub_book.py BOOK.epub --title T --chapters N
         [--author A | --no-author] [--cover image/png | --cover none]
         [--text STRING]... [--texts-to FILE]
--texts-to writes every chapter's title and text, one chapter after another, for comparing the
books of two sites that serve the same chapters.
"""

import argparse
import posixpath
import re
import sys
import zipfile
import xml.etree.ElementTree as ElementTree

sys.dont_write_bytecode = True

NS = {
    "container": "urn:oasis:names:tc:opendocument:xmlns:container",
    "opf": "http://www.idpf.org/2007/opf",
    "dc": "http://purl.org/dc/elements/1.1/",
    "xhtml": "http://www.w3.org/1999/xhtml",
    "epub": "http://www.idpf.org/2007/ops",
}
CHAPTER_HEADING = re.compile(r"^第(\d+)章")
# Elements a chapter document may hold: anything else came from a page's markup.
CHAPTER_ELEMENTS = {"html", "head", "title", "meta", "link", "style", "body", "section", "div",
                    "h1", "h2", "h3", "p", "br", "span"}


class Problem(Exception):
    pass


def local(tag: str) -> str:
    return tag.rsplit("}", 1)[-1]


def parse(book: zipfile.ZipFile, name: str) -> ElementTree.Element:
    try:
        return ElementTree.fromstring(book.read(name))
    except KeyError:
        raise Problem(f"{name} is missing")
    except ElementTree.ParseError as error:
        raise Problem(f"{name} is not well-formed XML: {error}")


def text_of(element: ElementTree.Element) -> str:
    return "".join(element.itertext())


def chapter_of(document: ElementTree.Element):
    """(number, title, text) of a chapter document, None for another document."""
    body = document.find("xhtml:body", NS)
    if body is None:
        return None
    heading = next((element for element in body.iter()
                    if local(element.tag) in ("h1", "h2", "h3")), None)
    if heading is None:
        return None
    title = text_of(heading).strip()
    match = CHAPTER_HEADING.match(title)
    if not match:
        return None
    stray = sorted({local(element.tag) for element in document.iter()} - CHAPTER_ELEMENTS)
    if stray:
        raise Problem(f"chapter {title!r} holds markup of the page: {', '.join(stray)}")
    paragraphs = [text_of(p) for p in body.iter(f"{{{NS['xhtml']}}}p")]
    return int(match.group(1)), title, "\n".join(paragraphs)


def check(args) -> str:
    try:
        book = zipfile.ZipFile(args.book)
    except (OSError, zipfile.BadZipFile) as error:
        raise Problem(f"not a zip file: {error}")
    with book:
        first = book.infolist()[0]
        if first.filename != "mimetype" or first.compress_type != zipfile.ZIP_STORED or \
                book.read(first) != b"application/epub+zip":
            raise Problem("the first entry is not the stored mimetype")
        bad = book.testzip()
        if bad is not None:
            raise Problem(f"entry {bad} does not match its checksum")
        rootfile = parse(book, "META-INF/container.xml").find(".//container:rootfile", NS)
        if rootfile is None:
            raise Problem("container.xml names no package document")
        opf_name = rootfile.get("full-path")
        opf = parse(book, opf_name)
        folder = posixpath.dirname(opf_name)

        def path(href: str) -> str:
            return posixpath.normpath(posixpath.join(folder, href))

        title = (opf.findtext(".//dc:title", default="", namespaces=NS) or "").strip()
        if title != args.title:
            raise Problem(f"the title is {title!r}, not {args.title!r}")
        author = (opf.findtext(".//dc:creator", default="", namespaces=NS) or "").strip()
        if args.author is not None and author != args.author:
            raise Problem(f"the author is {author!r}, not {args.author!r}")
        if args.no_author and author:
            raise Problem(f"the book names an author, {author!r}, where the site named none")

        items = {item.get("id"): item for item in opf.iterfind(".//opf:manifest/opf:item", NS)}
        images = sorted({item.get("media-type") for item in items.values()
                         if item.get("media-type", "").startswith("image/")})
        if args.cover is not None:
            wanted = [] if args.cover == "none" else [args.cover]
            if images != wanted:
                raise Problem(f"the book's images are {images or 'none'}, not {args.cover}")
            for item in items.values():
                if item.get("media-type", "").startswith("image/") and \
                        "cover-image" not in (item.get("properties") or "").split():
                    raise Problem("the image is not marked as the cover")

        # Every XHTML document must be well-formed; the chapters come in spine order.
        documents = {item_id: path(item.get("href")) for item_id, item in items.items()
                     if item.get("media-type") == "application/xhtml+xml"}
        parsed = {name: parse(book, name) for name in documents.values()}
        chapters = []
        for itemref in opf.iterfind(".//opf:spine/opf:itemref", NS):
            name = documents.get(itemref.get("idref"))
            if name is None:
                raise Problem(f"the spine names {itemref.get('idref')!r}, no XHTML document")
            chapter = chapter_of(parsed[name])
            if chapter:
                chapters.append(chapter)
        numbers = [number for number, _, _ in chapters]
        if numbers != list(range(1, args.chapters + 1)):
            raise Problem(f"the spine holds {len(numbers)} chapters ({numbers[:5]}...), "
                          f"not chapters 1 to {args.chapters} in order")

        navs = [name for item_id, name in documents.items()
                if "nav" in (items[item_id].get("properties") or "").split()]
        if len(navs) != 1:
            raise Problem(f"{len(navs)} navigation documents")
        nav_titles = [text_of(link).strip() for link in parsed[navs[0]].iter(f"{{{NS['xhtml']}}}a")]
        listed = [t for t in nav_titles if CHAPTER_HEADING.match(t)]
        if listed != [t for _, t, _ in chapters]:
            raise Problem(f"the contents list {len(listed)} chapters, not the spine's titles")

        all_text = "\n".join(f"{t}\n{x}" for _, t, x in chapters)
        for wanted in args.text:
            if wanted not in all_text:
                raise Problem(f"no chapter holds the text {wanted!r}")
        if args.texts_to:
            with open(args.texts_to, "w", encoding="utf-8") as out:
                out.write(all_text + "\n")
    return (f"{title!r}: {len(chapters)} chapters, author {author or 'none'!r}, "
            f"cover {', '.join(images) or 'none'}")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("book")
    parser.add_argument("--title", required=True)
    parser.add_argument("--chapters", type=int, required=True)
    parser.add_argument("--author")
    parser.add_argument("--no-author", action="store_true")
    parser.add_argument("--cover")
    parser.add_argument("--text", action="append", default=[])
    parser.add_argument("--texts-to")
    args = parser.parse_args()
    try:
        print(f"  contents: {check(args)}")
        return 0
    except Problem as problem:
        print(f"{args.book}: {problem}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
