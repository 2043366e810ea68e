"""A synthetic book on a mobile novel site, for bench/e2e_mobile: the chapter list in
`<ul class="chapter">`, 100 chapters a list page with a "下一页" link to the next; every chapter
split over three pages (NNNNN.html, NNNNN_2.html, NNNNN_3.html), its text in `<div id="nr1">` as
`<p>` paragraphs, the first two pages ending with "（本章未完，请点击下一页继续阅读）" and headed
"（第p/3页）", and an ad line on every page. Beside the pages, what the downloaded book must say:
its story lines (every chapter's title, then the paragraphs of its three pages in order, no
notice and no ad), compared after the blank lines and indents of the book's layout are taken out.

`python3 bench/e2e_make_mobile_book.py DIR N` writes a book on its own for a look.
"""

import hashlib
import os
import random
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_make_book  # noqa: E402  (lives beside this script)

BOOK_TITLE = "青石巷夜话"
PREFIX = "/m"
PAGES_PER_CHAPTER = 3
CHAPTERS_PER_LIST_PAGE = 100
NOTICE = "（本章未完，请点击下一页继续阅读）"
# Invented site names and domains, in the shapes ads take.
ADS = (
    "天才一秒记住本站地址：www.lumingshushe.cc",
    "请记住本书首发域名：qcwenku8.la。鹿鸣书舍手机版阅读网址：m.qcwenku8.la",
    "本小说首发站点：ｗｗｗ．ｌｕｍｉｎｇｓｈｕｓｈｅ．ｃｃ",
)
BLANKS = " \t\r\u00a0\u3000"


class MobileBook:
    """Where a written mobile book lies and what its downloaded book must say."""

    def __init__(self, chapters: int, list_paths: list, chapter_paths: list, digest: str,
                 lines: int):
        self.chapters = chapters
        self.list_paths = list_paths        # list pages, in order; the first is the index address
        self.chapter_paths = chapter_paths  # every page of every chapter, in reading order
        self.digest = digest                # sha256 of the story lines, see story_lines
        self.lines = lines

    @property
    def index_path(self) -> str:
        return self.list_paths[0]

    def all_paths(self) -> list:
        return self.list_paths + self.chapter_paths


def story_lines(text: str) -> str:
    """The book's text as its content: each line trimmed of blanks, NBSP and U+3000, empty lines
    left out, each ended with CR LF."""
    kept = (line.strip(BLANKS) for line in text.split("\n"))
    return "".join(line + "\r\n" for line in kept if line)


def chapter_path(number: int, page: int) -> str:
    return f"{PREFIX}/{number:05d}.html" if page == 1 else f"{PREFIX}/{number:05d}_{page}.html"


def list_path(page: int) -> str:
    return f"{PREFIX}/index.html" if page == 1 else f"{PREFIX}/index_{page}.html"


def _page(head_title: str, body: str) -> str:
    return (
        "<!DOCTYPE html>\n<html><head>\n<meta charset=\"utf-8\" />\n"
        '<meta name="viewport" content="width=device-width, initial-scale=1.0" />\n'
        f"<title>{head_title}_鹿鸣书舍</title>\n</head>\n<body>\n"
        '<div class="header"><a href="/">首页</a> <a href="/sort/">分类</a> '
        '<a href="/top/">排行</a> <a href="/full/">完本</a></div>\n'
        f"{body}"
        '<div class="footer">鹿鸣书舍所有小说均来自网络，仅供试读。</div>\n</body></html>\n'
    )


