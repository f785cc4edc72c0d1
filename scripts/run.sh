#!/usr/bin/env bash
# Installs what is missing, builds the music disk with its demo data (and
# nothing else: no tests, benchmarks or fuzz targets) and starts it.
# The build folder is the one scripts/test.sh uses, configured alike, so
# either script may follow the other.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
# The packages and the build run as phases (see interruptible): an
# interruption ends them here.
on_interrupt stop_jobs
install_packages
# The demo data is generated last and alone, once the program and the tools
# are built: its progress has the terminal while it runs, and a step that
# ended meanwhile would not be shown.
BUILD_TARGET="musicdisk mkdemo qrnpack" configure_and_build "$ROOT/build"
BUILD_TARGET=musicdisk_with_data build_targets "$ROOT/build"
# Started from its own folder: the program writes its log's first lines to
# the folder it starts in and the rest beside itself, and removes the old log
# at start only in the former.
cd "$ROOT/build/app"
exec "$ROOT/build/app/musicdisk" "$@"
