#!/usr/bin/env bash
# The layer check on a small tree of its own: a header of a lower module that includes one of
# a higher module, once with quotes and once with angle brackets, is each reported and fails
# the check; the same tree without them passes.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/scripts" "$tree/src/core" "$tree/src/pos/sales"
cp "$here/scripts/check-layers.sh" "$here/scripts/layers.txt" "$tree/scripts/"
echo '#pragma once' > "$tree/src/pos/sales/retail.h"
printf '#pragma once\n#include <QString>\n#include "core/clock.h"\n' > "$tree/src/core/money.h"
echo '#pragma once' > "$tree/src/core/clock.h"
"$tree/scripts/check-layers.sh" || { echo "a clean tree failed the check"; exit 1; }

for planted in '#include "pos/sales/retail.h"' '#include <pos/sales/retail.h>' '#  include  <pos/sales/retail.h>'; do
  printf '#pragma once\n%s\n' "$planted" > "$tree/src/core/planted.h"
  if out=$("$tree/scripts/check-layers.sh"); then
    echo "not reported: $planted"
    exit 1
  fi
  case "$out" in
    *"src/core/planted.h:2 -> pos/sales/retail.h"*) ;;
    *) echo "reported otherwise for $planted: $out"; exit 1 ;;
  esac
done
echo "the layer check reports both kinds of include"
