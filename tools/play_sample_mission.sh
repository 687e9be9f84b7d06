#!/usr/bin/env bash
# Plays a level of the sample data by its steps and checks what the game
# does: tools/play_sample_mission.sh [level] (the level "sample" by default).
#
# The game is built as ./play.sh builds it (in your own home, with its
# compile cache), then runs as "./play.sh map=<level>" runs it, on a virtual
# screen when there is no display, with play.sh's screenshot and level
# checks, but in a fresh temporary home: its log starts empty and its
# configuration package "config" holds only what the steps put into its
# developer.cfg. Meanwhile the steps of tools/sample_missions/<level>.steps
# run in order, one a line ("#" starts a comment):
#
#   config <line>            a line of developer.cfg (set before the game starts)
#   level <level>            the level the steps play, when the steps file's
#                            name is not the level's (another run of a level:
#                            tools/sample_missions/sample_lost.steps plays
#                            "sample"); its pictures and log keep the run's
#                            name
#   wait <seconds> <text>    the log shows a line holding <text>, after the
#   expect <seconds> <text>    line the step before found, within <seconds>;
#                            "<text> || <text>" takes a line holding either
#   repeats <seconds> <text> the log shows a line holding <text> after the
#                            line the step before found, within <seconds>,
#                            and what follows <text> on it is what followed
#                            it on the last such line up to there (a value
#                            the game saved and read back)
#   times <count> <seconds> <text>
#                            <count> lines holding <text> more, one after
#                            another, each within <seconds> of the one
#                            before (so many hits, however slowly they
#                            come)
#   logged <seconds> <text>  the log shows a line holding <text> anywhere,
#                            within <seconds> ("<text> || <text>" as
#                            above); the next wait or expect still
#                            searches after the line found before
#   anew <seconds> <text>    a line holding <text> comes to the log after
#                            this step began, within <seconds> (what the
#                            game does right now, for a picture of it: an
#                            older line may tell of what is over); the next
#                            wait or expect still searches after the line
#                            found before
#   holds <seconds> <file> <text>
#                            the file of the game's folder (beside its log;
#                            a relative path, such as store/stats.kvp) holds
#                            <text> within <seconds>, its lines read as one
#                            (each run of white space a single space)
#   pictured <seconds>       play.sh has taken its pictures of the level
#                            (its level and crate checks), within <seconds>
#   press <key>              xdotool presses the key (an X key name)
#   hold <key> <seconds>     xdotool holds the key down that long
#   down <key>, up <key>     xdotool presses the key down, or lets it go
#                            (the steps between run with the key held)
#   mouse <x> <y>            xdotool moves the pointer there (screen pixels)
#   fly <seconds> <x> <y> <within>
#                            flies the ship by its keys (w and s north and
#                            south, d and a east and west: a level whose
#                            camera looks north) until the log's last line
#                            of where it stands ("Spaceship N: ... at (x,
#                            y, z)": its state's or its stop's) lies within
#                            <within> units of (x, y), within <seconds>:
#                            one key at a time, for the longer way first,
#                            each hold as long as the way asks, then the
#                            ship's stop line is waited for and read; the
#                            same reach at any frame rate
#   again <every> <seconds> <text>
#                            runs the step before (a press, hold, down, up
#                            or mouse step) again every <every> seconds
#                            until the log shows a line holding <text>,
#                            after the line found before, within <seconds>
#                            (for what the game takes only once it is
#                            ready: a key it reads from some state on, a
#                            unit that comes late)
#   when <text> ... end      the steps up to the matching "end" run only
#   unless <text> ... end      when the log shows (or, for unless, does not
#                            show) a line holding <text> anywhere (either
#                            text of "<text> || <text>"), at once,
#                            without waiting: the player looks at what
#                            stands (a tower that may have fallen) and plays
#                            on from there; blocks nest
#   sleep <seconds>          lets the game run
#   window <seconds>         lets the game run that long as a measurement's
#                            window: the file ZENTAPH_FRAME_STATS_FILE names
#                            (when set; tools/measure_fps.sh --fight sets it)
#                            exists meanwhile, and the game's frame
#                            statistics cover only those frames
#   shot <name>              a screenshot, build/<preset>/mission_<level>_<name>.png
#   pixels <name> <x> <y> <width> <height> <red|green|blue|yellow|cyan|black>[:<margin>] <count>
#                            the screenshot <name> shows at least <count>
#                            pixels of that colour in the box: the channel
#                            exceeds each of the other two by 40, or by the
#                            margin given (yellow: red and green each exceed
#                            blue so and lie within 40 of each other; cyan
#                            the same with green and blue over red; black:
#                            every channel below the margin); right
#                            after its shot, the picture is taken again
#                            until it holds, for at most PIXELS_SECONDS
#   differ <name> <name> <x> <y> <width> <height> <count>
#                            at least <count> pixels in the box differ
#                            between the two screenshots (a channel more
#                            than 40 apart)
#
# "wait" is for what a step needs before it can go on, "expect" for what the
# level must do; either fails the run when its line does not come. The run
# exits 0 only when every step and every check of play.sh passed; otherwise
# it names the first step that failed.
#
# With VARN_PLAY_OWN_SCREEN=1 the run starts a virtual X server of its own
# and plays there, whatever DISPLAY says (the tests run each level so).
set -euo pipefail
cd "$(dirname "$0")/.."

