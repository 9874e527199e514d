#!/usr/bin/env bash
# The benchmark: the tools against their peers and floors, measured side by
# side in one run and printed as one table, which is also kept in
# bench/last-run.md with the date and the machine.
#
#   bench/run.sh             every group (a few minutes on two cores)
#   bench/run.sh siglist     the lister's groups only
#   bench/run.sh langcomp    the compiler's groups only (langcomp, po, check)
#   bench/run.sh GROUP...    the groups named (see `groups` at the end)
#
# Settings from the environment: BENCH_ROUNDS (11 interleaved rounds of the
# lister's group), BENCH_SMALL_ROUNDS (31 rounds of the compiler's groups,
# whose runs take milliseconds), BENCH_C_BYTES (size of the generated C
# file), BENCH_BUILD (the Release build folder, build-bench), TMPDIR (where
# the scratch folder with the inputs and the outputs goes; /tmp), BENCH_TMPFS
# (a tmpfs for the compiler's rows without the disk; /dev/shm).
#
# Wall times are medians of interleaved runs (A B C A B C ...), and each ratio
# is the median of the ratios taken round by round, because the machines are
# shared and noisy. Instruction counts come from callgrind, which counts the
# same on every run; system calls from strace -c -f; peak memory from the
# kernel's count for the child (bench/peak_rss.c).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
# Every group in the order it runs, and the families a first word may name.
groups=(siglist siglist_lex siglist_modes langcomp po check langtool report)
declare -A families=([all]="${groups[*]}" [siglist]="siglist siglist_lex siglist_modes" [langcomp]="langcomp po check langtool report")
wanted=()
for word in "${@:-all}"; do
  if [ -n "${families[$word]:-}" ]; then
    read -r -a more <<<"${families[$word]}"
    wanted+=("${more[@]}")
  elif [[ " ${groups[*]} " == *" $word "* ]]; then
    wanted+=("$word")
  else
    echo "usage: bench/run.sh [all | siglist | langcomp | GROUP...]; groups: ${groups[*]}" >&2
    exit 2
  fi
done
wants() { [[ " ${wanted[*]} " == *" $1 "* ]]; }
rounds=${BENCH_ROUNDS:-11}
small_rounds=${BENCH_SMALL_ROUNDS:-31}
c_bytes=${BENCH_C_BYTES:-33554432}
build=${BENCH_BUILD:-$root/build-bench}
do_siglist=0 do_langcomp=0
wants siglist || wants siglist_lex || wants siglist_modes && do_siglist=1
wants langcomp || wants po || wants check || wants langtool || wants report && do_langcomp=1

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
for c in gen_inputs floor_read floor_scan floor_compile interleave peak_rss; do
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

# --- Inputs, made once and shared by the groups that need them --------------
# The C file for the lister's groups, checked once: the lister and the
# scanner floor give the same listing. Sets c_dir, c_file, c_size, c_listing.
c_ready=0
prepare_c() {
  [ $c_ready = 1 ] && return
  c_dir=$work/c c_file=$work/c/bench.c
  mkdir -p "$c_dir"
  say "generating the C file"
  c_size=$("$tools/gen_inputs" c "$c_file" "$c_bytes")
  [ "$c_size" = "$(stat -c %s "$c_file")" ] || fail "the C file came out short"
  "$siglist" "$c_file" >"$work/siglist.out" || fail "siglist failed on the C file"
  "$tools/floor_scan" "$c_file" >"$work/floor.out" || fail "the scanner floor failed"
  cmp -s "$work/siglist.out" "$work/floor.out" || fail "siglist and the scanner floor disagree on the listing"
  c_listing=$(stat -c %s "$work/siglist.out")
  c_ready=1
}

