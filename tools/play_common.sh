# What the game's scripted runs share: play.sh (the way of a new player,
# or one level) and tools/play_sample_mission.sh (a level played by steps)
# source this file from the repository's root. It holds the build, the
# virtual screen, the game's log and the waits for its lines, and the pixel
# reads of screenshots. The sourcing script sets PRESET, XVFB_SCREEN,
# STAGE_TIMEOUT, SHOT_DIR and TOOLS_DIR (and the LEVEL_* places for
# level_picture and shoot_level; CRATE_AREA, CRATE_MIN_PIXELS and
# CRATE_LATE_SECONDS for the crate pictures) before it calls them.

# The build folder of the configure preset PRESET as CMakePresets.json gives
# it (its binaryDir or the one it inherits: build/<preset> for most, another
# where the preset's name is taken, as the coverage build's is by its report).
preset_build_dir() {
  python3 - "$PRESET" <<'PYTHON'
import json, os, sys
name = sys.argv[1]
presets = {p["name"]: p for p in json.load(open("CMakePresets.json"))["configurePresets"]}
preset, folder = presets.get(name), None
while preset is not None and folder is None:
    folder = preset.get("binaryDir")
    parents = preset.get("inherits", [])
    parents = [parents] if isinstance(parents, str) else parents
    preset = presets.get(parents[0]) if parents else None
folder = folder or "${sourceDir}/build/${presetName}"
print(folder.replace("${sourceDir}", os.getcwd()).replace("${presetName}", name))
PYTHON
}

# Installs the Debian packages that are missing, configures and builds the
# game, in the user's own home (the compile cache is theirs).
play_build() {
  source cmake/deps.sh
  varn_install_missing
  cmake --preset "$PRESET" >/dev/null
  cmake --build --preset "$PRESET" --target zentaph
}

# Without a display, runs the given command (the calling script and its
# arguments) again, past the build, on a virtual X server, and never
# returns; with one, returns at once.
play_on_virtual_screen() {
  if [ -z "${DISPLAY:-}" ]; then
    export VARN_PLAY_RUN_ONLY=1 VARN_PLAY_SCREENSHOT=1
    exec xvfb-run -a -s "-screen 0 $XVFB_SCREEN -nolisten tcp" "$@"
  fi
}

# A virtual X server of the run's own, whatever DISPLAY says: the tests run
# the scripted runs so, side by side, each with its own keyboard focus and
# screen to read back. Xvfb picks a free display itself and names it once it
# takes connections (no race with servers that start at the same time).
# Exports DISPLAY; the caller ends the server with end_own_screen.
OWN_SCREEN_PID=""
end_own_screen() { if [ -n "$OWN_SCREEN_PID" ]; then kill "$OWN_SCREEN_PID" 2>/dev/null || true; fi; }
start_own_screen() {
  local named
  named="$(mktemp "${TMPDIR:-/tmp}/zentaph-display.XXXXXX")"
  Xvfb -displayfd 3 -screen 0 "$XVFB_SCREEN" -nolisten tcp -noreset 3>"$named" >/dev/null 2>&1 &
  OWN_SCREEN_PID=$!
  local deadline=$((SECONDS + 30)) number=""
  while true; do
    number="$(head -n 1 "$named" 2>/dev/null || true)"
    if [[ "$number" =~ ^[0-9]+$ ]]; then break; fi
    if ! kill -0 "$OWN_SCREEN_PID" 2>/dev/null || ((SECONDS >= deadline)); then
      rm -f "$named"
      end_own_screen
      echo "No virtual X server of the run's own started" >&2
      exit 1
    fi
    sleep 0.1
  done
  rm -f "$named"
  export DISPLAY=":$number"
}

# Makes the given folder the game's home: its documents, settings, saves and
# log go there, and the user's own stay untouched.
use_game_home() {
  export HOME="$1"
  unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_DOCUMENTS_DIR
}

# The game's log: it lives in the home directory, the application's folder
# under the user's documents folder.
game_log_path() {
  local docs=""
  if command -v xdg-user-dir >/dev/null; then docs="$(xdg-user-dir DOCUMENTS 2>/dev/null || true)"; fi
  if [ -z "$docs" ] || [ "$docs" = "$HOME" ]; then docs="$HOME/Documents"; fi
  echo "$docs/Zentaph/varn_logs.txt"
}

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

