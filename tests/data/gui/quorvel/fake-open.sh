#!/bin/sh
# Stands in for the desktop's document opener: notes what it was asked to open, and ends with
# the exit code in QUORVEL_FAKE_OPEN_EXIT (0 when unset), as a handler that failed would.
printf '%s\n' "$1" >> "$QUORVEL_FAKE_OPEN_LOG"
exit "${QUORVEL_FAKE_OPEN_EXIT:-0}"