# The language for the compiler's groups, in two folders with the same files:
# lang_dir on the disk that holds TMPDIR, and lang_tmpfs on a tmpfs
# (BENCH_TMPFS, /dev/shm without it; empty when there is none), so that a
# row can show the compiler's own work apart from what the disk's syncs
# cost. Both compiled once and checked: both tables whole and of the sizes
# made. Sets lang_dir, lang_tmpfs, lang_capacity, lang_s_size, lang_c_size,
# lang_lines and the floor's arguments, floor_args.
lang_ready=0
prepare_lang() {
  [ $lang_ready = 1 ] && return
  lang_dir=$work/lang
  mkdir -p "$lang_dir"
  lang_capacity=$(($(sed -n 's/^LANGCOMP_WORK_AREA_BYTES:[A-Z]*=//p' "$build/CMakeCache.txt") - 2000))
  say "generating the language (string area $lang_capacity bytes)"
  local sizes
  sizes=$("$tools/gen_inputs" lang "$lang_dir" "$lang_capacity")
  lang_s_size=$(sed -n 's/^S=\([0-9]*\) .*/\1/p' <<<"$sizes")
  lang_c_size=$(sed -n 's/.* C=\([0-9]*\)$/\1/p' <<<"$sizes")
  printf '\014\000' >"$lang_dir/vorn.sys" # version byte 12
  lang_lines=$(wc -l <"$lang_dir/BENCH.LXT")
  lang_tmpfs=
  local shm=${BENCH_TMPFS:-/dev/shm}
  if [ "$(stat -f -c %T "$shm" 2>/dev/null)" = tmpfs ]; then
    lang_tmpfs=$(mktemp -d "$shm/vorn-bench.XXXXXX")
    cp "$lang_dir/vorn.sys" "$lang_dir/BENCH.LXT" "$lang_dir/bench.po" "$lang_tmpfs/"
  else
    say "bench: no tmpfs at $shm: the tmpfs rows are left out"
  fi
  local d got_s got_c
  for d in "$lang_dir" $lang_tmpfs; do
    (cd "$d" && "$langcomp" BENCH >"$work/langcomp.out") || fail "langcomp failed on the language in $d"
    got_s=$(sed -n 's/^SM Table String Size: *\([0-9,]*\).*/\1/p' "$d/BENCH.LOG" | tr -d ,)
    got_c=$(sed -n 's/^CM Table String Size: *\([0-9,]*\).*/\1/p' "$d/BENCH.LOG" | tr -d ,)
    if [ "$got_s" != "$lang_s_size" ] || [ "$got_c" != "$lang_c_size" ] || [ ! -s "$d/BENCH.SLN" ] || [ ! -s "$d/BENCH.CLN" ]; then
      cat "$work/langcomp.out" >&2
      fail "langcomp did not compile the whole language (SM $got_s of $lang_s_size, CM $got_c of $lang_c_size bytes)"
    fi
  done
  # The floor writes files of the same sizes: header, offset table, strings;
  # and when the compiler syncs its tables to the disk and renames them into
  # place, so does the floor.
  local sln cln replace=()
  sln=$(stat -c %s "$lang_dir/BENCH.SLN") cln=$(stat -c %s "$lang_dir/BENCH.CLN")
  (cd "$lang_dir" && strace -f -c -e trace=fsync,fdatasync -o "$work/strace.sync" "$langcomp" BENCH >/dev/null) ||
    fail "langcomp failed under strace"
  grep -q -E 'fsync|fdatasync' "$work/strace.sync" && replace=(--replace)
  floor_args=("${replace[@]}" BENCH.LXT FLOOR.LOG "$(stat -c %s "$lang_dir/BENCH.LOG")"
    FLOOR.SLN $((sln - 258 - lang_s_size)) "$lang_s_size" FLOOR.CLN $((cln - 258 - lang_c_size)) "$lang_c_size")
  (cd "$lang_dir" && "$tools/floor_compile" "${floor_args[@]}") || fail "the compiler's floor failed"
  [ "$(stat -c %s "$lang_dir/FLOOR.SLN")" = "$sln" ] || fail "the compiler's floor wrote another size"
  lang_ready=1
}
cleanup() {
  rm -rf "$work"
  if [ -n "${lang_tmpfs:-}" ]; then rm -rf "$lang_tmpfs"; fi
}
trap cleanup EXIT

