/*
 * Converts UTF-8 paths into wide Windows paths with "/" turned into "\\", then hands them to the
 * shell. Folders and files go to ShellExecuteW "open". A file in its folder is first shown
 * selected, and if that fails, its folder is opened. The folder picker tries the COM file-open
 * dialog in folder mode first. The older browse box is used only when that dialog cannot be
 * created or set up; a cancel in the dialog ends the pick with "". Shell and COM objects are
 * released through unique_ptr deleters.
 */
#include "app/win32/shell_open.h"

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "app/window_design.h"
#include "engine/windows/wide_text.h"

namespace cuijian::win32 {
namespace {

// Releases exactly once when the owning ComPointer dies, so the interface pointer must arrive
// already counted by the call that produced it.
struct ComReleaser {
  void operator()(IUnknown* object) const { object->Release(); }
};
template <typename Interface>
using ComPointer = std::unique_ptr<Interface, ComReleaser>;

struct ItemListFreer {
  void operator()(ITEMIDLIST* list) const { ILFree(list); }
};
using OwnedItemList = std::unique_ptr<ITEMIDLIST, ItemListFreer>;

struct TaskMemoryFreer {
  void operator()(wchar_t* text) const { CoTaskMemFree(text); }
};

bool ShellExecuteOpen(const std::wstring& path) {
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteW reports success as a value above 32; 32 and below are error codes.
  return result > 32;
}

// "C:\books\a.txt" gives "C:\books"; "a.txt", with no separator, gives ".".
std::wstring FolderOf(const std::wstring& path) {
  const std::size_t separator = path.find_last_of(L"\\/");
  return separator == std::wstring::npos ? std::wstring(L".") : path.substr(0, separator);
}

// The file manager on `path`'s folder with `path` selected; false when the shell cannot.
bool SelectInFolder(const std::wstring& path) {
  const OwnedItemList item(ILCreateFromPathW(path.c_str()));
  if (!item) return false;
  return SUCCEEDED(SHOpenFolderAndSelectItems(item.get(), 0, nullptr, 0));
}

// Text that is not valid UTF-8 becomes an empty wide string, which OpenWithShell turns into false.
std::wstring Wide(std::string_view utf8) { return WideFromUtf8(utf8).value_or(std::wstring()); }

// IFileOpenDialog, picking folders; nullopt when cancelled, `failed` set when it cannot be shown.
std::optional<std::wstring> PickWithFileDialog(HWND owner, const std::wstring& start,
                                               bool& failed) {
  // Every return before Show leaves this true, sending the caller to the browse box; it is cleared
  // only once the dialog is fully set up.
  failed = true;
  IFileOpenDialog* raw = nullptr;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IFileOpenDialog, reinterpret_cast<void**>(&raw)))) {
    return std::nullopt;
  }
  const ComPointer<IFileOpenDialog> dialog(raw);
  FILEOPENDIALOGOPTIONS options = 0;
  if (FAILED(dialog->GetOptions(&options)) ||
      FAILED(dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM |
                                FOS_PATHMUSTEXIST))) {
    return std::nullopt;
  }
  // The result is ignored, so a title that cannot be set does not stop the pick.
  dialog->SetTitle(Wide(design::kChooseFolderTitle).c_str());
  // An empty start, or one the shell cannot parse, leaves the dialog at its own default folder.
  if (!start.empty()) {
    IShellItem* folder = nullptr;
    if (SUCCEEDED(SHCreateItemFromParsingName(start.c_str(), nullptr, IID_IShellItem,
                                              reinterpret_cast<void**>(&folder)))) {
      // The item is released at the end of this block, after SetFolder has been given it.
      const ComPointer<IShellItem> owned(folder);
      dialog->SetFolder(folder);
    }
  }
  failed = false;
  // failed is already false, so a cancel here yields nullopt without a retry in the browse box.
  if (FAILED(dialog->Show(owner))) return std::nullopt;  // cancelled
  IShellItem* chosen = nullptr;
  if (FAILED(dialog->GetResult(&chosen))) return std::nullopt;
  const ComPointer<IShellItem> owned(chosen);
  wchar_t* raw_path = nullptr;
  // FOS_FORCEFILESYSTEM restricts choices to items that have a file-system path, which this call
  // needs.
  if (FAILED(chosen->GetDisplayName(SIGDN_FILESYSPATH, &raw_path))) return std::nullopt;
  const std::unique_ptr<wchar_t, TaskMemoryFreer> path(raw_path);
  return std::wstring(path.get());
}

// The older folder box, for a system without IFileOpenDialog.
std::optional<std::wstring> PickWithBrowseBox(HWND owner) {
  const std::wstring title = Wide(design::kChooseFolderTitle);
  BROWSEINFOW browse{};
  browse.hwndOwner = owner;
  browse.lpszTitle = title.c_str();
  browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  const OwnedItemList chosen(SHBrowseForFolderW(&browse));
  if (!chosen) return std::nullopt;
  wchar_t path[MAX_PATH] = {};
  if (!SHGetPathFromIDListW(chosen.get(), path)) return std::nullopt;
  return std::wstring(path);
}

}  // namespace

bool OpenWithShell(OpenTarget target, const std::string& path) {
  std::wstring native = Wide(path);
  if (native.empty()) return false;
  std::replace(native.begin(), native.end(), L'/', L'\\');
  switch (target) {
    case OpenTarget::kFolder:
    case OpenTarget::kFile:
      return ShellExecuteOpen(native);
    case OpenTarget::kFileInFolder:
      return SelectInFolder(native) || ShellExecuteOpen(FolderOf(native));
  }
  return false;
}

std::string PickFolderInDialog(HWND owner, const std::string& current) {
  std::wstring start = Wide(current);
  std::replace(start.begin(), start.end(), L'/', L'\\');
  bool failed = false;
  std::optional<std::wstring> chosen = PickWithFileDialog(owner, start, failed);
  // The browse box appears only when the dialog could not be shown; a cancel leaves chosen empty
  // and the result "".
  if (failed) chosen = PickWithBrowseBox(owner);
  return chosen ? Utf8FromWide(*chosen) : std::string();
}

}  // namespace cuijian::win32
