# Shared by frame-vs-love.sh, sprites-vs-love.sh and start-vs-love.sh: a
# virtual X server of their own and the software renderer (no GPU), and the
# check that LÖVE 11 is there. LÖVE is installed for measuring only
# (`apt-get install love`); it is no dependency of the project.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build/release}"
rounds="${ROUNDS:-3}"
for tool in Xvfb love; do
  if ! command -v "$tool" >/dev/null; then echo "$(basename "$0"): $tool not installed" >&2; exit 1; fi
done
tmp=$(mktemp -d)
display=":$((200 + $$ % 500))"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$tmp"' EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
# The window goes to this server, whatever driver the caller chose.
unset SDL_VIDEODRIVER
export DISPLAY="$display" LIBGL_ALWAYS_SOFTWARE=1 ALSOFT_DRIVERS=null
# Both sides on the same core (OURS_CORE, LOVE_CORE to change it), so that
# neither gets a quieter core than the other.
ours_core="${OURS_CORE:-6}"
love_core="${LOVE_CORE:-$ours_core}"
echo "$(date -u '+%Y-%m-%d %H:%M:%S UTC'), load $(cut -d' ' -f1-3 /proc/loadavg), ours on core $ours_core, LÖVE on core $love_core"