PRESET="${VARN_PRESET:-dev}"
TOOLS_DIR="$PWD/tools"
XVFB_SCREEN="1280x720x24"
STAGE_TIMEOUT=40
# How long a pixels step right after its shot takes the picture again.
PIXELS_SECONDS=10
LEVEL="${1:-sample}"
# VARN_MISSION_STEPS names another steps file for the level (to try steps).
STEPS="${VARN_MISSION_STEPS:-$TOOLS_DIR/sample_missions/$LEVEL.steps}"
# At most this long (a slow virtual screen slows the game down; a show may
# wait for a second wave, as the mission tests do); play.sh ends the game
# once the steps are done (ZENTAPH_STOP_FILE) or then.
export ZENTAPH_RUN_SECONDS="${ZENTAPH_RUN_SECONDS:-1100}"

if [ ! -f "$STEPS" ]; then
  echo "No steps for the level \"$LEVEL\": $STEPS does not exist" >&2
  exit 2
fi

source tools/play_common.sh
SHOT_DIR="$(preset_build_dir)"
# The file in which play.sh has the game count its frames and show its clock
# (the held keys wait on the clock: hold_for in tools/play_common.sh).
frames="$SHOT_DIR/frames"
if [ -z "${VARN_PLAY_RUN_ONLY:-}" ]; then
  play_build
  play_on_virtual_screen "$0" "$@"
fi

GAME_HOME=""
cleanup() {
  if [ -n "$GAME_HOME" ]; then rm -rf "$GAME_HOME"; fi
  end_own_screen
}
trap cleanup EXIT
# On a virtual screen of its own play.sh takes its pictures as on the one
# above.
if [ -n "${VARN_PLAY_OWN_SCREEN:-}" ]; then
  export VARN_PLAY_SCREENSHOT=1
  start_own_screen
fi

# The fresh home; the user's own stays untouched.
GAME_HOME="$(mktemp -d "${TMPDIR:-/tmp}/zentaph-mission.XXXXXX")"
use_game_home "$GAME_HOME"
export ZENTAPH_STOP_FILE="$GAME_HOME/stop"
export VARN_PLAY_PICTURES_TAKEN="$GAME_HOME/pictures_taken"
log="$(game_log_path)"
config_dir="$(dirname "$log")/config"
mkdir -p "$config_dir"

# The steps, with their line numbers for the report.
read_step_file "$STEPS" "$config_dir/developer.cfg"
# The level to play: the run's own name unless a "level" line names one.
MAP="$LEVEL"
for i in "${!step_lines[@]}"; do
  if [ "${step_lines[$i]%% *}" = "level" ]; then MAP="${step_lines[$i]#level }"; fi
done

# The log's line number of the last line a step found (wait_for_step_line
# and colour_pixels come from tools/play_common.sh).
found_at=0

