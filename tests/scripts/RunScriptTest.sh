#!/usr/bin/env bash
# The run command's refusals, which come before it installs or builds
# anything: wrong arguments (status 2 with the usage) and a machine without a
# display (status 1 with a clear message). Each case runs the real script.
set -uo pipefail
script=$1
pem=$(mktemp)
trap 'rm -f "$pem"' EXIT

failures=0
# expected status | text expected on stderr | environment | arguments...
check() {
    local status=$1 text=$2 display=$3
    shift 3
    local out code
    if [ "$display" = with-display ]; then
        out=$(env DISPLAY=:99 WAYLAND_DISPLAY= bash "$script" "$@" 2>&1 >/dev/null)
    else
        out=$(env -u DISPLAY -u WAYLAND_DISPLAY bash "$script" "$@" 2>&1 >/dev/null)
    fi
    code=$?
    if [ "$code" -ne "$status" ] || [[ $out != *"$text"* ]]; then
        echo "FAIL: run.sh $* ($display): status $code, wanted $status with '$text'; got: $out"
        failures=$((failures + 1))
    fi
}

check 1 "needs a display" no-display
check 1 "needs a display" no-display --platform 10.0.0.5:27100 --public-pem "$pem"
check 2 "unknown argument: --gate" with-display --gate 1.2.3.4:5
check 2 "--platform needs a value" with-display --platform
check 2 "--platform needs HOST:PORT, not 'example.org'" with-display --platform example.org
check 2 "--platform needs HOST:PORT, not 'h:70000'" with-display --platform h:70000
check 2 "--platform needs --public-pem FILE" with-display --platform 10.0.0.5:27100
check 2 "cannot read the public key file" with-display --platform h:1 --public-pem /nonexistent.pem
check 2 "go with --platform" with-display --public-pem "$pem"
check 2 "--announcement needs HOST:PORT" with-display --platform h:1 --public-pem "$pem" \
    --announcement :5
check 2 "give --announcement HOST:PORT" with-display --platform h:65530 --public-pem "$pem"

if [ "$failures" -ne 0 ]; then
    exit 1
fi
echo "all run.sh refusals as expected"
