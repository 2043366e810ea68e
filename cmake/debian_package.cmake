# The Debian package `cpack -G DEB` makes of an installed build: cuijian_VERSION-RELEASE_ARCH.deb,
# installed under /usr, its library dependencies found by dpkg-shlibdeps, its programs stripped.
# tools/make-package.sh makes it; tools/check-package.sh checks it with lintian and installs it.
set(CUIJIAN_PACKAGE_MAINTAINER "cuijian maintainers <maintainers@cuijian.example>"
    CACHE STRING "Name and mail address of the Debian package's maintainer")

# The package's release number comes from the newest entry of its change log, which must be one
# of this version: "cuijian (VERSION-RELEASE) ...".
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog.Debian changelog_top LIMIT_COUNT 1)
if(changelog_top MATCHES "^cuijian \\(([^-]+)-([^)]+)\\)" AND CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  set(CPACK_DEBIAN_PACKAGE_RELEASE ${CMAKE_MATCH_2})
else()
  message(WARNING "packaging/changelog.Debian has no entry for version ${PROJECT_VERSION} on top: "
                  "the package takes release 1")
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR TXZ)
set(CPACK_PACKAGE_NAME cuijian)
set(CPACK_PACKAGE_VENDOR "cuijian maintainers")
set(CPACK_PACKAGE_CONTACT "${CUIJIAN_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "novel downloader: a web novel into one text file")
set(CPACK_PACKAGE_DESCRIPTION
    "cuijian downloads a web novel chapter by chapter into one plain-text book, in
code page 936 (GBK) by default, or in GB18030 or UTF-8. It reads the novel
site it was made for, every site of the common novel-site template, and other
sites through rule files (TOML with XPath expressions), and drops ad lines.

This package holds the window program cuijian (Qt) and the command-line
program cuijian-cli, which can also bring a book up to date by fetching only
its new and failed chapters.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CUIJIAN_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Beside the libraries the programs link: Qt's platform plugins, without which the window cannot
# open on a display. Recommended: certificates for https sites, the public suffix list (a book's
# site by its registrable domain), a font with Chinese characters, and xdg-open for opening the
# book and its folder.
if(CUIJIAN_BUILD_APP)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
      "ca-certificates, publicsuffix, fonts-noto-cjk | fonts-wqy-microhei, xdg-utils")
else()
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ca-certificates, publicsuffix")
endif()

include(CPack)