def chapter_page(number: int, count: int, page: int, title: str, paragraphs: list) -> str:
    heading = f"{title}（第{page}/{PAGES_PER_CHAPTER}页）"
    previous = (chapter_path(number, page - 1) if page > 1
                else chapter_path(number - 1, 1) if number > 1 else list_path(1))
    if page < PAGES_PER_CHAPTER:
        following, label = chapter_path(number, page + 1), "下一页"
    else:
        following = chapter_path(number + 1, 1) if number < count else list_path(1)
        label = "下一章"
    tools = (f'<div class="nr_page"><a href="{previous}">上一页</a> '
             f'<a href="{list_path(1)}">目录</a> <a href="{following}">{label}</a></div>\n')
    text = "".join(f"<p>　　{para}</p>\n" for para in paragraphs)
    text += f"<p>　　{ADS[(number + page) % len(ADS)]}</p>\n"
    if page < PAGES_PER_CHAPTER:
        text += f"<p>{NOTICE}</p>\n"
    body = (f'<div class="nr_title"><h1>{heading}</h1></div>\n{tools}'
            f'<div id="nr1">\n{text}</div>\n{tools}')
    return _page(f"{heading}_{BOOK_TITLE}", body)


def list_page(page: int, pages: int, entries: list) -> str:
    items = "".join(f'<li><a href="{path}">{title}</a></li>\n' for path, title in entries)
    paging = '<div class="page">'
    if page > 1:
        paging += f'<a href="{list_path(page - 1)}">上一页</a> '
    if page < pages:
        paging += f'<a href="{list_path(page + 1)}">下一页</a> '
    paging += f'<a href="{list_path(pages)}">尾页</a></div>\n'
    body = (f'<div class="cover"><h1>{BOOK_TITLE}</h1><p>作者：林间客</p></div>\n'
            f'<ul class="chapter">\n{items}</ul>\n{paging}')
    return _page(f"{BOOK_TITLE}最新章节列表", body)


def make_mobile_book(root: str, chapters: int, page_kb: float = 4.0, seed: int = 936) -> MobileBook:
    """Writes the list pages and every chapter page under root/m/; chapter pages are about
    page_kb KB each (three to a chapter)."""
    folder = os.path.join(root, PREFIX.strip("/"))
    os.makedirs(folder, exist_ok=True)
    # UTF-8 Chinese takes 3 bytes a character, the page around the text about 1.1 KB.
    text_chars = max(60, int((page_kb * 1024 - 1100) / 3.2))
    expected = []
    entries = []
    chapter_paths = []
    for number in range(1, chapters + 1):
        rng = random.Random(seed * 1_000_003 + number)
        title = e2e_make_book.chapter_title(number, rng)
        entries.append((chapter_path(number, 1), title))
        expected.append(title)
        for page in range(1, PAGES_PER_CHAPTER + 1):
            paragraphs = e2e_make_book.template_paragraphs(rng, text_chars)
            expected.extend(paragraphs)
            path = chapter_path(number, page)
            chapter_paths.append(path)
            with open(os.path.join(root, path.lstrip("/")), "w", encoding="utf-8") as out:
                out.write(chapter_page(number, chapters, page, title, paragraphs))
    pages = max(1, -(-chapters // CHAPTERS_PER_LIST_PAGE))
    list_paths = []
    for page in range(1, pages + 1):
        path = list_path(page)
        list_paths.append(path)
        shown = entries[(page - 1) * CHAPTERS_PER_LIST_PAGE:page * CHAPTERS_PER_LIST_PAGE]
        with open(os.path.join(root, path.lstrip("/")), "w", encoding="utf-8") as out:
            out.write(list_page(page, pages, shown))
    digest = hashlib.sha256(story_lines("\n".join(expected)).encode("utf-8")).hexdigest()
    return MobileBook(chapters, list_paths, chapter_paths, digest, len(expected))


def check_book_file(path: str, book: MobileBook) -> tuple:
    """(ok, story lines found) of a downloaded UTF-8 book file against the expected one."""
    try:
        with open(path, "rb") as src:
            text = src.read().decode("utf-8", "replace")
    except OSError:
        return False, 0
    lines = story_lines(text)
    return hashlib.sha256(lines.encode("utf-8")).hexdigest() == book.digest, lines.count("\r\n")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: e2e_make_mobile_book.py DIR CHAPTERS")
    made = make_mobile_book(sys.argv[1], int(sys.argv[2]))
    print(f"{made.chapters} chapters, {len(made.list_paths)} list pages, "
          f"{len(made.chapter_paths)} chapter pages, {made.lines} story lines")
