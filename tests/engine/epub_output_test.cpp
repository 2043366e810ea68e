// Which cover an EPUB takes: only a whole image of the book's own site, of a kind readers show,
// no larger than a book takes; anything else leaves the book without a cover.

#include "engine/job/epub_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/fetch/site_scope.h"

namespace cuijian {
namespace {

const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "png bytes";
const std::string kGif = "GIF89a gif bytes";
const std::string kJpeg = "\xFF\xD8\xFF\xE0 jpeg bytes";

// A page that arrived whole with `status`.
FetchedPage Whole(const std::string& body, long status = 200) {
  FetchedPage page;
  page.outcome = FetchOutcome::kComplete;
  page.status = status;
  page.body.assign(body.begin(), body.end());
  return page;
}

struct CoverCase {
  const char* name;
  std::string url;
  FetchedPage page;        // what the address gives
  bool asked = true;       // whether the address is asked for
  std::string cover;       // the book's cover; "" for none
  std::string cover_type;  // its media type
};

TEST(FetchCoverTest, TakesOnlyAWholeImageOfTheSiteThatABookTakes) {
  const std::string largest = kJpeg + std::string(kMaxCoverBytes - kJpeg.size(), 'x');
  FetchedPage broken = Whole(kPng);
  broken.outcome = FetchOutcome::kBrokenOff;
  const std::vector<CoverCase> cases = {
      {"a png", "http://book.example/c.png", Whole(kPng), true, kPng, "image/png"},
      {"a gif", "http://book.example/c.gif", Whole(kGif), true, kGif, "image/gif"},
      {"the largest jpeg", "http://book.example/c.jpg", Whole(largest), true, largest,
       "image/jpeg"},
      {"another host of the book's domain", "http://img.book.example/c.png", Whole(kPng), true,
       kPng, "image/png"},
      {"one byte too many", "http://book.example/c.jpg", Whole(largest + "x"), true, "", ""},
      {"an error status", "http://book.example/c.png", Whole(kPng, 404), true, "", ""},
      {"broken off", "http://book.example/c.png", broken, true, "", ""},
      {"an error page", "http://book.example/c.png", Whole("<html>no cover</html>"), true, "", ""},
      {"nothing", "http://book.example/c.png", Whole(""), true, "", ""},
      {"no answer", "http://book.example/c.png", PageNotFetched(FetchOutcome::kNoResponse), true,
       "", ""},
      {"another site", "http://images.example/c.png", Whole(kPng), false, "", ""},
      {"another port", "http://book.example:8080/c.png", Whole(kPng), false, "", ""},
      {"no address", "", Whole(kPng), false, "", ""},
  };
  const SiteScope site("http://book.example/b/");
  for (const CoverCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> asked;
    EpubDetails details;
    details.title = "某书";

    FetchCover(
        [&](const std::string& url) {
          asked.push_back(url);
          return c.page;
        },
        site, c.url, details);

    EXPECT_EQ(asked, c.asked ? std::vector<std::string>{c.url} : std::vector<std::string>{});
    EXPECT_EQ(details.cover, c.cover);
    EXPECT_EQ(details.cover_type, c.cover_type);
    EXPECT_EQ(details.title, "某书");
  }
}

}  // namespace
}  // namespace cuijian
