#!/usr/bin/env bash
# The layout's include rules, checked over the source tree (nothing is built):
#   1. src/core/ is the ground floor: its files include only each other (and Qt, the
#      standard library), never another subsystem.
#   2. Platform implementations (src/platform/<name>/ below the interfaces) are included only
#      inside src/platform/ and by the composition root src/app/main.cpp, which chooses the
#      implementation. Everything else in src/ reaches the platform through the interfaces in
#      src/platform/*.h. Tests and benchmarks exercise the implementations directly and are
#      not bound by this rule.
#   3. Among the implementations, x11/ and wayland/ build on freedesktop/ (what both sessions
#      use) and never include each other; freedesktop/ includes neither.
#   4. Composition goes one way: src/app/ (the composition root, main.cpp among it) builds the
#      services and then the views over them. src/ui/ includes the services, the platform
#      interfaces and core/, never app/; nothing outside app/ and ui/ includes either.
#
#   check-layout.sh [SOURCE_DIR]      exits non-zero and names every offending line
set -euo pipefail

root=$(cd "${1:-$(dirname "$0")/..}" && pwd)
cd "$root/src"
failures=0
offend() { printf '%s: %s\n' "$1" "$2" >&2; failures=$((failures + 1)); }

# The include targets of a file, one per line, as "LINE:TARGET".
includes() {
  awk 'match($0, /^[ \t]*#[ \t]*include[ \t]*[<"][^>"]+[>"]/) {
         t = substr($0, RSTART, RLENGTH); sub(/^[^<"]*[<"]/, "", t); sub(/[>"]$/, "", t); print FNR ":" t }' "$1"
}

subsystems=()
for d in */; do subsystems+=("${d%/}"); done

while IFS= read -r file; do
  while IFS=: read -r line target; do
    top=${target%%/*}
    if [[ $target == */* ]]; then
      [ "$top" = core ] && continue
      for s in "${subsystems[@]}"; do
        [ "$s" = "$top" ] && offend "src/$file:$line" "core/ includes another subsystem: $target"
      done
    elif [ ! -e "core/$target" ] && [ -n "$(find . -name "$target" -not -path './core/*' -print -quit)" ]; then
      offend "src/$file:$line" "core/ includes a file of another subsystem: $target"
    fi
  done < <(includes "$file")
done < <(find core -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

implementations=()
for d in platform/*/; do implementations+=("${d%/}"); done
while IFS= read -r file; do
  [[ $file == platform/* || $file == app/main.cpp ]] && continue
  while IFS=: read -r line target; do
    for impl in "${implementations[@]}"; do
      [[ $target == "$impl"/* ]] && offend "src/$file:$line" "includes a platform implementation outside src/platform/: $target"
    done
  done < <(includes "$file")
done < <(find . -type f \( -name '*.h' -o -name '*.cpp' \) | sed 's|^\./||' | sort)

# Which implementation folders each implementation folder may include.
declare -A may_include=([x11]="freedesktop" [wayland]="freedesktop" [freedesktop]="")
while IFS= read -r file; do
  own=${file#platform/}; own=${own%%/*}
  while IFS=: read -r line target; do
    [[ $target == platform/*/* ]] || continue
    other=${target#platform/}; other=${other%%/*}
    [ "$other" = "$own" ] && continue
    [[ " ${may_include[$own]:-} " == *" $other "* ]] || offend "src/$file:$line" "platform/$own/ includes platform/$other/: $target"
  done < <(includes "$file")
done < <(find platform -mindepth 2 -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

# Who may include the views (ui/) and the composition root (app/).
while IFS= read -r file; do
  own=${file%%/*}
  while IFS=: read -r line target; do
    top=${target%%/*}
    [[ $target == */* ]] || continue
    if [ "$own" = ui ] && [ "$top" = app ]; then
      offend "src/$file:$line" "ui/ includes the composition root app/: $target"
    elif [ "$own" != ui ] && [ "$own" != app ] && { [ "$top" = ui ] || [ "$top" = app ]; }; then
      offend "src/$file:$line" "$own/ includes $top/ (only app/ and ui/ may): $target"
    fi
  done < <(includes "$file")
done < <(find . -type f \( -name '*.h' -o -name '*.cpp' \) | sed 's|^\./||' | sort)

if [ "$failures" -gt 0 ]; then
  echo "check-layout: $failures include(s) break the layout (see the rules at the top of tools/check-layout.sh)" >&2
  exit 1
fi
echo "check-layout: core/ stands alone; platform implementations stay behind their interfaces; app/ composes the views, ui/ never includes app/"
