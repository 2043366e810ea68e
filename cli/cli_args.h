#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/job/download_book.h"

namespace cuijian {

/// What the command line asks for.
struct CliOptions {
  /// Address of the book's chapter-index page, as typed (UTF-8).
  std::string index_url;
  /// Replaces the built-in site base when given (UTF-8).
  std::optional<std::string> site_base;
  /// Folder that receives the book file.
  std::string output_directory = ".";
  /// "own", "family", or a site rule file; unset: chosen by the index address.
  std::optional<std::string> rules;
  /// List the book's chapters instead of downloading them.
  bool list = false;
  /// Print this chapter (1-based, as --list numbers it) as a download would write it, dropped
  /// lines marked; download nothing.
  std::optional<int> sample;
  /// Keep the chapters the book file already holds and fetch only the others.
  bool update = false;
  /// The book file's encoding, by its usual name: "gbk", "gb18030" or "utf-8"; unset: "gbk", or
  /// for an update the book's own.
  std::optional<std::string> encoding;
  /// The kind of book file: "TITLE.txt" in `encoding`, or "TITLE.epub" (always UTF-8).
  BookFormat format = BookFormat::kTxt;
  /// Chapter pages asked for at once, 1 to 16.
  int jobs = 1;
  /// Print only failures: no status lines on standard output.
  bool quiet = false;
  /// Tell each page request and its answer on standard error.
  bool verbose = false;
  /// The file or http(s) address of shared book sources to keep in the user's rule folder.
  std::optional<std::string> import_sources;
  /// List the book sources kept in the user's rule folder.
  bool list_sources = false;
};

/// How the command line parsed.
enum class CliCommand {
  kRun,            ///< download with the options
  kHelp,           ///< print the usage to standard output
  kVersion,        ///< print "cuijian-cli X.Y.Z" to standard output
  kUsageError,     ///< print the error and the usage to standard error
  kImportSources,  ///< keep the book sources of options.import_sources (no download)
  kListSources,    ///< list the kept book sources (no download)
};

struct ParsedCli {
  CliCommand command = CliCommand::kUsageError;
  CliOptions options;
  /// Why the command line was refused; empty otherwise.
  std::string error;
};

/// The usage text in the user's language (Tr), ending in a line break.
std::string CliUsage();

/// The usual name ("gbk", "gb18030", "utf-8") of the encoding `name` names, matched without case,
/// with the aliases "cp936", "utf8"; nullopt for a name of no encoding a book file can have.
std::optional<std::string> BookEncodingName(std::string_view name);

/// The book format `name` names, matched without case: "txt" or "epub"; nullopt for any other.
std::optional<BookFormat> BookFormatNamed(std::string_view name);

/// "cuijian-cli X.Y.Z" and a line break.
std::string CliVersion();

/// Parses the arguments after the program name: "[--site-base URL] [--dir DIR] [--rules R]
/// [--format F] [--encoding E] [--jobs N] [--update] [--quiet | --verbose] [--list | --sample N]
/// INDEX_URL", or "--import-sources FILE|URL", or "--list-sources", "--name=value" allowed,
/// "--help"/"-h" anywhere wins, then "--version", "--" ends the options; kUsageError with a reason
/// (in the user's language) for an unknown option, a missing or wrong value, options that exclude
/// each other (--encoding with an EPUB among them;
/// --import-sources and --list-sources with each other and with any download option or address),
/// not exactly one INDEX_URL, an empty one, or one that is no address but a book's name
/// (IsAddressText), as book names cannot be searched yet.
ParsedCli ParseCliArgs(const std::vector<std::string_view>& args);

}  // namespace cuijian
