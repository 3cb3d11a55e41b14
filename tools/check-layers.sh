#!/usr/bin/env bash
# Refuses an upward include: every file of src/ may include headers of its own layer and of lower
# layers only. Arguments: the src/ folder, then the layers lowest first as "library=folder,folder"
# (the list that src/CMakeLists.txt declares). Prints each offending file and include; exit 1 then.
set -euo pipefail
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

# The layer of a path under src/, by its longest matching folder; -1 when no layer holds it.
layer_of() {
  local path=$1 best=-1 best_len=0 i
  for i in "${!folders[@]}"; do
    local dir=${folders[$i]}
    if [[ $path == "$dir"/* && ${#dir} -gt $best_len ]]; then
      best=${levels[$i]}
      best_len=${#dir}
    fi
  done
  echo "$best"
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
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find . -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.l' -o -name '*.y' \) | sed 's#^\./##' | sort)
exit $status
