#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/fetch/fetch_page.h"
#include "tests/engine/proxy_environment.h"
#include "tests/engine/search_site.h"
#include "tests/support/quick_fetch_limits.h"

namespace cuijian {
namespace {

using testing::SearchSite;

struct RequestCase {
  std::string name;
  std::string method;
  std::string path;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::pair<std::string, SearchSite::Reply>> answers;
  /// Each request the site must receive, by its start; none when nothing may be sent.
  std::vector<std::string> request_starts;
  /// Texts that the requests, joined, must hold, and must not.
  std::vector<std::string> present;
  std::vector<std::string> absent;
  FetchOutcome outcome = FetchOutcome::kComplete;
};

SearchSite::Reply Page(std::string body) {
  SearchSite::Reply answer;
  answer.body = std::move(body);
  return answer;
}

SearchSite::Reply Redirect(int status, std::string to) {
  SearchSite::Reply answer;
  answer.status = status;
  answer.headers = {{"Location", std::move(to)}};
  return answer;
}

class FetchRequestTest : public ::testing::TestWithParam<RequestCase> {
 protected:
  void SetUp() override { testing::ClearProxyEnvironment(); }
};

TEST_P(FetchRequestTest, SendsWhatTheRequestSays) {
  const RequestCase& c = GetParam();
  SearchSite site;
  for (const auto& [path, answer] : c.answers) site.Serve(path, answer);
  PageRequest request;
  request.url = site.Url(c.path);
  request.method = c.method;
  request.body = c.body;
  request.headers = c.headers;
  const FetchedPage page = FetchRequestWithOutcome(request, testing::QuickFetchLimits());
  EXPECT_EQ(page.outcome, c.outcome) << page.reason;
  const std::vector<std::string> requests = site.Requests();
  ASSERT_EQ(requests.size(), c.request_starts.size());
  std::string all;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    EXPECT_TRUE(requests[i].starts_with(c.request_starts[i])) << requests[i];
    all += requests[i];
  }
  for (const std::string& text : c.present) EXPECT_NE(all.find(text), std::string::npos) << all;
  for (const std::string& text : c.absent) EXPECT_EQ(all.find(text), std::string::npos) << all;
  if (c.outcome == FetchOutcome::kComplete) {
    EXPECT_EQ(std::string(page.body.begin(), page.body.end()), "found");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Requests, FetchRequestTest,
    ::testing::Values(RequestCase{"PostSendsItsBodyAsAForm",
                                  "POST",
                                  "/search",
                                  "searchkey=%B6%B7&page=1",
                                  {{"X-Source", "one"}},
                                  {{"/search", Page("found")}},
                                  {"POST /search HTTP/1.1\r\n"},
                                  {"\r\nContent-Type: application/x-www-form-urlencoded\r\n",
                                   "\r\nX-Source: one\r\n", "\r\nContent-Length: 23\r\n",
                                   "\r\n\r\nsearchkey=%B6%B7&page=1"},
                                  {}},
                      RequestCase{"GetSendsItsHeadersAndNoBody",
                                  "get",
                                  "/s?q=%E6%96%97",
                                  "ignored",
                                  {{"Referer", "http://127.0.0.1/"}},
                                  {{"/s", Page("found")}},
                                  {"GET /s?q=%E6%96%97 HTTP/1.1\r\n"},
                                  {"\r\nReferer: http://127.0.0.1/\r\n"},
                                  {"ignored", "Content-Type"}},
                      RequestCase{
                          "PostRedirectedBy302GoesOnAsGet",
                          "POST",
                          "/search",
                          "k=1",
                          {{"Content-Type", "application/x-www-form-urlencoded; charset=gbk"}},
                          {{"/search", Redirect(302, "/book/1/")}, {"/book/1/", Page("found")}},
                          {"POST /search HTTP/1.1\r\n", "GET /book/1/ HTTP/1.1\r\n"},
                          {"charset=gbk"},
                          {}},
                      RequestCase{"PostRedirectedBy307StaysAPost",
                                  "POST",
                                  "/search",
                                  "k=1",
                                  {},
                                  {{"/search", Redirect(307, "/again")}, {"/again", Page("found")}},
                                  {"POST /search HTTP/1.1\r\n", "POST /again HTTP/1.1\r\n"},
                                  {"\r\n\r\nk=1POST /again"},
                                  {}},
                      RequestCase{"HeadersThatCouldForgeTheRequestAreLeftOut",
                                  "GET",
                                  "/s",
                                  "",
                                  {{"X-Evil", "a\r\nX-Forged: 1"},
                                   {"Host", "elsewhere.example"},
                                   {"Bad Name", "x"},
                                   {"X-Kept", "yes"}},
                                  {{"/s", Page("found")}},
                                  {"GET /s HTTP/1.1\r\n"},
                                  {"\r\nX-Kept: yes\r\n"},
                                  {"X-Forged", "elsewhere.example", "Bad Name", "X-Evil"}},
                      RequestCase{"AnotherMethodIsNotSent",
                                  "PUT",
                                  "/s",
                                  "x",
                                  {},
                                  {{"/s", Page("found")}},
                                  {},
                                  {},
                                  {},
                                  FetchOutcome::kNotSent}),
    [](const ::testing::TestParamInfo<RequestCase>& info) { return info.param.name; });

}  // namespace
}  // namespace cuijian
