#!/usr/bin/env bash
# Installs what is missing, builds Taleloom and runs it.
#
#   bash scripts/run.sh
#       starts the local Yarnly platform (yarnly-local, its data kept in
#       $XDG_DATA_HOME/yarnly-local, default ~/.local/share/yarnly-local, and
#       reused by later runs), makes a resource.zip that points the program at
#       it, starts Taleloom through its launcher and prints the demo account
#       to log in with. The platform stops when Taleloom ends.
#
#   bash scripts/run.sh --platform HOST:PORT --public-pem FILE
#                       [--announcement HOST:PORT] [--backup-gate HOST:PORT]
#       the same against another Yarnly platform: its gate, the PEM file of
#       its public key and its announcement service (default: the gate's
#       host, port + 6, as yarnly-local places it).
#
# Taleloom is a desktop program: without a display ($DISPLAY or
# $WAYLAND_DISPLAY) the script says so and ends with status 1, before it
# installs or builds anything. Wrong arguments end with status 2.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

usage() {
    echo "usage: bash scripts/run.sh [--platform HOST:PORT --public-pem FILE" \
        "[--announcement HOST:PORT] [--backup-gate HOST:PORT]]" >&2
}

fail_usage() {
    echo "run.sh: $1" >&2
    usage
    exit 2
}

# HOST:PORT with a port from 1 to 65535.
valid_address() {
    local host=${1%:*} port=${1##*:}
    [[ $1 == *:* && -n $host && $port =~ ^[0-9]{1,5}$ ]] && ((port >= 1 && port <= 65535))
}

gate="" announcement="" backup_gate="" public_pem=""
while [ $# -gt 0 ]; do
    option=$1
    case $option in
    --platform | --announcement | --backup-gate | --public-pem)
        [ $# -ge 2 ] || fail_usage "$option needs a value"
        value=$2
        shift 2
        ;;
    -h | --help)
        usage
        exit 0
        ;;
    *)
        fail_usage "unknown argument: $option"
        ;;
    esac
    case $option in
    --platform) gate=$value ;;
    --announcement) announcement=$value ;;
    --backup-gate) backup_gate=$value ;;
    --public-pem) public_pem=$value ;;
    esac
    if [ "$option" != --public-pem ] && ! valid_address "$value"; then
        fail_usage "$option needs HOST:PORT, not '$value'"
    fi
done

if [ -z "$gate" ]; then
    if [ -n "$announcement$backup_gate$public_pem" ]; then
        fail_usage "--announcement, --backup-gate and --public-pem go with --platform"
    fi
