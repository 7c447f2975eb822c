#!/usr/bin/env bash
# wording.sh TREE: no text of the program's sources misspells "occurred" or tells the user to
# shut down Windows (the program runs on other systems, where that advice is false). Each hit
# is named with its file and line.
set -u
tree=$1
hits=$(grep -rniE --include='*.cpp' --include='*.h' 'occured|shut down windows' \
  "$tree"/{admin,app,board,booking,calendar,data,frame,messages,platform,reports,resources,shell,tools} 2>/dev/null)
if [ -n "$hits" ]; then
  echo "wording to correct:"
  echo "$hits"
  exit 1
fi
