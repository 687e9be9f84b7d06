#!/usr/bin/env bash
# Installs what is missing, builds the game and runs it on data/.
#
# The game opens its window and brings Ogre up in it; the render thread
# draws every frame: the intro video, then the sample menu (the main menu
# screen in a menu with its background) over a viewport cleared to #206080;
# arrow keys, Return, Escape, the mouse and pads drive it, and "quit" asks
# before it ends the game. It runs for ZENTAPH_RUN_SECONDS seconds (5 by default; 0 runs until the window
# is closed or Ctrl-C), is then asked to quit with SIGTERM,
# and the end of its log is shown. With no display it runs on a virtual X
# server (Xvfb), takes a screenshot of the screen a second after the menu
# came up and checks
# that the window shows the sample menu: the menu background's colour inside
# its frame near a corner, and the logo image near the top. While it runs, the game's threads are listed
# (the render thread, the application states' threads, the task pool's
# workers), and the log must show the render thread ending before the
# rendering state goes.
set -euo pipefail
cd "$(dirname "$0")"

PRESET="${VARN_PRESET:-dev}"
EXE="$PWD/build/$PRESET/tarvik/zentaph"
RUN_SECONDS="${ZENTAPH_RUN_SECONDS:-5}"
# The level of a map=<name> argument (the game goes straight to it), or none.
MAP=""
for argument in "$@"; do
  case "$argument" in map=*) MAP="${argument#map=}" ;; esac
done
if [ -n "$MAP" ] && [ "$RUN_SECONDS" != "0" ] && ((RUN_SECONDS < 10)); then RUN_SECONDS=10; fi
# The colour the window is cleared to, the colour of the menu background
# (which covers the window behind the main menu), and the virtual screen they
# are checked on.
CLEAR_COLOUR="206080"
MENU_COLOUR="102040"
XVFB_SCREEN="1280x720x24"
# The least share of the window (per mille) the sample level's cube and its
# ground cover in its picture.
MAP_MIN_CUBE=5
MAP_MIN_GROUND=100

if [ -z "${VARN_PLAY_RUN_ONLY:-}" ]; then
  source cmake/deps.sh
  varn_install_missing
  cmake --preset "$PRESET" >/dev/null
  cmake --build --preset "$PRESET" --target zentaph
  if [ -z "${DISPLAY:-}" ]; then
    # No display: run this script again, past the build, on a virtual X server.
    export VARN_PLAY_RUN_ONLY=1 VARN_PLAY_SCREENSHOT=1
    exec xvfb-run -a -s "-screen 0 $XVFB_SCREEN -nolisten tcp" "$0" "$@"
  fi
fi

SHOT_DIR="$PWD/build/$PRESET"

# The colour of one pixel of an XWD file (TrueColor, 24 or 32 bits per
# pixel) as RRGGBB.
xwd_pixel() {
  local file="$1" x="$2" y="$3"
  local -a h p
  read -r -a h < <(od -A n -t u4 --endian=big -N 100 -v "$file" | tr -s ' \n' ' ')
  local header_size=${h[0]} byte_order=${h[7]} bits_per_pixel=${h[11]} bytes_per_line=${h[12]}
  local masks=("${h[14]}" "${h[15]}" "${h[16]}") ncolours=${h[19]}
  local bytes=$((bits_per_pixel / 8))
  local offset=$((header_size + ncolours * 12 + y * bytes_per_line + x * bytes))
  read -r -a p < <(od -A n -t u1 -j "$offset" -N "$bytes" -v "$file")
  local value=0 i
  for ((i = 0; i < bytes; i++)); do
    if [ "$byte_order" = "0" ]; then
      value=$((value | p[i] << (8 * i)))
    else
      value=$(((value << 8) | p[i]))
    fi
  done
  local out="" mask channel
  for mask in "${masks[@]}"; do
    channel=$((value & mask))
    while ((mask != 0 && (mask & 1) == 0)); do
      mask=$((mask >> 1))
      channel=$((channel >> 1))
    done
    out+=$(printf '%02x' "$channel")
  done
  echo "$out"
}

# The log lives in the home directory: the application's folder under the
# user's documents folder.
docs=""
if command -v xdg-user-dir >/dev/null; then docs="$(xdg-user-dir DOCUMENTS 2>/dev/null || true)"; fi
if [ -z "$docs" ] || [ "$docs" = "$HOME" ]; then docs="$HOME/Documents"; fi
log="$docs/Zentaph/varn_logs.txt"

status=0
# The working directory is data/bin: the application directory above it holds
# conf/ and the game's data.
# The game writes its log afresh; the one of an earlier run must not count.
rm -f "$log"
(
  cd data/bin
  if [ "$RUN_SECONDS" = "0" ] && [ -z "${VARN_PLAY_SCREENSHOT:-}" ]; then
    exec "$EXE" "$@"
  fi
  "$EXE" "$@" &
  pid=$!
  waited=0
  if [ -n "${VARN_PLAY_SCREENSHOT:-}" ]; then
    # The main menu comes up after the intro video (its log line), and is
    # drawn from the next frames of the render thread on; a level once the
    # local server's first tick has run, and its cube has landed a second
    # later.
    shown='MenuState: screen gui/menu/main_menu'
    if [ -n "$MAP" ]; then shown='First ListenServerState::OnUpdate end'; fi
    while ((waited < 40)) && ! grep -qs "$shown" "$log"; do
      sleep 1
      waited=$((waited + 1))
    done
    sleep 2
    waited=$((waited + 2))
    xwd -root -silent -out "$SHOT_DIR/screenshot.xwd" || echo "No screenshot: xwd failed"
  fi
  if [ "$RUN_SECONDS" = "0" ]; then
    wait "$pid"
    exit $?
  fi
  if ((RUN_SECONDS > waited)); then sleep $((RUN_SECONDS - waited)); fi
  threads="$(cat /proc/"$pid"/task/*/comm 2>/dev/null | sed 's/_[0-9]*$/_*/' | sort -u | tr '\n' ' ')"
  echo "Threads: $threads"
  echo "$threads" >"$SHOT_DIR/threads.txt"
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid"
) || status=$?

