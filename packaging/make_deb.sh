#!/usr/bin/env bash
# Makes the Debian package of a configured and built tree with CPack, so that the same commit
# always gives the same bytes: every time stamp in it is the time of that commit
# (source_date_epoch.sh), and the umask of whoever runs it does not reach it.
#
# CPack 3.25 dates every member of data.tar, control.tar and the ar archive with SOURCE_DATE_EPOCH
# when it is set, and then leaves the time out of the gzip headers of control.tar.gz and
# data.tar.gz; without it each member carries the time it was staged or its source's time. It
# writes root/root as every owner, and the files in name order. What it does not pin is the
# umask: the folders it stages (CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS only narrows what the
# umask leaves) and the ar members are created with the modes it leaves, so it is set here. The
# compressed manual pages and change log are made with gzip -n (gzip_file.cmake).
#
# Usage: make_deb.sh BUILD_DIR [OUTPUT_DIR]
#   writes OUTPUT_DIR/irtouch-tools_<version>_<architecture>.deb (default: into BUILD_DIR)
set -euo pipefail

build=$(cd "$1" && pwd)
output=${2:-$build}
here=$(dirname "$0")

umask 022
SOURCE_DATE_EPOCH=$("$here/source_date_epoch.sh")
export SOURCE_DATE_EPOCH
echo "make_deb: dating the package's files $(date -u -d "@$SOURCE_DATE_EPOCH" '+%F %T') UTC" \
  "(SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH)"
mkdir -p "$output"
cd "$build"
cpack -B "$(cd "$output" && pwd)"
