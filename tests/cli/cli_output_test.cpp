// What cuijian-cli prints, run as its own process against hostile sites and rule files: no
// character that steers the terminal or breaks a line reaches standard output or standard error
// from a page, a link, an address or a rule file, and a diagnostic never carries a huge text.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/charset/utf8.h"
#include "tests/cli/run_cli.h"
#include "tests/support/book_pages.h"
#include "tests/support/loopback_server.h"
#include "tests/support/temp_folder.h"

namespace cuijian {
namespace {

using testing::CliRun;
using testing::LoopbackServer;
using testing::RunCli;
using testing::TempFolder;
using testing::WriteFileMakingFolders;

// Escape, the one-character CSI U+009B, bell, carriage return and line feed (UTF-8).
constexpr std::string_view kHostile =
    "A\x1B[2JB\xC2\x9B"
    "31mC\x07"
    "D\rE\nF";
// The same without U+009B, for our own site's pages, which speak code page 936.
constexpr std::string_view kOwnHostile =
    "A\x1B[2JB\x07"
    "C\rD\nE";
constexpr std::string_view kOwnHostileShown = "A [2JB C D E";

// Where `text` holds a byte or character that could steer a terminal or forge a line: a control
// character other than the line ends and --list's tabs, C1 controls, line and paragraph separators,
// bidirectional overrides and isolates, or malformed UTF-8. Empty when it holds none.
std::string ForgingPlace(std::string_view text) {
  if (!IsValidUtf8(text)) return "malformed UTF-8";
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    const auto next = at + 1 < text.size() ? static_cast<unsigned char>(text[at + 1]) : 0;
    const auto third = at + 2 < text.size() ? static_cast<unsigned char>(text[at + 2]) : 0;
    const bool control = (byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7F;
    const bool c1 = byte == 0xC2 && next >= 0x80 && next <= 0x9F;
    const bool separator_or_bidi =
        (byte == 0xE2 && next == 0x80 && third >= 0xA8 && third <= 0xAE) ||
        (byte == 0xE2 && next == 0x81 && third >= 0xA6 && third <= 0xA9);
    if (control || c1 || separator_or_bidi) return "byte " + std::to_string(at);
  }
  return "";
}

// The lines of `text`, each without its line break.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string TemplateIndex(std::string_view title, std::string_view link, std::string_view text) {
  return testing::TemplateIndexPage(title, {{std::string(link), std::string(text)}});
}

std::string TemplateChapter(std::string_view title) {
  return testing::TemplateChapterPage(title, "　　一。");
}

// Our own site's index: 12 latest-chapter links, then `link`.
std::string OwnIndex(std::string_view title, std::string_view link) {
  std::vector<std::string> links(12, "/latest.html");
  links.emplace_back(link);
  return testing::BookIndexPage(std::string(title), links);
}

class CliOutputTest : public ::testing::Test {
 protected:
  LoopbackServer site_;
  TempFolder dir_;
  TempFolder config_;  // the user's rule folder lives below it
};

// Each kind of line, with escape, CSI U+009B, bell, CR and LF put in from a page title, a
// chapter's link text, a link, our own site's title and links, a rule file's unknown key and the
// command line: every line is one line, every diagnostic line begins with the program's name, and
// the hostile text shows with a blank for each control character.
TEST_F(CliOutputTest, NoLineCarriesControlCharactersOrIsForged) {
  const std::string hostile(kHostile);
  const std::string own_hostile(kOwnHostile);
  struct Case {
    const char* name;
    std::function<void(LoopbackServer&)> serve;
    std::vector<std::string> args;  // the index address is added for a case that serves pages
    std::string index_path;
    std::string out_has;  // empty: nothing asked of it
    std::string err_has;
    bool err_is_usage = false;  // the usage text follows the first line on standard error
    bool own_site = false;      // the loopback site is our own site
  };
  const std::string bad_rule_key =
      "\"" + std::string("A\\u001B[2JB\\u009B31mC\\u0007D\\rE\\nF") + "\" = 1\n";
  const std::vector<Case> cases = {
      {"StatusLineFromTemplateTitle",
       [&](LoopbackServer& s) {
         s.Serve("/t/index.html", TemplateIndex("某书", "1.html", "第一章"));
         s.Serve("/t/1.html", TemplateChapter(hostile));
       },
       {"--encoding", "utf-8"},
       "/t/index.html",
       "某书 1/1 => A[2JB",
       ""},
      {"ListOfTemplate",
       [&](LoopbackServer& s) {
         s.Serve("/t/index.html", TemplateIndex(hostile, "1.html", hostile));
       },
       {"--list"},
       "/t/index.html",
       "\tA[2JB 31mCD E F\t",
       ""},
      {"TemplateTitleInList",
       [&](LoopbackServer& s) {
         s.Serve("/t/index.html", TemplateIndex(hostile, "1.html", "第一章"));
       },
       {"--list"},
       "/t/index.html",
       "title: A[2JB 31mCD E F\n",
       ""},
      {"ListOfOurOwnSite",
       [&](LoopbackServer& s) { s.Serve("/own/", OwnIndex(own_hostile, "/own/" + own_hostile)); },
       {"--list"},
       "/own/",
       "title: " + std::string(kOwnHostileShown),
       "",
       false,
       true},
      {"FailureLineFromOurOwnSiteLink",
       [&](LoopbackServer& s) { s.Serve("/own/", OwnIndex("Book", "/own/" + own_hostile)); },
       {},
       "/own/",
       "",
       "cuijian-cli: chapter 14/14 failed: ",
       false,
       true},
      {"EndSummaryAfterOurOwnSiteLink",
       [&](LoopbackServer& s) { s.Serve("/own/", OwnIndex("Book", "/own/" + own_hostile)); },
       {},
       "/own/",
       "",
       "cuijian-cli: 1 chapters failed: 14\n",
       false,
       true},
      {"IndexAddressOnTheCommandLine",
       [](LoopbackServer&) {},
       {},
       "/" + hostile,
       "",
       "cuijian-cli: index page not fetched: "},
      {"UnknownOption",
       [](LoopbackServer&) {},
       {"--" + hostile},
       "",
       "",
       "cuijian-cli: unknown option --A [2JB 31mC D E F\n",
       true},
  };
  WriteFileMakingFolders(
      config_.path() + testing::kRuleFolderBelowHome + "/hostile.toml",
      "name = \"x\"\nhosts = [\"127.0.0.1\"]\nbook_title = \"//h1\"\n"
      "chapter_links = \"//dd/a\"\nchapter_title = \"//h1\"\nchapter_text = \"//p\"\n" +
          bad_rule_key);
  const std::vector<std::string> env = {std::string(testing::kRuleHomeVariable) + "=" +
                                        config_.path()};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer site;
    c.serve(site);
    std::vector<std::string> args = c.args;
    args.insert(args.begin(),
                {"--site-base", c.own_site ? site.base_url() : "http://www.own-site.example",
                 "--dir", dir_.path()});
    if (!c.index_path.empty()) args.push_back(site.Url(c.index_path));
    const CliRun run = RunCli(args, env);
    EXPECT_EQ(ForgingPlace(run.out), "") << run.out;
    EXPECT_EQ(ForgingPlace(run.err), "") << run.err;
    EXPECT_NE(run.out.find(c.out_has), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(c.err_has), std::string::npos) << run.err << run.out;
    // The rule file's unknown key is told in a warning on every run that reads the folder.
    if (!c.err_is_usage) {
      EXPECT_NE(run.err.find("unknown key 'A [2JB 31mC D E F' (skipped)\n"), std::string::npos)
          << run.err;
    }
    const std::vector<std::string> err_lines = Lines(run.err);
    for (std::size_t i = 0; i < (c.err_is_usage ? 1 : err_lines.size()); ++i) {
      EXPECT_TRUE(err_lines[i].starts_with("cuijian-cli: ")) << err_lines[i];
    }
  }
}

