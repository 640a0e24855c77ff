# The Debian package of both programs, built with `cpack -G DEB` in a build tree
# (scripts/package.sh wraps it): kelmet and zorvan in /usr/bin, stripped; the
# help file in /usr/share/zorvan; the man pages in /usr/share/man/man1. The
# package's dependencies are read from the binaries by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelmet-zorvan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "kelmet and zorvan developers")
set(CPACK_PACKAGE_CONTACT "kelmet and zorvan developers <kelmet-zorvan@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "form editor for code page 866 forms, and an assembler push-line merger")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "kelmet is a full-screen editor for forms: fixed labels and fields to fill in,\nstored as a code page 866 text with a run-length attribute file (.kmt).\nzorvan is a command-line filter that joins each run of consecutive push\nlines of assembler source into one multi-operand push line.")
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
