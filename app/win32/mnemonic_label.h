#pragma once

#include <windows.h>

namespace cuijian::win32 {

/// The window class of the self-drawn label.
inline constexpr wchar_t kMnemonicLabelClass[] = L"CuijianMnemonicLabel";

/// Sent by a label to its parent after its font or its size changed (wparam 0, lparam the
/// label), so that a text fitted to it can be fitted again.
inline constexpr UINT kLabelLayoutMessage = WM_APP + 3;

/// Registers kMnemonicLabelClass for `instance`: a borderless label filled with the button-face
/// colour, its window text drawn in black, left-aligned on one line, centred vertically, cut off
/// at the edges, "&" a mnemonic prefix ("&&" draws one "&"), in the font given by WM_SETFONT. A
/// new text is repainted without erasing; a new font or size is told to the parent
/// (kLabelLayoutMessage). True when registered now or before; false when the
/// system refuses.
bool RegisterMnemonicLabelClass(HINSTANCE instance);

}  // namespace cuijian::win32
