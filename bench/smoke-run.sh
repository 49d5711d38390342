#!/bin/sh
# smoke-run.sh FOLDER PROGRAM [ARGS...]: runs a benchmark with FOLDER, made
# empty, as its temporary folder, and fails when the program fails or leaves
# anything there (its scratch folders are to be removed at exit).
folder=$1
shift
rm -rf "$folder" && mkdir -p "$folder" || exit 1
TMPDIR="$folder" "$@" || exit $?
if [ -n "$(ls -A "$folder")" ]; then
  echo "smoke-run: $1 left in $folder:" >&2
  ls -A "$folder" >&2
  exit 1
fi
