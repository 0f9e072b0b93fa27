#!/usr/bin/env bash
# The benchmark: ovrank's runs against cp copying the same database, each
# measured whole in instructions and system calls. Fails when a run costs
# more than its target allows (bench/run says how they are measured).
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
command -v valgrind >/dev/null || need+=(valgrind)
command -v strace >/dev/null || need+=(strace)
if [ ${#need[@]} -gt 0 ]; then
  echo "installing ${need[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null 2>&1 ||
    { echo "apt-get install ${need[*]} failed" >&2; exit 1; }
fi

bench/run
