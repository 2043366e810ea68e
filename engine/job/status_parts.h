#pragma once

#include <string>
#include <vector>

#include "text/text_types.h"

namespace cuijian {

enum class BookOutcome;

/// One status line taken apart, so that a front end can fit it to its width and say why without
/// taking the line apart again. `title` + `progress` + `chapter` + `outcome` is byte for byte the
/// line that ShowStatus gets.
struct StatusParts {
  /// true for a job's last line (its outcome), false for a chapter's progress line.
  bool final = false;
  /// The shown title (code page 936); empty when the job ended before it had one.
  Text title;
  /// A progress line: " k/N => "; empty on a final line.
  Text progress;
  /// A progress line: the chapter's shown title (code page 936).
  Text chapter;
  /// A final line: its outcome ("=> 下载完成", "=> 下载未完成: 2 章失败", …, code page 936).
  Text outcome;
  /// A progress line: the chapter's number and the number of chapters.
  int piece = 0;
  int piece_count = 0;
  /// A final line: how the job ended.
  BookOutcome result{};
  /// A final line that is no success: why, in a few words of Chinese (UTF-8): "HTTP 404",
  /// "连接被拒绝", "第 3、5、8 章等 12 章", …; "" when there is nothing to add.
  std::string reason;
  /// A final line: the chapters that failed, in list order (numbers as the status line counts).
  std::vector<int> failed_pieces;
  /// A final line of an update: how many chapters were new to the book; -1 when the job wrote the
  /// book anew.
  int new_chapters = -1;
  /// A final line: the book file's path (native, UTF-8) when the job wrote or kept one; "" when
  /// no book file is there.
  std::string book_path;
};

}  // namespace cuijian
