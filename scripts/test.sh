#!/usr/bin/env bash
# Builds everything and runs every test: the normal build (with the QEMU beds), the i386 build,
# the sanitizer build and the release build, then the checks of the code and the demo.
set -euo pipefail
cd "$(dirname "$0")/.."
# dosbox and faketime run YEARKEEP.EXE in the DOS tests; QEMU, the disk tools, busybox and cpio
# run it on FreeDOS and the yearkeep command on a real Linux kernel; strace makes the kernel's
# failures of the state file's calls, tmux is the terminal of the yearkeep command's tests.
scripts/install-deps.sh dosbox faketime qemu-system-x86 mtools dosfstools fdisk busybox-static cpio \
  strace tmux
# The power-cut tests make and repair the state folder's file systems with these.
scripts/install-deps.sh e2fsprogs xfsprogs btrfs-progs
# mmdebstrap makes the Debian roots that the package is booted on, with systemd and without;
# mkfs.ext4 -d and debugfs make and read their disks without a loop device.
scripts/install-deps.sh mmdebstrap e2fsprogs
# Bochs with its own BIOS, the VGA BIOS and its SDL2 front end: the real-DOS tests' second BIOS.
scripts/install-deps.sh bochs bochsbios vgabios bochs-sdl
# dpkg-dev makes the Debian package of the release files; lintian checks it.
scripts/install-deps.sh dpkg-dev lintian
# systemd-analyze rates the sandbox of the systemd units offline (release.unit_exposure).
scripts/install-deps.sh systemd
# strace kills and fails the yearkeep command at each of its system calls in the save tests.
scripts/install-deps.sh strace
# The i686 cross compiler and the i386 libraries: the i386 package of the release files, and the
# i386 build of the command and the host tests.
scripts/install-deps.sh g++-i686-linux-gnu binutils-i686-linux-gnu libc6:i386 libgtest-dev:i386 \
  libgmock-dev:i386
# hyperfine times the yearkeep command in the short run of bench/posix_run.sh.
scripts/install-deps.sh hyperfine
cmake --workflow --preset default
cmake --workflow --preset i386
cmake --workflow --preset asan
# The release build's tests, every label but the QEMU beds': the tests must hold in the window of
# valid years that the packages ship with (2021-2093), not only in the default build's.
cmake --workflow --preset release
scripts/analyse.sh
# The README's other set-up command, as a newcomer types it: the simulator's release build and the
# typical repair on a simulated PC.
scripts/demo.sh
