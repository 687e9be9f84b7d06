#!/usr/bin/env bash
# Installs what is missing, builds the game and runs it on data/.
#
# The game opens its window and brings Ogre up in it; the render thread
# draws every frame. Without arguments the game goes the way a new player
# sees it: the start-up intro, the sign-in, the menu (the main menu over the
# menu's scene), then,
# by Return on the story's button, its one-player choice and the difficulty
# ("normal", selected first), the story's first mission, the level "sample",
# behind its loading screen,
# which shows "finished" and waits for a key before the level plays. Arrow
# keys, Return, Escape, the mouse and pads drive the menu, and "quit" asks
# before it ends the game. With map=<level> the game goes straight to that
# level.
#
# On a display (DISPLAY set) the game plays until the player quits it or
# closes its window, in the user's own home (their saves and settings).
# ZENTAPH_RUN_SECONDS=<n> ends it after n seconds instead: it is then asked
# to quit with SIGTERM, and the end of its log is shown.
#
# With no display, or with --check on one, it runs the timed, checked run:
# for ZENTAPH_RUN_SECONDS seconds (5 by default, enough for the whole way;
# at least 10 with map=<level>) on a virtual X server (Xvfb), plays the part of
# the player with xdotool and checks every stage by a screenshot (in
# build/<preset>/): the intro's emblem in the middle of the screen
# (intro.png), the main menu with the story's frame open and its one-player
# choice selected (menu.png; MENU_CHOICE_PIXEL below) and the loading screen's background in the
# middle (loading.png), and the log's "MenuState entered; precache ended.";
# it then presses Return on the difficulty (difficulty.png: its selected
# entry; DIFFICULTY_PIXEL below), waits for
# "finished", presses a key and checks the level's picture (screenshot.png):
# the lit cube on its ground, ground in the sun and in shadow (see
# LEVEL_LIT_PIXEL below); the story's intro plays first as its first
# mission starts (check_story_intro below). With
# map=<level> only the level's picture is checked. On the sample level the
# first ground wave's drawn path is checked too (paths.png: its ribbon on
# the low ground and its jump arcs; PATH_AREA below), and with map=sample
# the run lasts until the wave's buggies have landed after their jump and
# asked for a spot at the core (BUGGY_SECONDS below), a picture showing
# them on their way there (buggies.png; BUGGY_AREA below). While it runs, the
# game's threads are listed (the render thread, the application states'
# threads, the task pool's workers), and the log must show the render
# thread ending before the rendering state goes.
# Played the whole way, the level's start stores the user's "playerinfo" and
# "config"; a short second run then checks that the sign-in reads them back.
# On the virtual screen the game plays in a home of its own, made afresh for
# each run (build/<preset>/home): every run is a new player's, and the
# user's own saves are never touched.
set -euo pipefail
cd "$(dirname "$0")"

PRESET="${VARN_PRESET:-dev}"
# Absolute: the game runs from data/bin, and the picture checks with it.
TOOLS_DIR="$PWD/tools"
# --check asks for the checked run where a display is: the pictures are read
# at fixed places of a screen of the run's own. The script's own flag, not
# the game's.
arguments=()
for argument in "$@"; do
  if [ "$argument" = "--check" ]; then
    if [ -z "${VARN_PLAY_RUN_ONLY:-}" ]; then unset DISPLAY; fi
  else
    arguments+=("$argument")
  fi
done
set -- ${arguments[@]+"${arguments[@]}"}
# On a player's display the game runs until it is quit; on the virtual
# screen (or one a calling script made for the checks) the run is timed.
if [ -z "${DISPLAY:-}" ] || [ -n "${VARN_PLAY_SCREENSHOT:-}" ]; then
  RUN_SECONDS="${ZENTAPH_RUN_SECONDS:-5}"
else
  RUN_SECONDS="${ZENTAPH_RUN_SECONDS:-0}"
fi
# The level of a map=<name> argument (the game goes straight to it), or none.
MAP=""
for argument in "$@"; do
  case "$argument" in map=*) MAP="${argument#map=}" ;; esac
done
if [ -n "$MAP" ] && [ "$RUN_SECONDS" != "0" ] && ((RUN_SECONDS < 10)); then RUN_SECONDS=10; fi
# Things the script waits for, in seconds.
STAGE_TIMEOUT=40
# How long the game may take to run the frames after a menu press.
FRAME_SECONDS=120
# The start-up intro's emblem, the mission loading screen's background, and
# the virtual screen they are checked on.
INTRO_COLOUR="e08020"
LOADING_COLOUR="301038"
XVFB_SCREEN="1280x720x24"
# The HUD's money bar in the level's picture: the sample level starts the
# player with 1300, four of the eight units full, drawn gold at the bottom
# left (left, top, right, bottom of the box).
MONEY_BAR_AREA="40,640,320,700"
MONEY_BAR_MIN_PIXELS=600
# The mouse's crosshair (a blue ring of 32 pixels) around the pointer moved
# to 300 500 over the sample level's green ground.
CROSSHAIR_AREA="280,480,320,520"
CROSSHAIR_MIN_PIXELS=40
# The main menu's picture with the story's frame open (1280 x 720): the
# middle of its selected one-player choice.
MENU_CHOICE_PIXEL="860 216"
# Behind the menu, right of the middle below the story's frame, the menu
# scene's earth turns: at least EARTH_MIN_PIXELS of its blue oceans lie in
# EARTH_AREA of the menu's picture (the background around it is near black).
EARTH_AREA="700,335,890,450"
EARTH_MIN_PIXELS=2000
# It turns: a second picture EARTH_TURN_SECONDS later differs from the first
# in at least EARTH_TURN_MIN_PIXELS of EARTH_AREA (menu_later.png).
EARTH_TURN_SECONDS=6
EARTH_TURN_MIN_PIXELS=150
# The difficulty list reads easy, normal, hard, extreme: "normal" is the
# second entry.
DIFFICULTY_PIXEL="200 273"
# The pause menu's first entry, "Resume": the list stands centred in its
# frame, so it starts higher the more entries the menu holds.
PAUSE_RESUME_PIXEL="500 134"
# The least share of the window (per mille) the sample level's lit orange (the
# cube, the turrets) and its ground cover in its picture.
MAP_MIN_CUBE=1
MAP_MIN_GROUND=100
# The level is drawn through the compositor graph "one_player" (G-buffer,
# shadowed sun, point lights). In the sample level's picture (1280 x 720)
# the landed cube's top shows at least LEVEL_CUBE_MIN_PIXELS of its lit
# orange (LEVEL_CUBE_CORNER is the top's top left corner, by which the cube
# is found: see level_picture in tools/play_common.sh), LEVEL_PANEL_PIXEL
# is on the level panel's dark blue background (top left), the ground at
# LEVEL_LIT_PIXEL is in the sun, and the player's ship and the landed cube
# cast their shadows on the ground (LEVEL_SHADOWS below).
# The level's picture is waited for up to LEVEL_TIMEOUT seconds past the
# first tick: the cube falls from above the view and lands on the ground.
# The pixels are those of the player's camera (the world's "camera_0", with the
# camera's own lens) behind the ship, which waits at
# its spawn point south of the cube, its aim point looking ahead north; the
# picture is taken once the cube's top shows near its place, the camera still
# settling: from one run to the next it stands up to a few dozen pixels
# apart, so what lies beside an object is looked for from where the object
# is found in the picture.
LEVEL_CUBE_CORNER="620,338"
LEVEL_CUBE_MIN_PIXELS=300
LEVEL_PANEL_PIXEL="300,55"
# On the top of the core the mission spawns at the level's "core_spawn"
# (purple): at least LEVEL_CORE_MIN_PIXELS of its magenta in LEVEL_CORE_AREA,
# 40 pixels wider each way than the core.
LEVEL_CORE_AREA="400,367,533,497"
LEVEL_CORE_MIN_PIXELS=800
LEVEL_LIT_PIXEL="1000,620"
# The shadows, one entry each (<colour>:<corner>:<box>:<least>, see
# tools/picture_checks.py): the ship (blue, its top left corner at 620,581)
# casts its shadow down to its left, the cube's top (orange, at 620,338) its
# own on the ground beside the cube's left side. At least <least> pixels of
# the box, moved with the object, show ground at most LEVEL_SHADOW_SHARE per
# cent as bright as the lit ground; in the sun the boxes show none.
LEVEL_SHADOWS="blue:620,581:576,651,606,681:480 orange:620,338:606,367,617,386:120"
LEVEL_SHADOW_SHARE=60
LEVEL_TIMEOUT=30
# The sample level's yellow crate (on the outpost's platform) lives three
# seconds of game time: it shows in CRATE_AREA (at least CRATE_MIN_PIXELS
# bright yellow pixels; the camera is still on its way there) in an early
# picture, taken as soon as the level shows it, and none is left in one
# taken CRATE_LATE_SECONDS later (or, where the game runs slow, up to
# CRATE_GONE_SECONDS after that: shoot_crate_late).
# The pond east of the start, drawn with the simulated water's heights,
# covers at least LEVEL_WATER_MIN_PIXELS of LEVEL_WATER_AREA in its deep
# blue (the area lies 40 pixels and more inside the pond's edges).
LEVEL_WATER_AREA="1100,290,1200,380"
LEVEL_WATER_MIN_PIXELS=3000
# The pine at the ground's north-east corner (the core clears all nearer
# than 44 as it lands) stands at the top right of the level's picture, left
# of the minimap: at least TREE_MIN_PIXELS of its deep green crown show in
# TREE_AREA, below where the radio's first words may still hang.
TREE_AREA="985,66,1085,100"
TREE_MIN_PIXELS=150
# The outpost's left turret, turned from its rest (barrel along +x, east)
# towards the practice target south-east of it: its head matches the
# picture of the aimed turret, not the one at rest (turret_pose in
# tools/play_common.sh).
CRATE_AREA="660,180,800,360"
CRATE_MIN_PIXELS=30
CRATE_LATE_SECONDS=5
# Within PATH_SECONDS of the first ground wave's start (paths.png; the
# loading screen may still cover the level for a few seconds) its path
# is drawn on the low ground far north, from near "ground_spawn" south-west
# towards the ground's edge, fading out before the jump up it (the core is
# near there) and around the buggies as they come: at least PATH_MIN_PIXELS
# of its magenta marks lie in PATH_AREA. Its jump arcs (white, rising 15
# above the ledge between their markers) stand against the sky: at least
# JUMP_MIN_PIXELS grey ones in JUMP_AREA.
PATH_AREA="440,40,760,180"
PATH_MIN_PIXELS=100
PATH_SECONDS=20
JUMP_AREA="340,0,520,35"
JUMP_MIN_PIXELS=300
# With show_boss_path=1 on the sample assault (map=sample_assault
# show_boss_path=1), the boss's route over the level's navigation graph is
# drawn from its start while the intermission before its wave announces it
# (boss_path.png): red boxes at its points, white lines between them. The
# intermission's end takes the route away as the wave starts. Pictures every
# half second for BOSS_PATH_SECONDS from the intermission's start, the first
# with BOSS_PATH_MIN_PIXELS red pixels in BOSS_PATH_AREA (around the boss,
# the grey block west of the middle; the red unit east of it stays out)
# kept, else the one with the most; it must show at least
# BOSS_PATH_MIN_PIXELS.
BOSS_PATH=""
for argument in "$@"; do
  case "$argument" in show_boss_path=1) BOSS_PATH=1 ;; esac