# Where the log last showed the player's ship standing, "<x> <y>" (empty
# before any such line): the line of the state it entered or of its stop.
ship_place() {
  grep -E 'Spaceship [0-9]+: .* at \(-?[0-9.]+, -?[0-9.]+, ' "$log" 2>/dev/null | tail -n 1 |
    sed -E 's/.* at \((-?[0-9.]+), (-?[0-9.]+), .*/\1 \2/' || true
}

# fly_ship <seconds> <x> <y> <within>: holds one key of the ship's after the
# other, each for the time its way asks (top speed 8 a second; a short hold
# that did not move the ship is held twice as long the next time), reading
# after each hold the ship's stop line, until the ship stands within reach
# of the place. fly_report tells where it stands, or why it failed.
fly_report=""
fly_ship() {
  local deadline=$((SECONDS + $1)) tx="$2" ty="$3" within="$4" place plan key held known shortest=0.05
  while true; do
    place="$(ship_place)"
    if [ -z "$place" ]; then
      fly_report="the log shows nowhere the ship stands"
      return 1
    fi
    # "<key> <seconds>", or "here" within reach.
    plan="$(awk -v p="$place" -v tx="$tx" -v ty="$ty" -v r="$within" -v least="$shortest" 'BEGIN {
      split(p, at, " "); dx = tx - at[1]; dy = ty - at[2]
      if (dx * dx + dy * dy <= r * r) { print "here"; exit }
      if (dx * dx >= dy * dy) { key = dx > 0 ? "d" : "a"; way = dx < 0 ? -dx : dx }
      else { key = dy > 0 ? "w" : "s"; way = dy < 0 ? -dy : dy }
      # Speeding up and slowing down carry the ship about 0.3 beyond the
      # top speed'"'"'s way.
      t = (way - 0.3) / 8; if (t < least) t = least; if (t > 1.5) t = 1.5
      printf "%s %.2f\n", key, t }')"
    if [ "$plan" = here ]; then
      fly_report="at (${place/ /, })"
      return 0
    fi
    if ((SECONDS >= deadline)); then
      fly_report="the ship stands at (${place/ /, }), not within $within of ($tx, $ty)"
      return 1
    fi
    read -r key held <<<"$plan"
    known="$(log_lines)"
    xdotool keydown -- "$key" || {
      fly_report="could not hold \"$key\""
      return 1
    }
    hold_for "$held"
    xdotool keyup -- "$key" || true
    # Its stop; none when the hold was too short for the game to take it.
    local stop_deadline=$((SECONDS + 20))
    until log_after "$known" | grep -qE 'Spaceship [0-9]+: at rest at \('; do
      if ((SECONDS >= stop_deadline)); then
        shortest="$(awk -v s="$shortest" 'BEGIN { printf "%.2f", s * 2 }')"
        break
      fi
      sleep 0.2
    done
  done
}

