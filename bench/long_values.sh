#!/usr/bin/env bash
# Start-up with long stored values, watched on the X display by the start-up driver: OK -> main
# window and resident memory with ordinary values, with a 10 MB value in each of the six keys in
# turn, with 10 MB in all six at once, and with an options.ini of ordinary values made 1 GiB by a
# hole after them (a sparse file, refused by its size with a message box, which the driver
# closes). Writes values_<case>.json per case and values_files.json (each case's options.ini
# size) into RESULTS_DIR.
#   long_values.sh PANEL DRIVER RESULTS_DIR [RUNS [CASE...]]   (needs an X display: xvfb-run)
# The cases are "ordinary", each key's name (e.g. txtSetNameRele), "all-six" and "sparse-1GiB";
# by default all.
set -euo pipefail
panel=$1
driver=$2
results=$3
runs=${4:-5}
shift $(($# < 4 ? $# : 4))
cases=("$@")
if [ ${#cases[@]} -eq 0 ]; then
    cases=(ordinary txtSetNameRele txtSetAdrRele txtSetNameSensor txtSetAdrSensor txtSetNameLed
        txtSetAdrLed all-six sparse-1GiB)
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" "$results/values_files.json" <<'PY'
import json, os, sys
work, sizes_json = sys.argv[1], sys.argv[2]
keys = ["txtSetNameRele", "txtSetAdrRele", "txtSetNameSensor", "txtSetAdrSensor",
        "txtSetNameLed", "txtSetAdrLed"]
ordinary = [v.encode("cp1251") for v in ["Реле цеха", "11", "Датчик", "12", "Свет", "13"]]
piece = "Насос цеха №7; ".encode("cp1251")
size = 10 * 1024 * 1024
long_value = (piece * (size // len(piece) + 1))[:size]
cases = {"ordinary": ordinary}
for i, key in enumerate(keys):
    cases[key] = ordinary[:i] + [long_value] + ordinary[i + 1:]
cases["all-six"] = [long_value] * 6
cases["sparse-1GiB"] = ordinary
sizes = {}
for case, values in cases.items():
    folder = os.path.join(work, case)
    os.makedirs(folder)
    text = b"[Edits]\r\n" + b"".join(k.encode() + b"=" + v + b"\r\n" for k, v in zip(keys, values))
    with open(os.path.join(folder, "options.ini"), "wb") as f:
        f.write(text)
        if case == "sparse-1GiB":
            f.truncate(1 << 30)
    sizes[case] = os.path.getsize(os.path.join(folder, "options.ini"))
with open(sizes_json, "w") as f:
    json.dump(sizes, f)
PY

for case in "${cases[@]}"; do
    echo "   $case"
    boxes=0
    [ "$case" = sparse-1GiB ] && boxes=1
    "$driver" --runs "$runs" --panel "$panel" --floor none --workdir "$work/$case" \
        --boxes "$boxes" >"$results/values_$case.json"
done