else
    [ -n "$public_pem" ] || fail_usage "--platform needs --public-pem FILE (the platform's public key)"
    [ -r "$public_pem" ] || fail_usage "cannot read the public key file '$public_pem'"
    public_pem=$(realpath "$public_pem")
    if [ -z "$announcement" ]; then
        gate_port=${gate##*:}
        ((gate_port + 6 <= 65535)) || fail_usage "give --announcement HOST:PORT for this gate"
        announcement="${gate%:*}:$((gate_port + 6))"
    fi
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run.sh: Taleloom is a desktop program and needs a display, but neither DISPLAY" \
        "nor WAYLAND_DISPLAY is set. Run this from a desktop session (or with X" \
        "forwarding: ssh -X). 'bash scripts/test.sh' builds and tests without one." >&2
    exit 1
fi

bash scripts/install-deps.sh

# The same settings as the test command, so both share one build.
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALELOOM_WERROR=ON
cmake --build "$build" --target taleloom launcher yarnly-local resource-builder

bin=$root/$build/bin
# The program reads resource.zip from its working folder; this one holds the
# archive made for the platform of this run.
run_folder=$root/$build/run
mkdir -p "$run_folder"

platform_pid="" pid_file=""
stop_platform() {
    if [ -n "$platform_pid" ] && kill -0 "$platform_pid" 2>/dev/null; then
        echo "Stopping yarnly-local (pid $platform_pid)"
        kill -TERM "$platform_pid" 2>/dev/null || true
        wait "$platform_pid" 2>/dev/null || true
        rm -f "$pid_file"
    fi
}

# One port from a line of yarnly-local's ports JSON.
port_of() {
    sed -n "s/.*\"$1\":\([0-9]*\).*/\1/p" <<<"$2" | head -n 1
}

if [ -z "$gate" ]; then
    data_home=${XDG_DATA_HOME:-$HOME/.local/share}
    [[ $data_home == /* ]] || data_home=$HOME/.local/share
    platform_data=$data_home/yarnly-local
    mkdir -p "$platform_data"
    pid_file=$platform_data/yarnly-local.pid
    yarnly=$root/$build/platform/yarnly-local

    # A platform that an earlier run started on this data folder and that
    # still runs (another run's Taleloom may use it) is reused; a stale pid
    # file is dropped. Never two on one folder.
    ports=""
    if [ -f "$pid_file" ]; then
        old_pid=$(cat "$pid_file")
        if [[ $old_pid =~ ^[0-9]+$ ]] && kill -0 "$old_pid" 2>/dev/null &&
            [ "$(readlink "/proc/$old_pid/exe" 2>/dev/null)" = "$(realpath "$yarnly")" ]; then
            ports=$(cat "$platform_data/ports.json" 2>/dev/null || true)
            echo "Reusing the running yarnly-local (pid $old_pid)"
        else
            rm -f "$pid_file"
        fi
    fi
    if [ -z "$ports" ]; then
        log=$platform_data/yarnly-local.log
        "$yarnly" --data "$platform_data" >"$log" 2>&1 &
        platform_pid=$!
        trap stop_platform EXIT
        trap 'exit 130' INT TERM
        echo "$platform_pid" >"$pid_file"
        # It prints one JSON line with its ports once every service listens.
        for _ in $(seq 1 300); do
            ports=$(grep -m 1 '^{"host"' "$log" || true)
            [ -n "$ports" ] && break
            if ! kill -0 "$platform_pid" 2>/dev/null; then
                echo "run.sh: yarnly-local did not start; see $log" >&2
                platform_pid=""
                exit 1
            fi
            sleep 0.1
        done
        [ -n "$ports" ] || {
            echo "run.sh: yarnly-local did not open its ports; see $log" >&2
            exit 1
        }
    fi
    host=$(sed -n 's/.*"host":"\([^"]*\)".*/\1/p' <<<"$ports")
    gate=$host:$(port_of gate "$ports")
    announcement=$host:$(port_of announcement "$ports")
    public_pem=$run_folder/public.pem
    "$yarnly" --data "$platform_data" --print-public-pem >"$public_pem"
fi

builder_options=(--gate "$gate" --announcement "$announcement" --public-pem "$public_pem")
if [ -n "$backup_gate" ]; then
    builder_options+=(--backup-gate "$backup_gate")
fi
QT_QPA_PLATFORM=offscreen "$root/$build/resources/resource-builder" \
    "$run_folder/resource.zip" "$root/resources" "${builder_options[@]}" \
    --default-skin "$run_folder/images/preview/default.zip"

# The launcher starts Taleloom and returns at once; the new taleloom process
# is found by its program file and waited for.
taleloom_exe=$(realpath "$bin/taleloom")
taleloom_pids() {
    local p
    for p in /proc/[0-9]*; do
        if [ "$(readlink "$p/exe" 2>/dev/null)" = "$taleloom_exe" ]; then
            echo "${p#/proc/}"
        fi
    done
}
before=" $(taleloom_pids | tr '\n' ' ') "
(cd "$run_folder" && "$bin/launcher")

echo
echo "Taleloom runs against the platform at $gate."
if [ -n "${platform_data:-}" ] && [ -f "$platform_data/demo-account.txt" ]; then
    account=$(sed -n 's/^account=//p' "$platform_data/demo-account.txt")
    password=$(sed -n 's/^password=//p' "$platform_data/demo-account.txt")
    echo "Log in with the demo account: 手机账号 ${account#+86}, 密码 $password"
    echo "(yarnly-local's data: $platform_data)"
else
    echo "Log in with your account on that platform."
fi

taleloom_pid=""
for _ in $(seq 1 100); do
    for p in $(taleloom_pids); do
        if [[ $before != *" $p "* ]]; then
            taleloom_pid=$p
        fi
    done
    [ -n "$taleloom_pid" ] && break
    sleep 0.1
done
if [ -z "$taleloom_pid" ]; then
    echo "run.sh: Taleloom did not start (or ended at once)." >&2
    exit 1
fi
while kill -0 "$taleloom_pid" 2>/dev/null; do
    sleep 1
done
