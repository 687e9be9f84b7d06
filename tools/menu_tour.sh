#!/usr/bin/env bash
# The menu tour: plays the game's menus by keyboard, mouse and pad as a
# player would and checks each stop by a screenshot and the GUI tree:
# tools/menu_tour.sh [script...] (every tools/menu_tour/*.steps by default).
#
# The game is built as ./play.sh builds it, then runs as ./play.sh runs it,
# on a virtual screen when there is no display, in a fresh temporary home
# per script: its log starts empty, its configuration holds only what the
# script's "config" lines put into its developer.cfg. A virtual pad is
# plugged in through a named pipe of that home ("dev_virtual_pad"), F12 asks
# the menus for their GUI tree ("gui_tree_dump" into "dev_gui_tree_file").
# The steps of a script run in order, one a line ("#" starts a comment):
#
#   config <line>           a line of developer.cfg (set before the game starts)
#   map <level>             as the first step: the game starts on that level
#                           (./play.sh map=<level>) instead of the menus
#   wait <seconds> <text>   the log shows a line holding <text>, after the
#                           line the step before found, within <seconds>
#   press <key> [<selection>]
#                           xdotool presses the key (an X key name)
#   pad <button> [<selection>]
#                           the pad's button ("a", "b", "dpdown", "start",
#                           ...) pressed and let go; the next step waits
#                           until the pad has logged the release
#   hold <key> <seconds>    xdotool holds the key down that long of the
#                           game's clock (hold_for in tools/play_common.sh)
#   down <key>, up <key>    xdotool presses the key down, or lets it go
#                           (the steps between run with the key held)
#   axis <axis> <value>     the pad's axis ("righttrigger", "leftx", ...)
#                           set to the value (-32768 to 32767) and held
#                           there until a later axis step sets it again;
#                           the next step waits until the pad has logged it
#                           (the pad's axes span the whole range: a trigger
#                           at rest is -32768, and 0 holds it half down)
#   mouse <x> <y>           the pointer moves there (screen pixels)
#   click <x> <y>           the pointer moves there and clicks
#                           (a press, a pad button or a click waits until
#                           the game has taken its input twice since the
#                           last one, by the frame count it keeps in
#                           "dev_frame_file": the menus take one press of a
#                           key a frame, and a second press that met the
#                           first in one frame would be lost)
#                           With a <selection>, a press steps through a
#                           screen by the menus' log: the step waits for
#                           the selection the press makes ("Menu selection:
#                           <screen> <path>", the path <selection> or
#                           ending in ".<selection>"). A press that no
#                           screen took (no "GUI input: ... pressed" line
#                           for its device) is sent again; one that was
#                           taken and made no such selection fails the
#                           step. The pad's press and release go in one
#                           write here, which the pad sets at two reads in
#                           a row: no key repeat, however slow the frames.
#   sleep <seconds>         lets the game run
#   shot <name> <screen> [<x>,<y>,<width>,<height>,<colour>,<count>]...
#                           a screenshot and the GUI tree, kept as
#                           build/<preset>/tour_<script>_<name>.png and
#                           .json; the tree's shown screen must be <screen>,
#                           and each box must show at least <count> pixels of
#                           the colour (red, green, blue or yellow, see
#                           colour_pixels in tools/play_common.sh; grey, light
#                           grey or white as text shows, see area_pixels
#                           there; "config" lines are read by read_step_file
#                           there); both are taken again until they hold,
#                           for at most SHOT_SECONDS (a screen is drawn some
#                           frames after the log names it)
#   picture <name> [<x>,<y>,<width>,<height>,<colour>,<count>]...
#                           the screenshot and its boxes alone: no F12, for
#                           a screen that any key ends (a movie); taken
#                           again until the boxes show, for at most 8 s
#   workshop <id>           another player publishes the item <id> of the
#                           catalogue tests/data/workshop/workshop: its folder
#                           is put into the local store's workshop/
#   subscribed <id>         as the first steps (after "map"): the player had
#                           subscribed to the catalogue's item <id> before
#                           the game starts: it is published and the store's
#                           workshop state names it subscribed, so the game
#                           installs it as it starts
#
# The run exits 0 only when every step of every script passed; otherwise it
# names the first step that failed in each script.
#
# With VARN_PLAY_OWN_SCREEN=1 the tour starts a virtual X server of its own
# and plays there, whatever DISPLAY says: the tests run each script so, side
# by side, each with its own keyboard focus and screen to read back.
set -euo pipefail
cd "$(dirname "$0")/.."

PRESET="${VARN_PRESET:-dev}"
TOOLS_DIR="$PWD/tools"
XVFB_SCREEN="1280x720x24"
STAGE_TIMEOUT=40
# How long a shot is taken again until its screen and boxes hold.
SHOT_SECONDS=30
# How long the game may take to run the frames after a press.
FRAME_SECONDS=120

