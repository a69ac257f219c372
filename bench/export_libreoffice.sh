#!/usr/bin/env bash
# LibreOffice reads the three export types back: bench_export_formats writes
# one table as .xls (tab-separated GB18030), .xlsx and .csv; LibreOffice
# (headless) converts each to CSV as it shows the cells, and every cell is
# compared with what the program meant it to show.
#
#   bash bench/export_libreoffice.sh [extra rows=0]
#
# A script, not a test in the suite: LibreOffice is not among the test
# dependencies (installing it on a fresh machine costs far more than the
# suite's time budget) and a conversion takes seconds. Run it after every
# change to the export writers (engine/XlsxCells, engine/CsvExport,
# engine/SheetExport, engine/xlsx_writer_main.cpp). Needs libreoffice-calc-nogui
# and python3.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
EXTRA="${1:-0}"
command -v soffice >/dev/null || { echo "soffice not found (apt-get install libreoffice-calc-nogui)"; exit 2; }
cmake --build "$BUILD_DIR" --target bench_export_formats brindlex-xlsx-writer >/dev/null

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
"$BUILD_DIR/bench/bench_export_formats" "$WORK" "$EXTRA"
# A profile of its own, so a running LibreOffice of the user is left alone.
PROFILE="file://$WORK/profile"
# CSV out: comma, double quotes, UTF-8, cells as shown.
OUT_FILTER='csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true'
convert() { # file out-dir [import filter]
  local args=(--headless "-env:UserInstallation=$PROFILE" --convert-to "$OUT_FILTER" --outdir "$2")
  [ -n "${3:-}" ] && args+=("--infilter=$3")
  soffice "${args[@]}" "$1" >/dev/null 2>&1
}
mkdir -p "$WORK/xlsx" "$WORK/csv" "$WORK/xls"
convert "$WORK/table.xlsx" "$WORK/xlsx"
# The CSV file with its separator named and the character set left for
# LibreOffice to find (the byte-order mark), as its import dialog does.
# Headless without any import options it takes the system's 8-bit set
# and every Chinese character comes out garbled.
convert "$WORK/table.csv" "$WORK/csv" 'Text - txt - csv (StarCalc):44,34,,1'

# The tab-separated file needs its separator and character set named
# (9 = TAB, 85 = GB18030): opened by itself it is one garbled column.
convert "$WORK/table.xls" "$WORK/xls" 'Text - txt - csv (StarCalc):9,34,85,1'

python3 - "$WORK" <<'PY'
import csv, json, os, re, sys
work = sys.argv[1]
failed = 0
for kind in ("xlsx", "csv", "xls"):
    expected = json.load(open(os.path.join(work, f"expected-{kind}.json"), encoding="utf-8"))
    path = os.path.join(work, kind, "table.csv")
    if not os.path.exists(path):
        print(f"{kind}: LibreOffice wrote nothing"); failed += 1; continue
    with open(path, encoding="utf-8", newline="") as f:
        shown = list(csv.reader(f))
    def trimmed(row):
        row = list(row)
        while row and row[-1] == "":
            row.pop()
        return row
    wrong, typed = [], []
    for r in range(max(len(expected), len(shown))):
        want = trimmed(expected[r]) if r < len(expected) else []
        got = trimmed(shown[r]) if r < len(shown) else []
        for c in range(max(len(want), len(got))):
            # A spreadsheet's line break inside a cell is LF.
            w = (want[c] if c < len(want) else "").replace("\r\n", "\n")
            g = got[c] if c < len(got) else ""
            if w == g:
                continue
            # Text files carry no cell types: the reading program turns
            # number- and date-looking text ("007", a 19-digit id, "12.50")
            # into its own numbers. Only the workbook can keep them.
            if kind != "xlsx" and re.fullmatch(r"[-+0-9.:/ ]+", w):
                typed.append((r, c, w, g))
            else:
                wrong.append((r, c, w, g))
    cells = sum(len(trimmed(row)) for row in expected)
    print(f"{kind}: {cells - len(wrong) - len(typed)} of {cells} cells as meant"
          + (f", {len(typed)} number-looking texts typed by LibreOffice" if typed else "")
          + (f", {len(wrong)} WRONG" if wrong else ""))
    for r, c, w, g in (wrong + typed)[:20]:
        print(f"   row {r} column {c}: shows {g[:60]!r}, meant {w[:60]!r}")
    failed += bool(wrong)
sys.exit(1 if failed else 0)
PY
