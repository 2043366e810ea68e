/*
 * Checks that a BookPathClaim on a folder and file name excludes every other claim on that file
 * while it lives. A refused claim frees nothing, destroying the holder frees the name, and
 * different spellings of one folder count as the same file.
 */
#include "engine/book/book_path_claim.h"

#include <gtest/gtest.h>

#include <optional>

#include "tests/support/temp_folder.h"

namespace cuijian {
namespace {

TEST(BookPathClaimTest, OneClaimPerFileUntilReleased) {
  testing::TempFolder dir;
  std::optional<BookPathClaim> first(std::in_place, dir.path(), "a.txt");
  EXPECT_TRUE(first->claimed());
  {
    BookPathClaim same(dir.path(), "a.txt");
    EXPECT_FALSE(same.claimed());
    BookPathClaim other_name(dir.path(), "b.txt");
    EXPECT_TRUE(other_name.claimed());
  }
  // A refused claim held nothing, so the first one still stands.
  EXPECT_FALSE(BookPathClaim(dir.path(), "a.txt").claimed());
  first.reset();
  EXPECT_TRUE(BookPathClaim(dir.path(), "a.txt").claimed());
}

TEST(BookPathClaimTest, SpellingsOfOneFolderNameOneFile) {
  testing::TempFolder dir;
  BookPathClaim first(dir.path(), "a.txt");
  ASSERT_TRUE(first.claimed());
  EXPECT_FALSE(BookPathClaim(dir.path() + "/", "a.txt").claimed());
  EXPECT_FALSE(BookPathClaim(dir.path() + "/.", "a.txt").claimed());
  // Doubles the separator, goes up one folder, then comes back down through the folder's own last
  // name component.
  EXPECT_FALSE(
      BookPathClaim(dir.path() + "//../" + dir.path().substr(dir.path().find_last_of("/\\") + 1),
                    "a.txt")
          .claimed());
}

}  // namespace
}  // namespace cuijian
