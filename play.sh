#!/usr/bin/env bash
# Installs what is missing, builds the game and runs it on data/.
#
# The game opens its window and brings Ogre up in it; the render thread
# draws every frame. Without arguments the game goes the way a new player
# sees it: the start-up intro, the sign-in, the menu (its scene behind the
# sample's main menu; the intro video first), then, on Return, the main
# story's first mission, the level "sample", behind its loading screen,
# which shows "finished" and waits for a key before the level plays. Arrow
# keys, Return, Escape, the mouse and pads drive the menu, and "quit" asks
# before it ends the game. With map=<level> the game goes straight to that
# level. It runs for ZENTAPH_RUN_SECONDS seconds (5 by default, enough for
# the whole way when run on a virtual screen; 0 runs until the window is
# closed or Ctrl-C), is then asked to quit with SIGTERM, and the end of its
# log is shown.
#
# With no display it runs on a virtual X server (Xvfb), plays the part of
# the player with xdotool and checks every stage by a screenshot (in
# build/<preset>/): the intro's emblem in the middle of the screen
# (intro.png), the main menu's selected "Play" button there (menu.png) and
# the loading screen's background there (loading.png), and the log's
# "MenuState entered; precache ended."; it then presses Return, waits for
# "finished", presses a key and measures the level's picture (screenshot.png):
# the share of the window the lit cube and its ground cover (reported only,
# until the render loop draws meshes; see REQUIRE_LEVEL below). With
# map=<level> only the level's picture is checked. While it runs, the
# game's threads are listed (the render thread, the application states'
# threads, the task pool's workers), and the log must show the render
# thread ending before the rendering state goes.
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
# Things the script waits for, in seconds.
STAGE_TIMEOUT=40
# The start-up intro's emblem, the mission loading screen's background, and
# the virtual screen they are checked on.
INTRO_COLOUR="e08020"
LOADING_COLOUR="301038"
XVFB_SCREEN="1280x720x24"
# The least share of the window (per mille) the sample level's cube and its
# ground cover in its picture.
MAP_MIN_CUBE=5
MAP_MIN_GROUND=100
# The level is drawn through the compositor graph "one_player" (G-buffer,
# lights, shadows): its meshes show once their materials are G-buffer
# materials, which the sample's are not all yet. Until then the level's
# picture is measured and reported, and fails the run only with
# VARN_PLAY_REQUIRE_LEVEL=1.
REQUIRE_LEVEL="${VARN_PLAY_REQUIRE_LEVEL:-0}"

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

# The pixel a little left of the screen's middle (the GUI's pointer rests
# in the middle itself) of a screenshot.
middle_pixel() {
  local width="${XVFB_SCREEN%%x*}" rest="${XVFB_SCREEN#*x}"
  local height="${rest%%x*}"
  xwd_pixel "$1" $((width / 2 - 60)) $((height / 2))
}

# Takes the screenshot "<name>.xwd" and gives its middle pixel.
shot_middle() {
  xwd -root -silent -out "$SHOT_DIR/$1.xwd"
  middle_pixel "$SHOT_DIR/$1.xwd"
}

# Waits up to STAGE_TIMEOUT seconds for the text in the log; false when it
# did not come.
wait_for_log() {
  local deadline=$((SECONDS + STAGE_TIMEOUT))
  while ! grep -qsF -- "$1" "$log"; do
    if ((SECONDS >= deadline)); then return 1; fi
    sleep 0.2
  done
}

