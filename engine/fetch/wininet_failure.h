#pragma once

#include <string>

#include "engine/fetch/fetch_failure.h"

namespace cuijian {

/// The kind of failure that the WinINet error `error` (an ERROR_INTERNET_* or ERROR_HTTP_* code)
/// stands for; `answered` tells whether a response had begun to arrive, so that a connection
/// reset or aborted before any answer counts as refused and one after it as broken off. kOther
/// for a code that names none of the kinds.
FetchFailure WinInetFailure(unsigned long error, bool answered);

/// The error in a few fixed English words with its number ("connection refused (WinINet error
/// 12029)"), never the system's own message; "WinINet error N" for a code of no kind.
std::string WinInetFailureReason(unsigned long error, bool answered);

}  // namespace cuijian