echo "zentaph exited with status $status"
echo "Log: $log"
if [ -f "$log" ]; then
  echo "--- last lines of the log ---"
  tail -n 20 "$log"
fi

if [ "$status" = "0" ] && [ "$RUN_SECONDS" != "0" ]; then
  for thread in RenderingThread AppStateThread 'WorkerThread_*'; do
    if ! grep -qF -- "$thread" "$SHOT_DIR/threads.txt" 2>/dev/null; then
      echo "No thread $thread while the game ran"
      status=1
    fi
  done
  # The render thread ends, then the rendering state goes.
  if [ ! -f "$log" ] || ! grep -o 'RenderLoop End\|~RenderingState()' "$log" | tail -n 2 | tr '\n' '|' |
    grep -qx 'RenderLoop End|~RenderingState()|'; then
    echo "The log does not show the render thread ending before the rendering state"
    status=1
  fi
fi

if [ -n "$MAP" ] && [ -f "$log" ] && [ "$RUN_SECONDS" != "0" ]; then
  # The level played: the precache markers went through the resource worker,
  # then the local server's first running tick.
  for line in "#loading finished: #precacheStart" "#loading finished: #precacheCommon" \
    "#loading finished: #precacheScene" "[#loading] First ListenServerState::OnUpdate start..." \
    "[#loading] First ListenServerState::OnUpdate end."; do
    if ! grep -qF -- "$line" "$log"; then
      echo "The log does not show: $line"
      status=1
    fi
  done
fi

if [ -n "${VARN_PLAY_SCREENSHOT:-}" ] && [ -n "$MAP" ] && [ -f "$SHOT_DIR/screenshot.xwd" ]; then
  # The level's picture: the share of the window that shows the lit cube
  # (orange) and its ground (green).
  python3 tools/xwd_to_png.py "$SHOT_DIR/screenshot.xwd" "$SHOT_DIR/screenshot.png" || status=1
  echo "Screenshot: $SHOT_DIR/screenshot.png"
  read -r cube ground < <(python3 - "$SHOT_DIR/screenshot.xwd" <<'PYTHON'
import sys
sys.path.insert(0, "tools")
from xwd_to_png import read_xwd
width, height, rows = read_xwd(open(sys.argv[1], "rb").read())
cube = ground = 0
for row in rows:
    for x in range(0, width * 3, 3):
        r, g, b = row[x], row[x + 1], row[x + 2]
        if r > 120 and r > g + 40 and g > b + 20:
            cube += 1
        elif g > 80 and g > r + 30 and g > b + 30:
            ground += 1
print(cube * 1000 // (width * height), ground * 1000 // (width * height))
PYTHON
  )
  echo "Cube: ${cube:-?} per mille of the window, ground: ${ground:-?} per mille"
  if [ "$status" = "0" ]; then
    if [ "${cube:-0}" -lt "$MAP_MIN_CUBE" ]; then
      echo "The window does not show the level's cube"
      status=1
    elif [ "${ground:-0}" -lt "$MAP_MIN_GROUND" ]; then
      echo "The window does not show the cube's ground"
      status=1
    fi
  fi
elif [ -n "${VARN_PLAY_SCREENSHOT:-}" ] && [ -f "$SHOT_DIR/screenshot.xwd" ]; then
  shot="$SHOT_DIR/screenshot.xwd"
  if command -v convert >/dev/null && convert "xwd:$shot" "$SHOT_DIR/screenshot.png" 2>/dev/null; then
    shot="$SHOT_DIR/screenshot.png"
  fi
  echo "Screenshot: $shot"
  # The window covers the virtual screen: inside the background's frame near
  # the corner shows the menu's background, and the top's middle (the logo)
  # neither that nor the clear colour.
  width="${XVFB_SCREEN%%x*}"
  rest="${XVFB_SCREEN#*x}"
  height="${rest%%x*}"
  corner="$(xwd_pixel "$SHOT_DIR/screenshot.xwd" 40 40)"
  logo="$(xwd_pixel "$SHOT_DIR/screenshot.xwd" $((width / 2)) $((height / 8)))"
  echo "Colour in the corner: #$corner (the menu's background is #$MENU_COLOUR, the clear colour #$CLEAR_COLOUR)"
  echo "Colour of the logo at the top's middle: #$logo"
  if [ "$status" = "0" ]; then
    if [ "$corner" != "$MENU_COLOUR" ]; then
      echo "The window does not show the main menu's background"
      status=1
    elif [ "$logo" = "$MENU_COLOUR" ] || [ "$logo" = "$CLEAR_COLOUR" ]; then
      echo "The window does not show the main menu's logo"
      status=1
    fi
  fi
fi
exit $status
