#!/usr/bin/env bash
# Shows a bulletin in this terminal, as a caller would see it: the code page
# 437 box characters are turned into UTF-8 on the way; the escape sequences
# pass unchanged. The terminal should be at least 80 columns wide.
#
#   scripts/show-bulletin.sh [BULLETIN]     (default: LAST10CA.ANS here)
set -euo pipefail
bulletin=${1:-LAST10CA.ANS}
iconv -f CP437 -t UTF-8 "$bulletin"
# The bulletin ends on the cursor's row 23; put the colours back to normal.
printf '\033[0m\n'
