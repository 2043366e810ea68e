#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/book/epub_book.h"

namespace cuijian {

// The text documents of an EPUB book: the chapters' XHTML and what the container writes after
// them. Every text taken in is cleaned and escaped here (xml_text.h), so that each document is
// well-formed whatever the site sent.

/// Where the files of a book stand in its zip.
inline constexpr std::string_view kEpubMimetypeName = "mimetype";
inline constexpr std::string_view kEpubMimetype = "application/epub+zip";
inline constexpr std::string_view kEpubContentFolder = "OEBPS/";
inline constexpr std::string_view kEpubChapterPrefix = "OEBPS/text/c";
inline constexpr std::string_view kEpubChapterSuffix = ".xhtml";
inline constexpr std::string_view kEpubTitlePageName = "OEBPS/text/title.xhtml";
inline constexpr std::string_view kEpubStyleName = "OEBPS/style.css";
inline constexpr std::string_view kEpubNavName = "OEBPS/nav.xhtml";
inline constexpr std::string_view kEpubNcxName = "OEBPS/toc.ncx";
inline constexpr std::string_view kEpubPackageName = "OEBPS/content.opf";
inline constexpr std::string_view kEpubContainerName = "META-INF/container.xml";

/// The title a chapter or book without one is shown by.
inline constexpr std::string_view kEpubUntitled = "无标题";

/// One chapter as the contents list it: its zip entry's name and its title (either may be raw).
struct EpubChapterLink {
  std::string_view name;
  std::string_view title;
};

/// `title` as one line of valid XML characters, blanks at its ends trimmed; kEpubUntitled when
/// nothing is left. Never fails.
std::string EpubTitleText(std::string_view title);

/// The cover image's name in the zip for media type `type` ("OEBPS/images/cover.jpg"); the JPEG
/// name for an unknown type.
std::string EpubCoverName(std::string_view type);

/// A chapter's XHTML: `title` as its heading, each non-empty line of `text` a paragraph.
std::string EpubChapterXhtml(std::string_view title, std::string_view text);

/// The title page: the book's title, cover (`cover_name`, empty for none) and details.
std::string EpubTitlePageXhtml(const EpubDetails& details, std::string_view cover_name);

/// The EPUB 3 navigation document: the title page, then `chapters` in their order.
std::string EpubNavXhtml(const EpubDetails& details, const std::vector<EpubChapterLink>& chapters);

/// The EPUB 2 NCX: the same entries as the navigation document, under the book's identifier.
std::string EpubNcx(const EpubDetails& details, const std::vector<EpubChapterLink>& chapters);

/// The package document: metadata (`modified` as "YYYY-MM-DDThh:mm:ssZ"), the manifest of every
/// file the container writes (the cover when `cover_name` is not empty) and the spine, the title
/// page first, then `chapters` in their order.
std::string EpubPackageDocument(const EpubDetails& details,
                                const std::vector<EpubChapterLink>& chapters,
                                std::string_view cover_name, std::string_view modified);

/// META-INF/container.xml, which names the package document.
std::string EpubContainerXml();

/// The style sheet the XHTML documents link.
std::string EpubStyleSheet();

}  // namespace cuijian
