#!/usr/bin/env bash
# The manual pages against the settings the machine reads: every variable the configuration
# reads is described in ormen(7), the three displays have their section, and each program's
# page names every setting of its own (PC_*, COMSPEC).
#
#   settings_test.sh SOURCE_DIR
set -euo pipefail
src="$1"
man="$src/docs/man"
mapfile -t read_vars < <(grep -o 'get("[A-Z_]*")' "$src/platform/src/machine/config.cpp" |
    sed 's/get("\(.*\)")/\1/' | sort -u)
[[ ${#read_vars[@]} -gt 10 ]] || { echo "FAIL: no settings found in the configuration"; exit 1; }
failed=0
for var in "${read_vars[@]}"; do
    grep -q "\*$var\*" "$man/ormen.7.scd" || { echo "FAIL: ormen(7) does not describe $var"; failed=1; }
done
displays=$(sed -n '/^# DISPLAYS/,/^# /p' "$man/ormen.7.scd")
for display in window terminal headless; do
    grep -q "^\*$display\*" <<<"$displays" || { echo "FAIL: ormen(7) DISPLAYS lacks $display"; failed=1; }
done
for page in ormview pyre2 boglenet ormapp; do
    env_section=$(sed -n '/^# ENVIRONMENT/,/^# /p' "$man/$page.1.scd")
    for var in "${read_vars[@]}"; do
        [[ "$var" == PC_* || "$var" == COMSPEC ]] || continue
        [[ "$var" == PC_PARENT_FD ]] && continue  # set by ormview for its children only
        grep -q "\*$var\*" <<<"$env_section" || { echo "FAIL: $page(1) does not name $var"; failed=1; }
    done
done
[[ $failed -eq 0 ]] && echo "every setting is in the manual pages (${#read_vars[@]} read)"
exit "$failed"