done
BOSS_PATH_AREA="300,250,640,550"
BOSS_PATH_MIN_PIXELS=50
BOSS_PATH_SECONDS=15

source tools/play_common.sh
BUILD_DIR="$(preset_build_dir)"
EXE="$BUILD_DIR/tarvik/zentaph"
if [ -z "${VARN_PLAY_RUN_ONLY:-}" ]; then
  play_build
  if [ -z "${DISPLAY:-}" ]; then
    use_game_home "$BUILD_DIR/home"
    rm -rf "$HOME"
    mkdir -p "$HOME"
  fi
  # No display: this script again, past the build, on a virtual X server.
  play_on_virtual_screen "$0" "$@"
fi

# Where the run keeps its pictures and marks; a caller that runs several at
# once (tools/menu_tour.sh) gives each its own.
SHOT_DIR="${VARN_PLAY_SHOT_DIR:-$BUILD_DIR}"
log="$(game_log_path)"

# Pictures every half second for $5 seconds from the log's line $1, of
# which the one that shows the most pixels of colour $4 in the area $3 is
# kept as $SHOT_DIR/$2.xwd; the first that shows $6 of them ends the search
# (0: never).
best_area_shot() {
  wait_for_log "$1" || return 0
  local best=-1 count deadline=$((SECONDS + $5))
  while ((SECONDS < deadline)); do
    sleep 0.5
    xwd -root -silent -out "$SHOT_DIR/$2_try.xwd" 2>/dev/null || continue
    count="$(area_pixels "$SHOT_DIR/$2_try.xwd" "$3" "$4")" || count=-1
    if ((count > best)); then
      best=$count
      mv "$SHOT_DIR/$2_try.xwd" "$SHOT_DIR/$2.xwd"
    fi
    if (($6 > 0 && best >= $6)); then break; fi
  done
  rm -f "$SHOT_DIR/$2_try.xwd"
}

# The first ground wave's path is drawn once its units are on it and fades
# around them as they come (paths.png): from the wave's start, pictures
# every half second for PATH_SECONDS, the first that shows PATH_MIN_PIXELS
# of its marks kept, else the one that shows the most. They are taken
# beside the level's other pictures, in the background (paths_shooter).
paths_shooter=""
start_paths_shots() {
  if [ "${MAP:-sample}" != "sample" ] || [ "$RUN_SECONDS" = "0" ]; then return; fi
  best_area_shot "[ENTER] WaveGround first_wave" paths "$PATH_AREA" magenta "$PATH_SECONDS" "$PATH_MIN_PIXELS" &
  paths_shooter=$!
}

# On the sample level (map=sample, not a scripted run, whose steps may end
# the wave early) the run lasts until the first wave's buggies have jumped
# the ledge and landed and one of them has asked for a spot at the core, at
# most BUGGY_SECONDS more once the briefing has ended; a line that does not
# come fails the run.
BUGGY_SECONDS=150
wait_for_the_buggies_at_the_core() {
  if [ "${MAP:-}" != "sample" ] || [ "$RUN_SECONDS" = "0" ] || [ -n "${VARN_PLAY_SCRIPTED:-}" ]; then return; fi
  local line deadline=$((SECONDS + BUGGY_SECONDS))
  for line in "OnJumpLanded: the buggy is back on its path" "OnSearchingCoreSpot: the buggy looks for a spot at the core"; do
    while ! grep -qsF -- "$line" "$log"; do
      if ((SECONDS >= deadline)); then
        echo "The log does not show the first wave's buggies' line within $BUGGY_SECONDS s: $line" >>"$SHOT_DIR/chain_failures.txt"
        return
      fi
      sleep 0.5
    done
    echo "The first wave's buggies: $line"
  done
}

# The first wave's buggies on their way (buggies.png): once the first of
# them has landed after its jump, pictures every half second for at most
# BUGGY_SHOT_SECONDS, the first that shows BUGGY_MIN_PIXELS of their blue in
# BUGGY_AREA kept (else the one that shows the most), where they drive from
# the ground's far edge towards the core; the same area in a picture taken
# as the first buggy got ready to jump (buggies_before.png, the camera where
# it is then and still: nothing moves the ship) shows next to none of it.
BUGGY_AREA="450,72,690,200"
BUGGY_MIN_PIXELS=25
BUGGY_BEFORE_MAX_PIXELS=8
BUGGY_SHOT_SECONDS=12
buggies_shooter=""
start_buggies_shots() {
  if [ "${MAP:-}" != "sample" ] || [ "$RUN_SECONDS" = "0" ] || [ -n "${VARN_PLAY_SCRIPTED:-}" ]; then return; fi
  rm -f "$SHOT_DIR"/buggies{,_before}.{xwd,png}
  (
    # A run that never gets there leaves no search behind.
    local giveup=$((SECONDS + STAGE_TIMEOUT + 60 + BUGGY_SECONDS))
    until grep -qsF -- "OnJumpReady: the buggy jumps" "$log"; do
      ((SECONDS < giveup)) || exit 0
      sleep 0.2
    done
    xwd -root -silent -out "$SHOT_DIR/buggies_before.xwd" || exit 0
    until grep -qsF -- "OnJumpLanded: the buggy is back on its path" "$log"; do
      ((SECONDS < giveup)) || exit 0
      sleep 0.2
    done
    best_area_shot "OnJumpLanded: the buggy is back on its path" buggies "$BUGGY_AREA" blue "$BUGGY_SHOT_SECONDS" \
      "$BUGGY_MIN_PIXELS"
  ) &
  buggies_shooter=$!
}

# The checks of the two buggy pictures, once the buggies have landed (the
# shooter is stopped when they never did); what fails goes to the failures
# file $1.
check_buggies_shots() {
  if [ -z "$buggies_shooter" ]; then return 0; fi
  if ! grep -qsF -- "OnJumpLanded: the buggy is back on its path" "$log"; then
    kill "$buggies_shooter" 2>/dev/null || true
    wait "$buggies_shooter" 2>/dev/null || true
    return 0
  fi
  wait "$buggies_shooter" || true
  local failures="$1" before with
  if [ ! -f "$SHOT_DIR/buggies.xwd" ] || [ ! -f "$SHOT_DIR/buggies_before.xwd" ]; then
    echo "No picture of the first wave's buggies on their way" >>"$failures"
    return 0
  fi
  python3 "$TOOLS_DIR/xwd_to_png.py" "$SHOT_DIR/buggies.xwd" "$SHOT_DIR/buggies.png" || true
  python3 "$TOOLS_DIR/xwd_to_png.py" "$SHOT_DIR/buggies_before.xwd" "$SHOT_DIR/buggies_before.png" || true
  with="$(area_pixels "$SHOT_DIR/buggies.xwd" "$BUGGY_AREA" blue)" || with=-1
  before="$(area_pixels "$SHOT_DIR/buggies_before.xwd" "$BUGGY_AREA" blue)" || before=-1
  echo "The first wave's buggies on their way: $with blue pixels in $BUGGY_AREA (buggies.png), $before before" \
    "they jumped (buggies_before.png)"
  if ((with < BUGGY_MIN_PIXELS || before < 0 || before > BUGGY_BEFORE_MAX_PIXELS)); then
    echo "The picture does not show the first wave's buggies on their way to the core (buggies.png)" >>"$failures"
  fi
}

