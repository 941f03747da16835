# Sourced by the bench scripts that build their inputs from Debian packages.
# fetch PACKAGE: downloads the package (without installing it) and unpacks it into ./root.
fetch() {
  apt-get download "$1" >/dev/null 2>&1
  dpkg-deb -x "$1"_*.deb root
}
