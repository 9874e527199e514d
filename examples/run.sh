#!/bin/sh
# Runs the tools on the bundled examples in a fresh copy, so the source tree
# stays clean: run.sh LANGCOMP SIGLIST LANGTOOL SOURCE_DIR WORK_DIR
set -eu
langcomp=$1 siglist=$2 langtool=$3 examples=$4 work=$5
rm -rf "$work"
mkdir -p "$work"
cp "$examples/english.lxt" "$examples/vorn.sys" "$examples/demo.c" "$work/"
cd "$work"
echo "== langtool check english.lxt"
"$langtool" check english.lxt
echo "== langcomp english   (in $work)"
"$langcomp" english
echo "== langtool verify ENGLISH.SLN ENGLISH.CLN"
"$langtool" verify ENGLISH.SLN ENGLISH.CLN
echo "== siglist demo.c"
"$siglist" demo.c
echo "== siglist --lex demo.c"
"$siglist" --lex demo.c
echo "== outputs in $work:"
ls -l ENGLISH.SLN ENGLISH.CLN ENGLISH.LOG