# Peak resident memory of one run, in KiB.
peak_kib() {
  local dir=$1
  shift
  (cd "$dir" && "$tools/peak_rss" "$@") || fail "$* failed under peak_rss"
}
# Heap use of one run under memcheck: "BLOCKS blocks, BYTES bytes".
heap_use() {
  local dir=$1
  shift
  (cd "$dir" && valgrind --tool=memcheck "$@" 2>&1 >/dev/null) |
    sed -n 's/.*total heap usage: \([0-9,]*\) allocs, [0-9,]* frees, \([0-9,]*\) bytes allocated.*/\1 blocks, \2 bytes/p'
}
# Memory is flat when the larger input takes the same heap as the smaller
# one and no more than 512 KiB more at its peak (the peak moves by a few
# hundred KiB from run to run with where the libraries land).
memory_row() {
  local what=$1 small=$2 large=$3 rss_small=$4 rss_large=$5 heap_small=$6 heap_large=$7
  local ok=MISS
  [ "$heap_small" = "$heap_large" ] && [ $((rss_large - rss_small)) -le 512 ] && ok=PASS
  row "$what: peak resident memory, $small and $large; heap taken by each" \
    "$(fmt "$rss_small") KiB and $(fmt "$rss_large") KiB; $heap_small and $heap_large" "flat" "$ok"
}

# --- Groups of rows -------------------------------------------------------
# One function a group; each times its own commands side by side and adds
# its rows. The groups run in the order of `groups` at the top; a new group
# is a function group_NAME and its name in that list (and in its family, so
# that its inputs are made first: the C file in c_dir, the language in
# lang_dir, $work/lang).

# siglist's default mode against the two floors and ctags.
group_siglist() {
  local file=$c_file dir=$c_dir size=$c_size listing=$c_listing
  local ctags heads
  ctags=$(command -v ctags)
  "$ctags" -x --c-kinds=f "$file" >"$work/ctags.out" || fail "ctags failed on the C file"
  heads=$(wc -l <"$work/ctags.out")

  say "timing the lister's group: $rounds interleaved rounds"
  printf '%s\t%s\t%s\t%s\n' read "$dir" "$tools/floor_read" "$file" scan "$dir" "$tools/floor_scan" "$file" \
    siglist "$dir" "$siglist" "$file" >"$work/siglist.cmds"
  printf 'ctags\t%s\t%s\t-x\t--c-kinds=f\t%s\n' "$dir" "$ctags" "$file" >>"$work/siglist.cmds"
  "$tools/interleave" "$rounds" "$work/siglist.cmds" >"$work/siglist.times" || fail "a timed run failed"

  say "counting instructions (callgrind) and system calls (strace)"
  local -A ins sys wall mbs
  ins[read]=$(instructions floor_read "$dir" "$tools/floor_read" "$file")
  ins[scan]=$(instructions floor_scan "$dir" "$tools/floor_scan" "$file")
  ins[siglist]=$(instructions siglist "$dir" "$siglist" "$file")
  ins[ctags]=$(instructions ctags "$dir" "$ctags" -x --c-kinds=f "$file")
  sys[read]=$(syscalls floor_read "$dir" "$tools/floor_read" "$file")
  sys[scan]=$(syscalls floor_scan "$dir" "$tools/floor_scan" "$file")
  sys[siglist]=$(syscalls siglist "$dir" "$siglist" "$file")
  sys[ctags]=$(syscalls ctags "$dir" "$ctags" -x --c-kinds=f "$file")
  # Memory: the same at its peak for a file an eighth of the size.
  head -c $((size / 8)) "$file" >"$dir/small.c"
  local rss_small rss_large heap_small heap_large
  rss_small=$(peak_kib "$dir" "$siglist" small.c)
  rss_large=$(peak_kib "$dir" "$siglist" "$file")
  heap_small=$(heap_use "$dir" "$siglist" small.c)
  heap_large=$(heap_use "$dir" "$siglist" "$file")

  local t=$work/siglist.times kib p
  kib=$(calc "$size / 1024")
  for p in read scan siglist ctags; do
    wall[$p]=$(wall_of "$t" $p)
    mbs[$p]=$(calc "$size / ${wall[$p]} / 1e6")
  done
  local ipb r_scan r_ctags r_ctags_ins r_read r_ceiling
  ipb=$(calc "${ins[siglist]} / $size")
  r_scan=$(ratio_of "$t" siglist scan)
  r_ctags=$(ratio_of "$t" ctags siglist)
  r_ctags_ins=$(calc "${ins[ctags]} / ${ins[siglist]}")
  r_read=$(ratio_of "$t" siglist read)
  r_ceiling=$(ratio_of "$t" ctags scan)

  row "**siglist** on a generated C file of $(fmt "$size") bytes: listing $(fmt "$listing") bytes ($(fmt "$(calc "100 * $listing / $size")" 1) %), $(fmt "$heads") function heads for ctags; $rounds rounds" "" "" ""
  local -A name=([read]="read floor (512-byte reads)"
    [scan]="scanner floor (512-byte reads walked by pointer, the lister's rules, runs echoed in one copy)"
    [siglist]="siglist" [ctags]="ctags -x --c-kinds=f")
  for p in read scan siglist ctags; do
    row "${name[$p]}: wall median, MB/s" "$(fmt "$(calc "${wall[$p]} * 1000")" 1) ms, $(fmt "${mbs[$p]}" 1) MB/s"
  done
  for p in read scan siglist ctags; do
    if [ $p = siglist ]; then
      row "${name[$p]}: instructions per input byte" "$(fmt "$ipb" 2)" "<= 10" "$(verdict "$ipb" "<=" 10)"
    else
      row "${name[$p]}: instructions per input byte" "$(fmt "$(calc "${ins[$p]} / $size")" 2)"
    fi
  done
  for p in read scan siglist ctags; do
    row "${name[$p]}: system calls per KiB of input" "$(fmt "$(calc "${sys[$p]} / $kib")" 3)"
  done
  row "ctags -x / siglist, instructions (wall beside it: $(fmt "$r_ctags" 1)x, median of per-round ratios)" \
    "$(fmt "$r_ctags_ins" 1)x" ">= 13x" "$(verdict "$r_ctags_ins" ">=" 13)"
  row "siglist / scanner floor, wall (median of per-round ratios)" "$(fmt "$r_scan" 2)x" "<= 1.1x" "$(verdict "$r_scan" "<=" 1.1)"
  row "siglist / read floor, wall" "$(fmt "$r_read" 2)x"
  row "ctags -x / scanner floor, wall: the most a lister over 512-byte reads reaches" "$(fmt "$r_ceiling" 1)x"
  memory_row siglist "a file of $(fmt "$((size / 8))") bytes" "the whole file" \
    "$rss_small" "$rss_large" "$heap_small" "$heap_large"
}

