/*
 * Builds the text files of an EPUB book as strings: each chapter's XHTML, the title page, the EPUB
 * 3 navigation document, the EPUB 2 NCX, the package document, container.xml and the style sheet.
 * Outside text goes through CleanXmlText or AppendEscapedXml, and titles through EpubTitleText, so
 * the documents stay well-formed whatever the site sent. Entry names are full zip paths under
 * OEBPS/, and ContentHref and TextHref turn them into links relative to the document that holds
 * them. The navigation, NCX and package builders take the same chapter list and put the title page
 * first, so contents and spine keep one order.
 */
#include "engine/book/epub_documents.h"

#include <cstddef>

#include "engine/book/xml_text.h"

namespace cuijian {
namespace {

constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
// The epub namespace is declared on every XHTML root because the navigation document's nav element
// uses epub:type.
constexpr std::string_view kXhtmlStart =
    "<!DOCTYPE html>\n"
    "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\""
    " lang=\"zh\" xml:lang=\"zh\">\n";
// One id shared by the manifest item and the spine's first itemref, so the two always match.
constexpr std::string_view kTitlePageId = "title-page";

// `name` relative to the content folder, where the package and navigation documents stand.
std::string_view ContentHref(std::string_view name) {
  // Names outside OEBPS/, such as "META-INF/container.xml", come back unchanged.
  if (name.starts_with(kEpubContentFolder)) name.remove_prefix(kEpubContentFolder.size());
  return name;
}

// `name` relative to the folder of the XHTML documents (OEBPS/text/).
std::string TextHref(std::string_view name) {
  // For example, "OEBPS/images/cover.png" becomes "images/cover.png" and then
  // "../images/cover.png", while "OEBPS/text/c1a.xhtml" becomes "c1a.xhtml".
  const std::string_view href = ContentHref(name);
  if (href.starts_with("text/")) return std::string(href.substr(5));
  return "../" + std::string(href);
}

// A chapter's manifest id: its entry's name without folder and extension ("c" and hex digits).
std::string_view ChapterId(std::string_view name) {
  if (name.starts_with(kEpubChapterPrefix) && name.ends_with(kEpubChapterSuffix)) {
    // One byte fewer than the prefix is removed so that its final "c" stays:
    // "OEBPS/text/c1a.xhtml" gives "c1a", an id that starts with a letter. Names that don't fit
    // the pattern are used whole.
    name.remove_prefix(kEpubChapterPrefix.size() - 1);
    name.remove_suffix(kEpubChapterSuffix.size());
  }
  return name;
}

// Calls `line` with each non-empty line of `text` (broken by LF, CR or both), blanks trimmed.
template <typename Line>
void ForEachLine(std::string_view text, Line line) {
  while (!text.empty()) {
    // A CRLF pair splits into a line and an empty line, and the empty one is skipped, so
    // "a\r\n\r\nb" gives just "a" and "b".
    const std::size_t end = text.find_first_of("\r\n");
    // TrimBlanks also strips no-break and ideographic spaces, so the full-width indents common in
    // Chinese text are dropped and the style sheet's text-indent indents instead.
    const std::string_view trimmed = TrimBlanks(text.substr(0, end));
    if (!trimmed.empty()) line(trimmed);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

// Appends one paragraph per line of `text`; `cleaned` lines are cleaned first, so that a line of
// nothing but control characters gives no empty paragraph.
void AppendParagraphs(std::string& out, std::string_view text, std::string_view attributes = {}) {
  const std::string cleaned = CleanXmlText(text);
  ForEachLine(cleaned, [&](std::string_view line) {
    out += "<p";
    // Inserted as given, without escaping; every caller here passes none.
    out += attributes;
    out += '>';
    AppendEscapedXml(out, line);
    out += "</p>\n";
  });
}

// `style_href` is relative to the document: "../style.css" from the text/ folder, "style.css" from
// the navigation document in OEBPS/.
void AppendHead(std::string& out, std::string_view title, std::string_view style_href) {
  out += kXmlDeclaration;
  out += kXhtmlStart;
  out += "<head>\n<title>";
  AppendEscapedXml(out, title);
  out += "</title>\n<link rel=\"stylesheet\" type=\"text/css\" href=\"";
  out += style_href;
  out += "\"/>\n</head>\n";
}

// A labelled line of the title page ("作者：…"), nothing when `value` is blank.
void AppendDetail(std::string& out, std::string_view label, std::string_view value) {
  // Cleaned before trimming, so a value of only control characters and blanks counts as blank and
  // adds no line.
  const std::string cleaned = CleanXmlText(value);
  const std::string_view trimmed = TrimBlanks(cleaned);
  if (trimmed.empty()) return;
  out += "<p class=\"detail\">";
  out += label;
  AppendEscapedXml(out, trimmed);
  out += "</p>\n";
}

// Cleaned and trimmed: what a metadata element holds, empty for a blank field.
std::string FieldText(std::string_view text) { return std::string(TrimBlanks(CleanXmlText(text))); }

// The description: the intro's non-empty lines, one per line.
std::string Description(std::string_view intro) {
  // Joins with '\n' so that the title page can split the same lines into paragraphs again and the
  // package's description keeps one line per paragraph.
  std::string out;
  const std::string cleaned = CleanXmlText(intro);
  ForEachLine(cleaned, [&](std::string_view line) {
    if (!out.empty()) out += '\n';
    out += line;
  });
  return out;
}

void AppendElement(std::string& out, std::string_view open, std::string_view text,
                   std::string_view close) {
  // Only `text` is escaped; `open` and `close` are trusted markup, which also lets the lambdas
  // below open an attribute and escape its value.
  out += open;
  AppendEscapedXml(out, text);
  out += close;
}

}  // namespace

std::string EpubTitleText(std::string_view title) {
  // Tabs and line breaks become spaces so the title stays on one line; runs of spaces inside are
  // kept. A title of only blanks, such as "  \n ", trims to nothing and becomes kEpubUntitled.
  std::string line = CleanXmlText(title);
  for (char& c : line) {
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  }
  const std::string_view trimmed = TrimBlanks(line);
  return std::string(trimmed.empty() ? kEpubUntitled : trimmed);
}

std::string EpubCoverName(std::string_view type) {
  // Any type other than PNG or GIF, including an empty one, gets the JPEG name.
  std::string_view extension = "jpg";
  if (type == "image/png") extension = "png";
  if (type == "image/gif") extension = "gif";
  return "OEBPS/images/cover." + std::string(extension);
}

std::string EpubChapterXhtml(std::string_view title, std::string_view text) {
  const std::string heading = EpubTitleText(title);
  std::string out;
  // Room for the text plus an eighth for escapes and tags plus 512 bytes for head and heading: a
  // text of 8000 bytes reserves 9512.
  out.reserve(text.size() + text.size() / 8 + 512);
  AppendHead(out, heading, "../style.css");
  AppendElement(out, "<body>\n<h2>", heading, "</h2>\n");
  AppendParagraphs(out, text);
  out += "</body>\n</html>\n";
  return out;
}

std::string EpubTitlePageXhtml(const EpubDetails& details, std::string_view cover_name) {
  const std::string title = EpubTitleText(details.title);
  std::string out;
  AppendHead(out, title, "../style.css");
  out += "<body>\n<div class=\"title-page\">\n";
  AppendElement(out, "<h1>", title, "</h1>\n");
  if (!cover_name.empty()) {
    out += "<div class=\"cover\"><img src=\"";
    // The image lives outside text/, so its link climbs one folder, e.g. "../images/cover.jpg".
    AppendEscapedXml(out, TextHref(cover_name));
    out += "\" alt=\"封面\"/></div>\n";
  }
  AppendDetail(out, "作者：", details.author);
  AppendDetail(out, "分类：", details.category);
  AppendDetail(out, "状态：", details.status);
  AppendDetail(out, "来源：", details.source_url);
  out += "</div>\n";
  const std::string intro = Description(details.intro);
  if (!intro.empty()) {
    out += "<div class=\"intro\">\n<h2>简介</h2>\n";
    // The description is cleaned a second time here, which leaves it unchanged.
    AppendParagraphs(out, intro);
    out += "</div>\n";
  }
  out += "</body>\n</html>\n";
  return out;
}

std::string EpubNavXhtml(const EpubDetails& details, const std::vector<EpubChapterLink>& chapters) {
  std::string out;
  // About 96 bytes of link markup per chapter, plus 512 for the head and list tags.
  out.reserve(512 + chapters.size() * 96);
  AppendHead(out, "目录", "style.css");
  out += "<body>\n<nav epub:type=\"toc\" id=\"toc\">\n<h1>目录</h1>\n<ol>\n";
  const auto link = [&](std::string_view name, std::string_view title) {
    out += "<li><a href=\"";
    // Links are relative to OEBPS/, where the navigation document stands.
    AppendEscapedXml(out, ContentHref(name));
    out += "\">";
    AppendEscapedXml(out, EpubTitleText(title));
    out += "</a></li>\n";
  };
  link(kEpubTitlePageName, details.title);
  for (const EpubChapterLink& chapter : chapters) link(chapter.name, chapter.title);
  out += "</ol>\n</nav>\n</body>\n</html>\n";
  return out;
}

std::string EpubNcx(const EpubDetails& details, const std::vector<EpubChapterLink>& chapters) {
  std::string out;
  out.reserve(1024 + chapters.size() * 160);
  out += kXmlDeclaration;
  out +=
      "<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\" xml:lang=\"zh\">\n"
      "<head>\n";
  // The identifier is the same value the package document names as its unique identifier.
  AppendElement(out, "<meta name=\"dtb:uid\" content=\"", details.identifier, "\"/>\n");
  out +=
      "<meta name=\"dtb:depth\" content=\"1\"/>\n"
      "<meta name=\"dtb:totalPageCount\" content=\"0\"/>\n"
      "<meta name=\"dtb:maxPageNumber\" content=\"0\"/>\n"
      "</head>\n";
  AppendElement(out, "<docTitle><text>", EpubTitleText(details.title), "</text></docTitle>\n");
  const std::string author = FieldText(details.author);
  if (!author.empty()) {
    AppendElement(out, "<docAuthor><text>", author, "</text></docAuthor>\n");
  }
  out += "<navMap>\n";
  // Counts from 1 across the title page and the chapters, so the title page is np1 with playOrder
  // 1 and n chapters take 2 to n + 1, unique ids in reading order.
  std::size_t order = 0;
  const auto point = [&](std::string_view name, std::string_view title) {
    const std::string number = std::to_string(++order);
    out += "<navPoint id=\"np" + number + "\" playOrder=\"" + number + "\"><navLabel><text>";
    AppendEscapedXml(out, EpubTitleText(title));
    out += "</text></navLabel><content src=\"";
    AppendEscapedXml(out, ContentHref(name));
    out += "\"/></navPoint>\n";
  };
  point(kEpubTitlePageName, details.title);
  for (const EpubChapterLink& chapter : chapters) point(chapter.name, chapter.title);
  out += "</navMap>\n</ncx>\n";
  return out;
}

std::string EpubPackageDocument(const EpubDetails& details,
                                const std::vector<EpubChapterLink>& chapters,
                                std::string_view cover_name, std::string_view modified) {
  std::string out;
  out.reserve(2048 + details.intro.size() + chapters.size() * 160);
  out += kXmlDeclaration;
  out +=
      "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\""
      " unique-identifier=\"book-id\" xml:lang=\"zh\">\n"
      "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n";
  // This element's id is the one that the package's unique-identifier attribute names.
  AppendElement(out, "<dc:identifier id=\"book-id\">", details.identifier, "</dc:identifier>\n");
  AppendElement(out, "<dc:title>", EpubTitleText(details.title), "</dc:title>\n");
  const std::string author = FieldText(details.author);
  if (!author.empty()) AppendElement(out, "<dc:creator>", author, "</dc:creator>\n");
  const std::string description = Description(details.intro);
  if (!description.empty()) {
    AppendElement(out, "<dc:description>", description, "</dc:description>\n");
  }
  out += "<dc:language>zh</dc:language>\n";
  const std::string source = FieldText(details.source_url);
  if (!source.empty()) AppendElement(out, "<dc:source>", source, "</dc:source>\n");
  AppendElement(out, "<meta property=\"dcterms:modified\">", modified, "</meta>\n");
  // Refers to the manifest item id "cover-image", which is added under the same condition below.
  if (!cover_name.empty()) out += "<meta name=\"cover\" content=\"cover-image\"/>\n";
  out += "</metadata>\n<manifest>\n";
  const auto item = [&](std::string_view id, std::string_view name, std::string_view type,
                        std::string_view properties) {
    // Escapes the id and leaves the href attribute open for the escaped link that follows; `type`
    // and `properties` are written unescaped.
    AppendElement(out, "<item id=\"", id, "\" href=\"");
    AppendEscapedXml(out, ContentHref(name));
    out += "\" media-type=\"";
    out += type;
    if (!properties.empty()) {
      out += "\" properties=\"";
      out += properties;
    }
    out += "\"/>\n";
  };
  item("nav", kEpubNavName, "application/xhtml+xml", "nav");
  item("ncx", kEpubNcxName, "application/x-dtbncx+xml", {});
  item("style", kEpubStyleName, "text/css", {});
  item(kTitlePageId, kEpubTitlePageName, "application/xhtml+xml", {});
  // The media type is taken from details.cover_type, so it has to match the image that
  // `cover_name` names.
  if (!cover_name.empty()) item("cover-image", cover_name, details.cover_type, "cover-image");
  for (const EpubChapterLink& chapter : chapters) {
    // The chapter's id here and its itemref in the spine come from the same ChapterId call, so
    // each itemref finds its item.
    item(ChapterId(chapter.name), chapter.name, "application/xhtml+xml", {});
  }
  out += "</manifest>\n<spine toc=\"ncx\">\n";
  // The navigation document, NCX, style sheet and cover are listed in the manifest but kept out of
  // the spine; only the title page and chapters are read in order.
  AppendElement(out, "<itemref idref=\"", kTitlePageId, "\"/>\n");
  for (const EpubChapterLink& chapter : chapters) {
    AppendElement(out, "<itemref idref=\"", ChapterId(chapter.name), "\"/>\n");
  }
  out += "</spine>\n</package>\n";
  return out;
}

std::string EpubContainerXml() {
  std::string out(kXmlDeclaration);
  out +=
      "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
      "<rootfiles>\n<rootfile full-path=\"";
  // A path from the zip's root, not relative to OEBPS/.
  out += kEpubPackageName;
  out +=
      "\" media-type=\"application/oebps-package+xml\"/>\n"
      "</rootfiles>\n</container>\n";
  return out;
}

std::string EpubStyleSheet() {
  // Paragraphs get a two-em indent; detail lines on the title page cancel it and are centred.
  return "body { margin: 0 0.5em; line-height: 1.6; }\n"
         "h1, h2 { text-align: center; }\n"
         "p { text-indent: 2em; margin: 0.4em 0; }\n"
         ".title-page { margin-top: 2em; }\n"
         ".intro { margin-top: 2em; }\n"
         "p.detail { text-indent: 0; text-align: center; }\n"
         ".cover { text-align: center; margin: 1em 0; }\n"
         ".cover img { max-width: 100%; }\n";
}

}  // namespace cuijian
