#!/usr/bin/env bash
# The benchmark: both tools against their peers and floors, measured side by
# side in one run and printed as one table, which is also kept in
# bench/last-run.md with the date and the machine.
#
#   bench/run.sh             both tools (a few minutes on two cores)
#   bench/run.sh siglist     the lister's half only
#   bench/run.sh langcomp    the compiler's half only
#
# Settings from the environment: BENCH_ROUNDS (11 interleaved rounds of the
# lister's group), BENCH_SMALL_ROUNDS (31 rounds of the compiler's group, whose
# runs take milliseconds), BENCH_C_BYTES (size of the generated C file),
# BENCH_BUILD (the Release build folder, build-bench), TMPDIR (where the
# scratch folder with the inputs and the compiler's outputs goes; /tmp).
#
# Wall times are medians of interleaved runs (A B C A B C ...), and each ratio
# is the median of the ratios taken round by round, because the machines are
# shared and noisy. Instruction counts come from callgrind, which counts the
# same on every run; system calls from strace -c -f.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
what=${1:-all}
case $what in all | siglist | langcomp) ;; *) echo "usage: bench/run.sh [all|siglist|langcomp]" >&2; exit 2 ;; esac
rounds=${BENCH_ROUNDS:-11}
small_rounds=${BENCH_SMALL_ROUNDS:-31}
c_bytes=${BENCH_C_BYTES:-33554432}
build=${BENCH_BUILD:-$root/build-bench}
do_siglist=0 do_langcomp=0
[ "$what" != langcomp ] && do_siglist=1
[ "$what" != siglist ] && do_langcomp=1

