#!/bin/bash
# The start-up window under a virtual X server, driven by xdotool:
#   1. a remembered folder with an awkward name, interactive Continue: the
#      stand-in terminal runs the stand-in driver in that folder, no argument;
#   2. first start, Continue without a folder: the box, OK with Enter, Quit;
#      then a folder typed into the empty field: a missing one gets a box,
#      an existing one is taken with Enter and the driver runs there;
#   3. a copy of the program in a build tree's 03_startup_gui folder starts
#      the driver of that tree, and one beside it before that, rather than
#      the configured one; with none of them it shows a box and stays open.
# usage: gui_smoke.sh PROGRAM WORK_DIR   (run under xvfb-run)
set -euo pipefail
app=$1
work=$2

rm -rf "$work"
folder="$work/odd & \"q\" \$(touch PWNED) ; x"
mkdir -p "$work/bin" "$work/home" "$work/record" "$folder"
export HOME="$work/home"
unset XDG_CONFIG_HOME
export PATH="$work/bin:$PATH"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
remembered="$HOME/.config/corvanta/CorvantaStartHere.txt"

cat > "$work/bin/corvanta-smoke-term" <<SCRIPT
#!/bin/sh
while [ "\$#" -gt 0 ] && [ "\$1" != -e ]; do shift; done
shift
"\$@" > '$work/record/shown' 2>&1
touch '$work/record/done'
SCRIPT
chmod +x "$work/bin/corvanta-smoke-term"
# make_driver FILE NAME: a stand-in driver that records its folder, its
# argument count and which one it is.
make_driver() {
  cat > "$1" <<SCRIPT
#!/bin/sh
printf '%s\n' "\$(pwd -P)" "\$#" '$2' > '$work/record/driver'
SCRIPT
  chmod +x "$1"
}
make_driver "$work/bin/corvanta100" configured

fail() { echo "FAIL: $*" >&2; exit 1; }

# Starts the program and waits for its dialog; sets app_pid and window.
start_app() {
  "${1:-$app}" &
  app_pid=$!
  window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Corvanta startup') || fail "no dialog"
  window=${window%%$'\n'*}
  sleep 0.5
}

click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }

end_status() {
  for _ in $(seq 300); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$app_pid" 2>/dev/null && { kill "$app_pid"; fail "program did not end"; }
  wait "$app_pid"
}

# 1. Remembered folder, interactive Continue.
mkdir -p "$(dirname "$remembered")"
printf '%s/\n' "$folder" > "$remembered"
start_app
click 125 127
status=0
end_status || status=$?
[ "$status" -eq 0 ] || fail "exit status $status after Continue"
for _ in $(seq 300); do [ -e "$work/record/done" ] && break; sleep 0.1; done
[ -e "$work/record/done" ] || fail "terminal not started"
expected_driver=$(printf '%s\n%s\n%s' "$(cd "$folder" && pwd -P)" 0 configured)
[ "$(cat "$work/record/driver")" = "$expected_driver" ] || fail "driver record: $(cat "$work/record/driver")"
[ "$(head -n 1 "$work/record/shown")" = "Working Directory is" ] || fail "folder not shown"
[ ! -e "$folder/PWNED" ] && [ ! -e "$work/PWNED" ] || fail "a name was run as a command"

# 2. First start: Continue without a folder shows a box; Enter closes it; Quit.
rm -rf "$HOME/.config" "$work/record"/*
start_app
click 125 127
timeout 30 xdotool search --sync --onlyvisible --name '^Directory not specified$' > /dev/null || fail "no box"
xdotool key Return
for _ in $(seq 100); do xdotool search --onlyvisible --name '^Directory not specified$' > /dev/null || break; sleep 0.1; done
click 291 370
status=0
end_status || status=$?
[ "$status" -eq 0 ] || fail "exit status $status after Quit"
[ "$(od -An -c "$remembered" | tr -d ' ')" = '\n' ] || fail "remembered file not created with one empty line"
[ ! -e "$work/record/driver" ] || fail "driver started without a folder"

# Typed paths: Enter in the field presses its Continue.
typed="$work/typed dir"
mkdir -p "$typed"
start_app
click 300 82
xdotool type --delay 20 "$work/nosuch"
xdotool key Return
timeout 30 xdotool search --sync --onlyvisible --name '^Directory not found$' > /dev/null || fail "no box for a missing folder"
xdotool key Return
for _ in $(seq 100); do xdotool search --onlyvisible --name '^Directory not found$' > /dev/null || break; sleep 0.1; done
click 300 82
xdotool key ctrl+a
xdotool type --delay 20 "$typed"
xdotool key Return
status=0
end_status || status=$?
[ "$status" -eq 0 ] || fail "exit status $status after a typed folder"
for _ in $(seq 300); do [ -e "$work/record/done" ] && break; sleep 0.1; done
[ "$(head -n 1 "$work/record/driver" 2>/dev/null)" = "$(cd "$typed" && pwd -P)" ] || fail "driver not started in the typed folder"
[ "$(cat "$remembered")" = "$typed/" ] || fail "typed folder not remembered"

# 3. The driver of the same build first, then the configured one.
tree="$work/tree"
mkdir -p "$tree/03_startup_gui" "$tree/driver"
cp "$app" "$tree/03_startup_gui/corvantastart_x64"
printf '%s/\n' "$folder" > "$remembered"
continue_with() {  # continue_with WHICH: Continue starts the stand-in driver WHICH
  rm -f "$work/record"/*
  start_app "$tree/03_startup_gui/corvantastart_x64"
  click 125 127
  status=0
  end_status || status=$?
  [ "$status" -eq 0 ] || fail "exit status $status after Continue ($1)"
  for _ in $(seq 300); do [ -e "$work/record/done" ] && break; sleep 0.1; done
  [ "$(sed -n 3p "$work/record/driver" 2>/dev/null)" = "$1" ] || fail "expected the $1 driver"
}
make_driver "$tree/driver/corvanta100" build-tree
continue_with build-tree
make_driver "$tree/03_startup_gui/corvanta100" beside
continue_with beside

# None to be found: a box, and the window stays until Quit.
rm -f "$tree/03_startup_gui/corvanta100" "$tree/driver/corvanta100" "$work/bin/corvanta100" "$work/record"/*
start_app "$tree/03_startup_gui/corvantastart_x64"
click 125 127
timeout 30 xdotool search --sync --onlyvisible --name '^Corvanta100 not found$' > /dev/null || fail "no box naming the places"
xdotool key Return
for _ in $(seq 100); do xdotool search --onlyvisible --name '^Corvanta100 not found$' > /dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null || fail "window ended without a driver"
click 291 370
status=0
end_status || status=$?
[ "$status" -eq 0 ] || fail "exit status $status after Quit"
[ ! -e "$work/record/driver" ] || fail "a driver was started"
echo "start-up window smoke test passed"
