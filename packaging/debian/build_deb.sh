#!/usr/bin/env bash
# Builds the Debian package of the yearkeep command from a staged tree with dpkg-deb: the command,
# its manual page, the systemd units (the boot check, the daily record and its timer), the boot
# script and the daily cron job for machines without systemd, the settings file (these three
# conffiles), the state folder and the package's documents. The paths are the Debian ones, whatever the build's install prefix.
#
# Usage: build_deb.sh --version V --arch A --maintainer ADDRESS --binary FILE --man FILE
#          --unit FILE --record-unit FILE --timer FILE --init FILE --cron FILE --defaults FILE
#          --license FILE --work DIR --out FILE.deb
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

while (($#)); do
  case $1 in
    --version) version=$2 ;;
    --arch) arch=$2 ;;
    --maintainer) maintainer=$2 ;;
    --binary) binary=$2 ;;
    --man) man=$2 ;;
    --unit) unit=$2 ;;
    --record-unit) record_unit=$2 ;;
    --timer) timer=$2 ;;
    --init) init=$2 ;;
    --cron) cron=$2 ;;
    --defaults) defaults=$2 ;;
    --license) license=$2 ;;
    --work) work=$2 ;;
    --out) out=$2 ;;
    *) echo "build_deb: unknown argument $1" >&2; exit 2 ;;
  esac
  shift 2
done

# One version for everything: the changelog's latest entry must be the build's.
changelog_version=$(dpkg-parsechangelog -l "$here/changelog" -S Version)
if [ "$changelog_version" != "$version" ]; then
  echo "build_deb: packaging/debian/changelog ends at $changelog_version, the project is" \
    "$version: add an entry" >&2
  exit 1
fi
# File times in the package come from the changelog, so that a rebuild gives the same bytes.
SOURCE_DATE_EPOCH=$(date -d "$(dpkg-parsechangelog -l "$here/changelog" -S Date)" +%s)
export SOURCE_DATE_EPOCH

rm -rf "$work"
tree=$work/tree
doc=$tree/usr/share/doc/yearkeep
mkdir -p "$tree/DEBIAN" "$doc" "$tree/usr/share/man/man8" "$tree/var/lib/yearkeep"
install -D -m 755 "$binary" "$tree/usr/sbin/yearkeep"
# As Debian's helpers strip: no symbols, no compiler notes; the build keeps the full binary.
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$tree/usr/sbin/yearkeep"
gzip -9n <"$man" >"$tree/usr/share/man/man8/yearkeep.8.gz"
install -D -m 644 "$unit" "$tree/lib/systemd/system/yearkeep.service"
install -D -m 644 "$record_unit" "$tree/lib/systemd/system/yearkeep-record.service"
install -D -m 644 "$timer" "$tree/lib/systemd/system/yearkeep-record.timer"
install -D -m 755 "$init" "$tree/etc/init.d/yearkeep"
install -D -m 755 "$cron" "$tree/etc/cron.daily/yearkeep"
install -D -m 644 "$defaults" "$tree/etc/default/yearkeep"
gzip -9n <"$here/changelog" >"$doc/changelog.gz"
{
  echo "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
  echo "Upstream-Name: yearkeep"
  echo
  echo "Files: *"
  sed -n 's/^Copyright (c) /Copyright: /p' "$license"
  echo "License: Expat"
  # The licence text, as the format wants it: indented, its empty lines a lone full stop.
  sed -e '1,/^Copyright/d' -e 's/^$/./' -e 's/^/ /' "$license" | sed '1{/^ \.$/d}'
} >"$doc/copyright"
chmod 644 "$tree/usr/share/man/man8/yearkeep.8.gz" "$doc/changelog.gz" "$doc/copyright"

for script in postinst prerm postrm; do
  install -m 755 "$here/$script" "$tree/DEBIAN/$script"
done
printf '%s\n' /etc/cron.daily/yearkeep /etc/default/yearkeep /etc/init.d/yearkeep \
  >"$tree/DEBIAN/conffiles"
# Checksums of the files for debsums, the conffiles left out as dpkg keeps their own.
(cd "$tree" && find . -type f ! -path './DEBIAN/*' ! -path './etc/*' -printf '%P\0' | sort -z |
  xargs -0 md5sum) >"$tree/DEBIAN/md5sums"
chmod 644 "$tree/DEBIAN/conffiles" "$tree/DEBIAN/md5sums"

# The shared libraries the command needs, as dpkg-shlibdeps finds them; it wants a source
# package's control file beside it.
mkdir -p "$work/debian"
printf 'Source: yearkeep\n\nPackage: yearkeep\nArchitecture: any\n' >"$work/debian/control"
depends=$(cd "$work" && dpkg-shlibdeps -O "$tree/usr/sbin/yearkeep" | sed -n 's/^shlibs:Depends=//p')
installed_size=$(du -k -s --apparent-size --exclude=DEBIAN "$tree" | cut -f1)
sed -e "s|@PROJECT_VERSION@|$version|" -e "s|@YEARKEEP_DEB_ARCH@|$arch|" \
  -e "s|@YEARKEEP_SUPPORT_ADDRESS@|$maintainer|" -e "s|@INSTALLED_SIZE@|$installed_size|" \
  -e "s|@DEPENDS@|$depends|" "$here/control.in" >"$tree/DEBIAN/control"
if [ -z "$depends" ]; then
  sed -i '/^Depends: $/d' "$tree/DEBIAN/control"
fi

dpkg-deb --root-owner-group -Zxz --build "$tree" "$out" >/dev/null
echo "build_deb: $out"
