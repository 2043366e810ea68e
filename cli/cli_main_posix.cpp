// cuijian-cli's entry on POSIX systems: the arguments and the terminal speak UTF-8.
#include <unistd.h>

#include <iostream>
#include <string_view>
#include <vector>

#include "cli/cli_main.h"
#include "cli/messages.h"

int main(int argc, char** argv) {
  cuijian::SetUpMessages();
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return cuijian::CliMain(args, std::cout, isatty(STDOUT_FILENO) == 1, std::cerr);
}