# The menu keys pressed one by one: the menu drops a key that follows the
# same key in one frame; each key is also let go before the next one (and
# before a screen that it makes leave has gone).
press() {
  local key
  for key in "$@"; do
    xdotool keydown "$key"
    sleep 0.15
    xdotool keyup "$key"
    sleep 0.3
  done
}

# The settings on the way to the mission: from the main menu's entry list
# into help and options, its first entry the settings, the sound tab, the
# music two steps down to 0.8, then confirm; help and options comes back
# once the saves have ended, and Escape there leads back to the main menu.
confirm_music_volume_in_settings() {
  local failures="$1" tries=0 key
  # Until the log shows the line $1 a second time, or the failure $2 after
  # STAGE_TIMEOUT seconds.
  second_time() {
    local deadline=$((SECONDS + STAGE_TIMEOUT))
    until [ "$(grep -cF "$1" "$log" || true)" -ge 2 ]; do
      if ((SECONDS >= deadline)); then
        echo "$2" >>"$failures"
        return 1
      fi
      sleep 0.2
    done
  }
  press Left
  until grep -qsF "OnSelect on scroll_list_0.mask.content_group.COMMON_Help_and_options" "$log"; do
    if ((tries >= 14)); then
      echo "The main menu's entry list has no Help and options entry to select" >>"$failures"
      return 1
    fi
    press Down
    tries=$((tries + 1))
  done
  press Return
  if ! wait_for_log "MenuState: screen gui/menu/help_and_options"; then
    echo "Help and options never came up" >>"$failures"
    return 1
  fi
  sleep 1
  press Return
  if ! wait_for_log "SettingsMenuScreen: entered"; then
    echo "The settings never came up from help and options" >>"$failures"
    return 1
  fi
  sleep 1
  # The tab header has the focus: Right to the sound tab, Return opens it
  # with the focus on its first row, the music; up to 1 and two steps down
  # to 0.8, then past the three sliders to the confirm button.
  press Right Right Right Return Right Right Left Left Down Down Down Return
  # A home that holds 0.8 already confirms no change: nothing is saved.
  if [ -z "$SAVED_MUSIC_VOLUME" ] && { ! wait_for_log "SettingsMenuScreen: volume_music set to 0.800000012" ||
    ! wait_for_log "SettingsMenuScreen: progress saves stored"; }; then
    echo "The settings did not confirm the music volume 0.8" >>"$failures"
    return 1
  fi
  second_time "MenuState: screen gui/menu/help_and_options" \
    "The settings did not go back to help and options" || return 1
  # The saving notice may still show for a moment; the menu under it takes
  # the key all the same.
  sleep 0.5
  press Escape
  second_time "MenuState: screen gui/menu/main_menu" \
    "Escape on help and options did not go back to the main menu" || return 1
  # Back on the story's button.
  sleep 0.5
}

# How many pixels of the area $3 (left,top,right,bottom) differ between the
# XWD pictures $1 and $2 by more than 24 in a channel.
area_changed_pixels() {
  TOOLS_DIR="$TOOLS_DIR" python3 - "$1" "$2" "$3" <<'PYTHON'
import os, sys
sys.path.insert(0, os.environ["TOOLS_DIR"])
from xwd_to_png import read_xwd
width, height, first = read_xwd(open(sys.argv[1], "rb").read())
_, _, second = read_xwd(open(sys.argv[2], "rb").read())
left, top, right, bottom = (int(v) for v in sys.argv[3].split(","))
count = 0
for y in range(max(0, top), min(height, bottom + 1)):
    for x in range(max(0, left), min(width, right + 1)):
        a = first[y][3 * x:3 * x + 3]
        b = second[y][3 * x:3 * x + 3]
        if any(abs(a[c] - b[c]) > 24 for c in range(3)):
            count += 1
print(count)
PYTHON
}

# The controls on the way to the mission: from the main menu's entry list
# into help and options, its controls entry, the keyboard's preset, and the
# first row (move left) bound to J; confirm stores the binding and
# tells the game (ChangeControlerMsg), and Escape goes back to the main menu.
rebind_key_in_controls() {
  local failures="$1" key
  # Left into the entry list, then down until a press selects the row (the
  # list may select it itself as Left brings the selection into it); false
  # after the Downs given. Each press is paced by the game's frames and sent
  # again until the menu takes it (press_taken), so a slow frame neither
  # loses one nor lets a second one run past the row.
  down_to() {
    local tries=0 key=Left
    while true; do
      press_taken press "$key" || return 1
      if taken_selection "$1"; then return 0; fi
      if ((tries >= $2)); then return 1; fi
      key=Down
      tries=$((tries + 1))
    done
  }
  if ! down_to scroll_list_0.mask.content_group.COMMON_Help_and_options 14; then
    echo "The main menu's entry list has no help and options entry to select" >>"$failures"
    return 1
  fi
  press Return
  if ! wait_for_log "MenuState: screen gui/menu/help_and_options"; then
    echo "Help and options never came up" >>"$failures"
    return 1
  fi
  sleep 1
  # Its second entry is the controls; their list shows the first pad's
  # preset first, the keyboard's two rows below it.
  press Down Return
  if ! wait_for_log "MenuState: screen gui/menu/controls"; then
    echo "The controls screen never came up" >>"$failures"
    return 1
  fi
  sleep 1.5
  # Into the keyboard's bindings: the first row (move left) waits for its
  # key after Return; J binds it, and the menu drops the next key (Up).
  press Down Down Right Return j Up
  if ! wait_for_log "ControlsScreen: gui/menu/controls_move_ship_left bound to key 74 in preset 2"; then
    echo "The keyboard's move left was not bound to J" >>"$failures"
    return 1
  fi
  sleep 1
  xwd -root -silent -out "$SHOT_DIR/controls.xwd"
  # Down past the last of the 18 rows to the restore button (two more in
  # case the menu drops one; the restore button leads nowhere down), right
  # of it the confirm button.
  press Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Down Right Return
  if ! wait_for_log "ControlsScreen: ChangeControlerMsg for player"; then
    echo "Confirming the controls sent no ChangeControlerMsg" >>"$failures"
    return 1
  fi
  sleep 1
  local screens tries=0
  screens="$(grep -cF "MenuState: screen gui/menu/main_menu" "$log")"
  # Escape leaves help and options once the saves' indicator has gone: the
  # keys pressed while it shows are lost.
  until [ "$(grep -cF "MenuState: screen gui/menu/main_menu" "$log")" -gt "$screens" ]; do
    if ((tries >= 8)); then
      echo "Help and options did not go back to the main menu" >>"$failures"
      return 1
    fi
    press Escape
    sleep 1.5
    tries=$((tries + 1))
  done
  sleep 1.5
  press Up
  sleep 1
}

# The practice range's debris dummies (scripts/game/sample/practice_range.lua)
# stand on the ground west of the start, in the first view: orange boxes,
# the struck one in DEBRIS_AREA, the dissolved one in DISSOLVE_AREA.
# DEBRIS_SECONDS after the strike (debris.png) the struck one has burst into
# its blue debris parts (at least DEBRIS_MIN_PIXELS blue ones in
# DEBRIS_AREA, where the ground shows no blue), and the dissolved one is
# going in light-edged cells (at least DISSOLVE_MIN_PIXELS light grey ones
# in DISSOLVE_AREA among its orange); DISSOLVE_LATER_SECONDS later
# (debris_later.png) less of its orange is left. Taken beside the level's
# other pictures, in the background (debris_shooter). A scripted mission run
# (tools/play_sample_mission.sh) may move the view away: it is not checked.
# The burst throws its parts in random directions: DEBRIS_AREA reaches to the
# window's left edge, where a part thrown west lands (one run had all but 8
# pixels of them west of x 100).
# Then the range strikes its blast dummy down north-east of there, beside a
# loose yellow crate: the shock wave of its explosion pushes the crate.
# Between a picture of the crate lying still before (debris_still.png) and
# one once the blast is over (debris_blasted.png; its flame, shake and puffs
# gone), at least BLAST_MOVED_MIN_PIXELS yellow pixels in BLAST_AREA (below
# the console and left of the outpost's fire, above the HUD's money) have
# no yellow one within BLAST_MOVED_DISTANCE pixels of them in
# the other picture: the crate has moved (or gone out of the view) farther
# than the camera's last few pixels of way.
DEBRIS_AREA="0,420,255,620"
DISSOLVE_AREA="260,450,380,570"
DEBRIS_SECONDS=1
DEBRIS_WAIT_SECONDS=10
DISSOLVE_LATER_SECONDS=2
DEBRIS_MIN_PIXELS=40
DISSOLVE_MIN_PIXELS=20
BLAST_AREA="0,400,430,635"
BLAST_MOVED_DISTANCE=10
BLAST_MOVED_MIN_PIXELS=400
debris_shooter=""
blast_shooter=""
# Waits for the log's line $1 as wait_for_log does, four times as long: the
# range's script counts the game's seconds, which a loaded machine stretches.
debris_wait() {
  local deadline=$((SECONDS + 4 * STAGE_TIMEOUT))
  until grep -qsF -- "$1" "$log"; do
    if ((SECONDS >= deadline)); then return 1; fi
    sleep 0.2
  done
}
start_debris_shots() {
  if [ "${MAP:-sample}" != "sample" ] || [ "$RUN_SECONDS" = "0" ] || [ -n "${VARN_PLAY_SCRIPTED:-}" ]; then return; fi
  rm -f "$SHOT_DIR"/debris_{still,blasted}.{xwd,png}
  (
    # On a loaded machine the game's seconds last longer: pictures every half
    # second from DEBRIS_SECONDS after the burst, for DEBRIS_WAIT_SECONDS at
    # most, until one shows the debris.
    local deadline count
    debris_wait "practice range bursts debris dummy" || exit 0
    sleep "$DEBRIS_SECONDS"
    deadline=$((SECONDS + DEBRIS_WAIT_SECONDS))
    while xwd -root -silent -out "$SHOT_DIR/debris.xwd"; do
      count="$(area_pixels "$SHOT_DIR/debris.xwd" "$DEBRIS_AREA" blue)" || count=0
      if ((count >= DEBRIS_MIN_PIXELS || SECONDS >= deadline)); then break; fi
      sleep 0.5
    done
    sleep "$DISSOLVE_LATER_SECONDS"
    xwd -root -silent -out "$SHOT_DIR/debris_later.xwd" || true
  ) &
  debris_shooter=$!
  # The crate's pictures are taken as the lines come, whatever the pictures
  # above still wait for.
  (
    debris_wait "practice range: the crate lies still before the blast" || exit 0
    xwd -root -silent -out "$SHOT_DIR/debris_still.xwd" || exit 0
    debris_wait "practice range: the blast beside the crate is over" || exit 0
    xwd -root -silent -out "$SHOT_DIR/debris_blasted.xwd" || true
  ) &
  blast_shooter=$!
}

