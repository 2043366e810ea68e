#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "engine/book/book_files.h"
#include "engine/fetch/fetch_page.h"
#include "text/text_types.h"

namespace cuijian {

/// One problem that makes a book incomplete or a job fail, with the reason in a few words.
struct JobProblem {
  enum class Kind {
    kIndexMissing,          ///< the index page did not arrive; `url` is the index address
    kCannotCreateFile,      ///< the book file could not be made or put in place; `url` is its path
    kChapterFailed,         ///< chapter `piece` of `piece_count` gave no record; `url` its address
    kSiteStoppedAnswering,  ///< pieces from `piece` on were not asked for
  };
  Kind kind = Kind::kChapterFailed;
  /// The piece number and the number of pieces, as the status line shows them.
  int piece = 0;
  int piece_count = 0;
  /// The page's address (UTF-8) or the book file's path.
  std::string url;
  std::string reason;
  /// kSiteStoppedAnswering: the numbers of the pieces that were not asked for.
  std::vector<int> pieces_not_asked;
};

/// What one download job needs from the one who starts it.
struct BookJob {
  /// The index page's address as typed, in UTF-8, read once at the start (the window's address
  /// box).
  std::function<std::string()> ReadBookUrl;
  /// Replaces the status line (code page 936); called once per handled chapter and once at the
  /// end.
  std::function<void(const Text&)> ShowStatus;
  /// Told of each problem as it happens; may be empty.
  std::function<void(const JobProblem&)> ReportProblem;
  /// Scheme and host (UTF-8) to which every chapter link is joined; a trailing slash is allowed.
  std::string site_base_url;
  /// Folder that receives the book file (native path, no trailing separator needed).
  std::string output_directory;
  /// The page source, given a UTF-8 address; empty means FetchPageWithOutcome with the default
  /// limits.
  std::function<FetchedPage(const std::string&)> fetch;
  /// The file operations for the book file; null means SystemBookFiles().
  BookFiles* files = nullptr;
  /// Pause before fetching a chapter page again that brought no response.
  std::chrono::milliseconds retry_delay{1000};
};

/// After this many chapters in a row brought no response at all, the site counts as gone and no
/// further page is asked for.
inline constexpr int kMaxSilentChaptersInARow = 10;

/// How a job ended; its last status line says the same to the user.
enum class BookOutcome {
  kComplete,          ///< "<title>=> 下载完成"
  kIndexMissing,      ///< the index page did not arrive; no file touched
  kNoChapters,        ///< no chapter list, or no piece from 14 on with a link; no file touched
  kCannotCreateFile,  ///< the book file could not be made (no chapter fetched) or put in place
  kAlreadyRunning,    ///< another job of this process is writing the same book file
  kChaptersFailed,    ///< some chapters did not arrive, had no body, or were not written
};

/// Downloads one book: index page, chapter list, every chapter page into the book file, with a
/// status line per handled chapter and one at the end. An older book file of the same name is
/// replaced only when at least one chapter was written and the job ran to its end. Thread-safe;
/// several jobs may run at once.
BookOutcome DownloadBook(const BookJob& job);

}  // namespace cuijian
