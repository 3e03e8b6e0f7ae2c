#!/bin/sh
# Stands in for the desktop's document opener: notes what it was asked to open.
printf '%s\n' "$1" >> "$QUORVEL_FAKE_OPEN_LOG"
