#!/usr/bin/env bash
# Installs what is missing of the packages the build and the tests need and of those
# the benches, the screenshots and the demo song's script use (tools/packages-bench.txt).
source "$(dirname "$0")/setup.sh"
install_packages "$top/tools/packages.txt" "$top/tools/packages-bench.txt"
