#!/usr/bin/env bash
# Walks the real program as a new author would, on a virtual X display
# (Xvfb, openbox, 1600 x 1000) against a fresh yarnly-local, and saves what
# the screen shows at each step into docs/screenshots (or the folder given):
#
#   bash scripts/screenshots.sh [FOLDER]
#
# The walk: log in with the demo account, create a book with "新建", add a
# text, a branch of two options, a story wait and a chapter end through the
# quick-add bars, show the phone preview with Ctrl+P and click an option in
# the tree to see it there, open "我的作品", search, replace, export the
# tree, show the details and the publishing agreement, then stall the platform
# while writing in a second book. It types and clicks with xdotool; the
# tree's boxes are found on the screen by their fill colours. Needs root or
# sudo for the Debian packages it installs; leaves nothing running.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
out=$(realpath -m "${1:-$root/docs/screenshots}")
mkdir -p "$out"

bash scripts/install-deps.sh
# The display, its window manager and the tools that drive and photograph it.
tools=(xvfb xdotool xclip openbox imagemagick x11-utils python3 curl)
missing=()
for p in "${tools[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -q
    "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALELOOM_WERROR=ON >/dev/null
cmake --build "$build" --target taleloom launcher yarnly-local resource-builder
bin=$root/$build/bin

work=$(mktemp -d)
pids=()
cleanup() {
    local p
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        p=${pids[$i]}
        # The platform may be stalled (SIGSTOP) when the walk stops.
        kill -CONT "$p" 2>/dev/null || true
        kill -TERM "$p" 2>/dev/null || true
        wait "$p" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A platform of its own, with a fresh demo account.
"$root/$build/platform/yarnly-local" --data "$work/platform" >"$work/platform.log" 2>&1 &
pids+=($!)
ports=""
for _ in $(seq 1 300); do
    ports=$(grep -m 1 '^{"host"' "$work/platform.log" || true)
    [ -n "$ports" ] && break
    sleep 0.1
done
[ -n "$ports" ] || { echo "screenshots.sh: yarnly-local did not start" >&2; exit 1; }
port_of() { sed -n "s/.*\"$1\":\([0-9]*\).*/\1/p" <<<"$ports"; }
host=$(sed -n 's/.*"host":"\([^"]*\)".*/\1/p' <<<"$ports")
mkdir -p "$work/run"
"$root/$build/platform/yarnly-local" --data "$work/platform" --print-public-pem >"$work/public.pem"
QT_QPA_PLATFORM=offscreen "$root/$build/resources/resource-builder" "$work/run/resource.zip" \
    "$root/resources" --gate "$host:$(port_of gate)" \
    --announcement "$host:$(port_of announcement)" --public-pem "$work/public.pem" \
    --default-skin "$work/run/images/preview/default.zip" >/dev/null
account=$(sed -n 's/^account=//p' "$work/platform/demo-account.txt")
password=$(sed -n 's/^password=//p' "$work/platform/demo-account.txt")

# The display.
display=${TALELOOM_SCREENSHOT_DISPLAY:-:$((90 + RANDOM % 9))}
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 1 100); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
done
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 1

# The author's own data and runtime folders, empty.
export XDG_DATA_HOME=$work/home XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_DATA_HOME" && mkdir -m 0700 -p "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
(cd "$work/run" && "$bin/launcher")
for _ in $(seq 1 100); do
    editor=$(pgrep -n -f "^$bin/taleloom" || true)
    [ -n "$editor" ] && break
    sleep 0.1
done
[ -n "$editor" ] || { echo "screenshots.sh: the launcher did not start Taleloom" >&2; exit 1; }
pids+=("$editor")

shot() {
    sleep "${2:-0.8}"
    import -window root "$out/$1.png"
    echo "  $1.png"
}
window() {
    local id=""
    for _ in $(seq 1 60); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
        [ -n "$id" ] && break
        sleep 0.5
    done
    if [ -z "$id" ]; then
        echo "screenshots.sh: no window \"$1\" appeared" >&2
        import -window root "$out/failed.png"
        exit 1
    fi
    echo "$id"
}
# Chinese goes in through the clipboard, as an input method commits it:
# xdotool types such characters by remapping keycodes on the fly, and on a
# busy machine the program then sees the keymap change under its feet
# (characters lost, Ctrl+Enter unrecognised).
type_text() {
    if LC_ALL=C.UTF-8 grep -qP '^[\x20-\x7e]*$' <<<"$1"; then
        xdotool type --delay 60 "$1"
    else
        printf '%s' "$1" | xclip -selection clipboard
        xdotool key ctrl+v
    fi
}

