#!/usr/bin/env bash
# CI: builds the fuzz targets and runs each for a few seconds (5, or
# $LAST10CA_FUZZ_SMOKE_SECONDS) from the seed corpus. Fails when any target
# finds something; see scripts/fuzz.sh for where the inputs are kept.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
exec "$top/scripts/fuzz.sh" "${LAST10CA_FUZZ_SMOKE_SECONDS:-5}"
