#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace cuijian {

/// Chooses the catalog of the CLI's messages: the locale of the environment (LANGUAGE, LC_ALL,
/// LC_MESSAGES, LANG; on Windows the user's UI language), the catalogs in the build's locale
/// folder or beside the installed program. Call once at the start, before any other thread;
/// without it, Tr gives English. Never fails: without a catalog the messages stay English.
void SetUpMessages();

/// The CLI's message `english` (its message id) in the user's language: the catalog the locale
/// chooses (on Windows, the user's UI language), English itself when there is none or it lacks
/// the message. The text stays valid for the life of the program.
const char* Tr(const char* english);

/// Marks `english` as a message id for the catalogs where it cannot be translated yet (a table
/// of texts that Tr translates when used); gives it back as it is.
constexpr const char* TrNoop(const char* english) { return english; }

/// `text` with each "{}" replaced, in order, by the next of `values`; a "{}" past the last value
/// stays as it is. Never fails.
std::string Filled(std::string_view text, std::initializer_list<std::string_view> values);

}  // namespace cuijian
