#!/usr/bin/env bash
# Card database files: a 30,000-card database (or the count given) saved as XML, CSV, Excel CSV and
# SQLite and read back from XML, CSV and Excel CSV. The floors run in the same program, alternating with
# ours: the XML read against the file read, a pugixml parse and the same records built; the SQLite export
# against a bare sqlite3_exec loop over the same statements. Extra lines: cp of each written file and the
# sqlite3 shell importing the same CSV (files_ratio = our slowest save or read / cp of that file).
# Last lines: sqlite_ratio and read_floor_ratio (ours / floor, minimum times).
set -euo pipefail
build=${KESTRELON_BENCH_BUILD:-build-bench}
count=${1:-30000}
rounds=${2:-5}
cmake --build "$build" --target bench_files -j3 >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

QT_QPA_PLATFORM=offscreen "$build/bench/bench_files" "$work" "$count" "$rounds" >"$work/ours.txt"

now_ns() { date +%s%N; }
min_median_ms() { # command...: min and median of five runs, in milliseconds
  local times=()
  for _ in 1 2 3 4 5; do
    local t0 t1
    t0=$(now_ns); "$@" >/dev/null 2>&1; t1=$(now_ns)
    times+=($(( (t1 - t0) / 1000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END { printf "%.2f %.2f", v[1] / 1000, v[3] / 1000 }'
}

# The sqlite3 shell's import of the same rows into the same table, index and settings.
cols=$(printf '`%s` TEXT NOT NULL, ' lang name altart cost color type set rarity power toughness rules \
  printedname printedtype printedrules flavor watermark cardnum artist sets rulings)
cat >"$work/import.sql" <<SQL
PRAGMA page_size = 4096; PRAGMA synchronous = OFF; PRAGMA journal_mode = OFF;
CREATE TABLE RUVCardInfo(\`id\` INTEGER PRIMARY KEY, ${cols%, });
CREATE INDEX \`name_index\` ON RUVCardInfo(\`name\`);
BEGIN TRANSACTION;
.import --csv --skip 1 $work/cards.csv RUVCardInfo
END TRANSACTION;
SQL
import_once() { rm -f "$work/anchor.db"; sqlite3 -batch "$work/anchor.db" <"$work/import.sql"; }
read -r anchor anchor_median <<<"$(min_median_ms import_once)"
rows=$(sqlite3 -batch "$work/anchor.db" 'SELECT count(*) FROM RUVCardInfo')

echo "$count cards, $rounds rounds; times in ms (min, median); CPU: this thread's CPU time"
worst_ratio=0; worst_name=""
printf '%-24s %9s %9s %9s %9s %9s %9s %7s %s\n' operation ours_min median cpu_min cpu_med cp_min cp_med ratio size
while read -r name ms median cpu cpu_median file; do
  case "$name" in
    *_ratio=*) continue ;;
    info_sqlite_memory_statistics) echo "SQLite memory statistics: $ms"; continue ;;
  esac
  if [ -z "${file:-}" ]; then
    printf '%-24s %9s %9s %9s %9s\n' "$name" "$ms" "$median" "$cpu" "$cpu_median"
    continue
  fi
  read -r cp_ms cp_median <<<"$(min_median_ms cp "$file" "$work/copy")"
  size=$(stat -c %s "$file")
  ratio=$(awk -v a="$ms" -v b="$cp_ms" 'BEGIN { printf "%.2f", a / b }')
  printf '%-24s %9s %9s %9s %9s %9s %9s %7s %s\n' "$name" "$ms" "$median" "$cpu" "$cpu_median" "$cp_ms" \
    "$cp_median" "$ratio" "$size"
  if awk -v r="$ratio" -v w="$worst_ratio" 'BEGIN { exit !(r > w) }'; then worst_ratio=$ratio; worst_name=$name; fi
  [ "$name" = save_sqlite ] && sqlite_ms=$ms
done <"$work/ours.txt"
echo "sqlite3 shell import of the same CSV: ${anchor} ms, median ${anchor_median} (${rows} rows); our SQLite save: ${sqlite_ms} ms"
echo "slowest against cp: $worst_name"
echo "files_ratio=$worst_ratio"
grep '_ratio=' "$work/ours.txt"
