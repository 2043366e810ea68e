/*
 * Turns the window program's arguments into one of three answers and supplies the text printed for
 * help and version. main asks for the answer before it makes any window.
 */
#include "app/command_line.h"

namespace cuijian {

WindowCommand ParseWindowCommand(const std::vector<std::string>& arguments) {
  bool version = false;
  for (const std::string& argument : arguments) {
    if (argument == "--") break;
    if (argument == "--help" || argument == "-h") return WindowCommand::kHelp;
    // Scanning goes on after "--version", so "--version -h" still gives help: help returns at
    // once, and version is chosen only when the loop ends.
    version = version || argument == "--version";
  }
  return version ? WindowCommand::kVersion : WindowCommand::kOpenWindow;
}

std::string WindowVersionText() { return std::string("cuijian ") + CUIJIAN_VERSION + "\n"; }

std::string WindowHelpText() {
  return "用法: cuijian [--help | --version]\n"
         "翠简小说下载器的窗口：把一本书的目录页网址粘贴到地址框，按“下载”。\n"
         "书保存在所选的保存文件夹（右键菜单“选择保存文件夹…”）；已下载过的其他网站的书，\n"
         "再按一次“下载”只取新章节。\n"
         "\n"
         "  -h, --help   显示本说明后退出\n"
         "  --version    显示版本后退出\n"
         "\n"
         "不开窗口下载，请用 cuijian-cli（cuijian-cli --help）。\n";
}

}  // namespace cuijian