// A 4 MB link: the failure line on standard error shows a cut address ending in "…" and stays
// short; --list, which the reader asked for, prints it whole.
TEST_F(CliOutputTest, HugeLinkIsCutInDiagnosticsAndWholeInTheList) {
  const std::string link = "/t/" + std::string(4 << 20, 'x') + ".html";
  site_.Serve("/t/index.html", TemplateIndex("某书", link, "第一章"));
  const std::string index = site_.Url("/t/index.html");

  const CliRun run = RunCli({"--encoding", "utf-8", "--dir", dir_.path(), index});
  EXPECT_EQ(run.exit_status, 1);
  const std::vector<std::string> err_lines = Lines(run.err);
  ASSERT_FALSE(err_lines.empty());
  for (const std::string& line : err_lines) EXPECT_LT(line.size(), 2000u) << line.substr(0, 2000);
  EXPECT_TRUE(
      err_lines.front().starts_with("cuijian-cli: chapter 1/1 failed: " + site_.Url("/t/xxx")))
      << err_lines.front().substr(0, 2000);
  EXPECT_NE(err_lines.front().find("x…"), std::string::npos) << err_lines.front().substr(0, 2000);

  const CliRun listed = RunCli({"--list", index});
  EXPECT_EQ(listed.exit_status, 0);
  EXPECT_NE(listed.out.find("1\t第一章\t" + site_.Url(link) + "\n"), std::string::npos);
}

}  // namespace
}  // namespace cuijian
