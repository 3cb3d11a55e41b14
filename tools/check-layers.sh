#!/usr/bin/env bash
# Refuses an upward include: every file of src/ may include headers of its own layer and of lower
# layers only. Arguments: optionally "--door folder=header" (more than once), then the src/ folder,
# then the layers lowest first as "library=folder,folder" (the list that src/CMakeLists.txt
# declares). A door closes a layer's inside to the layers above it: they may include that one
# header of the folder and no other. Prints each offending file and include; exit 1 then.
set -euo pipefail

# After the layers, "--inside" and the layers of one library's own folders, lowest first, as
# "name=folder,file,..." (a file names a header that stands apart from its folder's layer): a run
# of its own over the same files, without doors.
for ((inside = 1; inside <= $#; inside++)); do
  [[ ${!inside} == --inside ]] || continue
  outer=("${@:1:inside-1}")
  first=0
  while [[ ${outer[first]} == --door ]]; do first=$((first + 2)); done
  status=0
  "$0" "${outer[@]}" || status=1
  "$0" "${outer[first]}" "${@:inside+1}" || status=1
  exit $status
done

declare -a door_folders=() door_headers=()
while [[ ${1-} == --door ]]; do
  door_folders+=("${2%%=*}")
  door_headers+=("${2#*=}")
  shift 2
done
src=$1
shift

declare -a folders=() levels=()
level=0
for layer in "$@"; do
  IFS=, read -ra dirs <<<"${layer#*=}"
  for dir in "${dirs[@]}"; do
    folders+=("$dir")
    levels+=("$level")
  done
  level=$((level + 1))
done

# The layer of a path under src/, by its longest matching folder (or the file itself); -1 when
# no layer holds it.
layer_of() {
  local path=$1 best=-1 best_len=0 i
  for i in "${!folders[@]}"; do
    local dir=${folders[$i]}
    if [[ ($path == "$dir" || $path == "$dir"/*) && ${#dir} -gt $best_len ]]; then
      best=${levels[$i]}
      best_len=${#dir}
    fi
  done
  echo "$best"
}

# The door of the closed folder that holds a header; empty when no door closes it.
door_of() {
  local i
  for i in "${!door_folders[@]}"; do
    if [[ $1 == "${door_folders[$i]}"/* ]]; then
      echo "${door_headers[$i]}"
      return
    fi
  done
}

# Whether a file may include a header as far as the doors go: a header inside a closed folder is
# open to the folder's own files and, through its door, to the rest.
through_door() {
  local file=$1 header=$2 i
  for i in "${!door_folders[@]}"; do
    local dir=${door_folders[$i]}
    if [[ $header == "$dir"/* && $file != "$dir"/* && $header != "${door_headers[$i]}" ]]; then
      return 1
    fi
  done
  return 0
}

status=0
cd "$src"
while IFS= read -r file; do
  own=$(layer_of "$file")
  ((own >= 0)) || continue
  while IFS= read -r header; do
    [[ $header == */* ]] || continue
    other=$(layer_of "$header")
    if ((other > own)); then
      echo "src/$file: includes \"$header\" of a higher layer"
      status=1
    elif ! through_door "$file" "$header"; then
      echo "src/$file: includes \"$header\" from inside a lower layer past its door \"$(door_of "$header")\""
      status=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find . -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.l' -o -name '*.y' \) | sed 's#^\./##' | sort)
exit $status
