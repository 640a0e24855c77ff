# The Debian package of both programs, built with `cpack -G DEB` in a build tree
# (scripts/package.sh wraps it): kelmet and zorvan in /usr/bin, stripped; the
# help file in /usr/share/zorvan; the man pages, gzipped, in /usr/share/man/man1;
# in /usr/share/doc/kelmet-zorvan the README, the sample form, the licence as a
# machine-readable copyright file and the changelog. The package's dependencies
# are read from the binaries by dpkg-shlibdeps.
#
# The maintainer field is the packager's: KELMET_PACKAGE_MAINTAINER ("Name
# <address>"), by default taken from DEBFULLNAME and DEBEMAIL as Debian's own
# tools take it.
set(KELMET_PACKAGE_MAINTAINER "" CACHE STRING "Maintainer of the Debian package, as \"Name <address>\"")
set(KELMET_PACKAGE_SOURCE "" CACHE STRING
  "Where the package's source is published (the copyright file's Source field; left out when empty)")
set(maintainer "${KELMET_PACKAGE_MAINTAINER}")
if(maintainer STREQUAL "" AND DEFINED ENV{DEBEMAIL})
  if(DEFINED ENV{DEBFULLNAME})
    set(maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
  else()
    set(maintainer "$ENV{DEBEMAIL}")
  endif()
endif()
if(maintainer STREQUAL "")
  # No packager named: a package built so says plainly that nobody maintains
  # it (lintian reports the address); scripts/package.sh asks for one.
  set(maintainer "unnamed packager <packager@kelmet-zorvan.invalid>")
endif()
set(KELMET_PACKAGE_MAINTAINER_USED "${maintainer}")

set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/kelmet-zorvan)
set(package_files ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${package_files})

# The copyright file: the licence of LICENSE in Debian's machine-readable
# format (each line of the text indented, an empty line written as " .").
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE license_lines)
set(KELMET_LICENSE_TEXT "")
set(in_text FALSE)
foreach(line IN LISTS license_lines)
  if(line MATCHES "^Permission is hereby granted")
    set(in_text TRUE)
  endif()
  if(in_text)
    if(line STREQUAL "")
      string(APPEND KELMET_LICENSE_TEXT " .\n")
    else()
      string(APPEND KELMET_LICENSE_TEXT " ${line}\n")
    endif()
  endif()
endforeach()
string(REGEX REPLACE "\n$" "" KELMET_LICENSE_TEXT "${KELMET_LICENSE_TEXT}")
set(KELMET_SOURCE_FIELD "")
if(NOT KELMET_PACKAGE_SOURCE STREQUAL "")
  set(KELMET_SOURCE_FIELD "Source: ${KELMET_PACKAGE_SOURCE}\n")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${package_files}/copyright @ONLY)

# The changelog, dated with the release.
execute_process(COMMAND date -u -R -d "${KELMET_RELEASE_DATE}" OUTPUT_VARIABLE KELMET_RELEASE_DATE_RFC2822
  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE date_result)
if(NOT date_result EQUAL 0)
  message(FATAL_ERROR "cannot write the release date ${KELMET_RELEASE_DATE} in the changelog's form")
endif()
set(KELMET_PACKAGE_MAINTAINER "${maintainer}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${package_files}/changelog @ONLY)
set(KELMET_PACKAGE_MAINTAINER "${KELMET_PACKAGE_MAINTAINER_USED}")

# Compressed as Debian wants them: gzip -9 without a name or time stamp, so
# that the same sources give the same package.
set(gzipped ${package_files}/changelog.gz)
add_custom_command(OUTPUT ${package_files}/changelog.gz
  COMMAND gzip -9nc ${package_files}/changelog > ${package_files}/changelog.gz
  DEPENDS ${package_files}/changelog VERBATIM)
foreach(page kelmet.1 zorvan.1)
  add_custom_command(OUTPUT ${package_files}/${page}.gz
    COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/man/${page} > ${package_files}/${page}.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/man/${page} VERBATIM)
  list(APPEND gzipped ${package_files}/${page}.gz)
endforeach()
add_custom_target(package_files ALL DEPENDS ${gzipped})

install(FILES ${package_files}/kelmet.1.gz ${package_files}/zorvan.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${package_files}/copyright ${package_files}/changelog.gz
              ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/samples/anketa.txt
              ${PROJECT_SOURCE_DIR}/samples/anketa.kmt
        DESTINATION ${doc_dir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelmet-zorvan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the kelmet and zorvan authors")
set(CPACK_PACKAGE_CONTACT "${maintainer}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${maintainer}")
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
