#pragma once

#include <functional>
#include <string>

#include "app/job_thread.h"
#include "engine/job/download_book.h"
#include "engine/job/source_search.h"
#include "text/text_types.h"

namespace cuijian {

/// What a window asks the desktop to open.
enum class OpenTarget {
  kFolder,        ///< a folder, in the file manager
  kFile,          ///< a file, with the desktop's program for its kind
  kFileInFolder,  ///< a file's folder with the file selected where the desktop allows
};

/// Opens `path` (native, UTF-8) as `target` says; false when nothing could be opened.
using PathOpener = std::function<bool(OpenTarget target, const std::string& path)>;

/// Asks the user for a folder, starting at `current` (native, UTF-8); the chosen folder, or ""
/// when the user chose none.
using FolderChooser = std::function<std::string(const std::string& current)>;

/// Looks a book's name (UTF-8) up on the imported book sources.
using SourceSearcher = std::function<SearchResult(const std::string& name)>;

/// Where the jobs of a window fetch from and write to, and the window's ways to the desktop.
struct WindowOptions {
  /// Scheme and host of the novel site (code page 936); empty means SiteBaseUrl().
  Text siteBaseUrl;
  /// Folder of the book files while the user has chosen none; empty means the platform's
  /// default save folder (DefaultSaveFolder), RunDirectory() where the front end knows none.
  std::string outputDirectory;
  /// What a job thread runs; empty means DownloadBook.
  JobRunner jobRunner;
  /// Opens folders and files; empty means the platform's default (Qt: QDesktopServices).
  PathOpener openPath;
  /// Asks for the save folder; empty means the platform's folder dialog.
  FolderChooser chooseFolder;
  /// The kind of book file the jobs write: the window's "保存为 EPUB" choice.
  BookFormat bookFormat = BookFormat::kTxt;
  /// Looks up a book's name typed instead of an address; empty means the book sources of the
  /// user's rule folder, within 30 s.
  SourceSearcher searchSources;
};

/// `options` with the empty site and folder replaced by their defaults. Never fails.
WindowOptions WithDefaults(WindowOptions options);

/// A job of the window for `options` (defaults filled in) without its ReadBookUrl, ShowStatus and
/// ShowStatusParts, which the front end binds to its controls: the site, the folder (made when
/// missing, so that a default folder not yet there works) and the user's site rule files and
/// book sources, read anew for each job so that an edited file counts at once. A rule file with a
/// mistake is left out and the others kept; `skippedRuleFile` (when given) gets the first such
/// file as "FILE:LINE", else the first source file that could not be read, or "" when every file
/// was read. It writes the options' book format; a book that the window already holds in that
/// format with its state is updated (update_kept_books). Never fails.
BookJob WindowJob(const WindowOptions& options, std::string* skippedRuleFile = nullptr);

/// What the window's job thread runs for `options`: `options.jobRunner` (DownloadBook when
/// empty) for an address; for a book's name (text that is no address, IsAddressText), a search
/// of the imported sources first: the first hit named exactly so is downloaded, the status line
/// first saying from which source; else the status line says how many books were found and the
/// command that lists them, or that none was or no source can search. Never fails.
JobRunner SearchingJobRunner(const WindowOptions& options);

/// The skipped rule file that the final line of a book at `indexUrl` (as typed) names, for a
/// window on the site `siteBaseUrl` (UTF-8): `skipped` ("FILE:LINE") for another site's book, ""
/// for a book of our own site, which no rule file reads.
std::string SkippedRuleFileFor(const std::string& siteBaseUrl, const std::string& indexUrl,
                               const std::string& skipped);

}  // namespace cuijian
