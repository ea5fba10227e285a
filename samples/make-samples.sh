#!/usr/bin/env bash
# Regenerates the sample recordings (*.hrv) from their descriptions (*.desc) with our own
# generator, mkhrv. The tests check that the committed files are what this gives.
#   samples/make-samples.sh [PATH-TO-MKHRV]   (default: build/release/tools/mkhrv)
set -euo pipefail
cd "$(dirname "$0")"
mkhrv=${1:-../build/release/tools/mkhrv}
for desc in *.desc; do
  "$mkhrv" -o "${desc%.desc}.hrv" "$desc"
done