# How many near-white pixels (text) lie within 40 pixels across and 20 up
# and down of the XWD picture's middle.
middle_text_pixels() {
  TOOLS_DIR="$TOOLS_DIR" python3 - "$1" <<'PYTHON'
import os, sys
sys.path.insert(0, os.environ["TOOLS_DIR"])
from xwd_to_png import read_xwd
width, height, rows = read_xwd(open(sys.argv[1], "rb").read())
count = 0
for y in range(max(0, height // 2 - 20), min(height, height // 2 + 20)):
    for x in range(max(0, width // 2 - 40), min(width, width // 2 + 40)):
        if min(rows[y][3 * x:3 * x + 3]) > 200:
            count += 1
print(count)
PYTHON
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

# The level's picture in an XWD file as "cube ground top panel core lit
# place": the share of the window (per mille) that shows lit orange (the cube
# and the outpost's turrets) and the ground (green), how many pixels of lit
# orange the cube's top shows, the RRGGBB colour at LEVEL_PANEL_PIXEL, how
# many magenta pixels (the core's) lie in LEVEL_CORE_AREA, the colour at
# LEVEL_LIT_PIXEL, and where the cube's top stands against its place in the
# plain run's picture ("dx,dy" from LEVEL_CUBE_CORNER, the top's top left
# corner there; "-" when no lit orange is near). The camera stands up to a
# few dozen pixels apart from run to run, and the pointer's crosshair may
# lie over the cube: the top is the lit orange found near its place.
level_picture() {
  TOOLS_DIR="$TOOLS_DIR" python3 - "$1" "$LEVEL_CUBE_CORNER" "$LEVEL_PANEL_PIXEL" "$LEVEL_CORE_AREA" "$LEVEL_LIT_PIXEL" \
    <<'PYTHON'
import os, sys
sys.path.insert(0, os.environ["TOOLS_DIR"])
from picture_checks import COLOURS, find_object, read
width, height, rows = read(sys.argv[1])
cube = ground = 0
for row in rows:
    for x in range(0, width * 3, 3):
        r, g, b = row[x], row[x + 1], row[x + 2]
        if r > 120 and r > g + 40 and g > b + 20:
            cube += 1
        elif g > 80 and g > r + 30 and g > b + 30:
            ground += 1


def point(text):
    return tuple(int(v) for v in text.split(","))


def colour(at):
    x, y = at
    return "%02x%02x%02x" % tuple(rows[y][3 * x:3 * x + 3]) if 0 <= x < width and 0 <= y < height else "-"


corner = point(sys.argv[2])
found = find_object(rows, width, height, COLOURS["orange"], corner)
place = "%d,%d" % (found[1] - corner[0], found[2] - corner[1]) if found else "-"
left, top, right, bottom = point(sys.argv[4])
core = sum(COLOURS["magenta"](*rows[y][3 * x:3 * x + 3])
           for y in range(max(0, top), min(height, bottom + 1)) for x in range(max(0, left), min(width, right + 1)))
print(cube * 1000 // (width * height), ground * 1000 // (width * height), found[0] if found else 0,
      colour(point(sys.argv[3])), core, colour(point(sys.argv[5])), place)
PYTHON
}

# The shadows of LEVEL_SHADOWS in the level's picture $1 (an XWD), ground
# in the sun being the colour $2 (RRGGBB): one line per entry, "<pixels>
# <dx>,<dy>" (tools/picture_checks.py tells how they are found).
level_shadows() {
  python3 "$TOOLS_DIR/picture_checks.py" shadows "$1" "$2" "$LEVEL_SHADOW_SHARE" $LEVEL_SHADOWS
}

# How many pixels of a colour lie in an area ("left,top,right,bottom") of
# the XWD picture: area_pixels <file> <area> <colour>, a colour of COLOURS in
# tools/picture_checks.py (yellow, magenta, grey, blue, gold, red, orange,
# pine).
area_pixels() {
  TOOLS_DIR="$TOOLS_DIR" python3 - "$1" "$2" "$3" <<'PYTHON'
import os, sys
sys.path.insert(0, os.environ["TOOLS_DIR"])
from picture_checks import COLOURS, read
width, height, rows = read(sys.argv[1])
left, top, right, bottom = (int(v) for v in sys.argv[2].split(","))
test = COLOURS[sys.argv[3]]
count = 0
for y in range(max(0, top), min(height, bottom + 1)):
    row = rows[y]
    for x in range(max(0, left), min(width, right + 1)):
        if test(row[3 * x], row[3 * x + 1], row[3 * x + 2]):
            count += 1
print(count)
PYTHON
}

# How many bright yellow pixels (the short-lived crate) lie in CRATE_AREA
# of the XWD picture.
crate_pixels() {
  area_pixels "$1" "$CRATE_AREA" yellow
}

# The short-lived crate's pictures: crate_early.xwd, the first picture that
# shows the crate (the loading screen's last overlay may still cover it
# for a moment; pictures are taken for LEVEL_TIMEOUT seconds at most), and
# crate_late.xwd, taken CRATE_LATE_SECONDS after it. shoot_crate_early
# prints the EPOCHREALTIME of its picture for shoot_crate_late.
shoot_crate_early() {
  local deadline=$((SECONDS + LEVEL_TIMEOUT)) seen
  while ((SECONDS <= deadline)); do
    xwd -root -silent -out "$SHOT_DIR/crate_early.xwd" || break
    seen="$(crate_pixels "$SHOT_DIR/crate_early.xwd")" || seen=0
    if ((seen >= CRATE_MIN_PIXELS)); then break; fi
    sleep 0.1
  done
  echo "$EPOCHREALTIME"
}
# The crate lives three seconds of game time, which a loaded machine
# stretches: once CRATE_LATE_SECONDS have gone, pictures every half second
# for CRATE_GONE_SECONDS more until one shows none of it.
CRATE_GONE_SECONDS=15
shoot_crate_late() {
  sleep "$(awk -v since="$1" -v now="$EPOCHREALTIME" -v wait="$CRATE_LATE_SECONDS" \
    'BEGIN { left = wait - (now - since); print (left > 0 ? left : 0) }')"
  local deadline=$((SECONDS + CRATE_GONE_SECONDS)) seen
  while xwd -root -silent -out "$SHOT_DIR/crate_late.xwd"; do
    seen="$(crate_pixels "$SHOT_DIR/crate_late.xwd")" || seen=0
    if ((seen == 0 || SECONDS >= deadline)); then break; fi
    sleep 0.5
  done
}

# The pose of the sample outpost's left turret in the level's pictures $@
# (XWD files): "aimed", "rest" or "unknown", then the mean colour distances
# to the two reference pictures tools/play_pictures/turret_{aimed,rest}.ppm
# (the turret's head turned to the practice target, and at rest; taken from
# the plain run's camera, their left top corner at TURRET_PICTURE_CORNER),
# and the picture that told it. The camera stands up to a few dozen pixels
# apart from run to run, so each reference is compared at the shift that
# fits it best (up to TURRET_SHIFT pixels each way: every second shift and
# every third pixel first, then every pixel at the shifts around the best);
# pixels where the fire beside the outpost burns white-hot, in either
# reference or in the picture, are left out. Each burst of the turret's
# cannon lights its head up for a moment (the weapon's emissive glow),
# which neither reference shows: of several pictures, the one that fits a
# reference best tells the pose. A pose is named only when its reference
# fits clearly better than the other one.
TURRET_PICTURE_CORNER="452 268"
TURRET_SHIFT=30
turret_pose() {
  TOOLS_DIR="$TOOLS_DIR" python3 - $TURRET_PICTURE_CORNER "$TURRET_SHIFT" "$@" <<'PYTHON'
import os, sys
sys.path.insert(0, os.environ["TOOLS_DIR"])
from picture_checks import read
left, top, reach = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
# The margin of the references left out, so that every shift compares
# the same pixels.
SHIFT = 4


def read_ppm(path):
    data = open(path, "rb").read()
    magic, size, depth, pixels = data.split(b"\n", 3)
    w, h = (int(v) for v in size.split())
    if magic != b"P6" or depth != b"255" or len(pixels) != 3 * w * h:
        sys.exit("not a reference picture: " + path)
    return w, h, pixels


def hot(r, g):
    return r > 230 and g > 190


refs = {name: read_ppm(os.path.join(os.environ["TOOLS_DIR"], "play_pictures", "turret_%s.ppm" % name))
        for name in ("aimed", "rest")}
w, h = refs["aimed"][0], refs["aimed"][1]
if (refs["rest"][0], refs["rest"][1]) != (w, h):
    sys.exit("the turret's reference pictures differ in size")
keep = [(x, y) for y in range(SHIFT, h - SHIFT) for x in range(SHIFT, w - SHIFT)
        if not any(hot(p[3 * (y * w + x)], p[3 * (y * w + x) + 1]) for _, _, p in refs.values())]
sparse = [(x, y) for x, y in keep if x % 3 == 0 and y % 3 == 0]


def mean_distance(picture, ref, pixels, dx, dy):
    width, height, rows = picture
    total = count = 0
    for x, y in pixels:
        px, py = left + x + dx, top + y + dy
        if not (0 <= px < width and 0 <= py < height):
            continue
        r, g, b = rows[py][3 * px], rows[py][3 * px + 1], rows[py][3 * px + 2]
        if hot(r, g):
            continue
        i = 3 * (y * w + x)
        total += abs(r - ref[i]) + abs(g - ref[i + 1]) + abs(b - ref[i + 2])
        count += 1
    return total / count if count >= len(pixels) // 2 else None


def best_fit(picture, ref):
    coarse = [(d, dx, dy) for dy in range(-reach, reach + 1, 2) for dx in range(-reach, reach + 1, 2)
              for d in [mean_distance(picture, ref, sparse, dx, dy)] if d is not None]
    best = None
    for _, cx, cy in sorted(coarse)[:3]:
        for dy in range(cy - 2, cy + 3):
            for dx in range(cx - 2, cx + 3):
                d = mean_distance(picture, ref, keep, dx, dy)
                if d is not None and (best is None or d < best):
                    best = d
    return best


told = None
for path in sys.argv[4:]:
    picture = read(path)
    distance = {name: best_fit(picture, ref) for name, (_, _, ref) in refs.items()}
    fits = [d for d in distance.values() if d is not None]
    if fits and (told is None or min(fits) < told[0]):
        told = (min(fits), distance["aimed"], distance["rest"], path)
aimed, rest, path = (None, None, "-") if told is None else told[1:]
pose = "unknown"
if aimed is not None and rest is not None:
    if aimed < 50 and aimed < 0.6 * rest:
        pose = "aimed"
    elif rest < 50 and rest < 0.6 * aimed:
        pose = "rest"
fmt = lambda v: "-" if v is None else "%.1f" % v
print(pose, fmt(aimed), fmt(rest), os.path.basename(path))
PYTHON
}

# More pictures of the outpost's turret for turret_pose, after the level's
# picture: TURRET_SHOTS of them, TURRET_SHOT_GAP seconds apart
# (turret_<n>.xwd), so that one falls between the glows of its cannon's
# bursts.
TURRET_SHOTS=4
TURRET_SHOT_GAP=0.4
shoot_turret() {
  local shot
  rm -f "$SHOT_DIR"/turret_*.xwd
  for ((shot = 1; shot <= TURRET_SHOTS; shot++)); do
    sleep "$TURRET_SHOT_GAP"
    xwd -root -silent -out "$SHOT_DIR/turret_$shot.xwd" || rm -f "$SHOT_DIR/turret_$shot.xwd"
  done
}

# Whether the places "dx,dy ..." $1 and $2 (of level_shadows' objects) are
# all found and each within LEVEL_REST_PIXELS of the other's.
same_places() {
  local -a first second
  read -r -a first <<<"$1"
  read -r -a second <<<"$2"
  ((${#first[@]} > 0 && ${#first[@]} == ${#second[@]})) || return 1
  local i a b
  for i in "${!first[@]}"; do
    a="${first[$i]}" b="${second[$i]}"
    [ "$a" != "-" ] && [ "$b" != "-" ] || return 1
    ((${a%,*} - ${b%,*} <= LEVEL_REST_PIXELS && ${b%,*} - ${a%,*} <= LEVEL_REST_PIXELS &&
      ${a#*,} - ${b#*,} <= LEVEL_REST_PIXELS && ${b#*,} - ${a#*,} <= LEVEL_REST_PIXELS)) || return 1
  done
}

# The level's screenshot (screenshot.xwd), once the cube shows on its
# ground and the view has come to rest, or after LEVEL_TIMEOUT seconds: the
# cube's lit top and the objects of LEVEL_SHADOWS (the ship, the cube) found
# in two pictures a second or more apart, each within LEVEL_REST_PIXELS of
# its place in the other (a falling cube, or a camera still on its way behind
# the ship as it comes in, moves farther; on a loaded machine the game's
# seconds, and the camera's way, last longer). A moving shadow can pass over
# the cube's top: the picture kept shows the top lit. When time runs out, the
# last picture that showed the top lit is kept.
LEVEL_REST_PIXELS=4
shoot_level() {
  local deadline=$((SECONDS + LEVEL_TIMEOUT)) top places seen=""
  rm -f "$SHOT_DIR/screenshot_lit.xwd"
  while ((SECONDS < deadline)); do
    xwd -root -silent -out "$SHOT_DIR/screenshot.xwd" || break
    # The cube's top, then each object's pixels and place; the places alone
    # are compared.
    read -r top _ places < <(python3 "$TOOLS_DIR/picture_checks.py" places "$SHOT_DIR/screenshot.xwd" \
      "orange:$LEVEL_CUBE_CORNER" $LEVEL_SHADOWS) || true
    places="$(awk '{ for (i = 2; i <= NF; i += 2) printf "%s ", $i }' <<<"$places")"
    if ((${top:-0} >= LEVEL_CUBE_MIN_PIXELS)); then
      if [ -n "$seen" ] && same_places "$places" "$seen"; then
        rm -f "$SHOT_DIR/screenshot_lit.xwd"
        return 0
      fi
      seen="$places"
      cp "$SHOT_DIR/screenshot.xwd" "$SHOT_DIR/screenshot_lit.xwd"
      sleep 1
      continue
    fi
    sleep 0.5
  done
  if [ -f "$SHOT_DIR/screenshot_lit.xwd" ]; then
    mv "$SHOT_DIR/screenshot_lit.xwd" "$SHOT_DIR/screenshot.xwd"
    return 0
  fi
  xwd -root -silent -out "$SHOT_DIR/screenshot.xwd" || echo "No screenshot: xwd failed"
}

# Scripted runs that wait for their log lines in order keep, in found_at,
# the log's line number of the last line a step found.
#
# step_patterns <text>: grep's -e patterns of a step's text in the array
# step_pattern_args: "<text> || <text>" takes a line holding either (what
# comes first of two ways the game may go on).
step_patterns() {
  local rest="$1"
  step_pattern_args=()
  while [[ "$rest" == *" || "* ]]; do
    step_pattern_args+=(-e "${rest%% || *}")
    rest="${rest#* || }"
  done
  step_pattern_args+=(-e "$rest")
}

# step_line_logged <text>: the log holds a line of the step's text anywhere.
step_line_logged() {
  step_patterns "$1"
  grep -qsF "${step_pattern_args[@]}" "$log"
}

# Waits up to $1 seconds for a line holding $2 after the last one found.
wait_for_step_line() {
  local deadline=$((SECONDS + $1)) hit patterns
  step_patterns "$2"
  patterns=("${step_pattern_args[@]}")
  while true; do
    if [ -f "$log" ]; then
      hit="$(tail -n +"$((found_at + 1))" "$log" | grep -n -F -m 1 "${patterns[@]}" | cut -d: -f1 || true)"
      if [ -n "$hit" ]; then
        found_at=$((found_at + hit))
        return 0
      fi
    fi
    if ((SECONDS >= deadline)); then return 1; fi
    sleep 0.2
  done
}

# How many pixels of the screenshot $1 (an XWD file) in the box $2 $3 (left,
# top) $4 $5 (width, height) show the colour $6: that channel exceeds each
# other one by 40 (yellow: red and green each exceed blue by 40 and lie
# within 40 of each other, which orange does not; cyan: green and blue over
# red the same way). "<colour>:<margin>" asks for that margin instead of 40:
# "green:190" is the unlit pure green of the debug drawing, which no lit
# ground reaches, and "blue:120" the ship's bright blue, not the pond's.
# Black is every channel below the margin (the cutscene stripes).
colour_pixels() {
  TOOLS_DIR="$TOOLS_DIR" python3 - "$@" <<'PYTHON'
import os, sys
sys.path.insert(0, os.environ["TOOLS_DIR"])
from xwd_to_png import read_xwd
path, x0, y0, w, h, colour = sys.argv[1], *map(int, sys.argv[2:6]), sys.argv[6]
colour, _, margin = colour.partition(":")
margin = int(margin or 40)
width, height, rows = read_xwd(open(path, "rb").read())
if colour == "black":
    print(sum(1 for y in range(max(0, y0), min(height, y0 + h)) for x in range(max(0, x0), min(width, x0 + w))
              if max(rows[y][3 * x:3 * x + 3]) < margin))
    sys.exit(0)
# The channels that must each stand the margin above every other channel.
channels = {"red": (0,), "green": (1,), "blue": (2,), "yellow": (0, 1), "cyan": (1, 2)}[colour]
others = [c for c in range(3) if c not in channels]
count = 0
for y in range(max(0, y0), min(height, y0 + h)):
    for x in range(max(0, x0), min(width, x0 + w)):
        pixel = rows[y][3 * x:3 * x + 3]
        if all(pixel[c] > pixel[o] + margin for c in channels for o in others) and \
                max(pixel[c] for c in channels) - min(pixel[c] for c in channels) < 40:
            count += 1
print(count)
PYTHON
}

# How many pixels in the box $3 $4 (left, top) $5 $6 (width, height) differ
# between the screenshots $1 and $2 (XWD files of one size): some channel
# lies more than 40 apart.
differing_pixels() {
  TOOLS_DIR="$TOOLS_DIR" python3 - "$@" <<'PYTHON'
import os, sys
sys.path.insert(0, os.environ["TOOLS_DIR"])
from xwd_to_png import read_xwd
x0, y0, w, h = map(int, sys.argv[3:7])
first = read_xwd(open(sys.argv[1], "rb").read())
second = read_xwd(open(sys.argv[2], "rb").read())
if first[:2] != second[:2]:
    sys.exit("the screenshots differ in size")
width, height = first[:2]
count = 0
for y in range(max(0, y0), min(height, y0 + h)):
    a, b = first[2][y], second[2][y]
    for x in range(max(0, x0), min(width, x0 + w)):
        if any(abs(a[3 * x + c] - b[3 * x + c]) > 40 for c in range(3)):
            count += 1
print(count)
PYTHON
}

# How many pixels of the colour $4 (yellow, as area_pixels has it) in
# the area $3 ("left,top,right,bottom") of one of the XWD pictures
# $1 (before) and $2 (after), of one size, have none of that colour within
# $5 pixels (across and up and down) in the other, counted both ways: what
# of that colour has moved, come or gone, farther than the camera's last
# few pixels of way.
moved_pixels() {
  TOOLS_DIR="$TOOLS_DIR" python3 - "$@" <<'PYTHON'
import os, sys
sys.path.insert(0, os.environ["TOOLS_DIR"])
from xwd_to_png import read_xwd
tests = {
    "yellow": lambda r, g, b: r > 200 and g > 200 and b < 48,
}
before = read_xwd(open(sys.argv[1], "rb").read())
after = read_xwd(open(sys.argv[2], "rb").read())
if before[:2] != after[:2]:
    sys.exit("the screenshots differ in size")
width, height = after[:2]
left, top, right, bottom = (int(v) for v in sys.argv[3].split(","))
left, top = max(0, left), max(0, top)
right, bottom = min(width - 1, right), min(height - 1, bottom)


def moved(test, reach):
    def mask(rows):
        return [[test(rows[y][3 * x], rows[y][3 * x + 1], rows[y][3 * x + 2]) for x in range(width)]
                for y in range(height)]

    def sums(coloured):
        # The colour's pixels over the rectangles from the top left corner.
        table = [[0] * (width + 1) for _ in range(height + 1)]
        for y in range(height):
            line, above, run = table[y + 1], table[y], 0
            for x in range(width):
                run += coloured[y][x]
                line[x + 1] = above[x + 1] + run
        return table

    def lonely(coloured, other):
        # The pixels of the colour in the area with none near them in the other.
        count = 0
        for y in range(top, bottom + 1):
            y0, y1 = max(0, y - reach), min(height, y + reach + 1)
            for x in range(left, right + 1):
                if not coloured[y][x]:
                    continue
                x0, x1 = max(0, x - reach), min(width, x + reach + 1)
                if other[y1][x1] - other[y0][x1] - other[y1][x0] + other[y0][x0] == 0:
                    count += 1
        return count

    was, now = mask(before[2]), mask(after[2])
    return lonely(now, sums(was)) + lonely(was, sums(now))


print(moved(tests[sys.argv[4]], int(sys.argv[5])))
PYTHON
}

# Reads the steps file $1 into step_lines (one step a line, its leading
# blanks gone) and step_numbers (the file's line numbers, for the report);
# blank lines and "#" comments are skipped, and each "config <line>" goes,
# as <line>, to the end of the developer.cfg $2 instead.
read_step_file() {
  local number=0 line
  step_lines=()
  step_numbers=()
  while IFS= read -r line || [ -n "$line" ]; do
    number=$((number + 1))
    line="${line#"${line%%[![:space:]]*}"}"
    if [ -z "$line" ] || [ "${line:0:1}" = "#" ]; then continue; fi
    if [ "${line%% *}" = "config" ]; then
      echo "${line#config }" >>"$2"
      continue
    fi
    step_lines+=("$line")
    step_numbers+=("$number")
  done <"$1"
}

# The stone the sample level's script (scripts/game/sample/pond_drop.lua)
# drops into its pond 30 s of game time in, seen from the plain run's view
# once the pointer has moved to aim (switch_hud_off_and_on; the view stays
# there); what fails goes to the failures file $1. A picture before the
# drop (pond_before.png) and one just before the splash (pond_drop.png, at
# the log's drop line) show the water flat; once the splash shows (the
# log's next line of a water splash's particles drawn after the drop line),
# pond.png, RIPPLE_SECONDS later, shows the water around it rippling: at
# least RIPPLE_MIN_PIXELS of the water's blue in RIPPLE_AREA differ from
# pond_drop.png, where pond_drop.png differs from pond_before.png in at most
# a quarter as many.
check_pond_ripples() {
  if [ "${MAP:-}" != "sample" ] || [ "$RUN_SECONDS" = "0" ] || [ -n "${VARN_PLAY_SCRIPTED:-}" ]; then return 0; fi
  local failures="$1" still ripples line dropped
  local RIPPLE_AREA="1095,192,1280,300" RIPPLE_MIN_PIXELS=200 RIPPLE_SECONDS=1 WAIT_SECONDS=240
  local SPLASH_LINE="Particle system water_splash"
  # Waits up to WAIT_SECONDS for the text $1 in the log (the game's seconds
  # run slower than the clock's on a loaded machine).
  long_wait() {
    local deadline=$((SECONDS + WAIT_SECONDS))
    until grep -qsF -- "$1" "$log"; do
      if ((SECONDS >= deadline)); then return 1; fi
      sleep 0.2
    done
  }
  if grep -qsF "drops into the pond" "$log"; then
    echo "The stone dropped into the pond before the picture of the still water" >>"$failures"
    return 0
  fi
  xwd -root -silent -out "$SHOT_DIR/pond_before.xwd" || return 0
  if ! long_wait "drops into the pond"; then
    echo "The log does not show the stone dropped into the sample's pond" >>"$failures"
    return 0
  fi
  # The log reaches its file in chunks: the splash's line may come with the
  # drop's own, so it is looked for after the drop's line, not counted.
  dropped="$(grep -nF -m 1 -- "drops into the pond" "$log" | cut -d: -f1)"
  xwd -root -silent -out "$SHOT_DIR/pond_drop.xwd" || return 0
  line=$((SECONDS + STAGE_TIMEOUT))
  until tail -n +"$((dropped + 1))" "$log" | grep -qF -- "$SPLASH_LINE"; do
    if ((SECONDS >= line)); then
      echo "The log does not show the stone's splash in the sample's pond" >>"$failures"
      return 0
    fi
    sleep 0.2
  done
  sleep "$RIPPLE_SECONDS"
  xwd -root -silent -out "$SHOT_DIR/pond.xwd" || return 0
  for line in pond_before pond_drop pond; do
    python3 "$TOOLS_DIR/xwd_to_png.py" "$SHOT_DIR/$line.xwd" "$SHOT_DIR/$line.png" || true
  done
  # How many pixels of RIPPLE_AREA show the water's blue in both pictures
  # $1 and $2 and differ by more than 12 in a channel.
  water_changed() {
    TOOLS_DIR="$TOOLS_DIR" python3 - "$1" "$2" "$RIPPLE_AREA" <<'PYTHON'
import os, sys
sys.path.insert(0, os.environ["TOOLS_DIR"])
from xwd_to_png import read_xwd
_, _, first = read_xwd(open(sys.argv[1], "rb").read())
width, height, second = read_xwd(open(sys.argv[2], "rb").read())
left, top, right, bottom = (int(v) for v in sys.argv[3].split(","))
water = lambda p: p[2] > p[0] + 15 and p[2] > p[1]
count = 0
for y in range(max(0, top), min(height, bottom + 1)):
    for x in range(max(0, left), min(width, right + 1)):
        a, b = first[y][3 * x:3 * x + 3], second[y][3 * x:3 * x + 3]
        if water(a) and water(b) and any(abs(a[c] - b[c]) > 12 for c in range(3)):
            count += 1
print(count)
PYTHON
  }
  still="$(water_changed "$SHOT_DIR/pond_before.xwd" "$SHOT_DIR/pond_drop.xwd")" || still=-1
  ripples="$(water_changed "$SHOT_DIR/pond_drop.xwd" "$SHOT_DIR/pond.xwd")" || ripples=-1
  echo "The pond after the stone's splash: $ripples pixels of its water in $RIPPLE_AREA changed (pond.png against" \
    "pond_drop.png), $still before it (pond_drop.png against pond_before.png)"
  if ((ripples < RIPPLE_MIN_PIXELS || still < 0 || still * 4 > ripples)); then
    echo "The picture does not show the pond rippling around the stone's splash (pond.png)" >>"$failures"
  fi
}

# The lone pine the sample level's script sets alight 40 s of game time in
# (scripts/game/sample/pine_fire.lua), seen from the plain run's view once
# the pond's pictures are taken (check_pond_ripples; the view stays there);
# what fails goes to the failures file $1. A picture before the fire
# (pine_fire_before.png) shows the pine's deep green crown in
# PINE_FIRE_AREA; once the log shows the pine catching fire,
# pine_fire.png, FIRE_SECONDS later, shows its flames: at least
# FIRE_MIN_PIXELS of their orange and white-hot yellow, four times as many
# as before. The area is wider than the pine: the camera stands a few
# pixels apart from one run to the next.
check_pine_fire() {
  if [ "${MAP:-}" != "sample" ] || [ "$RUN_SECONDS" = "0" ] || [ -n "${VARN_PLAY_SCRIPTED:-}" ]; then return 0; fi
  local failures="$1" pine deadline flames_before flames green_before
  local PINE_FIRE_AREA="900,0,1060,120" FIRE_MIN_PIXELS=150 FIRE_SECONDS=4 WAIT_SECONDS=240
  if grep -qsF "a burning hit strikes the pine" "$log"; then
    echo "The lone pine was set alight before the picture of it standing green" >>"$failures"
    return 0
  fi
  xwd -root -silent -out "$SHOT_DIR/pine_fire_before.xwd" || return 0
  # The game's seconds run slower than the clock's on a loaded machine.
  deadline=$((SECONDS + WAIT_SECONDS))
  until grep -qsF "a burning hit strikes the pine" "$log"; do
    if ((SECONDS >= deadline)); then
      echo "The log does not show the sample's lone pine struck by a burning hit" >>"$failures"
      return 0
    fi
    sleep 0.2
  done
  pine="$(grep -o 'a burning hit strikes the pine [0-9]*' "$log" | head -n 1 | grep -o '[0-9]*$')"
  if ! wait_for_log "Tree $pine catches fire"; then
    echo "The log does not show the lone pine $pine catching fire" >>"$failures"
    return 0
  fi
  echo "The log shows the lone pine catching fire: $(grep -m 1 -F "Tree $pine catches fire" "$log")"
  sleep "$FIRE_SECONDS"
  xwd -root -silent -out "$SHOT_DIR/pine_fire.xwd" || return 0
  python3 "$TOOLS_DIR/xwd_to_png.py" "$SHOT_DIR/pine_fire_before.xwd" "$SHOT_DIR/pine_fire_before.png" || true
  python3 "$TOOLS_DIR/xwd_to_png.py" "$SHOT_DIR/pine_fire.xwd" "$SHOT_DIR/pine_fire.png" || true
  # Flames: a bright red far above the blue, from orange to white-hot yellow.
  fire_pixels() {
    TOOLS_DIR="$TOOLS_DIR" python3 - "$1" "$PINE_FIRE_AREA" <<'PYTHON'
import os, sys
sys.path.insert(0, os.environ["TOOLS_DIR"])
from xwd_to_png import read_xwd
width, height, rows = read_xwd(open(sys.argv[1], "rb").read())
left, top, right, bottom = (int(v) for v in sys.argv[2].split(","))
count = 0
for y in range(max(0, top), min(height, bottom + 1)):
    row = rows[y]
    for x in range(max(0, left), min(width, right + 1)):
        r, g, b = row[3 * x], row[3 * x + 1], row[3 * x + 2]
        count += r > 220 and g > 120 and r > b + 60
print(count)
PYTHON
  }
  green_before="$(area_pixels "$SHOT_DIR/pine_fire_before.xwd" "$PINE_FIRE_AREA" pine)" || green_before=-1
  flames_before="$(fire_pixels "$SHOT_DIR/pine_fire_before.xwd")" || flames_before=-1
  flames="$(fire_pixels "$SHOT_DIR/pine_fire.xwd")" || flames=-1
  echo "The lone pine $pine burning: $flames pixels of flames in $PINE_FIRE_AREA (pine_fire.png), $flames_before" \
    "before (pine_fire_before.png, with $green_before pixels of its green crown)"
  if ((green_before < 100)); then
    echo "The picture before the fire does not show the lone pine's crown (pine_fire_before.png)" >>"$failures"
  fi
  if ((flames < FIRE_MIN_PIXELS || flames_before < 0 || flames_before * 4 > flames)); then
    echo "The picture does not show the lone pine's flames (pine_fire.png)" >>"$failures"
  fi
}

# The ship's bomb leaves a crater on the ground, in the plain run's view
# once the pointer rests over the open ground west of the ship
# (switch_hud_off_and_on): key 4 takes the bombs, whose red target marker
# lies under the pointer, a click drops one, and key 1 takes the plasma back.
# The bomb flies low from the ship through the marker, which floats a little
# above the ground, and bursts where it meets the ground a few units beyond
# it: CRATER_AREA reaches from the pointer well to the left. It bursts on
# the first unit it meets on its way too: the check comes before the first
# wave's buggies reach the core, whose spots lie beside the bomb's way. A picture before
# (bomb_before.png) and one once the bomb has burst (bomb_crater.png): at
# least CRATER_MIN_PIXELS pixels of CRATER_AREA show the ground in both and
# have darkened by more than CRATER_DARKER in green (the ground's checker
# squares differ by less, so the camera's last few pixels of way do not
# count; the red marker, the burst's bright puffs and the crosshair are no
# ground). The keys and the button are held for a while: on a slow virtual
# screen a simulation step lasts longer than a tap, and a bomb decided at one
# step drops at the next only while the button is still down (one bomb: the
# bombs fire every 1.5 s of game time). The game's seconds run slower than
# the clock's there too: pictures every half second until the crater shows,
# CRATER_SECONDS at most. What fails goes to the failures file $1.
check_bomb_crater() {
  if [ "${MAP:-}" != "sample" ] || [ "$RUN_SECONDS" = "0" ] || [ -n "${VARN_PLAY_SCRIPTED:-}" ]; then return 0; fi
  local failures="$1" count best=-1 deadline shot grown=""
  local CRATER_AREA="160,440,400,570" CRATER_MIN_PIXELS=1000 CRATER_DARKER=40 CRATER_SECONDS=20
  # How many pixels of CRATER_AREA show the ground in the pictures $1 and
  # $2 and are darker in $2.
  ground_darkened() {
    TOOLS_DIR="$TOOLS_DIR" python3 - "$1" "$2" "$CRATER_AREA" "$CRATER_DARKER" <<'PYTHON'
import os, sys
sys.path.insert(0, os.environ["TOOLS_DIR"])
from xwd_to_png import read_xwd
_, _, before = read_xwd(open(sys.argv[1], "rb").read())
width, height, after = read_xwd(open(sys.argv[2], "rb").read())
left, top, right, bottom = (int(v) for v in sys.argv[3].split(","))
darker = int(sys.argv[4])
ground = lambda p: p[1] > p[0] and p[1] > p[2]
count = 0
for y in range(max(0, top), min(height, bottom + 1)):
    for x in range(max(0, left), min(width, right + 1)):
        a, b = before[y][3 * x:3 * x + 3], after[y][3 * x:3 * x + 3]
        if ground(a) and ground(b) and a[1] - b[1] > darker:
            count += 1
print(count)
PYTHON
  }
  # Presses the key $1 and waits for the ship's state line $2 once more
  # than before.
  take_weapon() {
    local seen tries=$((SECONDS + STAGE_TIMEOUT))
    seen="$(grep -cF -- "$2" "$log" || true)"
    xdotool keydown "$1"
    sleep 0.6
    xdotool keyup "$1"
    until [ "$(grep -cF -- "$2" "$log" || true)" -gt "$seen" ]; do
      if ((SECONDS >= tries)); then return 1; fi
      sleep 0.2
    done
  }
  rm -f "$SHOT_DIR"/bomb_{before,crater,try}.{xwd,png}
  # The camera makes its last few pixels of way to the pointer.
  sleep 1
  xwd -root -silent -out "$SHOT_DIR/bomb_before.xwd" || return 0
  if ! take_weapon 4 "Spaceship state: Fight1 -> Fight4"; then
    echo "Key 4 did not take the ship's bombs" >>"$failures"
    return 0
  fi
  sleep 1
  xdotool mousedown 1
  sleep 1
  xdotool mouseup 1
  # Once the crater shows, one more picture a little later, when it has
  # grown to its full size.
  deadline=$((SECONDS + CRATER_SECONDS))
  while ((SECONDS < deadline)) && [ -z "$grown" ]; do
    if ((best >= CRATER_MIN_PIXELS)); then
      grown=1
      sleep 3
    else
      sleep 0.5
    fi
    xwd -root -silent -out "$SHOT_DIR/bomb_try.xwd" || continue
    count="$(ground_darkened "$SHOT_DIR/bomb_before.xwd" "$SHOT_DIR/bomb_try.xwd")" || count=-1
    if ((count > best)); then
      best=$count
      mv "$SHOT_DIR/bomb_try.xwd" "$SHOT_DIR/bomb_crater.xwd"
    fi
  done
  rm -f "$SHOT_DIR/bomb_try.xwd"
  take_weapon 1 "Spaceship state: Fight4 -> Fight1" || echo "Key 1 did not take the plasma back from the bombs" >>"$failures"
  for shot in bomb_before bomb_crater; do
    if [ -f "$SHOT_DIR/$shot.xwd" ]; then python3 "$TOOLS_DIR/xwd_to_png.py" "$SHOT_DIR/$shot.xwd" "$SHOT_DIR/$shot.png" || true; fi
  done
  echo "The bomb's crater: $best pixels of the ground in $CRATER_AREA darkened (bomb_crater.png against bomb_before.png)"
  if ((best < CRATER_MIN_PIXELS)); then
    echo "The picture does not show the bomb's crater on the ground (bomb_crater.png)" >>"$failures"
  fi
}

# Menu input paced by the game's frames and read back from its menus' log
# (tools/menu_tour.sh, play.sh). The caller sets log (the game's log), frames
# (the file the game's "dev_frame_file" names) and FRAME_SECONDS (how long
# the game may take to run the frames after a press), and holds the virtual
# pad's pipe open as descriptor 9 when it presses the pad's buttons.

# The game's frame count (dev_frame_file); empty while it shows none.
frame_count() {
  local text=""
  if [ -f "$frames" ]; then read -r text <"$frames" 2>/dev/null || true; fi
  # Whole: 20 digits (a read never sees a shorter rewrite).
  if [[ "$text" =~ ^[0-9]{20}$ ]]; then echo "$((10#$text))"; fi
}

# The game's clock at its last frame, in milliseconds (the frame file's
# second line); empty while it shows none.
game_clock_ms() {
  local count="" clock=""
  if [ -f "$frames" ]; then { read -r count && read -r clock; } <"$frames" 2>/dev/null || true; fi
  if [[ "$clock" =~ ^[0-9]{20}$ ]]; then echo "$((10#$clock))"; fi
}

# hold_for <seconds>: waits while a key is held, for that long of the game's
# clock, which runs slower than the wall's while frames come slowly, so that
# a held key moves the ship as far on a loaded machine as on an idle one.
# A game that shows no clock, or whose clock stands still (paused, or a
# mission starting anew), is held for that long of the wall's clock; a clock
# that falls far behind ends the hold after ten times as long and 30 s more.
hold_for() {
  local held="$1" start now waited=0 ms
  ms="$(awk -v s="$held" 'BEGIN { printf "%d", s * 1000 }')"
  start="$(game_clock_ms)"
  if [ -z "$start" ]; then
    sleep "$held"
    return
  fi
  local began=${EPOCHREALTIME/./} limit=$((ms * 10 + 30000))
  while true; do
    sleep 0.02
    now="$(game_clock_ms)"
    waited=$(((${EPOCHREALTIME/./} - began) / 1000))
    if [ -z "$now" ] || ((now < start)); then
      ((waited >= ms)) && return
    elif ((now - start >= ms)); then
      return
    elif ((now == start && waited >= ms)); then
      return
    fi
    ((waited >= limit)) && return
  done
}

# The frame count at the last press, pad button or click ("" before any).
input_frame=""
note_input() { input_frame="$(frame_count)"; }

# How many lines the game's log holds.
log_lines() {
  if [ -f "$log" ]; then wc -l <"$log"; else echo 0; fi
}

# log_after <line count>: the log's lines after that many.
log_after() {
  if [ -f "$log" ]; then tail -n +"$(($1 + 1))" "$log"; fi
}

# Before a press: waits until the game has taken its input twice since the
# last one was sent (once the frame that may have begun before it is over,
# the next has taken it), so that this one falls into a later frame. Steps
# between them (waits, shots) mostly have let those frames pass already.
pace_input() {
  local now deadline=$((SECONDS + FRAME_SECONDS))
  if [ -z "$(frame_count)" ]; then
    echo "the game keeps no frame count in $frames"
    return 1
  fi
  [ -n "$input_frame" ] || return 0
  while true; do
    now="$(frame_count)"
    if [ -n "$now" ] && ((now >= input_frame + 2)); then return 0; fi
    if ((SECONDS >= deadline)); then
      echo "the game took no input for $FRAME_SECONDS s (frame $input_frame)"
      return 1
    fi
    sleep 0.02
  done
}

# The log's line number (counted after $1 lines) of the first selection
# line after them whose path is $2 or ends in ".$2"; nothing when none.
selection_line() {
  log_after "$1" | awk -v want="$2" '
    index($0, "Menu selection: ") {
      path = $NF
      if (path == want || substr(path, length(path) - length(want)) == "." want) { print NR; exit }
    }'
}

# The path of the last selection logged after $1 lines; "none" when none.
last_selection() {
  local last
  last="$(log_after "$1" | grep -F "Menu selection: " | tail -n 1)"
  if [ -n "$last" ]; then echo "${last#*Menu selection: }"; else echo none; fi
}

# press_taken <press|pad> <key or button>: the press, sent again while the
# log shows no screen took it, for at most PRESS_TRIES presses; sets
# taken_from (the log's line count before the press that was taken) and
# taken_frame (the frame count when its line was seen). A press counts as not
# taken once NOT_TAKEN_FRAMES frames have run after it reached the game (a
# key: after xdotool sent it; the pad: after it set the release, one read
# after the press) without a "GUI input: ... pressed" line of its device: the
# screen that takes a press logs that line in the frame that reads it, or the
# frame after. The pad's press and release go in one write, which the pad
# sets at two reads in a row: no key repeat, however slow the frames.
PRESS_TRIES=4
NOT_TAKEN_FRAMES=6
taken_from=0
taken_frame=0
press_taken() {
  local verb="$1" what="$2" device try
  if [ "$verb" = pad ]; then device="ControllerId( 1,"; else device="ControllerId( 0,"; fi
  for ((try = 1; try <= PRESS_TRIES; try++)); do
    pace_input || return 1
    local from arrived="" now deadline=$((SECONDS + FRAME_SECONDS))
    from="$(log_lines)"
    if [ "$verb" = press ]; then
      xdotool key -- "$what" || return 1
      arrived="$(frame_count)"
    else
      printf '%s 1\n%s 0\n' "$what" "$what" >&9
    fi
    while true; do
      now="$(frame_count)"
      if [ -z "$arrived" ] && log_after "$from" | grep -q -- "Virtual pad: $what 0\$"; then arrived="$now"; fi
      if [ -n "$now" ] && log_after "$from" | grep -q -F -- "pressed on $device"; then
        taken_from="$from"
        taken_frame="$now"
        return 0
      fi
      if [ -n "$arrived" ] && [ -n "$now" ] && ((now >= arrived + NOT_TAKEN_FRAMES)); then
        echo "no screen took the press of $what (try $try of $PRESS_TRIES)"
        note_input
        break
      fi
      if ((SECONDS >= deadline)); then
        echo "no screen took the press of $what within $FRAME_SECONDS s"
        return 1
      fi
      sleep 0.05
    done
  done
  return 1
}

# taken_selection <selection>: true once the press taken last (press_taken)
# has made that selection (a "Menu selection: <screen> <path>" line after it,
# the path <selection> or ending in ".<selection>"; found_at its line); false
# when NOT_TAKEN_FRAMES frames after it have run without it.
found_at=0
taken_selection() {
  local hit now deadline=$((SECONDS + FRAME_SECONDS))
  while true; do
    hit="$(selection_line "$taken_from" "$1")"
    if [ -n "$hit" ]; then
      found_at=$((taken_from + hit))
      note_input
      return 0
    fi
    now="$(frame_count)"
    if [ -n "$now" ] && ((now >= taken_frame + NOT_TAKEN_FRAMES)); then
      note_input
      return 1
    fi
    if ((SECONDS >= deadline)); then return 1; fi
    sleep 0.05
  done
}

# press_to_select <press|pad> <key or button> <selection>: the press makes
# that selection (press_taken, taken_selection); a press taken that made
# another one fails.
press_to_select() {
  press_taken "$1" "$2" || return 1
  if ! taken_selection "$3"; then
    echo "the press was taken, and the selection is $(last_selection "$taken_from"), not $3"
    return 1
  fi
}
