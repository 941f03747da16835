#!/usr/bin/env bash
# Requires every include between source folders to point down the layers of src/README.md: each
# folder names the folders it may include. Prints every include that breaks the rule.
set -euo pipefail
cd "$(dirname "$0")/../src"
declare -A allowed=(
  [frontend]="filter text coder model common platform"
  [tools]="text common platform"
  [filter]="text coder model common platform"
  [text]="common platform"
  [coder]="model common platform"
  [model]="common platform"
  [common]="platform"
  [platform]=""
)
status=0
for folder in */; do
  folder="${folder%/}"
  if [ -z "${allowed[$folder]+set}" ]; then
    echo "src/$folder: a folder without a place in the layers (add it here and to src/README.md)"
    status=1
    continue
  fi
  while IFS=: read -r file line text; do
    target="$(sed -E 's|#include "([a-z_]+)/.*|\1|' <<<"$text")"
    [ "$target" = "$folder" ] && continue
    if ! grep -qw -- "$target" <<<"${allowed[$folder]}"; then
      echo "src/$file:$line: $folder/ may not include $target/"
      status=1
    fi
  done < <(grep -rnE '^#include "[a-z_]+/' "$folder" || true)
done
[ "$status" -eq 0 ] && echo "includes point down the layers"
exit "$status"
