# Sourced by the scripts that run the Windows programs of build-windows/ under Wine: one Wine
# prefix in build-windows/wineprefix, one Wine server kept alive for the whole run (else every
# program starts its own, about a second each), a display (a private Xvfb when none is set), and
# a Chinese font in place of the Windows fonts, so that the window shows its Chinese texts.
# After sourcing: $build is build-windows/ (absolute); wine_session_end is run on exit.

tools/deps.sh wine wine64 fonts-wine xvfb xdotool fonts-wqy-microhei

build=$PWD/build-windows
export WINEPREFIX=$build/wineprefix
export WINEDEBUG=-all
export WINEARCH=win64
# No dialogs and no Mono or Gecko installers while the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

wine_session_xvfb=""
wine_session_end() {
  # Waits until the server is gone, so that the next script's server can start.
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  if [ -n "$wine_session_xvfb" ]; then kill "$wine_session_xvfb" 2>/dev/null || true; fi
}
trap wine_session_end EXIT

if [ -z "${DISPLAY:-}" ]; then
  for number in $(seq 90 120); do
    [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ] && continue
    Xvfb ":$number" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    wine_session_xvfb=$!
    export DISPLAY=":$number"
    break
  done
  for _ in $(seq 50); do
    xdotool getdisplaygeometry >/dev/null 2>&1 && break
    sleep 0.1
  done
fi

mkdir -p "$WINEPREFIX"
# A server still running for this prefix (one that another run left) is used as it is.
wineserver -p 2>/dev/null || true
wineboot -i >/dev/null 2>&1 || true
if [ ! -f "$WINEPREFIX/.cuijian-fonts" ]; then
  for font in "MS Shell Dlg" "MS Shell Dlg 2" "Tahoma" "Microsoft Sans Serif" "SimSun"; do
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$font" /d "WenQuanYi Micro Hei" /f \
      >/dev/null 2>&1
  done
  touch "$WINEPREFIX/.cuijian-fonts"
fi