# Boxes of one fill colour on the screen, as "left top right bottom" lines,
# largest regions only (the tree's boxes, not stray pixels).
boxes() {
    local screen=${SCREEN_FILE:-}
    if [ -z "$screen" ]; then
        screen=$work/screen.ppm
        import -window root "$screen"
    fi
    convert "$screen" -depth 8 ppm:- | python3 -c '
import sys
colour = bytes.fromhex(sys.argv[1])
data = sys.stdin.buffer.read()
fields, pos = [], 0
while len(fields) < 4:
    while data[pos:pos + 1].isspace():
        pos += 1
    start = pos
    while not data[pos:pos + 1].isspace():
        pos += 1
    fields.append(data[start:pos])
width, height = int(fields[1]), int(fields[2])
pixels = data[pos + 1:]
hit = bytearray(width * height)
for i in range(width * height):
    if pixels[3 * i:3 * i + 3] == colour:
        hit[i] = 1
seen = bytearray(width * height)
for start in range(width * height):
    if not hit[start] or seen[start]:
        continue
    stack, seen[start] = [start], 1
    left, top, right, bottom, count = width, height, 0, 0, 0
    while stack:
        i = stack.pop()
        x, y = i % width, i // width
        count += 1
        left, right, top, bottom = min(left, x), max(right, x), min(top, y), max(bottom, y)
        for j in (i - 1 if x > 0 else -1, i + 1 if x + 1 < width else -1, i - width, i + width):
            if 0 <= j < width * height and hit[j] and not seen[j]:
                seen[j] = 1
                stack.append(j)
    if count > int(sys.argv[2]):
        print(left, top, right, bottom)
' "$1" "${MIN_PIXELS:-1500}"
}
# The lowest box of a colour ("leftmost" or "rightmost" among the lowest row).
lowest() {
    boxes "$1" | sort -k4,4n -k1,1n | awk -v pick="${2:-leftmost}" '
        { rows[NR] = $0; bottom[NR] = $4 }
        END {
            last = bottom[NR]; chosen = ""
            for (i = 1; i <= NR; i++) if (bottom[i] >= last - 20) {
                if (chosen == "" || pick == "rightmost") chosen = rows[i]
            }
            print chosen
        }'
}
# The pointer first rests on the spot, as an author's does, then clicks.
click_at() {
    xdotool mousemove "$1" "$2"
    sleep 0.4
    xdotool mousedown 1
    sleep 0.1
    xdotool mouseup 1
}
double_click_box() {
    local left top right bottom
    read -r left top right bottom <<<"$1"
    xdotool mousemove $(((left + right) / 2)) $(((top + bottom) / 2))
    sleep 0.4
    xdotool click --repeat 2 --delay 80 1
}
# Clicks button 1, 2 or 3 of the quick-add bar under a box.
bar_click() {
    local box=$1 button=$2 left top right bottom
    read -r left top right bottom <<<"$box"
    local bar_left=$(((left + right + 1) / 2 - 70))
    click_at $((bar_left + 25 + (button - 1) * 45)) $((bottom + 30))
}
# Clicks the entry of an open fly-out: the entries are small white boxes of
# one width, one under the other; `n` counts from the top, from 1.
flyout_click() {
    local n=$1 left top right bottom
    read -r left top right bottom <<<"$(MIN_PIXELS=400 boxes ffffff |
        awk '$3 - $1 > 45 && $3 - $1 < 75 && $4 - $2 > 12 && $4 - $2 < 40' |
        sort -k2,2n | sed -n "${n}p")"
    if [ -z "$left" ]; then
        echo "screenshots.sh: no fly-out entry $n on the screen" >&2
        import -window root "$out/failed.png"
        exit 1
    fi
    click_at $(((left + right) / 2)) $(((top + bottom) / 2))
}
ok_text() {
    window "^编辑" >/dev/null
    sleep 0.4
    type_text "$1"
    xdotool key ctrl+Return
    sleep 0.8
}

text_fill=fafabe option_fill=4d76a0

