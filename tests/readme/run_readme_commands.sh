#!/usr/bin/env bash
# Runs every command of README.md's runnable example blocks and fails when one fails.
#   run_readme_commands.sh README SOURCE_DIR BUILD_DIR
# A runnable block is the indented (four-blank) block after a line that starts with "<!-- runnable";
# each of its lines is one command, run with bash from a scratch folder in which examples/ is the
# source tree's and build/ is BUILD_DIR, so files the commands write stay out of the source tree.
# Each command is bounded in time: one that hangs fails instead of stalling the test.
set -u
readme=$1
source_dir=$(realpath "$2")
build_dir=$(realpath "$3")
bound=${README_COMMAND_SECONDS:-600}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
ln -s "$source_dir/examples" "$scratch/examples"
ln -s "$build_dir" "$scratch/build"

mapfile -t commands < <(awk '
  /^<!-- runnable/ { armed = 1; inblock = 0; next }
  armed && /^    [^ ]/ { inblock = 1; sub(/^    /, ""); print; next }
  armed && inblock && !/^    / { armed = 0; inblock = 0 }
  armed && !inblock && !/^[[:space:]]*$/ { armed = 0 }
' "$readme")

if [ "${#commands[@]}" -eq 0 ]; then
  echo "readme: no runnable example block in $readme" >&2
  exit 1
fi

failed=0
for cmd in "${commands[@]}"; do
  echo "readme: $cmd"
  log="$scratch/last.log"
  (cd "$scratch" && timeout -k 10 "$bound" bash -c "$cmd") >"$log" 2>&1
  rc=$?
  if [ "$rc" -ne 0 ]; then
    failed=$((failed + 1))
    echo "readme: FAILED with status $rc: $cmd" >&2
    tail -n 20 "$log" >&2
  fi
done
echo "readme: ${#commands[@]} commands, $failed failed"
[ "$failed" -eq 0 ]
