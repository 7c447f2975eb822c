#!/usr/bin/env bash
# crossings.sh CMAKE LAYERS_SCRIPT TREE: the check fails on TREE and names exactly these includes.
set -u
cmake=$1 script=$2 tree=$3
expected="booking/bookingform.h includes board/timeboxes.h (booking may not use board)
data/tables.cpp includes frame/options.h (data may not use frame)
frame/helpers.cpp includes shell/mainwindow.h (frame may not use shell)
platform/table/table.cpp includes platform/window/dialog.h (platform/table may not use platform/window)"
output=$("$cmake" -DTREE="$tree" -P "$script" 2>&1)
status=$?
named=$(grep ' includes ' <<<"$output" | sed 's/^ *//')
if [ "$status" -eq 0 ]; then
  echo "the check passed a tree with includes across layers:"
  echo "$output"
  exit 1
fi
if [ "$named" != "$expected" ]; then
  echo "named:"
  echo "$named"
  echo "expected:"
  echo "$expected"
  exit 1
fi