# The checks of the two debris pictures; what fails goes to the failures
# file $1.
check_debris_shots() {
  if [ -z "$debris_shooter" ]; then return 0; fi
  wait "$debris_shooter" "$blast_shooter" 2>/dev/null || true
  local failures="$1" blue light orange later
  # The pictures $2... as PNG files; false, with the failure "No picture of
  # $1", when one is missing.
  debris_pictures() {
    local what="$1" shot
    shift
    for shot in "$@"; do
      if [ ! -f "$SHOT_DIR/$shot.xwd" ]; then
        echo "No picture of $what ($shot)" >>"$failures"
        return 1
      fi
      python3 "$TOOLS_DIR/xwd_to_png.py" "$SHOT_DIR/$shot.xwd" "$SHOT_DIR/$shot.png" || true
    done
  }
  debris_pictures "the practice range's debris dummies" debris debris_later || return 0
  blue="$(area_pixels "$SHOT_DIR/debris.xwd" "$DEBRIS_AREA" blue)" || blue=-1
  light="$(area_pixels "$SHOT_DIR/debris.xwd" "$DISSOLVE_AREA" grey)" || light=-1
  orange="$(area_pixels "$SHOT_DIR/debris.xwd" "$DISSOLVE_AREA" orange)" || orange=-1
  later="$(area_pixels "$SHOT_DIR/debris_later.xwd" "$DISSOLVE_AREA" orange)" || later=-1
  echo "The debris dummies: $blue blue debris pixels in $DEBRIS_AREA; in $DISSOLVE_AREA $orange orange" \
    "with $light light pixels dissolving, $later orange ${DISSOLVE_LATER_SECONDS} s later"
  if ((blue < DEBRIS_MIN_PIXELS)); then
    echo "The struck dummy did not burst into its blue debris parts (debris.png)" >>"$failures"
  fi
  if ((orange < 200 || light < DISSOLVE_MIN_PIXELS || later < 0 || later >= orange)); then
    echo "The dissolved dummy is not shown dissolving (debris.png, debris_later.png)" >>"$failures"
  fi
  debris_pictures "the practice range's blast beside the crate" debris_still debris_blasted || return 0
  local moved
  moved="$(moved_pixels "$SHOT_DIR/debris_still.xwd" "$SHOT_DIR/debris_blasted.xwd" "$BLAST_AREA" yellow \
    "$BLAST_MOVED_DISTANCE")" || moved=-1
  echo "The blast beside the crate: $moved yellow pixels in $BLAST_AREA moved more than $BLAST_MOVED_DISTANCE" \
    "pixels (debris_still.png, debris_blasted.png)"
  if ((moved < BLAST_MOVED_MIN_PIXELS)); then
    echo "The blast's shock wave did not push the loose crate beside it (debris_still.png, debris_blasted.png)" \
      >>"$failures"
  fi
}

boss_path_shooter=""
start_boss_path_shots() {
  if [ "${MAP:-}" != "sample_assault" ] || [ -z "$BOSS_PATH" ] || [ "$RUN_SECONDS" = "0" ]; then return; fi
  best_area_shot "[ENTER] Intermission pause" boss_path "$BOSS_PATH_AREA" red "$BOSS_PATH_SECONDS" "$BOSS_PATH_MIN_PIXELS" &
  boss_path_shooter=$!
}

# "g_show_hud 0", typed into the console over the sample level, takes the
# HUD out of the picture (hud_off.png: next to none of the money bar's gold in
# MONEY_BAR_AREA) and "g_show_hud 1" brings it back (hud_on.png). What
# fails goes to the failures file.
HUD_SECONDS=10
switch_hud_off_and_on() {
  # A scripted run's steps own the keys and the pointer.
  if [ "${MAP:-sample}" != "sample" ] || [ "$RUN_SECONDS" = "0" ] || [ -n "${VARN_PLAY_SCRIPTED:-}" ]; then return; fi
  local failures="$SHOT_DIR/chain_failures.txt" value gold
  for value in 0 1; do
    xdotool key grave
    sleep 0.5
    xdotool type --delay 80 "g_show_hud $value"
    xdotool key Return
    sleep 0.3
    xdotool key grave
    sleep 1.5
    # The frames of a loaded machine come slowly: pictures every half second
    # for HUD_SECONDS at most, until one shows the HUD gone (or back).
    local deadline=$((SECONDS + HUD_SECONDS)) wrong
    while true; do
      xwd -root -silent -out "$SHOT_DIR/hud_$value.xwd" || return 0
      gold="$(area_pixels "$SHOT_DIR/hud_$value.xwd" "$MONEY_BAR_AREA" gold)" || gold=-1
      wrong=""
      if { [ "$value" = 0 ] && ((gold >= 50)); } || { [ "$value" = 1 ] && ((gold < MONEY_BAR_MIN_PIXELS)); }; then
        wrong=1
      fi
      if [ -z "$wrong" ] || ((SECONDS >= deadline)); then break; fi
      sleep 0.5
    done
    echo "With g_show_hud $value the money bar's area holds $gold gold pixels"
    if [ -n "$wrong" ]; then
      echo "g_show_hud $value did not $([ "$value" = 0 ] && echo hide || echo show) the HUD" >>"$failures"
    fi
  done
  python3 "$TOOLS_DIR/xwd_to_png.py" "$SHOT_DIR/hud_0.xwd" "$SHOT_DIR/hud_off.png" || true
  python3 "$TOOLS_DIR/xwd_to_png.py" "$SHOT_DIR/hud_1.xwd" "$SHOT_DIR/hud_on.png" || true
  # Once the mouse moves, the ship's crosshair (blue) follows the pointer,
  # and the camera leans that way: not before the debris pictures, taken
  # from where it stands now, are done.
  if [ -n "$debris_shooter" ]; then wait "$debris_shooter" "$blast_shooter" || true; fi
  xdotool mousemove 300 500
  sleep 1.5
  xwd -root -silent -out "$SHOT_DIR/crosshair.xwd" || return 0
  python3 "$TOOLS_DIR/xwd_to_png.py" "$SHOT_DIR/crosshair.xwd" "$SHOT_DIR/crosshair.png" || true
  gold="$(area_pixels "$SHOT_DIR/crosshair.xwd" "$CROSSHAIR_AREA" blue)" || gold=-1
  echo "The crosshair's blue around the pointer in $CROSSHAIR_AREA: $gold pixels"
  if ((gold < CROSSHAIR_MIN_PIXELS)); then
    echo "The crosshair does not follow the mouse over the level" >>"$failures"
  fi
}