echo "Screenshots into $out:"
login=$(window "使用《Yarnly》账号登录")
xdotool windowactivate --sync "$login" 2>/dev/null || true
shot 01-login
type_text "${account#+86}"
xdotool key Tab
type_text "$password"
xdotool key Return
frame=$(window "Taleloom")
xdotool windowactivate --sync "$frame" 2>/dev/null || true
shot 02-logged-in 2

# "新建": name, then the description (Tab moves on from it); the form is
# left open for a picture, then "创建" (Tab, space) makes the book.
fill_create_form() {
    xdotool windowactivate --sync "$frame" 2>/dev/null || true
    xdotool key ctrl+n
    create=$(window "创建...")
    xdotool windowactivate --sync "$create" 2>/dev/null || true
    sleep 0.5
    xdotool key ctrl+a
    type_text "$1"
    # Past the pen name, type, genre, template and the cover's "点击修改".
    xdotool key Tab Tab Tab Tab Tab Tab
    type_text "$2"
}
fill_create_form "雨夜" "一个雨夜，她推开了那扇门，故事从这里开始。"
shot 03-create-form
xdotool key Tab space
shot 04-new-book 2

# A text after the first node.
bar_click "$(lowest $text_fill)" 2
ok_text "雨下了一整夜，她站在门口，手里握着那封没有署名的信。"
shot 05-text
# A branch of two options after it.
bar_click "$(lowest $text_fill)" 3
sleep 0.5
flyout_click 2
sleep 1
# The options come with a placeholder text; a double click edits each.
double_click_box "$(lowest $option_fill leftmost)"
ok_text "推开门"
double_click_box "$(lowest $option_fill rightmost)"
ok_text "转身离开"
shot 06-branch 1.5
# A text after the left option, then a story wait after that text.
bar_click "$(lowest $option_fill leftmost)" 2
ok_text "门后是一条长廊。"
sleep 1
bar_click "$(lowest $text_fill leftmost)" 1
sleep 0.5
shot 07-other-flyout 0.3
flyout_click 4
wait_dialog=$(window "剧情等待...")
xdotool windowactivate --sync "$wait_dialog" 2>/dev/null || true
sleep 0.4
xdotool key Tab ctrl+a
type_text "30"
xdotool key Tab Tab
type_text "请稍候片刻"
xdotool key Tab
type_text "她回来了"
shot 08-wait-dialog
xdotool key Tab space
shot 09-wait 1.5
# A text after the right option, and the chapter's end after it.
bar_click "$(lowest $option_fill rightmost)" 2
ok_text "她再也没有回来。"
sleep 1
bar_click "$(lowest $text_fill rightmost)" 1
sleep 0.5
flyout_click 2
shot 10-chapter-end 1.5

# The phone preview beside the tree: Ctrl+P, then a click on the left option
# in the tree shows its group, the path above and the way on below.
xdotool key ctrl+p
shot 15-preview 1.5
read -r left top right bottom <<<"$(lowest $option_fill leftmost)"
click_at $(((left + right) / 2)) $(((top + bottom) / 2))
shot 16-preview-option 1.5

# "我的作品".
xdotool key ctrl+w
window "请选择..." >/dev/null
shot 11-my-books 1
xdotool key Escape

# "查找..." (Ctrl+F): every node holding "她".
xdotool windowactivate --sync "$frame" 2>/dev/null || true
xdotool key ctrl+f
search=$(window "查找替换")
xdotool windowactivate --sync "$search" 2>/dev/null || true
sleep 0.4
type_text "她"
xdotool key Return
shot 17-search 1
# "替换..." (Ctrl+H): "她" by "他" everywhere.
xdotool windowactivate --sync "$frame" 2>/dev/null || true
xdotool key ctrl+h
xdotool windowactivate --sync "$search" 2>/dev/null || true
sleep 0.4
type_text "她"
xdotool key Tab
type_text "他"
# "查找全部" and then "全部替换" ("替换" is skipped while no row is chosen).
xdotool key Tab space
sleep 0.5
xdotool key Tab space
shot 18-replace 1.5
xdotool key Escape
# The tree as pictures: "作品" > "导出预览图..." into a folder of its own.
mkdir -p "$work/pictures"
xdotool windowactivate --sync "$frame" 2>/dev/null || true
xdotool key alt+w Up Return
chooser=$(window "请选择目录")
xdotool windowactivate --sync "$chooser" 2>/dev/null || true
sleep 0.5
xdotool key ctrl+a
type_text "$work/pictures"
xdotool key Return
sleep 2
shot 19-export-done 0.5
xdotool key Return
cp "$work/pictures/雨夜_0.png" "$out/20-tree-picture.png"
echo "  20-tree-picture.png"
# "详情": the book's catalogue entry.
xdotool windowactivate --sync "$frame" 2>/dev/null || true
xdotool key alt+w Return
details=$(window "详情...")
xdotool windowactivate --sync "$details" 2>/dev/null || true
shot 21-details 1
xdotool key Escape
# "发布": the publishing agreement comes first (the chapter choice and the
# submit form follow once it is accepted).
xdotool windowactivate --sync "$frame" 2>/dev/null || true
xdotool key alt+w Down Down Return
agreement=$(window "Yarnly互动小说发布许可协议")
xdotool windowactivate --sync "$agreement" 2>/dev/null || true
shot 22-agreement 1
xdotool key Escape

