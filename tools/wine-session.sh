# Sourced by the scripts that run the Windows programs of build-windows/ under Wine: one Wine
# prefix in build-windows/wineprefix, one Wine server kept alive for the whole run (else every
# program starts its own, about a second each), a display (a private Xvfb when none is set), and
# a Chinese font in place of the Windows fonts, so that the window shows its Chinese texts.
# After sourcing: $build is build-windows/ (absolute); LANG and LC_ALL are C.UTF-8; wine_session_end
# runs on exit, also when the script is interrupted, and ends the Wine server and the private Xvfb.

tools/deps.sh wine wine64 fonts-wine xvfb xdotool fonts-wqy-microhei

# Wine names the files its programs make in the character set of the Unix locale: in the C locale
# (a minimal system or a container sets no LANG) it cannot make a file named in Chinese, such as a
# book's "书名.txt". The programs therefore always run in a UTF-8 locale, whatever the caller's.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset LANGUAGE
echo "=== Wine runs in the locale $LC_ALL (its file names in UTF-8)"

build=$PWD/build-windows
export WINEPREFIX=$build/wineprefix
export WINEDEBUG=-all
export WINEARCH=win64
# No dialogs and no Mono or Gecko installers while the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

wine_session_xvfb=""
wine_session_end() {
  # Waits (not forever) until the server is gone, so that the next script's server can start;
  # the display goes after the programs that use it.
  wineserver -k 2>/dev/null || true
  timeout 30 wineserver -w 2>/dev/null || true
  if [ -n "$wine_session_xvfb" ]; then
    kill "$wine_session_xvfb" 2>/dev/null || true
    wait "$wine_session_xvfb" 2>/dev/null || true
    wine_session_xvfb=""
  fi
}
trap wine_session_end EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
trap 'exit 141' PIPE

if [ -z "${DISPLAY:-}" ]; then
  # Xvfb picks a free display itself and writes its number to the descriptor given.
  display_file=$(mktemp)
  exec {display_fd}>"$display_file"
  Xvfb -displayfd "$display_fd" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  wine_session_xvfb=$!
  exec {display_fd}>&-
  for _ in $(seq 100); do
    [ -s "$display_file" ] && break
    sleep 0.1
  done
  display_number=$(head -1 "$display_file")
  rm -f "$display_file"
  if [ -z "$display_number" ] || ! kill -0 "$wine_session_xvfb" 2>/dev/null; then
    echo "Xvfb did not start: no display for the window" >&2
    exit 1
  fi
  export DISPLAY=":$display_number"
  if ! xdotool getdisplaygeometry >/dev/null 2>&1; then
    echo "Xvfb on $DISPLAY does not answer" >&2
    exit 1
  fi
fi

mkdir -p "$WINEPREFIX"
# A server still running for this prefix (one that another run left) is used, and ended with ours.
wineserver -p 2>/dev/null || true
wineboot -i >/dev/null 2>&1 || true
if [ ! -f "$WINEPREFIX/.cuijian-fonts" ]; then
  for font in "MS Shell Dlg" "MS Shell Dlg 2" "Tahoma" "Microsoft Sans Serif" "SimSun"; do
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$font" /d "WenQuanYi Micro Hei" /f \
      >/dev/null 2>&1 || echo "Could not set the font for $font: Chinese may not show" >&2
  done
  touch "$WINEPREFIX/.cuijian-fonts"
fi