work=$(mktemp -d "${TMPDIR:-/tmp}/vorn-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
say() { printf '%s\n' "$*" >&2; }
fail() { say "bench: $*"; exit 1; }

# --- What the run needs, installed only when missing --------------------------
# The peers (msgfmt, Universal Ctags, strace) and valgrind, from the one
# package table of the set-up script.
"$root/scripts/setup.sh" --bench >&2 || fail "scripts/setup.sh --bench could not install what the run needs"

# --- Release build of the tools, in its own folder ------------------------------
build_tools() {
  local generator=()
  if [ ! -f "$build/CMakeCache.txt" ] && command -v ninja >/dev/null; then generator=(-G Ninja); fi
  local targets=()
  [ $do_siglist = 1 ] && targets+=(siglist)
  [ $do_langcomp = 1 ] && targets+=(langcomp langtool)
  say "building ${targets[*]} (Release) in $build"
  if ! { cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DVORN_TESTS=OFF &&
    cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"; } >"$work/build.log" 2>&1; then
    cat "$work/build.log" >&2
    fail "the Release build failed"
  fi
}
build_tools
siglist=$build/siglist/siglist
langcomp=$build/langcomp/langcomp
[ $do_siglist = 0 ] || [ -x "$siglist" ] || fail "no siglist in $build"
[ $do_langcomp = 0 ] || [ -x "$langcomp" ] || fail "no langcomp in $build"

# --- Our own helpers: input generator, floors, the interleaving timer ----------
tools=$work/tools
mkdir -p "$tools"
for c in gen_inputs floor_read floor_scan interleave; do
  cc -O2 -std=gnu11 -o "$tools/$c" "$here/$c.c" || fail "cannot build bench/$c.c"
done
c++ -O2 -o "$tools/noop" "$here/noop.cpp" || fail "cannot build bench/noop.cpp"

# --- Numbers ----------------------------------------------------------------
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) exit 1; print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
wall_of() { awk -F'\t' -v l="$2" '$1 == l { print $3 }' "$1" | median; }
# Median over the rounds of A's time divided by B's time in the same round.
ratio_of() {
  awk -F'\t' -v a="$2" -v b="$3" '$1 == a { x[$2] = $3 } $1 == b { y[$2] = $3 }
    END { for (r in x) if (r in y) print x[r] / y[r] }' "$1" | median
}
# Total instructions of one run under callgrind; its profile stays in $profiles.
instructions() {
  local name=$1 dir=$2
  shift 2
  (cd "$dir" && valgrind --tool=callgrind --callgrind-out-file="$profiles/callgrind.$name" "$@" \
    >/dev/null 2>"$work/callgrind.$name.err") || { cat "$work/callgrind.$name.err" >&2; fail "$name failed under callgrind"; }
  awk '/^totals:/ { print $2 }' "$profiles/callgrind.$name"
}
# All system calls of one run, children included.
syscalls() {
  local name=$1 dir=$2
  shift 2
  (cd "$dir" && strace -c -f -o "$work/strace.$name" "$@" >/dev/null 2>&1) || fail "$name failed under strace"
  awk '$NF == "total" { print $4 }' "$work/strace.$name"
}
fmt() { LC_ALL=C awk -v v="$1" -v d="${2:-0}" 'BEGIN {
  s = sprintf("%." d "f", v); split(s, p, "."); i = p[1]; o = ""
  while (length(i) > 3) { o = "," substr(i, length(i) - 2) o; i = substr(i, 1, length(i) - 3) }
  printf "%s%s%s", i, o, (d > 0 ? "." p[2] : "") }'; }
calc() { LC_ALL=C awk "BEGIN { print $1 }"; }
verdict() { LC_ALL=C awk -v v="$1" -v op="$2" -v t="$3" 'BEGIN { ok = (op == "<=") ? v <= t : v >= t; print ok ? "PASS" : "MISS" }'; }
rows=()
row() { rows+=("| $1 | $2 | ${3:-} | ${4:-} |"); }
profiles=$build/bench-profiles
mkdir -p "$profiles"

# --- siglist against the floors and ctags -------------------------------------
bench_siglist() {
  local dir=$work/c file=$work/c/bench.c
  mkdir -p "$dir"
  say "generating the C file"
  local size
  size=$("$tools/gen_inputs" c "$file" "$c_bytes")
  [ "$size" = "$(stat -c %s "$file")" ] || fail "the C file came out short"
  local ctags
  ctags=$(command -v ctags)

  # Same listing from the lister and the scanner floor, byte for byte.
  "$siglist" "$file" >"$work/siglist.out" || fail "siglist failed on the C file"
  "$tools/floor_scan" "$file" >"$work/floor.out" || fail "the scanner floor failed"
  cmp -s "$work/siglist.out" "$work/floor.out" || fail "siglist and the scanner floor disagree on the listing"
  local listing heads
  listing=$(stat -c %s "$work/siglist.out")
  # The lexing mode lists at least as much of this file and ends with the break.
  "$siglist" --lex "$file" >"$work/lex.out" || fail "siglist --lex failed on the C file"
  [ "$(tail -c 4 "$work/lex.out" | od -An -tx1 | tr -d ' \n')" = 0d0a0d0a ] || fail "siglist --lex ended without its break"
  local lex_listing
  lex_listing=$(stat -c %s "$work/lex.out")
  [ "$lex_listing" -ge "$listing" ] || fail "siglist --lex listed less than the default mode"
  "$ctags" -x --c-kinds=f "$file" >"$work/ctags.out" || fail "ctags failed on the C file"
  heads=$(wc -l <"$work/ctags.out")

  say "timing the lister's group: $rounds interleaved rounds"
  printf '%s\t%s\t%s\t%s\n' read "$dir" "$tools/floor_read" "$file" scan "$dir" "$tools/floor_scan" "$file" \
    siglist "$dir" "$siglist" "$file" >"$work/siglist.cmds"
  printf 'lex\t%s\t%s\t--lex\t%s\n' "$dir" "$siglist" "$file" >>"$work/siglist.cmds"
  printf 'ctags\t%s\t%s\t-x\t--c-kinds=f\t%s\n' "$dir" "$ctags" "$file" >>"$work/siglist.cmds"
  "$tools/interleave" "$rounds" "$work/siglist.cmds" >"$work/siglist.times" || fail "a timed run failed"

  say "counting instructions (callgrind) and system calls (strace)"
  local i_read i_scan i_sig i_lex i_ctags s_read s_scan s_sig s_lex s_ctags
  i_read=$(instructions floor_read "$dir" "$tools/floor_read" "$file")
  i_scan=$(instructions floor_scan "$dir" "$tools/floor_scan" "$file")
  i_sig=$(instructions siglist "$dir" "$siglist" "$file")
  i_lex=$(instructions lex "$dir" "$siglist" --lex "$file")
  i_ctags=$(instructions ctags "$dir" "$ctags" -x --c-kinds=f "$file")
  s_read=$(syscalls floor_read "$dir" "$tools/floor_read" "$file")
  s_scan=$(syscalls floor_scan "$dir" "$tools/floor_scan" "$file")
  s_sig=$(syscalls siglist "$dir" "$siglist" "$file")
  s_lex=$(syscalls lex "$dir" "$siglist" --lex "$file")
  s_ctags=$(syscalls ctags "$dir" "$ctags" -x --c-kinds=f "$file")

  local t=$work/siglist.times kib
  kib=$(calc "$size / 1024")
  local -A wall mbs ipb spk
  for p in read scan siglist lex ctags; do
    wall[$p]=$(wall_of "$t" $p)
    mbs[$p]=$(calc "$size / ${wall[$p]} / 1e6")
  done
  ipb[read]=$(calc "$i_read / $size") ipb[scan]=$(calc "$i_scan / $size")
  ipb[siglist]=$(calc "$i_sig / $size") ipb[ctags]=$(calc "$i_ctags / $size") ipb[lex]=$(calc "$i_lex / $size")
  spk[read]=$(calc "$s_read / $kib") spk[scan]=$(calc "$s_scan / $kib")
  spk[siglist]=$(calc "$s_sig / $kib") spk[ctags]=$(calc "$s_ctags / $kib") spk[lex]=$(calc "$s_lex / $kib")
  local r_scan r_ctags r_read r_ceiling r_lex
  r_scan=$(ratio_of "$t" siglist scan)
  r_ctags=$(ratio_of "$t" ctags siglist)
  r_read=$(ratio_of "$t" siglist read)
  r_ceiling=$(ratio_of "$t" ctags scan)
  r_lex=$(ratio_of "$t" lex siglist)

  row "**siglist** on a generated C file of $(fmt "$size") bytes: listing $(fmt "$listing") bytes ($(fmt "$(calc "100 * $listing / $size")" 1) %), $(fmt "$heads") function heads for ctags; $rounds rounds" "" "" ""
  local -A name=([read]="read floor (512-byte reads)" [scan]="scanner floor (512-byte reads, the lister's rules, buffered stdout)"
    [siglist]="siglist" [lex]="siglist --lex" [ctags]="ctags -x --c-kinds=f")
  for p in read scan siglist lex ctags; do
    row "${name[$p]}: wall median, MB/s" "$(fmt "$(calc "${wall[$p]} * 1000")" 1) ms, $(fmt "${mbs[$p]}" 1) MB/s"
  done
  for p in read scan siglist lex ctags; do
    if [ $p = siglist ]; then
      row "${name[$p]}: instructions per input byte" "$(fmt "${ipb[$p]}" 2)" "<= 30" "$(verdict "${ipb[$p]}" "<=" 30)"
    else
      row "${name[$p]}: instructions per input byte" "$(fmt "${ipb[$p]}" 2)"
    fi
  done
  for p in read scan siglist lex ctags; do
    if [ $p = siglist ]; then
      row "${name[$p]}: system calls per KiB of input" "$(fmt "${spk[$p]}" 3)" "<= 3" "$(verdict "${spk[$p]}" "<=" 3)"
    else
      row "${name[$p]}: system calls per KiB of input" "$(fmt "${spk[$p]}" 3)"
    fi
  done
  row "siglist / scanner floor, wall (median of per-round ratios)" "$(fmt "$r_scan" 2)x" "<= 1.5x" "$(verdict "$r_scan" "<=" 1.5)"
  row "siglist / read floor, wall" "$(fmt "$r_read" 2)x"
  row "ctags -x / siglist, wall: siglist's speed-up" "$(fmt "$r_ctags" 1)x" ">= 10x" "$(verdict "$r_ctags" ">=" 10)"
  row "ctags -x / scanner floor, wall: the most a lister over 512-byte reads reaches" "$(fmt "$r_ceiling" 1)x"
  row "siglist --lex / siglist, wall (median of per-round ratios); --lex listing $(fmt "$lex_listing") bytes" "$(fmt "$r_lex" 2)x" "<= 1.2x" "$(verdict "$r_lex" "<=" 1.2)"
}

# --- langcomp against msgfmt and the process floor ----------------------------
bench_langcomp() {
  local dir=$work/lang
  mkdir -p "$dir"
  local capacity sizes s_size c_size
  capacity=$(($(sed -n 's/^LANGCOMP_WORK_AREA_BYTES:[A-Z]*=//p' "$build/CMakeCache.txt") - 2000))
  say "generating the language (string area $capacity bytes)"
  sizes=$("$tools/gen_inputs" lang "$dir" "$capacity")
  s_size=$(sed -n 's/^S=\([0-9]*\) .*/\1/p' <<<"$sizes")
  c_size=$(sed -n 's/.* C=\([0-9]*\)$/\1/p' <<<"$sizes")
  printf '\014\000' >"$dir/vorn.sys" # version byte 12
  # The same run on a two-line language: what a compile costs before its work.
  local tiny=$work/tiny
  mkdir -p "$tiny"
  cp "$dir/vorn.sys" "$tiny/"
  printf 'SM1 "Yes"\r\nCM1 "No"\r\n' >"$tiny/BENCH.LXT"
  local msgfmt
  msgfmt=$(command -v msgfmt)

  # One checked run of each: both tables whole and of the sizes made.
  (cd "$dir" && "$langcomp" BENCH >"$work/langcomp.out") || fail "langcomp failed on the language"
  local got_s got_c
  got_s=$(sed -n 's/^SM Table String Size: *\([0-9,]*\).*/\1/p' "$dir/BENCH.LOG" | tr -d ,)
  got_c=$(sed -n 's/^CM Table String Size: *\([0-9,]*\).*/\1/p' "$dir/BENCH.LOG" | tr -d ,)
  if [ "$got_s" != "$s_size" ] || [ "$got_c" != "$c_size" ] || [ ! -s "$dir/BENCH.SLN" ] || [ ! -s "$dir/BENCH.CLN" ]; then
    cat "$work/langcomp.out" >&2
    fail "langcomp did not compile the whole language (SM $got_s of $s_size, CM $got_c of $c_size bytes)"
  fi
  (cd "$dir" && "$msgfmt" -o out.mo bench.po) || fail "msgfmt failed on the .po file"

  say "timing the compiler's group: $small_rounds interleaved rounds"
  printf '%s\t%s\t%s\n' noop "$dir" "$tools/noop" >"$work/langcomp.cmds"
  printf '%s\t%s\t%s\t%s\n' langcomp "$dir" "$langcomp" BENCH tiny "$tiny" "$langcomp" BENCH >>"$work/langcomp.cmds"
  printf '%s\t%s\t%s\t-o\tout.mo\tbench.po\n' msgfmt "$dir" "$msgfmt" >>"$work/langcomp.cmds"
  "$tools/interleave" "$small_rounds" "$work/langcomp.cmds" >"$work/langcomp.times" || fail "a timed run failed"

  say "counting instructions (callgrind)"
  local i_noop i_lc i_mf
  i_noop=$(instructions noop "$dir" "$tools/noop")
  i_lc=$(instructions langcomp "$dir" "$langcomp" BENCH)
  i_mf=$(instructions msgfmt "$dir" "$msgfmt" -o out.mo bench.po)
  local heap
  heap=$(cd "$dir" && valgrind --tool=memcheck "$langcomp" BENCH 2>&1 >/dev/null |
    sed -n 's/.*total heap usage: \([0-9,]*\) allocs.*/\1/p')

  local t=$work/langcomp.times
  local w_noop w_lc w_tiny w_mf r_mf r_lc_noop r_mf_noop
  w_noop=$(wall_of "$t" noop) w_lc=$(wall_of "$t" langcomp) w_tiny=$(wall_of "$t" tiny) w_mf=$(wall_of "$t" msgfmt)
  r_mf=$(ratio_of "$t" langcomp msgfmt)
  r_lc_noop=$(ratio_of "$t" langcomp noop)
  r_mf_noop=$(ratio_of "$t" msgfmt noop)
  local lines
  lines=$(wc -l <"$dir/BENCH.LXT")
  row "**langcomp** on a language of 1000 IDs a table ($(fmt "$lines") lines), SM $(fmt "$s_size") and CM $(fmt "$c_size") string bytes of $(fmt "$capacity"); msgfmt on a .po of the same 2000 strings; $small_rounds rounds" "" "" ""
  row "no-op C++ process: wall median" "$(fmt "$(calc "$w_noop * 1000")" 2) ms"
  row "langcomp: wall median" "$(fmt "$(calc "$w_lc * 1000")" 2) ms"
  row "langcomp on a two-line language: wall median" "$(fmt "$(calc "$w_tiny * 1000")" 2) ms"
  row "msgfmt -o out.mo: wall median" "$(fmt "$(calc "$w_mf * 1000")" 2) ms"
  row "no-op C++ process: instructions" "$(fmt "$(calc "$i_noop / 1e6")" 2) M"
  row "langcomp: instructions, whole run" "$(fmt "$(calc "$i_lc / 1e6")" 2) M" "<= 15 M" "$(verdict "$i_lc" "<=" 15000000)"
  row "msgfmt: instructions, whole run" "$(fmt "$(calc "$i_mf / 1e6")" 2) M"
  row "langcomp: heap blocks taken in the whole run (memcheck; C runtime's own)" "${heap:-?}"
  row "langcomp / msgfmt, wall (median of per-round ratios)" "$(fmt "$r_mf" 3)x" "<= 0.1x" "$(verdict "$r_mf" "<=" 0.1)"
  row "langcomp / no-op process, wall" "$(fmt "$r_lc_noop" 2)x"
  row "msgfmt / no-op process, wall" "$(fmt "$r_mf_noop" 1)x"
}

# --- langtool po export and po import against msgfmt, on the same language ---
# A self-contained block: the language and bench.po that bench_langcomp made,
# a PO file of all 2000 entries exported from it, then the three timed side by
# side; the target is less wall time than msgfmt on the same strings.
bench_po() {
  local dir=$work/lang langtool=$build/langtool/langtool
  [ -x "$langtool" ] || fail "no langtool in $build"
  local msgfmt
  msgfmt=$(command -v msgfmt)
  (cd "$dir" && "$langtool" po export BENCH.LXT BENCH.LXT -o po.po >"$work/po.out") || fail "po export failed"
  (cd "$dir" && "$langtool" po import po.po BENCH.LXT -o back.lxt >>"$work/po.out") || fail "po import failed"
  local entries
  entries=$(grep -c '^msgctxt ' "$dir/po.po")
  cmp -s <(tr -d '\r' <"$dir/BENCH.LXT") <(tr -d '\r' <"$dir/back.lxt") ||
    say "bench: note: the import differs in form from BENCH.LXT (same strings, other escapes)"

  say "timing po export and po import: $small_rounds interleaved rounds"
  printf '%s\t%s\t%s\t-o\tout.mo\tbench.po\n' msgfmt "$dir" "$msgfmt" >"$work/po.cmds"
  printf '%s\t%s\t%s\t-o\tpo.mo\tpo.po\n' msgfmt_po "$dir" "$msgfmt" >>"$work/po.cmds"
  printf '%s\t%s\t%s\tpo\texport\tBENCH.LXT\tBENCH.LXT\t-o\tex.po\n' export "$dir" "$langtool" >>"$work/po.cmds"
  printf '%s\t%s\t%s\tpo\timport\tpo.po\tBENCH.LXT\t-o\tim.lxt\n' import "$dir" "$langtool" >>"$work/po.cmds"
  "$tools/interleave" "$small_rounds" "$work/po.cmds" >"$work/po.times" || fail "a timed po run failed"
  local t=$work/po.times w_mf w_mp w_ex w_im r_ex r_im r_exp r_imp
  w_mf=$(wall_of "$t" msgfmt) w_mp=$(wall_of "$t" msgfmt_po) w_ex=$(wall_of "$t" export) w_im=$(wall_of "$t" import)
  r_ex=$(ratio_of "$t" export msgfmt)
  r_im=$(ratio_of "$t" import msgfmt)
  r_exp=$(ratio_of "$t" export msgfmt_po)
  r_imp=$(ratio_of "$t" import msgfmt_po)
  row "**langtool po** on the same language: $(fmt "$entries") entries, export of BENCH.LXT against itself and import of that PO file; $small_rounds rounds" "" "" ""
  row "msgfmt -o out.mo bench.po (ASCII): wall median" "$(fmt "$(calc "$w_mf * 1000")" 2) ms"
  row "msgfmt -o po.mo po.po (the export: UTF-8, with contexts and notes): wall median" "$(fmt "$(calc "$w_mp * 1000")" 2) ms"
  row "langtool po export: wall median" "$(fmt "$(calc "$w_ex * 1000")" 2) ms"
  row "langtool po import: wall median" "$(fmt "$(calc "$w_im * 1000")" 2) ms"
  row "po export / msgfmt, wall (median of per-round ratios)" "$(fmt "$r_ex" 2)x" "< 1x" "$(LC_ALL=C awk -v v="$r_ex" 'BEGIN { print v < 1 ? "PASS" : "MISS" }')"
  row "po import / msgfmt, wall (median of per-round ratios)" "$(fmt "$r_im" 2)x" "< 1x" "$(LC_ALL=C awk -v v="$r_im" 'BEGIN { print v < 1 ? "PASS" : "MISS" }')"
  row "po export / msgfmt on po.po, wall" "$(fmt "$r_exp" 2)x"
  row "po import / msgfmt on po.po, wall" "$(fmt "$r_imp" 2)x"
}

# --- langtool check on the compiler's language, against langcomp --------------
# The same maximum-size language, checked against itself: the checker reads
# it as the compiler does (twice: as SOURCE and as REFERENCE) and judges every
# line and every ID; the target is at most twice the compiler's instructions.
bench_check() {
  local dir=$work/lang
  say "building langtool (Release) in $build"
  cmake --build "$build" -j "$(nproc)" --target langtool >"$work/build-langtool.log" 2>&1 ||
    { cat "$work/build-langtool.log" >&2; fail "the Release build of langtool failed"; }
  local langtool=$build/langtool/langtool
  # One checked run: no error, and every ID of both tables the same string as its own.
  (cd "$dir" && "$langtool" check --allow-same BENCH.LXT BENCH.LXT >"$work/check.out" 2>"$work/check.err") ||
    { cat "$work/check.out" "$work/check.err" >&2; fail "langtool check found errors in the language"; }
  grep -q '^SM table: 0 translated, 0 missing, 1000 identical, 0 extra' "$work/check.out" ||
    { cat "$work/check.out" >&2; fail "langtool check did not take every ID of the SM table"; }
  grep -q '^CM table: 0 translated, 0 missing, 1000 identical, 0 extra' "$work/check.out" ||
    { cat "$work/check.out" >&2; fail "langtool check did not take every ID of the CM table"; }
  local findings
  findings=$(wc -l <"$work/check.err")

  say "counting instructions of langtool check (callgrind)"
  local i_lc i_check i_alone
  i_lc=$(instructions langcomp_for_check "$dir" "$langcomp" BENCH)
  i_check=$(instructions check "$dir" "$langtool" check --allow-same BENCH.LXT BENCH.LXT)
  i_alone=$(instructions check_alone "$dir" "$langtool" check BENCH.LXT)
  local r_check
  r_check=$(calc "$i_check / $i_lc")
  row "**langtool check** of the same language against itself (\`--allow-same\`; $(fmt "$findings") warnings of its own, for the stray \`%\` of its random strings)" "" "" ""
  row "langtool check SOURCE: instructions, whole run" "$(fmt "$(calc "$i_alone / 1e6")" 2) M"
  row "langtool check SOURCE REFERENCE: instructions, whole run" "$(fmt "$(calc "$i_check / 1e6")" 2) M"
  row "langtool check SOURCE REFERENCE / langcomp, instructions" "$(fmt "$r_check" 2)x" "<= 2x" "$(verdict "$r_check" "<=" 2)"
}

[ $do_siglist = 1 ] && bench_siglist
[ $do_langcomp = 1 ] && bench_langcomp
[ $do_langcomp = 1 ] && bench_po
[ $do_langcomp = 1 ] && bench_check

# --- The table ----------------------------------------------------------------
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
[ -n "$cpu" ] || cpu=$(uname -m)
{
  revision=$(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo "this tree")
  git -C "$root" diff --quiet HEAD -- lib siglist langcomp langtool 2>/dev/null || revision="$revision with local changes"
  echo "Benchmark of $revision, $(date -u '+%Y-%m-%d %H:%M UTC'); $(nproc) cores, $cpu"
  echo
  echo "| Measure | Value | Target | Result |"
  echo "|---|---|---|---|"
  printf '%s\n' "${rows[@]}"
} >"$work/table.md"
cat "$work/table.md"
{
  echo "# Last benchmark run"
  echo
  echo "Made by \`bench/run.sh${1:+ $1}\`."
  echo
  cat "$work/table.md"
} >"$here/last-run.md"
say "callgrind profiles: $profiles (callgrind_annotate FILE)"