# The platform stalls (SIGSTOP: a suspended laptop or a dead link looks so)
# for STALL_SECONDS (default 60) while the author writes on in a new book;
# once it goes on, every edit reaches it without a restart.
stall_seconds=${STALL_SECONDS:-60}
platform_pid=${pids[0]}
admin="http://$host:$(port_of admin)"
admin_token=$(cat "$work/platform/admin-token")
stored_text() {
    local id
    id=$(curl -s -G -H "X-Admin-Token: $admin_token" --data-urlencode "account=$account" \
        "$admin/admin/books" | python3 -c '
import json, sys
print(next(b["id"] for b in json.load(sys.stdin)["books"] if b["name"] == sys.argv[1]))' "$1")
    curl -s -H "X-Admin-Token: $admin_token" "$admin/admin/book/content?id=$id" |
        python3 -c 'import json, sys; print(json.load(sys.stdin).get("xml", ""))'
}
fill_create_form "停电" "整座城市停电的那一夜，她在黑暗里把这封信写完了。"
xdotool key Tab space
sleep 3
stalled_at=$(date +%s)
kill -STOP "$platform_pid"
# Edits until one waits for the queue (more than three saves pending): the
# synchronisation dialog says why.
edits=0
while :; do
    bar_click "$(lowest $text_fill)" 2
    shown=""
    for _ in $(seq 1 40); do
        if xdotool search --onlyvisible --name "正在同步" >/dev/null 2>&1; then
            shown=sync
            break
        fi
        if xdotool search --onlyvisible --name "^编辑" >/dev/null 2>&1; then
            shown=edit
            break
        fi
        sleep 0.25
    done
    [ "$shown" = edit ] || break
    edits=$((edits + 1))
    ok_text "停电后的第${edits}段。"
    xdotool getwindowname "$frame"
done
[ "$shown" = sync ] || { echo "screenshots.sh: no synchronisation dialog" >&2; exit 1; }
sleep 14
shot 29-sync-waiting 0
# After a minute without an answer it says the saves are kept on disk and
# closes: the last picture taken while it was still open shows that.
last=""
for n in $(seq 1 120); do
    xdotool search --onlyvisible --name "正在同步" >/dev/null 2>&1 || break
    import -window root "$work/kept-$n.png"
    last=$work/kept-$n.png
    sleep 0.5
done
[ -n "$last" ] && cp "$last" "$out/30-sync-kept.png" && echo "  30-sync-kept.png"
edits=$((edits + 1))
ok_text "停电后的第${edits}段。"
shot 31-sync-stalled-title 1
xdotool getwindowname "$frame"
sleep $((stall_seconds - ($(date +%s) - stalled_at) > 0 ? stall_seconds - ($(date +%s) - stalled_at) : 0))
kill -CONT "$platform_pid"
resumed_at=$(date +%s)
for _ in $(seq 1 60); do
    xdotool getwindowname "$frame" | grep -q '\*' || break
    sleep 1
done
echo "  saves pending again for $(($(date +%s) - resumed_at)) s after the platform went on"
shot 32-sync-recovered 1
xdotool getwindowname "$frame"
stored=$(stored_text "停电")
for i in $(seq 1 "$edits"); do
    grep -q "停电后的第${i}段" <<<"$stored" ||
        { echo "screenshots.sh: edit $i never reached the platform" >&2; exit 1; }
done
echo "  all $edits edits made during the stall are on the platform"
echo "done"
