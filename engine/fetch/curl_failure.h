#pragma once

#include "engine/fetch/fetch_failure.h"

namespace cuijian {

/// The kind of failure that the libcurl result `code` (a CURLcode) stands for; `answered` tells
/// whether a response had begun to arrive, so that a connection reset before any answer counts as
/// refused and one after it as broken off. kOther for a code that names none of the kinds (and
/// kNone for CURLE_OK).
FetchFailure CurlFailure(int code, bool answered);

}  // namespace cuijian
