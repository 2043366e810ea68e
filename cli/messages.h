#pragma once

namespace cuijian {

/// The CLI's message `english` (its message id) in the user's language: the catalog the locale
/// chooses (on Windows, the user's UI language), English itself when there is none or it lacks
/// the message. The text stays valid for the life of the program.
const char* Tr(const char* english);

}  // namespace cuijian