# siglist --lex against the default mode, in rounds of their own.
group_siglist_lex() {
  local file=$c_file dir=$c_dir size=$c_size
  "$siglist" --lex "$file" >"$work/lex.out" || fail "siglist --lex failed on the C file"
  [ "$(tail -c 4 "$work/lex.out" | od -An -tx1 | tr -d ' \n')" = 0d0a0d0a ] || fail "siglist --lex ended without its break"
  local lex_listing
  lex_listing=$(stat -c %s "$work/lex.out")
  [ "$lex_listing" -ge "$c_listing" ] || fail "siglist --lex listed less than the default mode"
  say "timing siglist --lex: $rounds interleaved rounds"
  printf 'siglist\t%s\t%s\t%s\nlex\t%s\t%s\t--lex\t%s\n' "$dir" "$siglist" "$file" "$dir" "$siglist" "$file" >"$work/lex.cmds"
  "$tools/interleave" "$rounds" "$work/lex.cmds" >"$work/lex.times" || fail "a timed run failed"
  local i_lex w_lex r_lex ipb
  i_lex=$(instructions lex "$dir" "$siglist" --lex "$file")
  w_lex=$(wall_of "$work/lex.times" lex)
  r_lex=$(ratio_of "$work/lex.times" lex siglist)
  ipb=$(calc "$i_lex / $size")
  row "**siglist --lex** on the same file: listing $(fmt "$lex_listing") bytes; $rounds rounds" "" "" ""
  row "siglist --lex: wall median, MB/s" "$(fmt "$(calc "$w_lex * 1000")" 1) ms, $(fmt "$(calc "$size / $w_lex / 1e6")" 1) MB/s"
  row "siglist --lex: instructions per input byte" "$(fmt "$ipb" 2)" "<= 16" "$(verdict "$ipb" "<=" 16)"
  row "siglist --lex / siglist, wall (median of per-round ratios)" "$(fmt "$r_lex" 2)x" "<= 1.3x" "$(verdict "$r_lex" "<=" 1.3)"
}

