#!/usr/bin/env bash
# Refuses an upward include: every file of src/ may include headers of its own layer and of lower
# layers only. Arguments: optionally "--door folder=header[:folder,folder[:name]]" (more than
# once), then the src/ folder, then the layers lowest first as "library=folder,folder" (the list
# that src/CMakeLists.txt declares). A door closes a layer's inside to the layers above it: they
# may include that one header of the folder and no other. A door may name the folders it is open
# to: any other file outside the closed folder includes no header of it at all, and, where the
# door also gives the namespace of the folder's code, names nothing of that namespace either
# (outside comments), since the door's users are its one way in. Prints each offending file and
# include or line; exit 1 then. A list that could not fail is refused too (exit 1): no layers, a
# declared folder or file that does not exist, or a layer that gives no file a layer.
set -euo pipefail

# After the layers, "--inside" and the layers of one library's own folders, lowest first, as
# "name=folder,file,..." (a file names a header that stands apart from its folder's layer): a run
# of its own over the same files, without doors. An "--inside" with no layers after it would check
# nothing and pass, so it is refused before the longer outer run.
for ((inside = 1; inside <= $#; inside++)); do
  [[ ${!inside} == --inside ]] || continue
  if ((inside == $#)); then
    echo "check-layers: \"--inside\" names no layers, so it would check nothing" >&2
    exit 1
  fi
  outer=("${@:1:inside-1}")
  first=0
  while [[ ${outer[first]} == --door ]]; do first=$((first + 2)); done
  status=0
  "$0" "${outer[@]}" || status=1
  "$0" "${outer[first]}" "${@:inside+1}" || status=1
  exit $status
done

declare -a door_folders=() door_headers=() door_users=() door_names=()
while [[ ${1-} == --door ]]; do
  door_folders+=("${2%%=*}")
  IFS=: read -r header users name <<<"${2#*=}"
  door_headers+=("$header")
  door_users+=("${users-}")
  door_names+=("${name-}")
  shift 2
done
src=$1
shift

declare -a folders=() levels=() names=()
level=0
for layer in "$@"; do
  names+=("${layer%%=*}")
  IFS=, read -ra dirs <<<"${layer#*=}"
  for dir in "${dirs[@]}"; do
    folders+=("$dir")
    levels+=("$level")
  done
  level=$((level + 1))
done

# A list that gives no file a layer passes whatever the files include; so does a layer whose
# folder has been moved or misspelt. Either is refused before any include is read.
refuse_unchecked_layers() {
  local dir missing=0
  if ((${#names[@]} == 0)); then
    echo "check-layers: no layers given after $src, so nothing would be checked" >&2
    exit 1
  fi
  for dir in "${folders[@]}"; do
    [[ -e $src/$dir ]] && continue
    echo "check-layers: the declared folder \"$dir\" does not exist under $src" >&2
    missing=1
  done
  ((missing == 0)) || exit 1
}

# The layer of a path under src/, by its longest matching folder (or the file itself), in
# `path_layer`; -1 when no layer holds it. A variable and not a printed answer, since a subshell for
# each include made the check of the whole tree take most of a minute.
layer_of() {
  local path=$1 best=-1 best_len=0 i
  for i in "${!folders[@]}"; do
    local dir=${folders[$i]}
    if [[ ($path == "$dir" || $path == "$dir"/*) && ${#dir} -gt $best_len ]]; then
      best=${levels[$i]}
      best_len=${#dir}
    fi
  done
  path_layer=$best
}

# Whether a file is one the door of index $2 lets in: the closed folder's own, or, where the door
# names the folders it is open to, one of theirs; every file where it names none.
let_in() {
  local file=$1 i=$2 user
  local -a users
  [[ $file == "${door_folders[$i]}"/* || -z ${door_users[$i]} ]] && return 0
  IFS=, read -ra users <<<"${door_users[$i]}"
  for user in "${users[@]}"; do
    [[ $file == "$user"/* ]] && return 0
  done
  return 1
}

# Whether a file may include a header as far as the doors go, with why not in `refusal`: a
# header inside a closed folder is open to the folder's own files and, through its door, to the
# rest that the door lets in.
through_door() {
  local file=$1 header=$2 i
  refusal=
  for i in "${!door_folders[@]}"; do
    local dir=${door_folders[$i]}
    [[ $header == "$dir"/* && $file != "$dir"/* ]] || continue
    if [[ $header != "${door_headers[$i]}" ]]; then
      refusal=" from inside a lower layer past its door \"${door_headers[$i]}\""
    elif ! let_in "$file" "$i"; then
      refusal=", the door of a lower layer that only \"${door_users[$i]}\" pass"
    fi
  done
  [[ -z $refusal ]]
}

# Prints each line of the files given that names the namespace of the closed folder of door
# index $1 (comments left out), for the files the door does not let in.
names_past_door() {
  local i=$1 file
  shift
  local -a outside=()
  for file in "$@"; do
    let_in "$file" "$i" || outside+=("$file")
  done
  ((${#outside[@]})) || return 0
  awk -v name="${door_names[$i]}" -v users="${door_users[$i]}" '
    { code = $0; sub(/\/\/.*/, "", code) }
    code ~ ("(^|[^[:alnum:]_])" name "::") {
      print "src/" FILENAME ":" FNR ": names " name ":: of a lower layer whose door only \"" \
            users "\" pass: " $0
    }
  ' "${outside[@]}"
}

# Each layer that no file was found in, by the levels seen ("$@").
refuse_empty_layers() {
  local -A seen=()
  local own empty=0 i
  for own in "$@"; do seen[$own]=1; done
  for i in "${!names[@]}"; do
    [[ -n ${seen[$i]-} ]] && continue
    echo "check-layers: the layer \"${names[$i]}\" gives no file a layer" >&2
    empty=1
  done
  ((empty == 0))
}

refuse_unchecked_layers
status=0
cd "$src"
mapfile -t files < <(find . -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.l' -o -name '*.y' \) |
  sed 's#^\./##' | sort)
declare -a seen_levels=()
while IFS= read -r file; do
  layer_of "$file"
  own=$path_layer
  ((own >= 0)) || continue
  seen_levels+=("$own")
  while IFS= read -r header; do
    [[ $header == */* ]] || continue
    layer_of "$header"
    other=$path_layer
    if ((other > own)); then
      echo "src/$file: includes \"$header\" of a higher layer"
      status=1
    elif ! through_door "$file" "$header"; then
      echo "src/$file: includes \"$header\"$refusal"
      status=1
    fi
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(printf '%s\n' "${files[@]}")
refuse_empty_layers "${seen_levels[@]}" || status=1

for i in "${!door_folders[@]}"; do
  [[ -n ${door_names[$i]} ]] || continue
  while IFS= read -r line; do
    echo "$line"
    status=1
  done < <(names_past_door "$i" "${files[@]}")
done
exit $status