# Runs the step of the index; false when it failed (reported).
run_step() {
  local i="$1" line verb rest seconds text
  line="${step_lines[$i]}"
  verb="${line%% *}"
  rest=""
  [ "$verb" != "$line" ] && rest="${line#* }"
  case "$verb" in
    wait | expect | repeats)
      seconds="${rest%% *}"
      text="${rest#* }"
      if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$text" = "$rest" ]; then
        echo "Step ${step_numbers[$i]} is not \"$verb <seconds> <text>\": $line"
        return 1
      fi
      local before="" after
      if [ "$verb" = repeats ]; then
        before="$(head -n "$found_at" "$log" | grep -F -- "$text" | tail -n 1 || true)"
        if [ -z "$before" ]; then
          echo "Step ${step_numbers[$i]} failed: no log line \"$text\" before it ($line)"
          return 1
        fi
      fi
      if ! wait_for_step_line "$seconds" "$text"; then
        echo "Step ${step_numbers[$i]} failed: no log line \"$text\" within $seconds s ($line)"
        return 1
      fi
      if [ "$verb" != repeats ]; then
        echo "Step ${step_numbers[$i]}: $line"
        return 0
      fi
      after="$(sed -n "${found_at}p" "$log")"
      if [ "${after#*"$text"}" != "${before#*"$text"}" ]; then
        echo "Step ${step_numbers[$i]} failed: \"${after#*"$text"}\" follows \"$text\", not \"${before#*"$text"}\" as before ($line)"
        return 1
      fi
      echo "Step ${step_numbers[$i]}: $line (${after#*"$text"})"
      ;;
    times)
      # times <count> <seconds> <text>: that many lines more, one by one.
      local count="${rest%% *}" n
      rest="${rest#* }"
      seconds="${rest%% *}"
      text="${rest#* }"
      if ! [[ "$count" =~ ^[0-9]+$ ]] || ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$text" = "$rest" ]; then
        echo "Step ${step_numbers[$i]} is not \"times <count> <seconds> <text>\": $line"
        return 1
      fi
      for ((n = 1; n <= count; n++)); do
        if ! wait_for_step_line "$seconds" "$text"; then
          echo "Step ${step_numbers[$i]} failed: no log line \"$text\" (the $n. of $count) within $seconds s ($line)"
          return 1
        fi
      done
      echo "Step ${step_numbers[$i]}: $line"
      ;;
    logged)
      seconds="${rest%% *}"
      text="${rest#* }"
      if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$text" = "$rest" ]; then
        echo "Step ${step_numbers[$i]} is not \"logged <seconds> <text>\": $line"
        return 1
      fi
      local deadline=$((SECONDS + seconds))
      while ! step_line_logged "$text"; do
        if ((SECONDS >= deadline)); then
          echo "Step ${step_numbers[$i]} failed: no log line \"$text\" within $seconds s ($line)"
          return 1
        fi
        sleep 0.2
      done
      echo "Step ${step_numbers[$i]}: $line"
      ;;
    anew)
      seconds="${rest%% *}"
      text="${rest#* }"
      if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$text" = "$rest" ]; then
        echo "Step ${step_numbers[$i]} is not \"anew <seconds> <text>\": $line"
        return 1
      fi
      local deadline=$((SECONDS + seconds)) known
      known="$(wc -l <"$log" 2>/dev/null || echo 0)"
      while ! tail -n "+$((known + 1))" "$log" 2>/dev/null | grep -qF -- "$text"; do
        if ((SECONDS >= deadline)); then
          echo "Step ${step_numbers[$i]} failed: no new log line \"$text\" within $seconds s ($line)"
          return 1
        fi
        sleep 0.2
      done
      echo "Step ${step_numbers[$i]}: $line"
      ;;
    holds)
      local file
      seconds="${rest%% *}"
      file="${rest#* }"
      text="${file#* }"
      file="${file%% *}"
      if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$text" = "$file" ] || [ -z "$file" ] ||
        [[ "$file" == /* ]] || [[ "/$file/" == */../* ]]; then
        echo "Step ${step_numbers[$i]} is not \"holds <seconds> <relative file> <text>\": $line"
        return 1
      fi
      local deadline=$((SECONDS + seconds))
      while ! tr -s '[:space:]' ' ' 2>/dev/null <"$(dirname "$log")/$file" | grep -qF -- "$text"; do
        if ((SECONDS >= deadline)); then
          echo "Step ${step_numbers[$i]} failed: $file does not hold \"$text\" within $seconds s ($line)"
          return 1
        fi
        sleep 0.2
      done
      echo "Step ${step_numbers[$i]}: $line"
      ;;
    pictured)
      if ! [[ "$rest" =~ ^[0-9]+$ ]]; then
        echo "Step ${step_numbers[$i]} is not \"pictured <seconds>\": $line"
        return 1
      fi
      local deadline=$((SECONDS + rest))
      # On a display of the user's own play.sh takes no pictures.
      while [ -n "${VARN_PLAY_SCREENSHOT:-}" ] && [ ! -e "$VARN_PLAY_PICTURES_TAKEN" ]; do
        if ((SECONDS >= deadline)); then
          echo "Step ${step_numbers[$i]} failed: play.sh took no pictures of the level within $rest s ($line)"
          return 1
        fi
        sleep 0.2
      done
      echo "Step ${step_numbers[$i]}: $line"
      ;;
    press)
      if [ -z "$rest" ] || ! xdotool key -- "$rest"; then
        echo "Step ${step_numbers[$i]} failed: could not press \"$rest\""
        return 1
      fi
      echo "Step ${step_numbers[$i]}: $line"
      ;;
    hold)
      local key="${rest%% *}" held="${rest#* }"
      if [ -z "$key" ] || [ "$held" = "$rest" ] || ! [[ "$held" =~ ^[0-9]+(\.[0-9]+)?$ ]]; then
        echo "Step ${step_numbers[$i]} is not \"hold <key> <seconds>\": $line"
        return 1
      fi
      if ! xdotool keydown -- "$key"; then
        echo "Step ${step_numbers[$i]} failed: could not hold \"$key\""
        return 1
      fi
      hold_for "$held"
      xdotool keyup -- "$key" || true
      echo "Step ${step_numbers[$i]}: $line"
      ;;
    down | up)
      if [ -z "$rest" ] || ! xdotool "key$verb" -- "$rest"; then
        echo "Step ${step_numbers[$i]} failed: could not press \"$rest\" $verb"
        return 1
      fi
      echo "Step ${step_numbers[$i]}: $line"
      ;;
    mouse)
      local mx="${rest%% *}" my="${rest#* }"
      if ! [[ "$mx" =~ ^[0-9]+$ ]] || ! [[ "$my" =~ ^[0-9]+$ ]]; then
        echo "Step ${step_numbers[$i]} is not \"mouse <x> <y>\": $line"
        return 1
      fi
      if ! xdotool mousemove -- "$mx" "$my"; then
        echo "Step ${step_numbers[$i]} failed: could not move the pointer ($line)"
        return 1
      fi
      echo "Step ${step_numbers[$i]}: $line"
      ;;
    fly)
      local args
      read -r -a args <<<"$rest"
      if [ "${#args[@]}" != 4 ] || ! [[ "${args[0]}" =~ ^[0-9]+$ ]] ||
        ! [[ "${args[1]}" =~ ^-?[0-9]+(\.[0-9]+)?$ ]] || ! [[ "${args[2]}" =~ ^-?[0-9]+(\.[0-9]+)?$ ]] ||
        ! [[ "${args[3]}" =~ ^[0-9]+(\.[0-9]+)?$ ]]; then
        echo "Step ${step_numbers[$i]} is not \"fly <seconds> <x> <y> <within>\": $line"
        return 1
      fi
      if ! fly_ship "${args[@]}"; then
        echo "Step ${step_numbers[$i]} failed: $fly_report ($line)"
        return 1
      fi
      echo "Step ${step_numbers[$i]}: $line ($fly_report)"
      ;;
    sleep)
      if ! [[ "$rest" =~ ^[0-9]+(\.[0-9]+)?$ ]]; then
        echo "Step ${step_numbers[$i]} is not \"sleep <seconds>\": $line"
        return 1
      fi
      sleep "$rest"
      ;;
    window)
      if ! [[ "$rest" =~ ^[0-9]+(\.[0-9]+)?$ ]]; then
        echo "Step ${step_numbers[$i]} is not \"window <seconds>\": $line"
        return 1
      fi
      if [ -n "${ZENTAPH_FRAME_STATS_FILE:-}" ]; then : >"$ZENTAPH_FRAME_STATS_FILE"; fi
      sleep "$rest"
      if [ -n "${ZENTAPH_FRAME_STATS_FILE:-}" ]; then rm -f "$ZENTAPH_FRAME_STATS_FILE"; fi
      ;;
    shot)
      if ! [[ "$rest" =~ ^[A-Za-z0-9_-]+$ ]]; then
        echo "Step ${step_numbers[$i]} needs a plain name: $line"
        return 1
      fi
      local file="$SHOT_DIR/mission_${LEVEL}_$rest"
      if ! xwd -root -silent -out "$file.xwd" || ! python3 "$TOOLS_DIR/xwd_to_png.py" "$file.xwd" "$file.png"; then
        echo "Step ${step_numbers[$i]} failed: no screenshot ($line)"
        return 1
      fi
      echo "Step ${step_numbers[$i]}: screenshot $file.png"
      ;;
    pixels)
      local args count
      read -r -a args <<<"$rest"
      if [ "${#args[@]}" != 7 ] || ! [[ "${args[0]}" =~ ^[A-Za-z0-9_-]+$ ]] ||
        ! [[ "${args[5]}" =~ ^(red|green|blue|yellow|cyan|black)(:[0-9]{1,3})?$ ]] || ! [[ "${args[1]}${args[2]}${args[3]}${args[4]}${args[6]}" =~ ^[0-9]+$ ]]; then
        echo "Step ${step_numbers[$i]} is not \"pixels <name> <x> <y> <width> <height> <red|green|blue|yellow|cyan|black>[:<margin>] <count>\": $line"
        return 1
      fi
      # Right after its shot the picture is taken again until it holds: a
      # key's effect is drawn some frames after the press.
      local picture="$SHOT_DIR/mission_${LEVEL}_${args[0]}" retake="" deadline=$((SECONDS + PIXELS_SECONDS))
      if ((i > 0)) && [ "${step_lines[$((i - 1))]}" = "shot ${args[0]}" ]; then retake=1; fi
      while true; do
        if ! count="$(colour_pixels "$picture.xwd" "${args[@]:1:5}")"; then
          echo "Step ${step_numbers[$i]} failed: the screenshot ${args[0]} could not be read ($line)"
          return 1
        fi
        if ((count >= args[6])); then break; fi
        if [ -z "$retake" ] || ((SECONDS >= deadline)); then
          echo "Step ${step_numbers[$i]} failed: $count ${args[5]} pixels, fewer than ${args[6]} ($line)"
          return 1
        fi
        sleep 0.5
        if ! xwd -root -silent -out "$picture.xwd" || ! python3 "$TOOLS_DIR/xwd_to_png.py" "$picture.xwd" "$picture.png"; then
          echo "Step ${step_numbers[$i]} failed: no screenshot ($line)"
          return 1
        fi
      done
      echo "Step ${step_numbers[$i]}: $line ($count pixels)"
      ;;
    differ)
      local args count
      read -r -a args <<<"$rest"
      if [ "${#args[@]}" != 7 ] || ! [[ "${args[0]}" =~ ^[A-Za-z0-9_-]+$ ]] || ! [[ "${args[1]}" =~ ^[A-Za-z0-9_-]+$ ]] ||
        ! [[ "${args[2]}${args[3]}${args[4]}${args[5]}${args[6]}" =~ ^[0-9]+$ ]]; then
        echo "Step ${step_numbers[$i]} is not \"differ <name> <name> <x> <y> <width> <height> <count>\": $line"
        return 1
      fi
      if ! count="$(differing_pixels "$SHOT_DIR/mission_${LEVEL}_${args[0]}.xwd" \
        "$SHOT_DIR/mission_${LEVEL}_${args[1]}.xwd" "${args[@]:2:4}")"; then
        echo "Step ${step_numbers[$i]} failed: the screenshots ${args[0]} and ${args[1]} could not be compared ($line)"
        return 1
      fi
      if ((count < args[6])); then
        echo "Step ${step_numbers[$i]} failed: $count pixels differ, fewer than ${args[6]} ($line)"
        return 1
      fi
      echo "Step ${step_numbers[$i]}: $line ($count pixels)"
      ;;
    again)
      local every
      read -r every seconds text <<<"$rest"
      if ! [[ "$every" =~ ^[1-9][0-9]*$ ]] || ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ -z "$text" ] || ((i == 0)) ||
        ! [[ "${step_lines[$((i - 1))]%% *}" =~ ^(press|hold|down|up|mouse)$ ]]; then
        echo "Step ${step_numbers[$i]} is not \"again <every> <seconds> <text>\" after a press, hold, down, up or mouse step: $line"
        return 1
      fi
      local deadline=$((SECONDS + seconds))
      while ! wait_for_step_line "$every" "$text"; do
        if ((SECONDS >= deadline)); then
          echo "Step ${step_numbers[$i]} failed: no log line \"$text\" within $seconds s ($line)"
          return 1
        fi
        run_step $((i - 1)) || return 1
      done
      echo "Step ${step_numbers[$i]}: $line"
      ;;
    level)
      # Read before the game started.
      ;;
    *)
      echo "Step ${step_numbers[$i]} is not a step: $line"
      return 1
      ;;
  esac
}

# The index of the "end" that closes the block opened at index $1 (blocks
# nest), or nothing when none does.
block_end() {
  local i="$1" depth=0 verb
  while ((i < ${#step_lines[@]})); do
    verb="${step_lines[$i]%% *}"
    case "$verb" in
      when | unless) depth=$((depth + 1)) ;;
      end)
        depth=$((depth - 1))
        if ((depth == 0)); then
          echo "$i"
          return 0
        fi
        ;;
    esac
    i=$((i + 1))
  done
}

# Runs the steps; the first that fails is reported and ends them. A "when"
# or "unless" block runs its steps or leaves them out as the log stands.
run_steps() {
  local i=0 line verb text closing seen
  # Every block closed, every "end" a block's: before the game has gone far.
  local depth=0
  for line in "${step_lines[@]}"; do
    case "${line%% *}" in
      when | unless) depth=$((depth + 1)) ;;
      end) depth=$((depth - 1)) ;;
    esac
    if ((depth < 0)); then break; fi
  done
  if ((depth != 0)); then
    echo "The steps' \"when\", \"unless\" and \"end\" lines do not pair up"
    return 1
  fi
  while ((i < ${#step_lines[@]})); do
    line="${step_lines[$i]}"
    verb="${line%% *}"
    case "$verb" in
      when | unless)
        text="${line#* }"
        if [ "$text" = "$line" ] || [ -z "$text" ]; then
          echo "Step ${step_numbers[$i]} is not \"$verb <text>\": $line"
          return 1
        fi
        seen=0
        if step_line_logged "$text"; then seen=1; fi
        if { [ "$verb" = when ] && ((seen == 1)); } || { [ "$verb" = unless ] && ((seen == 0)); }; then
          echo "Step ${step_numbers[$i]}: $line (its steps run)"
        else
          closing="$(block_end "$i")"
          echo "Step ${step_numbers[$i]}: $line (its steps are left out)"
          i="$closing"
        fi
        ;;
      end) ;;
      *) run_step "$i" || return 1 ;;
    esac
    i=$((i + 1))
  done
}

echo "Playing the level \"$MAP\" by $STEPS in the home $GAME_HOME"
# Built above: play.sh only runs the game.
VARN_PLAY_RUN_ONLY=1 VARN_PLAY_SCRIPTED=1 ./play.sh "map=$MAP" >"$SHOT_DIR/mission_$LEVEL.play.txt" 2>&1 &
play_pid=$!
steps_status=0
run_steps || steps_status=1
touch "$ZENTAPH_STOP_FILE"
play_status=0
wait "$play_pid" || play_status=$?
if [ -f "$log" ]; then cp "$log" "$SHOT_DIR/mission_$LEVEL.log.txt"; fi
# What the run left in the store (achievements and statistics).
stats="$(dirname "$log")/store/stats.kvp"
if [ -f "$stats" ]; then cp "$stats" "$SHOT_DIR/mission_$LEVEL.stats.kvp"; fi
# The pixel steps read the dumps; the pictures stay as PNG.
rm -f "$SHOT_DIR/mission_${LEVEL}_"*.xwd

if [ "$play_status" != "0" ]; then
  echo "play.sh map=$MAP failed (status $play_status); its output:"
  tail -n 25 "$SHOT_DIR/mission_$LEVEL.play.txt"
fi
echo "Log: $SHOT_DIR/mission_$LEVEL.log.txt; play.sh's output: $SHOT_DIR/mission_$LEVEL.play.txt"
if [ "$steps_status" != "0" ] || [ "$play_status" != "0" ]; then
  exit 1
fi
echo "Every step of $STEPS passed"
