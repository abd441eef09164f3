#!/usr/bin/env bash
# Card database files: a 30,000-card database saved as XML, CSV, Excel CSV and SQLite and read back from
# XML, CSV and Excel CSV; the floor is cp of each written file, the anchor the sqlite3 shell importing the
# same CSV into the same table. Last line: files_ratio = our slowest save or read / cp of that file.
set -euo pipefail
build=${KESTRELON_BENCH_BUILD:-build-bench}
cmake --build "$build" --target bench_files -j3 >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

QT_QPA_PLATFORM=offscreen "$build/bench/bench_files" "$work" 30000 >"$work/ours.txt"

now_ns() { date +%s%N; }
best_ms() { # command...: best of five runs, in milliseconds
  local best=""
  for _ in 1 2 3 4 5; do
    local t0 t1
    t0=$(now_ns); "$@" >/dev/null 2>&1; t1=$(now_ns)
    local ms=$(( (t1 - t0) / 1000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  awk -v us="$best" 'BEGIN { printf "%.2f", us / 1000 }'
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
anchor=$(best_ms import_once)
rows=$(sqlite3 -batch "$work/anchor.db" 'SELECT count(*) FROM RUVCardInfo')

worst_ratio=0; worst_name=""
printf '%-12s %10s %10s %8s %s\n' operation ours_ms cp_ms ratio size
while read -r name ms file; do
  if [ -z "${file:-}" ]; then printf '%-12s %10s   (part of the XML read)\n' "$name" "$ms"; continue; fi
  cp_ms=$(best_ms cp "$file" "$work/copy")
  size=$(stat -c %s "$file")
  ratio=$(awk -v a="$ms" -v b="$cp_ms" 'BEGIN { printf "%.2f", a / b }')
  printf '%-12s %10s %10s %8s %s\n' "$name" "$ms" "$cp_ms" "$ratio" "$size"
  if awk -v r="$ratio" -v w="$worst_ratio" 'BEGIN { exit !(r > w) }'; then worst_ratio=$ratio; worst_name=$name; fi
  [ "$name" = save_sqlite ] && sqlite_ms=$ms
done <"$work/ours.txt"
echo "sqlite3 shell import of the same CSV: ${anchor} ms (${rows} rows); our SQLite save: ${sqlite_ms} ms"
echo "slowest against its floor: $worst_name"
echo "files_ratio=$worst_ratio"
