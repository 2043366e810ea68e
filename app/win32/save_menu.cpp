/*
 * Builds the window's save popup menu and shows it. MakeSaveMenu adds four command items and a
 * separator through Append, which turns each UTF-8 caption into wide text and sets the item's
 * enabled and check state. If any item fails to append, the whole menu is dropped and OwnedMenu
 * destroys it. ChooseFromPopupMenu then tracks the menu and returns the chosen item's identifier,
 * which the window casts back to SaveMenuCommand.
 */
#include "app/win32/save_menu.h"

#include <string>

#include "app/window_design.h"
#include "engine/windows/wide_text.h"

namespace cuijian::win32 {
namespace {

bool Append(HMENU menu, SaveMenuCommand command, const char* caption, bool enabled,
            bool checked = false) {
  // A caption that cannot be converted becomes an empty item rather than a failure.
  const std::wstring text = WideFromUtf8(caption).value_or(std::wstring());
  const UINT flags =
      MF_STRING | (enabled ? MF_ENABLED : MF_GRAYED) | (checked ? MF_CHECKED : MF_UNCHECKED);
  return AppendMenuW(menu, flags, static_cast<UINT_PTR>(command), text.c_str()) != 0;
}

}  // namespace

OwnedMenu MakeSaveMenu(bool book_shown, bool save_as_epub) {
  OwnedMenu menu(CreatePopupMenu());
  if (!menu) return nullptr;
  if (!Append(menu.get(), SaveMenuCommand::kChooseFolder, design::kChooseFolderCaption, true) ||
      !Append(menu.get(), SaveMenuCommand::kOpenFolder, design::kOpenFolderCaption, true) ||
      !Append(menu.get(), SaveMenuCommand::kOpenBook, design::kOpenBookCaption, book_shown) ||
      AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr) == 0 ||
      !Append(menu.get(), SaveMenuCommand::kSaveAsEpub, design::kSaveAsEpubCaption, true,
              save_as_epub)) {
    return nullptr;
  }
  return menu;
}

UINT ChooseFromPopupMenu(HMENU menu, HWND owner, POINT at) {
  // The owner comes to the front first, or the menu would not close when the user clicks
  // elsewhere.
  SetForegroundWindow(owner);
  const BOOL chosen = TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x,
                                       at.y, owner, nullptr);
  // With TPM_RETURNCMD the call returns the item's identifier, or 0 when nothing was chosen or
  // tracking failed; either case reads as kNone.
  return chosen > 0 ? static_cast<UINT>(chosen) : 0;
}

}  // namespace cuijian::win32