scripts=("$@")
if [ "${#scripts[@]}" = 0 ]; then
  scripts=("$TOOLS_DIR"/menu_tour/*.steps)
fi
for script in "${scripts[@]}"; do
  if [ ! -f "$script" ]; then
    echo "No tour script $script" >&2
    exit 2
  fi
done

source tools/play_common.sh
SHOT_DIR="$(preset_build_dir)"
if [ -z "${VARN_PLAY_RUN_ONLY:-}" ]; then
  play_build
  play_on_virtual_screen "$0" "$@"
fi

if [ -n "${VARN_PLAY_OWN_SCREEN:-}" ]; then
  trap end_own_screen EXIT
  start_own_screen
fi

# One script: its own game in its own home. Sets the caller's status.
tour_script() {
  local script="$1" name
  name="$(basename "$script" .steps)"
  local home
  home="$(mktemp -d "${TMPDIR:-/tmp}/zentaph-tour.XXXXXX")"
  (
    use_game_home "$home"
    export ZENTAPH_STOP_FILE="$home/stop"
    export ZENTAPH_RUN_SECONDS="${ZENTAPH_RUN_SECONDS:-900}"
    export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
    log="$(game_log_path)"
    local config_dir tree pad
    config_dir="$(dirname "$log")/config"
    tree="$home/gui_tree.json"
    pad="$home/pad"
    frames="$home/frames"
    mkdir -p "$config_dir"
    mkfifo "$pad"
    # Held open for writing through the whole run: the game's reads never
    # see the pipe's end.
    exec 9<>"$pad"
    {
      echo "set dev_virtual_pad \"$pad\""
      echo "set dev_gui_tree_file \"$tree\""
      echo "set dev_frame_file \"$frames\""
      echo "bind f12 gui_tree_dump"
    } >>"$config_dir/developer.cfg"

    read_step_file "$script" "$config_dir/developer.cfg"

    local -a play_args=()
    if [ "${#step_lines[@]}" != 0 ] && [ "${step_lines[0]%% *}" = map ]; then
      play_args=("map=${step_lines[0]#map }")
      step_lines=("${step_lines[@]:1}")
      step_numbers=("${step_numbers[@]:1}")
    fi
    local -a subscribed=()
    while [ "${#step_lines[@]}" != 0 ] && [ "${step_lines[0]%% *}" = subscribed ]; do
      subscribed+=("${step_lines[0]#subscribed }")
      step_lines=("${step_lines[@]:1}")
      step_numbers=("${step_numbers[@]:1}")
    done
    if [ "${#subscribed[@]}" != 0 ]; then
      tour_subscribed_items "${subscribed[@]}" || exit 1
    fi
    echo "Tour $name in the home $home"
    # play.sh's own files (the threads seen, its marks) stay in the home:
    # tours that run side by side share build/<preset>.
    mkdir -p "$home/play"
    VARN_PLAY_RUN_ONLY=1 VARN_PLAY_SHOT_DIR="$home/play" ./play.sh "${play_args[@]}" \
      >"$SHOT_DIR/tour_$name.play.txt" 2>&1 &
    local play_pid=$!
    found_at=0
    local failed="" i verb rest
    local line
    for i in "${!step_lines[@]}"; do
      line="${step_lines[$i]}"
      verb="${line%% *}"
      rest=""
      [ "$verb" != "$line" ] && rest="${line#* }"
      if ! tour_step "$verb" "$rest"; then
        failed="Tour $name, step ${step_numbers[$i]} failed: $line"
        break
      fi
      echo "Tour $name, step ${step_numbers[$i]}: $line"
    done
    touch "$ZENTAPH_STOP_FILE"
    local play_status=0
    wait "$play_pid" || play_status=$?
    exec 9>&-
    if [ -f "$log" ]; then cp "$log" "$SHOT_DIR/tour_$name.log.txt"; fi
    rm -f "$SHOT_DIR/tour_${name}_"*.xwd
    echo "Log: $SHOT_DIR/tour_$name.log.txt; play.sh's output: $SHOT_DIR/tour_$name.play.txt"
    if [ -n "$failed" ]; then
      echo "$failed"
      exit 1
    fi
    if [ "$play_status" != "0" ]; then
      echo "Tour $name: play.sh failed (status $play_status); its output:"
      tail -n 25 "$SHOT_DIR/tour_$name.play.txt"
      exit 1
    fi
    echo "Tour $name: every step passed"
  ) || status=1
  rm -rf "$home"
}

# One step; false when it failed (the reason on the output).
tour_step() {
  local verb="$1" rest="$2"
  case "$verb" in
    wait)
      local seconds="${rest%% *}" text="${rest#* }"
      if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$text" = "$rest" ]; then
        echo "not \"wait <seconds> <text>\""
        return 1
      fi
      wait_for_step_line "$seconds" "$text" || { echo "no log line \"$text\" within $seconds s"; return 1; }
      ;;
    press | pad)
      local what="${rest%% *}" selection=""
      [ "$what" != "$rest" ] && selection="${rest#* }"
      if [ "$verb" = press ] && ! [[ "$what" =~ ^[A-Za-z0-9_+]+$ ]]; then
        echo "not \"press <key> [<selection>]\""
        return 1
      fi
      if [ "$verb" = pad ] && ! [[ "$what" =~ ^[a-z]+$ ]]; then
        echo "not \"pad <button> [<selection>]\""
        return 1
      fi
      if ! [[ "$selection" =~ ^[A-Za-z0-9_./-]*$ ]]; then
        echo "the selection \"$selection\" is no node path"
        return 1
      fi
      if [ -n "$selection" ]; then
        press_to_select "$verb" "$what" "$selection"
        return
      fi
      pace_input || return 1
      if [ "$verb" = press ]; then
        xdotool key -- "$what" || return 1
      else
        # Held briefly: long enough for a frame to see it. A direction
        # held past the menus' key repeat would repeat: those step with
        # a selection (above).
        local from
        from="$(log_lines)"
        echo "$what 1" >&9
        sleep 0.12
        echo "$what 0" >&9
        wait_for_pad_value "$what" 0 "$from" || return 1
      fi
      note_input
      ;;
    hold)
      local key="${rest%% *}" held="${rest#* }"
      if ! [[ "$key" =~ ^[A-Za-z0-9_]+$ && "$held" =~ ^[0-9]+(\.[0-9]+)?$ ]]; then
        echo "not \"hold <key> <seconds>\""
        return 1
      fi
      xdotool keydown -- "$key" || return 1
      hold_for "$held"
      xdotool keyup -- "$key" || return 1
      ;;
    down | up)
      [[ "$rest" =~ ^[A-Za-z0-9_]+$ ]] || { echo "not \"$verb <key>\""; return 1; }
      xdotool "key$verb" -- "$rest" || return 1
      ;;
    axis)
      local axis="${rest%% *}" value="${rest#* }" from
      if ! [[ "$axis" =~ ^[a-z]+$ && "$value" =~ ^-?[0-9]+$ ]]; then
        echo "not \"axis <axis> <value>\""
        return 1
      fi
      from="$(log_lines)"
      echo "$axis $value" >&9
      wait_for_pad_value "$axis" "$value" "$from" || return 1
      ;;
    mouse | click)
      local x="${rest%% *}" y="${rest#* }"
      [[ "$x" =~ ^[0-9]+$ && "$y" =~ ^[0-9]+$ ]] || { echo "not \"$verb <x> <y>\""; return 1; }
      xdotool mousemove -- "$x" "$y"
      if [ "$verb" = click ]; then
        pace_input || return 1
        sleep 0.3
        xdotool click 1
        note_input
      fi
      ;;
    sleep)
      [[ "$rest" =~ ^[0-9]+(\.[0-9]+)?$ ]] || { echo "not \"sleep <seconds>\""; return 1; }
      sleep "$rest"
      ;;
    shot) tour_shot $rest ;;
    workshop) tour_workshop_item "$rest" ;;
    picture) tour_picture $rest ;;
    *)
      echo "not a step"
      return 1
      ;;
  esac
}

# wait_for_pad_value <control> <value> <line count>: the pad has logged
# setting the button or axis to the value (0: a button's release) after
# that many lines of the log.
wait_for_pad_value() {
  local deadline=$((SECONDS + FRAME_SECONDS))
  until log_after "$3" | grep -q -- "Virtual pad: $1 $2\$"; do
    if ((SECONDS >= deadline)); then
      echo "the pad did not set $1 to $2 within $FRAME_SECONDS s"
      return 1
    fi
    sleep 0.02
  done
}

# workshop <id>: the catalogue's item, published into the game's store.
tour_workshop_item() {
  local id="$1" source="$PWD/tests/data/workshop/workshop/$1"
  if ! [[ "$id" =~ ^[0-9]+$ ]] || [ ! -d "$source" ]; then
    echo "not \"workshop <id>\" of tests/data/workshop/workshop"
    return 1
  fi
  local store
  store="$(dirname "$(game_log_path)")/store/workshop"
  mkdir -p "$store" && cp -r "$source" "$store/$id"
}

# subscribed <id>...: the catalogue's items published and subscribed to in
# the game's store before the game starts.
tour_subscribed_items() {
  local id state=""
  for id in "$@"; do
    tour_workshop_item "$id" || return 1
    state+=" $id \"1\""
  done
  local store
  store="$(dirname "$(game_log_path)")/store"
  echo "subscribed {$state }" >"$store/workshop.kvp"
}

# picture <name> [box...]: the screenshot and its boxes.
tour_picture() {
  local shot="${1:-}"
  if ! [[ "$shot" =~ ^[A-Za-z0-9_-]+$ ]]; then
    echo "not \"picture <name> [<x>,<y>,<width>,<height>,<colour>,<count>]...\""
    return 1
  fi
  shift
  local file="$SHOT_DIR/tour_${name}_$shot" deadline=$((SECONDS + 8)) report
  # A movie's first frames can come late on a loaded machine: the picture
  # is taken again until its boxes show or 8 s have gone.
  while true; do
    take_screenshot "$file" || return 1
    if report="$(check_boxes "$file" "$@")"; then break; fi
    if ((SECONDS >= deadline)); then
      echo "$report"
      return 1
    fi
    sleep 0.5
  done
  echo "Screenshot $file.png"
}

take_screenshot() {
  if ! xwd -root -silent -out "$1.xwd" || ! python3 "$TOOLS_DIR/xwd_to_png.py" "$1.xwd" "$1.png"; then
    echo "no screenshot"
    return 1
  fi
}

# check_boxes <file> [box...]: each box of the screenshot shows its colour.
check_boxes() {
  local file="$1" box count
  shift
  for box in "$@"; do
    local -a b
    IFS=, read -r -a b <<<"$box"
    if [ "${#b[@]}" != 6 ] || ! [[ "${b[0]}${b[1]}${b[2]}${b[3]}${b[5]}" =~ ^[0-9]+$ ]] ||
      ! [[ "${b[4]}" =~ ^(red|green|blue|yellow|grey)$ ]]; then
      echo "the box \"$box\" is not <x>,<y>,<width>,<height>,<colour>,<count>"
      return 1
    fi
    if [ "${b[4]}" = grey ]; then
      # Light grey or white: text, such as a subtitle line.
      count="$(area_pixels "$file.xwd" "${b[0]},${b[1]},$((b[0] + b[2] - 1)),$((b[1] + b[3] - 1))" grey)" ||
        { echo "the screenshot does not read"; return 1; }
    else
      count="$(colour_pixels "$file.xwd" "${b[@]:0:5}")" || { echo "the screenshot does not read"; return 1; }
    fi
    if ((count < b[5])); then
      echo "$count ${b[4]} pixels in $box, fewer than ${b[5]} ($file.png)"
      return 1
    fi
  done
}

# shot <name> <screen> [box...]: the picture, the tree and their checks,
# taken again until both hold or SHOT_SECONDS have gone.
tour_shot() {
  local shot="${1:-}" screen="${2:-}"
  if ! [[ "$shot" =~ ^[A-Za-z0-9_-]+$ ]] || [ -z "$screen" ]; then
    echo "not \"shot <name> <screen> [<x>,<y>,<width>,<height>,<colour>,<count>]...\""
    return 1
  fi
  shift 2
  local file="$SHOT_DIR/tour_${name}_$shot" deadline=$((SECONDS + SHOT_SECONDS)) report
  while ! report="$(shot_holds "$file" "$screen" "$@")"; do
    if ((SECONDS >= deadline)); then
      python3 "$TOOLS_DIR/xwd_to_png.py" "$file.xwd" "$file.png" 2>/dev/null || true
      echo "$report"
      return 1
    fi
    sleep 0.3
  done
  python3 "$TOOLS_DIR/xwd_to_png.py" "$file.xwd" "$file.png" || { echo "no screenshot"; return 1; }
  echo "Screenshot $file.png, GUI tree $file.json"
}

# shot_holds <file> <screen> [box...]: one screenshot and, once its boxes
# show, the GUI tree; true when the tree shows <screen>.
shot_holds() {
  local file="$1" screen="$2"
  shift 2
  xwd -root -silent -out "$file.xwd" || { echo "no screenshot"; return 1; }
  check_boxes "$file" "$@" || return 1
  rm -f "$tree"
  xdotool key F12
  local deadline=$((SECONDS + 15))
  while [ ! -f "$tree" ]; do
    if ((SECONDS >= deadline)); then
      echo "the menu wrote no GUI tree"
      return 1
    fi
    sleep 0.2
  done
  cp "$tree" "$file.json"
  local shown
  shown="$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1])).get("screen", ""))' "$file.json")"
  if [ "$shown" != "$screen" ]; then
    echo "the screen shown is \"$shown\", not \"$screen\" ($file.png)"
    return 1
  fi
}

status=0
for script in "${scripts[@]}"; do
  tour_script "$script"
done
exit $status