# Whether the pixel $2 $3 of the screenshot $1 shows a selected entry's
# orange; its colour is printed with the name $4.
selected_orange() {
  colour="$(xwd_pixel "$1" "$2" "$3")"
  echo "Colour of $4: #$colour (selected, it is orange)"
  ((16#${colour:0:2} >= 120 && 16#${colour:4:2} <= 80))
}

# The first mission won by the console's "win": the statistics count up to
# the stored score (statistics.png while they count, statistics_end.png once
# counted), then their "Continue" leads to the mission selection, which marks
# the mission finished.
win_the_first_mission() {
  local failures="$1"
  # The game runs in data/bin; the tools are the checkout's.
  local tools="${SHOT_DIR%/build/*}/tools"
  shoot() {
    rm -f "$SHOT_DIR/$1.png"
    xwd -root -silent -out "$SHOT_DIR/$1.xwd" && python3 "$tools/xwd_to_png.py" "$SHOT_DIR/$1.xwd" "$SHOT_DIR/$1.png" &&
      echo "Screenshot of the $1: $SHOT_DIR/$1.png"
  }
  xdotool key grave
  sleep 0.5
  xdotool type --delay 150 win
  sleep 0.3
  xdotool key Return
  sleep 0.3
  xdotool key grave
  if ! wait_for_log "ListenServerState: screen gui/menu/statistics"; then
    echo "The console's \"win\" did not end the mission on its statistics" >>"$failures"
    return 1
  fi
  sleep 3
  shoot statistics
  if ! wait_for_log "StatisticsMenuScreen: score counted up to"; then
    echo "The statistics did not count up to the mission's score" >>"$failures"
    return 1
  fi
  sleep 2
  shoot statistics_end
  # "Continue" is selected first.
  xdotool key Return
  if ! wait_for_log "MenuState: screen gui/menu/mission_select"; then
    echo "The statistics' \"Continue\" did not lead to the mission selection" >>"$failures"
    return 1
  fi
  if ! wait_for_log "MissionSelect: finished missions of main_story: sample"; then
    echo "The mission selection does not mark the won mission finished" >>"$failures"
    return 1
  fi
  sleep 2
  shoot mission_finished
}

# The HUD over the sample level's picture (screenshot.xwd): the minimap in
# the top right corner (its picture's river and the ship's blue arrow) and
# the red arrow at the border that points at the relay marked far to the
# north-east. The minimap is failed, the arrow reported: on a slow virtual
# screen the picture can be taken before the beacon's script shows it.
MINIMAP_AREA="1093,16,1263,186"
MINIMAP_MIN_PIXELS=40
BORDER_AREAS="0,0,1279,24 1250,0,1279,719"
report_world_hud() {
  if [ "${MAP:-sample}" != "sample" ] || [ ! -f "$SHOT_DIR/screenshot.xwd" ]; then return 0; fi
  local blue red=0 area count
  blue="$(area_pixels "$SHOT_DIR/screenshot.xwd" "$MINIMAP_AREA" blue)" || blue=-1
  for area in $BORDER_AREAS; do
    count="$(area_pixels "$SHOT_DIR/screenshot.xwd" "$area" red)" || count=0
    red=$((red + count))
  done
  echo "The minimap in $MINIMAP_AREA: $blue blue pixels; the border marker: $red red pixels at the borders"
  if ((red == 0)); then echo "Note: no border marker towards the marked relay in this picture"; fi
  if ((blue < MINIMAP_MIN_PIXELS)); then
    echo "The minimap is not on the level's picture"
    return 1
  fi
}

# The way of a new player, on the virtual screen: one line per stage that
# went wrong goes to the failures file.
# The story's first mission opens with the story's intro, shown through the
# pause: its subtitle line shows under the movie (story_intro.png: at least
# INTRO_SUBTITLE_MIN_PIXELS light pixels in INTRO_SUBTITLE_AREA, the line of
# gui/menu/intro.srt that runs from 0.3 s to 3.8 s), and a key ends it.
# The lines are timed by the screen's own updates, which a loaded machine
# makes slower than the clock: pictures are taken until one shows the line,
# for as long as the intro is on screen.
INTRO_SUBTITLE_AREA="340,630,940,680"
INTRO_SUBTITLE_MIN_PIXELS=100
check_story_intro() {
  local failures="$1" light=0 deadline
  rm -f "$SHOT_DIR/story_intro.xwd" "$SHOT_DIR/story_intro.png"
  if ! wait_for_log "ListenServerState: screen gui/menu/intro"; then
    echo "The story's intro did not play as its first mission started" >>"$failures"
    return 1
  fi
  deadline=$((SECONDS + STAGE_TIMEOUT))
  while ((light < INTRO_SUBTITLE_MIN_PIXELS)) && ((SECONDS < deadline)) &&
    ! grep -qsF "MENU _OnLeave: gui/menu/intro" "$log"; do
    sleep 0.2
    xwd -root -silent -out "$SHOT_DIR/story_intro.xwd" || continue
    light="$(area_pixels "$SHOT_DIR/story_intro.xwd" "$INTRO_SUBTITLE_AREA" grey)" || light=0
  done
  echo "The intro's subtitle line in $INTRO_SUBTITLE_AREA: $light light pixels"
  if ((light < INTRO_SUBTITLE_MIN_PIXELS)); then
    echo "The intro's subtitle line does not show under its movie" >>"$failures"
  fi
  python3 "$TOOLS_DIR/xwd_to_png.py" "$SHOT_DIR/story_intro.xwd" "$SHOT_DIR/story_intro.png" &&
    echo "Screenshot of the story's intro: $SHOT_DIR/story_intro.png"
  xdotool key space
  if ! wait_for_log "ListenServerState: game resumed"; then
    echo "A key did not end the story's intro" >>"$failures"
    return 1
  fi
  sleep 0.5
}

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
  # Sign-in goes by itself on the desktop; the menu opens on the main menu.
  if ! wait_for_log "MenuState: screen gui/menu/main_menu"; then
    echo "The main menu never came up" >>"$failures"
    return
  fi
  sleep 1.5
  confirm_music_volume_in_settings "$failures" || return
  rebind_key_in_controls "$failures" || return
  # Return opens the story's frame ("b1", selected first) and its one-player
  # choice takes the selection.
  xdotool key Return
  if ! wait_for_log "MenuState: OnNeutralActivatePositive on b1"; then
    echo "Return did not open the story's frame" >>"$failures"
    return
  fi
  sleep 1
  xwd -root -silent -out "$SHOT_DIR/menu.xwd"
  if ! selected_orange "$SHOT_DIR/menu.xwd" $MENU_CHOICE_PIXEL "the story frame's one-player choice"; then
    echo "The story's frame is not open with its one-player choice selected" >>"$failures"
  fi
  if ! grep -qsF "MenuState entered; precache ended." "$log"; then
    echo "The log does not show: MenuState entered; precache ended." >>"$failures"
  fi
  local ocean
  ocean="$(area_pixels "$SHOT_DIR/menu.xwd" "$EARTH_AREA" blue)" || ocean=0
  echo "The earth behind the menu in $EARTH_AREA: $ocean blue pixels"
  if ((ocean < EARTH_MIN_PIXELS)); then
    echo "The menu scene's earth does not show behind the main menu" >>"$failures"
  fi
  sleep "$EARTH_TURN_SECONDS"
  xwd -root -silent -out "$SHOT_DIR/menu_later.xwd"
  local turned
  turned="$(area_changed_pixels "$SHOT_DIR/menu.xwd" "$SHOT_DIR/menu_later.xwd" "$EARTH_AREA")" || turned=0
  echo "The earth $EARTH_TURN_SECONDS s later: $turned pixels of $EARTH_AREA changed"
  if ((turned < EARTH_TURN_MIN_PIXELS)); then
    echo "The menu scene's earth does not turn behind the main menu" >>"$failures"
  fi
  # Return on the choice: a new player chooses the difficulty, "normal"
  # selected first; a player whose story has a mission in progress (an
  # earlier run of the level) continues on the mission selection, that
  # mission selected. Return plays the story's first mission; its loading
  # screen waits for a key.
  xdotool key Return
  local chosen=$((SECONDS + STAGE_TIMEOUT))
  until grep -qsE "MenuState: screen gui/menu/(difficulty|mission_select)" "$log"; do
    if ((SECONDS >= chosen)); then
      echo "The story's choice led neither to the difficulty nor to the mission selection" >>"$failures"
      return
    fi
    sleep 0.2
  done
  sleep 1.5
  if grep -qsF "MenuState: screen gui/menu/difficulty" "$log"; then
    xwd -root -silent -out "$SHOT_DIR/difficulty.xwd"
    if ! selected_orange "$SHOT_DIR/difficulty.xwd" $DIFFICULTY_PIXEL "the difficulty's selected entry"; then
      echo "The difficulty screen does not show its entry \"normal\" selected" >>"$failures"
    fi
  fi
  xdotool key Return
  if ! wait_for_log "LoadingState: loading finished; waiting for a key"; then
    echo "The mission's loading screen never finished" >>"$failures"
    return
  fi
  sleep 1
  # The mission's start stores the user's saves; their saving indicator
  # stays up at least two seconds over the middle of the loading screen.
  local tries=0
  colour="$(shot_middle loading)"
  while [ "$colour" != "$LOADING_COLOUR" ] && ((tries < 8)); do
    sleep 0.5
    tries=$((tries + 1))
    colour="$(shot_middle loading)"
  done
  echo "Colour in the loading screen's middle: #$colour (its background is #$LOADING_COLOUR)"
  if [ "$colour" != "$LOADING_COLOUR" ]; then
    echo "The mission's loading screen is not on screen" >>"$failures"
  fi
  xdotool key space
  # The level plays once the local server's first tick has run.
  if ! wait_for_log "First ListenServerState::OnUpdate end"; then
    echo "The level never played" >>"$failures"
    return
  fi
  check_story_intro "$failures" || return
  start_paths_shots
  local early
  early="$(shoot_crate_early)"
  shoot_level
  shoot_turret
  shoot_crate_late "$early"
  # Escape pauses the level on the pause menu, its "Resume" entry selected;
  # Escape again resumes it (pause.png, resume.png).
  xdotool key Escape
  if ! wait_for_log "ListenServerState: screen gui/menu/pause"; then
    echo "Escape did not pause the level" >>"$failures"
    return
  fi
  sleep 1.5
  xwd -root -silent -out "$SHOT_DIR/pause.xwd"
  if ! selected_orange "$SHOT_DIR/pause.xwd" $PAUSE_RESUME_PIXEL "the pause menu's \"Resume\""; then
    echo "The pause menu is not on screen with \"Resume\" selected" >>"$failures"
  fi
  xdotool key Escape
  if ! wait_for_log "ListenServerState: game resumed"; then
    echo "Escape on the pause menu did not resume the level" >>"$failures"
    return
  fi
  sleep 1.5
  xwd -root -silent -out "$SHOT_DIR/resume.xwd"
  local paused="$colour"
  colour="$(xwd_pixel "$SHOT_DIR/resume.xwd" $PAUSE_RESUME_PIXEL)"
  if [ "$colour" = "$paused" ]; then
    echo "The pause menu is still on screen after the resume (#$colour)" >>"$failures"
  fi
  # The briefing's window lasts its seconds of game time, counted while the
  # HUD shows (not through the intro or the pause menu); a loaded machine
  # makes them longer than the clock's. Winning ends the mission and its
  # dialogs: the win waits for the briefing's end (the log check below
  # tells when it never came).
  STAGE_TIMEOUT=$((STAGE_TIMEOUT * 3)) wait_for_log "LuaMsg : The radio dialog DIALOG/sample_briefing has ended" ||
    true
  win_the_first_mission "$failures"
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
rm -f "$log" "$SHOT_DIR/chain_failures.txt" "$SHOT_DIR"/{intro,menu,menu_later,difficulty,loading,paths,pause,resume,boss_path,debris,debris_later}.xwd \
  "$SHOT_DIR"/turret_*.xwd
# A home whose saved configuration holds the music volume an earlier run
# confirmed starts with it on the music bus.
SAVED_MUSIC_VOLUME=""
if grep -qsxE 'set volume_music "?0\.800000012"?' $(find "$(dirname "$log")" -name config.cfg 2>/dev/null) /dev/null; then
  SAVED_MUSIC_VOLUME=1
fi
# The way of a new player steps through the menus by presses paced by the
# game's frames (press_taken in tools/play_common.sh), and a scripted
# mission times its held keys by the game's clock: the game counts its
# frames, and shows its clock, in this file.
frames="$SHOT_DIR/frames"
frame_args=()
if [ -n "${VARN_PLAY_SCREENSHOT:-}" ] && { [ -z "$MAP" ] || [ -n "${VARN_PLAY_SCRIPTED:-}" ]; }; then
  rm -f "$frames"
  frame_args=("dev_frame_file=$frames")
fi
# The saves the run makes are newer than this mark.
touch "$SHOT_DIR/first_run_start"
(
  cd data/bin
  if [ "$RUN_SECONDS" = "0" ] && [ -z "${VARN_PLAY_SCREENSHOT:-}" ]; then
    exec "$EXE" "$@"
  fi
  "$EXE" "$@" "${frame_args[@]}" &
  pid=$!
  started=$SECONDS
  if [ -n "${VARN_PLAY_SCREENSHOT:-}" ] && [ -n "$MAP" ]; then
    # A level is drawn once the local server's first tick has run.
    wait_for_log "First ListenServerState::OnUpdate end" || true
    start_paths_shots
    start_debris_shots
    start_buggies_shots
    start_boss_path_shots
    early="$(shoot_crate_early)"
    shoot_level
    # A scripted run's steps move the view: its turret is not checked.
    if [ -z "${VARN_PLAY_SCRIPTED:-}" ]; then shoot_turret; fi
    shoot_crate_late "$early"
    # A scripted run's steps wait for this before they move the view.
    if [ -n "${VARN_PLAY_PICTURES_TAKEN:-}" ]; then touch "$VARN_PLAY_PICTURES_TAKEN"; fi
    switch_hud_off_and_on
    # The stone drops into the pond 30 s of game time in, however long the
    # checks before it take on a loaded machine: its pictures are taken beside
    # them, from the view they keep.
    check_pond_ripples "$SHOT_DIR/chain_failures.txt" &
    pond_checker=$!
    check_debris_shots "$SHOT_DIR/chain_failures.txt"
    check_bomb_crater "$SHOT_DIR/chain_failures.txt"
    wait "$pond_checker" || true
    check_pine_fire "$SHOT_DIR/chain_failures.txt"
  elif [ -n "${VARN_PLAY_SCREENSHOT:-}" ]; then
    play_the_chain
  fi
  # The sample level's flow sends its first ground wave a few seconds of game
  # time in; a slow virtual screen makes those seconds longer. Nothing kills
  # the wave here, so the flow waits there (tools/play_sample_mission.sh
  # plays it to its end).
  if [ -n "$LEVEL_PLAYED" ] && [ "${MAP:-sample}" = "sample" ] && [ "$RUN_SECONDS" != "0" ]; then
    wait_for_log "[ENTER] WaveGround first_wave" || true
    # The flow's start puts a voiced briefing on the radio; its window ends
    # some seconds of game time later.
    wait_for_log "LuaMsg : The radio dialog DIALOG/sample_briefing has ended" || true
    if [ -n "$paths_shooter" ]; then wait "$paths_shooter" || true; fi
    wait_for_the_buggies_at_the_core
    check_buggies_shots "$SHOT_DIR/chain_failures.txt"
  fi
  if [ -n "$boss_path_shooter" ]; then wait "$boss_path_shooter" || true; fi
  if [ "$RUN_SECONDS" = "0" ]; then
    wait "$pid"
    exit $?
  fi
  # The run ends early once ZENTAPH_STOP_FILE (when set) exists: a script
  # that drives the game ends it when it is done.
  while ((SECONDS - started < RUN_SECONDS)); do
    if [ -n "${ZENTAPH_STOP_FILE:-}" ] && [ -e "$ZENTAPH_STOP_FILE" ]; then break; fi
    sleep 1
  done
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
# The confirmed music volume is the user's: kept in the saved configuration,
# and on the music bus from the start of the next run in this home.
if [ -n "${VARN_PLAY_SCREENSHOT:-}" ] && [ -z "$MAP" ] &&
  ! grep -qsxE 'set volume_music "?0\.800000012"?' $(find "$(dirname "$log")" -name config.cfg 2>/dev/null) /dev/null; then
  echo "The saved configuration does not hold: set volume_music 0.800000012"
  status=1
fi
if [ -n "$SAVED_MUSIC_VOLUME" ]; then
  if grep -qsF "Volumes: music 0.8," "$log"; then
    echo "The music volume saved by the earlier run is on the music bus from the start"
  else
    echo "The log does not show the saved music volume at the start: Volumes: music 0.8,"
    status=1
  fi
fi
for shot in intro menu menu_later difficulty loading pause resume; do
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
  # The player's ship spawned at the level's "player_spawn" and, once it
  # appeared, took the fighter state of its weapon.
  if [ "$level" = "sample" ]; then
    expected+=("Spaceship state: none -> Spawn" "Spaceship state: Spawn -> Fight1")
    # The pond's water: sample.water read and its 8 x 6 cells simulated.
    expected+=("Water simulation initialised: 8 x 6 cells")
  fi
  for line in "${expected[@]}"; do
    if ! grep -qF -- "$line" "$log"; then
      echo "The log does not show: $line"
      status=1
    fi
  done
fi

if [ -n "${VARN_PLAY_SCREENSHOT:-}" ] && [ -f "$SHOT_DIR/paths.xwd" ] &&
  python3 tools/xwd_to_png.py "$SHOT_DIR/paths.xwd" "$SHOT_DIR/paths.png"; then
  echo "Screenshot of the first wave's path: $SHOT_DIR/paths.png"
  marks="$(area_pixels "$SHOT_DIR/paths.xwd" "$PATH_AREA" magenta)" || marks=-1
  arcs="$(area_pixels "$SHOT_DIR/paths.xwd" "$JUMP_AREA" grey)" || arcs=-1
  echo "The first wave's path in $PATH_AREA: $marks magenta pixels; its jump arcs in $JUMP_AREA: $arcs grey"
  # Reported, not failed: on a loaded machine the loading screen can still
  # cover the level, or the buggies have walked far enough for the ribbon to
  # fade, for the whole window of pictures.
  if ((marks < PATH_MIN_PIXELS)); then
    echo "Note: the first wave's path is not seen on the low ground in this picture"
  elif ((arcs < JUMP_MIN_PIXELS)); then
    echo "Note: the first wave's path shows no jump arc over the ground's edge in this picture"
  fi
fi

if [ -n "${VARN_PLAY_SCREENSHOT:-}" ] && [ "${MAP:-}" = "sample_assault" ] && [ -n "$BOSS_PATH" ]; then
  if [ -f "$SHOT_DIR/boss_path.xwd" ] && python3 tools/xwd_to_png.py "$SHOT_DIR/boss_path.xwd" "$SHOT_DIR/boss_path.png"; then
    red="$(area_pixels "$SHOT_DIR/boss_path.xwd" "$BOSS_PATH_AREA" red)" || red=-1
    echo "Screenshot of the boss's path: $SHOT_DIR/boss_path.png ($red red pixels in $BOSS_PATH_AREA)"
    if ((red < BOSS_PATH_MIN_PIXELS)); then
      echo "The boss's path is not drawn in $BOSS_PATH_AREA"
      status=1
    fi
  else
    echo "No picture of the boss's path: its wave never played"
    status=1
  fi
fi

if [ -n "${VARN_PLAY_SCREENSHOT:-}" ] && [ -n "$LEVEL_PLAYED" ]; then report_world_hud || status=1; fi

if [ -n "${VARN_PLAY_SCREENSHOT:-}" ] && [ -n "$LEVEL_PLAYED" ] && [ -f "$SHOT_DIR/screenshot.xwd" ]; then
  # The level's picture: the lit cube on its ground, in the sun and in shadow.
  python3 tools/xwd_to_png.py "$SHOT_DIR/screenshot.xwd" "$SHOT_DIR/screenshot.png" || status=1
  echo "Screenshot: $SHOT_DIR/screenshot.png"
  read -r cube ground top panel core lit _ < <(level_picture "$SHOT_DIR/screenshot.xwd") || true
  echo "Orange: ${cube:-?} per mille of the window, ground: ${ground:-?} per mille"
  echo "The cube's top near $LEVEL_CUBE_CORNER: ${top:-?} lit orange pixels; the level panel at $LEVEL_PANEL_PIXEL:" \
    "#${panel:-?}"
  echo "The core in $LEVEL_CORE_AREA: ${core:-?} magenta pixels"
  water="$(area_pixels "$SHOT_DIR/screenshot.xwd" "$LEVEL_WATER_AREA" blue)" || water=-1
  echo "The pond in $LEVEL_WATER_AREA: $water blue pixels"
  if [ "${MAP:-sample}" = "sample" ] && ((water < LEVEL_WATER_MIN_PIXELS)); then
    echo "The window does not show the pond's water"
    status=1
  fi
  pine="$(area_pixels "$SHOT_DIR/screenshot.xwd" "$TREE_AREA" pine)" || pine=-1
  echo "The pine at the ground's north-east corner in $TREE_AREA: $pine deep green pixels"
  if [ "${MAP:-sample}" = "sample" ] && ((pine < TREE_MIN_PIXELS)); then
    echo "The window does not show the pine at the ground's north-east corner"
    status=1
  fi
  turret_shots=("$SHOT_DIR/screenshot.xwd")
  for shot in "$SHOT_DIR"/turret_*.xwd; do
    if [ -f "$shot" ]; then turret_shots+=("$shot"); fi
  done
  read -r turret_pose turret_aimed turret_rest turret_shot < <(turret_pose "${turret_shots[@]}") || true
  echo "The outpost's turret: ${turret_pose:-?} (colour distance to the aimed picture ${turret_aimed:-?}, to the one at" \
    "rest ${turret_rest:-?}, in ${turret_shot:-?})"
  # A scripted mission run (tools/play_sample_mission.sh) moves the ship and
  # the camera with it, and the turret follows whatever it targets then: the
  # turret's pose in the last picture is the plain run's check.
  if [ "${MAP:-sample}" = "sample" ] && [ -z "${VARN_PLAY_SCRIPTED:-}" ] && [ "${turret_pose:-}" != aimed ]; then
    echo "The window does not show the outpost's turret turned to its target"
    status=1
  fi
  shadows="$(level_shadows "$SHOT_DIR/screenshot.xwd" "${lit:-000000}" | tr '\n' ' ')" || shadows=""
  echo "Ground in the sun at $LEVEL_LIT_PIXEL: #${lit:-?}; shadowed ground pixels (and how far each object" \
    "stands from its place) for $LEVEL_SHADOWS: ${shadows:-?}"
  money="$(area_pixels "$SHOT_DIR/screenshot.xwd" "$MONEY_BAR_AREA" gold)" || money=-1
  echo "The money bar's full units in $MONEY_BAR_AREA: $money gold pixels"
  if [ "${MAP:-sample}" = "sample" ] && [ "$money" -lt "$MONEY_BAR_MIN_PIXELS" ]; then
    echo "The window does not show the player's money on the HUD"
    status=1
  fi
  if [ "$status" = "0" ] && [ "${MAP:-sample}" = "sample" ]; then
    if [ "${cube:-0}" -lt "$MAP_MIN_CUBE" ] || ((${top:-0} < LEVEL_CUBE_MIN_PIXELS)); then
      echo "The window does not show the level's cube"
      status=1
    elif [ "${ground:-0}" -lt "$MAP_MIN_GROUND" ]; then
      echo "The window does not show the cube's ground"
      status=1
    elif [ "${#panel}" != 6 ] || ! ((16#${panel:4:2} > 16#${panel:0:2} + 8 && 16#${panel:0:2} < 60)); then
      echo "The window does not show the level panel"
      status=1
    elif ! ((${core:-0} >= LEVEL_CORE_MIN_PIXELS)); then
      echo "The window does not show the core at its spawn point"
      status=1
    elif [ "${#lit}" != 6 ] || ! ((16#${lit:2:2} >= 100 && 16#${lit:2:2} > 16#${lit:0:2} && 16#${lit:2:2} > 16#${lit:4:2})); then
      echo "The sun does not light the ground"
      status=1
    else
      # Two words per entry: the shadowed pixels, the object's shift.
      read -r -a shadow_words <<<"$shadows"
      index=0
      for entry in $LEVEL_SHADOWS; do
        pixels="${shadow_words[$index]:--}"
        index=$((index + 2))
        corner="${entry#*:}"
        if [ "$pixels" = "-" ]; then
          echo "The window does not show the ${entry%%:*} object near ${corner%%:*} to look for its shadow beside"
          status=1
        elif ((pixels < ${entry##*:})); then
          echo "No shadow on the ground beside the ${entry%%:*} object: $pixels shadowed pixels ($entry)"
          status=1
        fi
      done
    fi
  fi
fi
# The sample level's short-lived crate: there early, gone 5 s later.
if [ -n "${VARN_PLAY_SCREENSHOT:-}" ] && [ -n "$LEVEL_PLAYED" ] && [ "${MAP:-sample}" = "sample" ] &&
  [ "$RUN_SECONDS" != "0" ]; then
  early=-1
  late=-1
  for shot in crate_early crate_late; do
    if [ -f "$SHOT_DIR/$shot.xwd" ]; then
      python3 tools/xwd_to_png.py "$SHOT_DIR/$shot.xwd" "$SHOT_DIR/$shot.png" || true
      count="$(crate_pixels "$SHOT_DIR/$shot.xwd")" || count=-1
      if [ "$shot" = crate_early ]; then early=$count; else late=$count; fi
    fi
  done
  echo "The short-lived crate in $CRATE_AREA: $early yellow pixels early, $late ${CRATE_LATE_SECONDS} s later"
  if [ "$status" = "0" ]; then
    if ((early < CRATE_MIN_PIXELS)); then
      echo "The level's early picture does not show the short-lived crate"
      status=1
    elif ((late != 0)); then
      echo "The short-lived crate is still there ${CRATE_LATE_SECONDS} s later"
      status=1
    fi
  fi
fi
# The sample level's skinned walker and its exhaust: the log shows the
# walker's walk a tenth of a second in (its animation advances) and the exhaust's
# particles queued for drawing by the level's passes; its scripts ran, and its
# difficulty was applied, and its mission was won.
if [ -n "$LEVEL_PLAYED" ] && [ "${MAP:-sample}" = "sample" ] && [ -f "$log" ] && [ "$RUN_SECONDS" != "0" ]; then
  if ! grep -qE 'Skeleton skinned_walker: walk at [0-9]+\.[0-9]+ s' "$log"; then
    echo "The log does not show the skinned walker's walk advancing"
    status=1
  fi
  if ! grep -qE 'Particle system exhaust_[a-z_]*[0-9]+ queued for drawing: [1-9][0-9]* points' "$log"; then
    echo "The log does not show the exhaust's particles drawn"
    status=1
  fi
  # The sample level's scripts ran: the beacon's script object was made and
  # started, and the global message it sent came back to its handler; the
  # falling cube came into the trigger's box and the trigger's script heard
  # of it. Their output is the log's "LuaMsg" lines; a Lua error in them fails
  # the run.
  for pattern in 'LuaMsg \( [0-9]+ \) : beacon is up' 'LuaMsg \( [0-9]+ \) : beacon heard the call of [0-9]+' \
    'LuaMsg \( [0-9]+ \) : trigger found [0-9]+'; do
    if ! grep -qE -- "$pattern" "$log"; then
      echo "The log does not show the sample scripts' line: $pattern"
      status=1
    fi
  done
  # The sentry's script: made and started once a load of the mission (one
  # "init" line each; a run that takes the mission up again from its
  # checkpoint loads it twice), its state machine entered the blueprint's
  # initial state right after, and its timer, stepped with the machine,
  # later turned it to "alert".
  inits=$(grep -cE 'LuaMsg \( [0-9]+ \) : sentry init' "$log" || true)
  loads=$(grep -c 'GameplayState: mission ' "$log" || true)
  if [ "$loads" -lt 1 ]; then loads=1; fi
  if [ "$inits" != "$loads" ]; then
    echo "The log shows the sentry's init $inits times, not once for each of the mission's $loads loads"
    status=1
  fi
  for pattern in 'LuaMsg \( [0-9]+ \) : sentry state watch' 'LuaMsg \( [0-9]+ \) : sentry leaves watch after 3 ticks' \
    'LuaMsg \( [0-9]+ \) : sentry state alert'; do
    if ! grep -qE -- "$pattern" "$log"; then
      echo "The log does not show the sentry's line: $pattern"
      status=1
    fi
  done
  if ! grep -E 'LuaMsg \( [0-9]+ \) : sentry' "$log" | sed 's/.*) : //' | tr '\n' '|' |
    grep -qF 'sentry init|sentry state watch|sentry leaves watch after 3 ticks|sentry state alert|'; then
    echo "The log does not show the sentry's steps in their order"
    status=1
  fi
  # The outpost's turrets: their script started their aiming, and each of
  # the two came to aim at the first type of its list ("air_unit|ground_unit")
  # that has a unit in its reach: no enemy air unit is near at the start, so
  # the practice target, a ground unit.
  aimed="$(grep -oE 'LuaMsg \( [0-9]+ \) : OnTurretOnAim sample_turret_head at [0-9]+ \(ground_unit\)' "$log" |
    sed 's/^LuaMsg ( \([0-9]*\) ).*/\1/' | sort -u | wc -l)" || aimed=0
  if ((aimed < 2)); then
    echo "The log does not show both outpost turrets' OnTurretOnAim at a ground unit ($aimed turrets)"
    status=1
  fi
  # The practice range struck its dummy down through the damage service, and
  # the kill paid the player the dummy's money.
  for pattern in 'LuaMsg \( [0-9]+ \) : practice range strikes dummy [0-9]+' \
    'LuaMsg \( [0-9]+ \) : practice range: the kill paid [1-9]'; do
    if ! grep -qE -- "$pattern" "$log"; then
      echo "The log does not show the practice range's line: $pattern"
      status=1
    fi
  done
  # The mission flow ran from its start into its first ground wave.
  for line in "[ENTER] MissionStart default" "[EXIT] MissionStart default" "[ENTER] WaveGround first_wave"; do
    if ! grep -qF -- "$line" "$log"; then
      echo "The log does not show the sample mission's line: $line"
      status=1
    fi
  done
  # The start's script asked the HUD for the briefing: its window ducked
  # the background sound while it showed, and the script heard its end.
  for line in "LuaMsg : The sample mission's briefing is on the radio" "BackgroundSoundOverrider::Enable" \
    "BackgroundSoundOverrider::Disable" "LuaMsg : The radio dialog DIALOG/sample_briefing has ended"; do
    if ! grep -qF -- "$line" "$log"; then
      echo "The log does not show the sample mission's briefing line: $line"
      status=1
    fi
  done
  if grep -q 'LUA SCRIPT: scripts/game/' "$log"; then
    echo "The log shows Lua errors of the sample scripts:"
    grep -A 2 'LUA SCRIPT: scripts/game/' "$log" | head -n 6
    status=1
  fi
  # The physics trigger across the cube's fall: the contact callback's enter
  # (1) and leave (4) of one object reached its script, with stays between.
  entered="$(grep -oE 'LuaMsg \( [0-9]+ \) : physics trigger 1 [0-9]+$' "$log" | head -n 1 | sed 's/.* //')" || entered=""
  if [ -z "$entered" ]; then
    echo "The log does not show the physics trigger's line: physics trigger 1 <object>"
    status=1
  elif ! grep -qE "LuaMsg \( [0-9]+ \) : physics trigger 4 $entered after [1-9][0-9]* stays" "$log"; then
    echo "The log does not show the physics trigger's line: physics trigger 4 $entered after <n> stays"
    status=1
  fi
  grep -E 'LuaMsg \( [0-9]+ \) : (beacon|trigger|physics trigger|sentry)' "$log" | head -n 9 || true
  # The buoy on the pond floats: the water says once a second how it rides
  # the waves.
  if ! grep -qE 'Water: the floating object [0-9]+ (rises|sinks) on the waves' "$log"; then
    echo "The log does not show the buoy floating on the pond's waves"
    status=1
  fi
  # The difficulty: the sample's difficulty files were read and the configured
  # one ("normal") was applied to the level's world when the mission started.
  if ! grep -qF 'Difficulty "normal" applied to the world of mission "sample"' "$log"; then
    echo "The log does not show the difficulty \"normal\" applied to the sample level's world"
    status=1
  fi
fi
# The game's file system: "startup" mounted from data/data_engine and
# data/data_startup (with the engine's pack), "General" from data/data.
if [ -f "$log" ] && [ "$RUN_SECONDS" != "0" ]; then
  for mount in "group startup mounted from .*/data_engine,.*/data_startup," \
    "group startup mounted from .*/packs/engine/engine\.zip," "group General mounted from .*/data,"; do
    if ! grep -qE -- "Vfs: $mount" "$log"; then
      echo "The log does not show the mount: $mount"
      status=1
    fi
  done
  grep -oE 'Vfs: group (startup|General) mounted' "$log" | head -n 2 || true
  # The menu's world and the level's read the game's collision matrix whole.
  if grep -q 'Error: collision matrix' "$log"; then
    echo "The log shows errors of the collision matrix:"
    grep 'Error: collision matrix' "$log" | head -n 3
    status=1
  fi
  # The campaigns: the sample's campaign files and the story's patch were
  # read, every mission's board registered, and the signed-in player's story
  # progress patched.
  for line in "Campaign file [^ ]*main_story\.campaign \(group General\): campaign main_story, 2 missions" \
    "Campaign file [^ ]*main_story_multiplayer\.campaign \(group General\): campaign main_story_multiplayer, 2 missions" \
    "Campaign file [^ ]*main_survival\.campaign \(group General\): campaign main_survival, 1 missions" \
    "Campaign patch file [^ ]*main_story\.campatch \(group General\): campaign main_story, 4 missions" \
    "Leaderboard registered : main_story_sample$" "Leaderboard registered : main_story_multiplayer_sample_assault$" \
    "Leaderboard registered : main_survival_sample_survival$"; do
    if ! grep -qE -- "$line" "$log"; then
      echo "The log does not show: $line"
      status=1
    fi
  done
  if [ -z "$MAP" ] && ! grep -qE "Patching campaign : main_story$|Campaign is already patched : main_story$" "$log"; then
    echo "The log does not show the story's patch applied to the player's progress"
    status=1
  fi
  grep -oE '(Campaign (patch )?file [^ ]+|Leaderboard registered : [a-z_]+|Patching campaign : [a-z_]+)' \
    "$log" | head -n 10 || true
fi
# The saves: the whole way played stored the signed-in user's "playerinfo"
# and "config" as the mission began; a short second run in the same home
# signs the user in and reads both back (its log is kept apart).
if [ "$status" = "0" ] && [ -z "$MAP" ] && [ -n "${VARN_PLAY_SCREENSHOT:-}" ] && [ "$RUN_SECONDS" != "0" ]; then
  saves="$(dirname "$log")"
  if ! grep -qF "ListenServerState: progress saves stored" "$log"; then
    echo "The log does not show: ListenServerState: progress saves stored"
    status=1
  fi
  for file in playerinfo/player_info playerinfo/campaign_list config/config.cfg; do
    if [ ! "$saves/$file" -nt "$SHOT_DIR/first_run_start" ]; then
      echo "The run did not save $saves/$file"
      status=1
    fi
  done
  cp "$log" "$SHOT_DIR/first_run_log.txt"
  rm -f "$log"
  (
    cd data/bin
    SDL_AUDIODRIVER=dummy "$EXE" >/dev/null 2>&1 &
    pid=$!
    wait_for_log "SignInState: save package playerinfo of" || true
    wait_for_log "SignInState: save package config of" || true
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid"
  ) || { echo "The second run exited with status $?"; status=1; }
  for package in playerinfo config; do
    line="$(grep -oE "SignInState: save package $package of .* loaded, [0-9]+ streams" "$log" | head -n 1 || true)"
    echo "Second run: ${line:-no load of $package}"
    if ! [[ "$line" =~ loaded,\ [1-9][0-9]*\ streams ]]; then
      echo "The second run did not read back the saved \"$package\""
      status=1
    fi
  done
  # The key bound in the controls on the way is in the "playerinfo" the
  # second run read: the keyboard's J (74) moves left (1).
  if grep -qF "ControlsScreen: gui/menu/controls_move_ship_left bound to key 74" "$SHOT_DIR/first_run_log.txt"; then
    if grep -B6 -F 'key "74"' "$saves/playerinfo/player_info" | grep -qF 'int "1"'; then
      echo "Second run: its \"playerinfo\" binds move left to J, as the controls confirmed"
    else
      echo "The second run's \"playerinfo\" does not hold the binding confirmed in the controls (J moves left)"
      status=1
    fi
  fi
  # "playerinfo": the player, the two lists and one stream per campaign of
  # the sample's data.
  # The confirmed music volume is on the music bus from the start.
  if grep -qF "Volumes: music 0.8," "$log"; then
    echo "Second run: the music bus starts at the music volume confirmed in the settings, 0.8"
  else
    echo "The second run's log does not show the confirmed music volume: Volumes: music 0.8,"
    status=1
  fi
  if ! grep -qE "SignInState: save package playerinfo of .* loaded, 6 streams" "$log"; then
    echo "The second run's \"playerinfo\" does not hold a stream per campaign (3 and 3 campaigns)"
    status=1
  fi
  echo "Log of the first run: $SHOT_DIR/first_run_log.txt"
fi
exit $status
