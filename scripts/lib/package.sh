# The Debian package's build settings and its making, shared by scripts/package and scripts/test
# (which packages the very Release build its tests ran against, so the service is compiled once).
#
#   package_cmake_args          the CMake arguments of a package build, into array package_args
#   package_deb BUILD_DIR       runs cpack in a build of the target norvo; prints the package's path

package_cmake_args() {
  local commit version date
  commit=$(git rev-parse --short=12 HEAD)
  # The last version tag (v1.2.3 gives 1.2.3), else a version that sorts by commit time.
  version=$(git describe --tags --match 'v[0-9]*' 2>/dev/null | sed 's/^v//; s/-/+/; s/-/./') ||
    version=
  [[ -n $version ]] ||
    version=0.0.0+git$(git log -1 --format=%cd --date=format:%Y%m%d%H%M%S).$commit
  # The commit's time, so that building the same commit twice gives the same values.
  date=$(TZ=UTC git log -1 --format=%cd --date=format-local:%Y-%m-%dT%H:%M:%SZ)
  package_args=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr
    -DNORVO_VERSION="$version" -DNORVO_COMMIT="$commit" -DNORVO_BUILD_DATE="$date")
}

package_deb() {
  local dir=$1
  rm -f "$dir"/norvo_*.deb
  (cd "$dir" && cpack -G DEB >&2)
  ls "$dir"/norvo_*.deb
}