# The way of a new player, on the virtual screen: one line per stage that
# went wrong goes to the failures file.
play_the_chain() {
  local failures="$SHOT_DIR/chain_failures.txt" colour
  : >"$failures"
  # The intro is on screen for a second once drawn: screenshots until it
  # has ended, the first one that shows it kept.
  rm -f "$SHOT_DIR/intro.xwd"
  local deadline=$((SECONDS + STAGE_TIMEOUT))
  while ! grep -qsF "InitState: intro ended" "$log" && ((SECONDS < deadline)); do
    if [ ! -f "$SHOT_DIR/intro.xwd" ] && xwd -root -silent -out "$SHOT_DIR/intro_try.xwd" 2>/dev/null &&
      [ "$(middle_pixel "$SHOT_DIR/intro_try.xwd")" = "$INTRO_COLOUR" ]; then
      mv "$SHOT_DIR/intro_try.xwd" "$SHOT_DIR/intro.xwd"
    fi
    sleep 0.1
  done
  rm -f "$SHOT_DIR/intro_try.xwd"
  if [ ! -f "$SHOT_DIR/intro.xwd" ]; then
    echo "The start-up intro (#$INTRO_COLOUR in the middle) was never on screen" >>"$failures"
  fi
  # Sign-in goes by itself on the desktop; the menu shows its intro video,
  # then the main menu.
  if ! wait_for_log "MenuState: screen gui/menu/main_menu"; then
    echo "The main menu never came up" >>"$failures"
    return
  fi
  sleep 1.5
  colour="$(shot_middle menu)"
  echo "Colour in the menu's middle: #$colour (the selected Play button is orange)"
  if ((16#${colour:0:2} < 160 || 16#${colour:4:2} > 100)); then
    echo "The main menu's selected Play button is not in the middle of the screen" >>"$failures"
  fi
  if ! grep -qsF "MenuState entered; precache ended." "$log"; then
    echo "The log does not show: MenuState entered; precache ended." >>"$failures"
  fi
  # Return plays the main story; its mission's loading screen waits for a key.
  xdotool key Return
  if ! wait_for_log "LoadingState: loading finished; waiting for a key"; then
    echo "The mission's loading screen never finished" >>"$failures"
    return
  fi
  sleep 1
  colour="$(shot_middle loading)"
  echo "Colour in the loading screen's middle: #$colour (its background is #$LOADING_COLOUR)"
  if [ "$colour" != "$LOADING_COLOUR" ]; then
    echo "The mission's loading screen is not on screen" >>"$failures"
  fi
  xdotool key space
  # The level plays once the local server's first tick has run; its cube
  # has landed a second later.
  if ! wait_for_log "First ListenServerState::OnUpdate end"; then
    echo "The level never played" >>"$failures"
    return
  fi
  sleep 2
  xwd -root -silent -out "$SHOT_DIR/screenshot.xwd" || echo "No screenshot: xwd failed"
}

# Whether the level's picture is to be checked: a map given, or the whole
# way played on the virtual screen.
LEVEL_PLAYED=""
if [ -n "$MAP" ] || [ -n "${VARN_PLAY_SCREENSHOT:-}" ]; then LEVEL_PLAYED=1; fi

# Sound: on the virtual screen the game plays through SDL's disk driver into
# a raw file (float stereo at 48 kHz), kept as sound.wav beside the
# screenshots with its RMS printed; the menu's music and sounds make it
# more than 0.
SOUND_RAW=""
if [ -n "${VARN_PLAY_SCREENSHOT:-}" ] && [ -z "${SDL_AUDIODRIVER:-}" ]; then
  SOUND_RAW="$SHOT_DIR/sound.raw"
  rm -f "$SOUND_RAW" "$SHOT_DIR/sound.wav"
  export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$SOUND_RAW"
fi

status=0
# The working directory is data/bin: the application directory above it holds
# conf/ and the game's data.
# The game writes its log afresh; the one of an earlier run must not count.
rm -f "$log" "$SHOT_DIR/chain_failures.txt" "$SHOT_DIR"/{intro,menu,loading}.xwd
(
  cd data/bin
  if [ "$RUN_SECONDS" = "0" ] && [ -z "${VARN_PLAY_SCREENSHOT:-}" ]; then
    exec "$EXE" "$@"
  fi
  "$EXE" "$@" &
  pid=$!
  started=$SECONDS
  if [ -n "${VARN_PLAY_SCREENSHOT:-}" ] && [ -n "$MAP" ]; then
    # A level is drawn once the local server's first tick has run, and its
    # cube has landed a second later.
    wait_for_log "First ListenServerState::OnUpdate end" || true
    sleep 2
    xwd -root -silent -out "$SHOT_DIR/screenshot.xwd" || echo "No screenshot: xwd failed"
  elif [ -n "${VARN_PLAY_SCREENSHOT:-}" ]; then
    play_the_chain
  fi
  if [ "$RUN_SECONDS" = "0" ]; then
    wait "$pid"
    exit $?
  fi
  waited=$((SECONDS - started))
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

if [ -n "$SOUND_RAW" ]; then
  rms="$(python3 - "$SOUND_RAW" "$SHOT_DIR/sound.wav" <<'PYTHON'
import array, math, sys, wave
samples = array.array("f")
with open(sys.argv[1], "rb") as raw:
    data = raw.read()
samples.frombytes(data[: len(data) - len(data) % 8])
with wave.open(sys.argv[2], "wb") as out:
    out.setnchannels(2)
    out.setsampwidth(2)
    out.setframerate(48000)
    out.writeframes(array.array("h", (int(max(-1.0, min(1.0, s)) * 32767) for s in samples)).tobytes())
print("%.6f" % (math.sqrt(sum(s * s for s in samples) / len(samples)) if samples else 0.0))
PYTHON
  )" || rms=""
  rm -f "$SOUND_RAW"
  echo "Sound: $SHOT_DIR/sound.wav, RMS ${rms:-?}"
  if [ "$status" = "0" ] && [ "$RUN_SECONDS" != "0" ]; then
    if ! grep -qsF "Initializing XAudio2. Channels: 2.0; Sample rate: 48000Hz" "$log"; then
      echo "The log does not show: Initializing XAudio2. Channels: 2.0; Sample rate: 48000Hz"
      status=1
    elif [ -z "$rms" ] || python3 -c "import sys; sys.exit(float(sys.argv[1]) > 0)" "$rms"; then
      echo "The game's sound output is silent"
      status=1
    fi
  fi
fi

if [ -s "$SHOT_DIR/chain_failures.txt" ]; then
  cat "$SHOT_DIR/chain_failures.txt"
  status=1
fi
for shot in intro menu loading; do
  if [ -f "$SHOT_DIR/$shot.xwd" ] && python3 tools/xwd_to_png.py "$SHOT_DIR/$shot.xwd" "$SHOT_DIR/$shot.png"; then
    echo "Screenshot of the $shot: $SHOT_DIR/$shot.png"
  fi
done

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
  # Every script of the data compiles.
  if [ -f "$log" ] && grep -q 'Error: ScriptCompiler' "$log"; then
    echo "The log shows scripts that do not compile:"
    grep 'Error: ScriptCompiler' "$log" | head -n 5
    status=1
  fi
fi

if [ -n "$LEVEL_PLAYED" ] && [ -f "$log" ] && [ "$RUN_SECONDS" != "0" ]; then
  # The level played: the precache markers went through the resource worker,
  # the level's entities were registered, then the local server's first
  # running tick.
  level="${MAP:-sample}"
  expected=("#loading finished: #precacheStart" "#loading finished: #precacheCommon"
    "#loading finished: #precacheScene" "The level maps/$level/game/$level.entities registered"
    "[#loading] First ListenServerState::OnUpdate start..."
    "[#loading] First ListenServerState::OnUpdate end.")
  if [ "$level" = "sample" ]; then expected+=('registered (blueprint "sample_outpost")'); fi
  for line in "${expected[@]}"; do
    if ! grep -qF -- "$line" "$log"; then
      echo "The log does not show: $line"
      status=1
    fi
  done
fi

if [ -n "${VARN_PLAY_SCREENSHOT:-}" ] && [ -n "$LEVEL_PLAYED" ] && [ -f "$SHOT_DIR/screenshot.xwd" ]; then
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
    missing=""
    if [ "${cube:-0}" -lt "$MAP_MIN_CUBE" ]; then
      missing="The window does not show the level's cube"
    elif [ "${ground:-0}" -lt "$MAP_MIN_GROUND" ]; then
      missing="The window does not show the cube's ground"
    fi
    if [ -n "$missing" ] && [ "$REQUIRE_LEVEL" = "1" ]; then
      echo "$missing"
      status=1
    elif [ -n "$missing" ]; then
      echo "$missing: the level's lights do not reach the deferred renderer yet (VARN_PLAY_REQUIRE_LEVEL=1 fails on it)"
    fi
  fi
fi

if [ -n "$LEVEL_PLAYED" ] && [ -f "$log" ] && [ "$RUN_SECONDS" != "0" ] && [ "${MAP:-sample}" = "sample" ]; then
  # The sample level's scripts ran: the beacon's script object was made and
  # started, and the global message it sent came back to its handler. Their
  # output is the log's "LUA:" lines; a Lua error in them fails the run.
  for pattern in 'LUA: \[[0-9]+\] beacon is up' 'LUA: \[[0-9]+\] beacon heard the call of [0-9]+'; do
    if ! grep -qE -- "$pattern" "$log"; then
      echo "The log does not show the sample scripts' line: $pattern"
      status=1
    fi
  done
  if grep -q 'LUA SCRIPT: scripts/game/' "$log"; then
    echo "The log shows Lua errors of the sample scripts:"
    grep -A 2 'LUA SCRIPT: scripts/game/' "$log" | head -n 6
    status=1
  fi
  grep -E 'LUA: \[[0-9]+\] beacon' "$log" | head -n 2 || true
fi
exit $status