# siglist --proto against the default mode, the lexing modes over 100 files
# in one run against one run a file, and their memory on a small and a
# large input.
group_siglist_modes() {
  prepare_c
  local file=$c_file dir=$c_dir size=$c_size many=$work/many
  "$siglist" --proto "$file" >"$work/proto.out" 2>/dev/null || fail "siglist --proto failed on the C file"
  local protos
  protos=$(wc -l <"$work/proto.out")
  mkdir -p "$many"
  local i
  for i in $(seq -w 1 100); do "$tools/gen_inputs" c "$many/f$i.c" 65536 >/dev/null; done
  # The 100 files listed in one run must be the 100 runs' listings, each named.
  (cd "$many" && "$siglist" --lex ./*.c >"$work/many.out" 2>/dev/null) || fail "siglist --lex over 100 files failed"
  : >"$work/each.out"
  for i in "$many"/*.c; do
    printf '/* ./%s */\r\n' "$(basename "$i")" >>"$work/each.out"
    "$siglist" --lex "$i" >>"$work/each.out" 2>/dev/null
  done
  cmp -s "$work/many.out" "$work/each.out" || fail "siglist --lex over 100 files differs from 100 runs"

  say "timing the lexing modes: $rounds interleaved rounds"
  {
    printf 'siglist\t%s\t%s\t%s\n' "$dir" "$siglist" "$file"
    printf 'proto\t%s\t%s\t--proto\t%s\n' "$dir" "$siglist" "$file"
    printf 'one\t%s\t/bin/sh\t-c\texec "$0" --lex ./*.c\t%s\n' "$many" "$siglist"
    printf 'each\t%s\t/bin/sh\t-c\tfor f in ./*.c; do "$0" --lex "$f" || exit 1; done\t%s\n' "$many" "$siglist"
  } >"$work/modes.cmds"
  "$tools/interleave" "$rounds" "$work/modes.cmds" >"$work/modes.times" || fail "a timed run failed"
  local t=$work/modes.times r_proto r_each i_proto
  r_proto=$(ratio_of "$t" proto siglist)
  r_each=$(ratio_of "$t" each one)
  i_proto=$(instructions proto "$dir" "$siglist" --proto "$file")

  row "**siglist --proto** on the same file: $(fmt "$protos") prototypes; and **--lex over 100 files** of 64 KiB; $rounds rounds" "" "" ""
  row "siglist --proto: wall median" "$(fmt "$(calc "$(wall_of "$t" proto) * 1000")" 1) ms"
  row "siglist --proto: instructions per input byte" "$(fmt "$(calc "$i_proto / $size")" 2)"
  row "siglist --proto / siglist, wall (median of per-round ratios)" "$(fmt "$r_proto" 2)x" "<= 1.3x" "$(verdict "$r_proto" "<=" 1.3)"
  row "siglist --lex over 100 files: one run, wall median" "$(fmt "$(calc "$(wall_of "$t" one) * 1000")" 1) ms"
  row "siglist --lex over 100 files: 100 runs, wall median" "$(fmt "$(calc "$(wall_of "$t" each) * 1000")" 1) ms"
  row "100 runs / one run over the same 100 files, wall (median of per-round ratios)" "$(fmt "$r_each" 2)x"
  say "measuring the lexing modes' memory"
  head -c $((size / 8)) "$file" >"$work/small.c"
  local mode rss_small rss_large heap_small heap_large
  for mode in --lex --proto; do
    rss_small=$(peak_kib "$dir" "$siglist" $mode "$work/small.c")
    rss_large=$(peak_kib "$dir" "$siglist" $mode "$file")
    heap_small=$(heap_use "$dir" "$siglist" $mode "$work/small.c")
    heap_large=$(heap_use "$dir" "$siglist" $mode "$file")
    memory_row "siglist $mode" "a file of $(fmt "$((size / 8))") bytes" "the whole file" \
      "$rss_small" "$rss_large" "$heap_small" "$heap_large"
  done
}

# langcomp against msgfmt, its floor and the process floor, on a tmpfs and
# on the disk in the same rounds.
group_langcomp() {
  local dir=$lang_dir fast=$lang_tmpfs
  local tiny=${fast:-$work}/tiny
  mkdir -p "$tiny"
  cp "$dir/vorn.sys" "$tiny/"
  printf 'SM1 "Yes"\r\nCM1 "No"\r\n' >"$tiny/BENCH.LXT"
  local msgfmt
  msgfmt=$(command -v msgfmt)
  (cd "$dir" && "$msgfmt" -o out.mo bench.po) || fail "msgfmt failed on the .po file"

  say "timing the compiler's group: $small_rounds interleaved rounds"
  local places=(disk) p
  [ -n "$fast" ] && places=(tmpfs disk)
  {
    printf '%s\t%s\t%s\n' noop "$dir" "$tools/noop"
    printf '%s\t%s\t%s\t%s\n' tiny "$tiny" "$langcomp" BENCH
    for p in "${places[@]}"; do
      local d=$dir
      [ $p = tmpfs ] && d=$fast
      printf '%s\t%s\t%s\t%s\n' "langcomp_$p" "$d" "$langcomp" BENCH
      printf '%s\t%s\t%s' "floor_$p" "$d" "$tools/floor_compile"
      printf '\t%s' "${floor_args[@]}"
      printf '\n'
      printf '%s\t%s\t%s\t-o\tout.mo\tbench.po\n' "msgfmt_$p" "$d" "$msgfmt"
    done
  } >"$work/langcomp.cmds"
  "$tools/interleave" "$small_rounds" "$work/langcomp.cmds" >"$work/langcomp.times" || fail "a timed run failed"

  say "counting instructions (callgrind), heap blocks (memcheck) and peak memory"
  local i_noop i_lc i_mf i_floor
  i_noop=$(instructions noop "$dir" "$tools/noop")
  i_lc=$(instructions langcomp "$dir" "$langcomp" BENCH)
  i_floor=$(instructions floor_compile "$dir" "$tools/floor_compile" "${floor_args[@]}")
  i_mf=$(instructions msgfmt "$dir" "$msgfmt" -o out.mo bench.po)
  local rss_tiny rss_large heap_tiny heap_large
  rss_tiny=$(peak_kib "$tiny" "$langcomp" BENCH)
  rss_large=$(peak_kib "$dir" "$langcomp" BENCH)
  heap_tiny=$(heap_use "$tiny" "$langcomp" BENCH)
  heap_large=$(heap_use "$dir" "$langcomp" BENCH)

  local t=$work/langcomp.times
  row "**langcomp** on a language of 1000 IDs a table ($(fmt "$lang_lines") lines), SM $(fmt "$lang_s_size") and CM $(fmt "$lang_c_size") string bytes of $(fmt "$lang_capacity"); msgfmt on a .po of the same 2000 strings; the floor makes the same reads and writes$([ "${floor_args[0]}" = --replace ] && echo ", syncs and renames") and a table CRC; $small_rounds rounds" "" "" ""
  row "no-op C++ process: wall median" "$(fmt "$(calc "$(wall_of "$t" noop) * 1000")" 2) ms"
  row "langcomp on a two-line language (files on the ${places[0]}): wall median" "$(fmt "$(calc "$(wall_of "$t" tiny) * 1000")" 2) ms"
  for p in "${places[@]}"; do
    row "files on the $p: langcomp, floor, msgfmt: wall medians" "$(fmt "$(calc "$(wall_of "$t" "langcomp_$p") * 1000")" 2) ms, $(fmt "$(calc "$(wall_of "$t" "floor_$p") * 1000")" 2) ms, $(fmt "$(calc "$(wall_of "$t" "msgfmt_$p") * 1000")" 2) ms"
  done
  row "no-op C++ process: instructions" "$(fmt "$(calc "$i_noop / 1e6")" 2) M"
  row "langcomp: instructions, whole run" "$(fmt "$(calc "$i_lc / 1e6")" 2) M" "<= 5 M" "$(verdict "$i_lc" "<=" 5000000)"
  row "the compiler's floor: instructions, whole run" "$(fmt "$(calc "$i_floor / 1e6")" 2) M"
  row "msgfmt: instructions, whole run" "$(fmt "$(calc "$i_mf / 1e6")" 2) M"
  memory_row langcomp "the two-line language" "the large one" "$rss_tiny" "$rss_large" "$heap_tiny" "$heap_large"
  local r
  for p in "${places[@]}"; do
    r=$(ratio_of "$t" "langcomp_$p" "msgfmt_$p")
    if [ $p = tmpfs ]; then
      row "langcomp / msgfmt, files on the tmpfs, wall (median of per-round ratios)" "$(fmt "$r" 3)x" "<= 0.18x" "$(verdict "$r" "<=" 0.18)"
    else
      row "langcomp / msgfmt, files on the disk, wall" "$(fmt "$r" 3)x"
    fi
    row "langcomp / its floor, files on the $p, wall" "$(fmt "$(ratio_of "$t" "langcomp_$p" "floor_$p")" 2)x"
  done
  row "langcomp / no-op process, wall" "$(fmt "$(ratio_of "$t" "langcomp_${places[0]}" noop)" 2)x"
}

# --- langtool po export and po import against msgfmt, on the same language ---
# A self-contained block: the language and bench.po that prepare_lang made,
# a PO file of all 2000 entries exported from it, then the three timed side by
# side; the target is less wall time than msgfmt on the same strings.
group_po() {
  local dir=$lang_dir langtool=$build/langtool/langtool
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

  # Instructions, on the same PO file for msgfmt and import: libgettextpo's
  # lexer and writer are most of both commands' work.
  say "counting instructions of po export and po import (callgrind)"
  local i_mp i_ex i_im r_iex r_iim
  i_mp=$(instructions msgfmt_po "$dir" "$msgfmt" -o po.mo po.po)
  i_ex=$(instructions po_export "$dir" "$langtool" po export BENCH.LXT BENCH.LXT -o ex.po)
  i_im=$(instructions po_import "$dir" "$langtool" po import po.po BENCH.LXT -o im.lxt)
  r_iex=$(calc "$i_ex / $i_mp")
  r_iim=$(calc "$i_im / $i_mp")
  row "msgfmt -o po.mo po.po: instructions" "$(fmt "$i_mp")"
  row "po export: instructions" "$(fmt "$i_ex")"
  row "po import of po.po: instructions" "$(fmt "$i_im")"
  row "po export / msgfmt on po.po, instructions" "$(fmt "$r_iex" 2)x" "<= 1x" "$(verdict "$r_iex" "<=" 1)"
  row "po import / msgfmt on po.po, instructions" "$(fmt "$r_iim" 2)x" "<= 0.5x" "$(verdict "$r_iim" "<=" 0.5)"
}

# --- langtool check on the compiler's language, against langcomp --------------
# The same maximum-size language, checked against itself: the checker reads
# it as the compiler does (twice: as SOURCE and as REFERENCE) and judges every
# line and every ID; the target is at most twice the compiler's instructions.
group_check() {
  local dir=$lang_dir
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

# --- langtool report on the largest language ----------------------------------
# The same maximum-size language (2 x 1000 IDs) reported against itself: the
# whole run (check in process, both sources read, every string played on the
# screen twice), as the HTML page and as JSON, with the page's size.
bench_report() {
  prepare_lang
  local dir=$lang_dir langtool=$build/langtool/langtool
  [ -x "$langtool" ] || fail "no langtool in $build"
  (cd "$dir" && "$langtool" report BENCH.LXT BENCH.LXT -o report.html) || fail "langtool report failed"
  (cd "$dir" && "$langtool" report --json BENCH.LXT BENCH.LXT -o report.json) || fail "langtool report --json failed"
  local ids page json  # not "rows": that is the table being built
  ids=$(grep -c '<section class="row' "$dir/report.html")  # an N line is one row for both tables
  grep -q '"SM": {"translated": 0, "same": 1000, "untranslated": 0' "$dir/report.json" &&
    grep -q '"CM": {"translated": 0, "same": 1000, "untranslated": 0' "$dir/report.json" ||
    { head -c 600 "$dir/report.json" >&2; fail "the report does not count every ID of both tables"; }
  page=$(wc -c <"$dir/report.html") json=$(wc -c <"$dir/report.json")

  say "timing langtool report: $small_rounds interleaved rounds"
  printf '%s\t%s\t%s\treport\tBENCH.LXT\tBENCH.LXT\t-o\tr.html\n' html "$dir" "$langtool" >"$work/report.cmds"
  printf '%s\t%s\t%s\treport\t--json\tBENCH.LXT\tBENCH.LXT\t-o\tr.json\n' json "$dir" "$langtool" >>"$work/report.cmds"
  printf '%s\t%s\t%s\tcheck\t--allow-same\tBENCH.LXT\tBENCH.LXT\n' check "$dir" "$langtool" >>"$work/report.cmds"
  "$tools/interleave" "$small_rounds" "$work/report.cmds" >"$work/report.times" 2>/dev/null || fail "a timed report run failed"
  local t=$work/report.times w_html w_json w_check
  w_html=$(wall_of "$t" html) w_json=$(wall_of "$t" json) w_check=$(wall_of "$t" check)
  row "**langtool report** of the same language against itself (2 x 1000 IDs): $(fmt "$ids") rows, page $(fmt "$(calc "$page / 1024")" 0) KiB, JSON $(fmt "$(calc "$json / 1024")" 0) KiB; $small_rounds rounds" "" "" ""
  row "langtool report (HTML page): wall median" "$(fmt "$(calc "$w_html * 1000")" 2) ms"
  row "langtool report --json: wall median" "$(fmt "$(calc "$w_json * 1000")" 2) ms"
  row "langtool check of the same (its findings' part): wall median" "$(fmt "$(calc "$w_check * 1000")" 2) ms"
}

# --- langtool's own cost: check against its target, and its start ------------
# The large language checked against itself, with its target in
# instructions, and `langtool --version` against a C++ program that does
# nothing: what every langtool command pays before its work (loading its
# libraries, building nothing). Its size is the file's bytes.
bench_langtool() {
  local dir=$lang_dir langtool=$build/langtool/langtool
  [ -x "$langtool" ] || fail "no langtool in $build"
  say "counting instructions of langtool check and --version (callgrind)"
  local i_check i_version i_noop above size
  i_check=$(instructions langtool_check "$dir" "$langtool" check --allow-same BENCH.LXT BENCH.LXT)
  i_version=$(instructions langtool_version "$dir" "$langtool" --version)
  i_noop=$(instructions noop_for_langtool "$dir" "$tools/noop")
  above=$(calc "($i_version - $i_noop) / 1e6")
  size=$(stat -c %s "$langtool")
  row "**langtool**: size $(fmt "$size") bytes" "" "" ""
  row "langtool check SOURCE REFERENCE, large language: instructions" "$(fmt "$(calc "$i_check / 1e6")" 2) M" "<= 12 M" "$(verdict "$(calc "$i_check / 1e6")" "<=" 12)"
  row "langtool --version: instructions above a C++ program that does nothing" "$(fmt "$above" 2) M" "<= 1 M" "$(verdict "$above" "<=" 1)"
}

# Each group wanted, in the list's order, with the inputs of its family made
# first; a group's function is group_NAME (bench_NAME is taken as well).
for group in "${groups[@]}"; do
  wants "$group" || continue
  [[ " ${families[siglist]} " == *" $group "* ]] && prepare_c
  [[ " ${families[langcomp]} " == *" $group "* ]] && prepare_lang
  if declare -F "group_$group" >/dev/null; then "group_$group"; else "bench_$group"; fi
done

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
  echo "Made by \`bench/run.sh${*:+ $*}\`."
  echo
  cat "$work/table.md"
} >"$here/last-run.md"
say "callgrind profiles: $profiles (callgrind_annotate FILE)"
