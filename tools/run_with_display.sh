#!/bin/bash
# Runs a program on the display it is given, or else on a virtual display
# of its own (Xvfb). The virtual display runs in a session of its own, so a
# Ctrl+C in the terminal reaches the program alone: the program shuts down
# cleanly while its display is still there, and the display goes after it.
# Usage: run_with_display.sh PROGRAM [ARGS...]
set -u
if [ -n "${DISPLAY:-}" ]; then
	exec "$@"
fi
number=99
while [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ]; do
	number=$((number + 1))
done
setsid Xvfb ":$number" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 1 100); do
	[ -e "/tmp/.X11-unix/X$number" ] && break
	sleep 0.1
done
DISPLAY=":$number" "$@"
status=$?
kill "$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
exit $status
