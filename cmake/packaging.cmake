# Distribution: the manual page, installed compressed, and the Debian package built by
# CPack. Included at the end of the top CMakeLists.txt.

# The manual page is compressed at build time; -n keeps the name and time stamp out of
# the gzip header, so the same page always gives the same bytes.
set(REF2ZEM_MAN_SOURCE ${PROJECT_SOURCE_DIR}/man/ref2zem.1)
set(REF2ZEM_MAN_PAGE ${PROJECT_BINARY_DIR}/man/ref2zem.1)
find_program(REF2ZEM_GZIP gzip)
if(REF2ZEM_GZIP)
  set(REF2ZEM_MAN_FILE ${REF2ZEM_MAN_PAGE}.gz)
  add_custom_command(
    OUTPUT ${REF2ZEM_MAN_FILE}
    COMMAND ${CMAKE_COMMAND} -E copy ${REF2ZEM_MAN_SOURCE} ${REF2ZEM_MAN_PAGE}
    COMMAND ${REF2ZEM_GZIP} -9nf ${REF2ZEM_MAN_PAGE}
    DEPENDS ${REF2ZEM_MAN_SOURCE}
    COMMENT "Compressing the manual page"
    VERBATIM)
else()
  message(WARNING "gzip not found: the manual page is installed uncompressed")
  set(REF2ZEM_MAN_FILE ${REF2ZEM_MAN_PAGE})
  add_custom_command(
    OUTPUT ${REF2ZEM_MAN_FILE}
    COMMAND ${CMAKE_COMMAND} -E copy ${REF2ZEM_MAN_SOURCE} ${REF2ZEM_MAN_PAGE}
    DEPENDS ${REF2ZEM_MAN_SOURCE}
    VERBATIM)
endif()
add_custom_target(ref2zem_man ALL DEPENDS ${REF2ZEM_MAN_FILE})
install(FILES ${REF2ZEM_MAN_FILE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The licence, as the machine-readable copyright file Debian expects beside the program's
# documentation: the MIT text of LICENSE, from its permission notice on, as the Expat
# licence's paragraph (lines indented by one blank, empty lines written " .").
set(REF2ZEM_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${REF2ZEM_LICENSE})
file(READ ${REF2ZEM_LICENSE} REF2ZEM_LICENSE_TEXT)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" REF2ZEM_LICENSE_HOLDER "${REF2ZEM_LICENSE_TEXT}")
set(REF2ZEM_LICENSE_HOLDER "${CMAKE_MATCH_1}")
string(FIND "${REF2ZEM_LICENSE_TEXT}" "Permission is hereby granted" REF2ZEM_NOTICE_AT)
if(REF2ZEM_LICENSE_HOLDER STREQUAL "" OR REF2ZEM_NOTICE_AT LESS 0)
  message(FATAL_ERROR "LICENSE lacks its copyright line or its permission notice")
endif()
string(SUBSTRING "${REF2ZEM_LICENSE_TEXT}" ${REF2ZEM_NOTICE_AT} -1 REF2ZEM_NOTICE)
string(STRIP "${REF2ZEM_NOTICE}" REF2ZEM_NOTICE)
string(REPLACE "\n" "\n " REF2ZEM_NOTICE " ${REF2ZEM_NOTICE}")
string(REPLACE "\n \n" "\n .\n" REF2ZEM_NOTICE "${REF2ZEM_NOTICE}")
set(REF2ZEM_COPYRIGHT ${PROJECT_BINARY_DIR}/doc/copyright)
file(WRITE ${REF2ZEM_COPYRIGHT}
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: ${PROJECT_NAME}\n"
     "\n"
     "Files: *\n"
     "Copyright: ${REF2ZEM_LICENSE_HOLDER}\n"
     "License: Expat\n"
     "${REF2ZEM_NOTICE}\n")
install(FILES ${REF2ZEM_COPYRIGHT} DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The changelog, compressed as the manual page is (Debian's changelog.gz).
set(REF2ZEM_CHANGELOG_SOURCE ${PROJECT_SOURCE_DIR}/changelog)
set(REF2ZEM_CHANGELOG ${PROJECT_BINARY_DIR}/doc/changelog)
if(REF2ZEM_GZIP)
  add_custom_command(
    OUTPUT ${REF2ZEM_CHANGELOG}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${REF2ZEM_CHANGELOG_SOURCE} ${REF2ZEM_CHANGELOG}
    COMMAND ${REF2ZEM_GZIP} -9nf ${REF2ZEM_CHANGELOG}
    DEPENDS ${REF2ZEM_CHANGELOG_SOURCE}
    COMMENT "Compressing the changelog"
    VERBATIM)
  set(REF2ZEM_CHANGELOG ${REF2ZEM_CHANGELOG}.gz)
else()
  configure_file(${REF2ZEM_CHANGELOG_SOURCE} ${REF2ZEM_CHANGELOG} COPYONLY)
endif()
add_custom_target(ref2zem_changelog ALL DEPENDS ${REF2ZEM_CHANGELOG})
install(FILES ${REF2ZEM_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Installing (and so cpack) takes the build as it is and builds nothing: the package test
# runs cpack while the other tests run, and must not rebuild their programs under them.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# Debian package: cpack -G DEB in the build folder gives ref2zem_<version>_<arch>.deb.
# The packaged program is stripped of its debugging sections; the call-stack listing of
# the failure reports keeps naming routines, as it reads the dynamic symbol table.
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ref2zem)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "ref2zem developers")
set(CPACK_PACKAGE_CONTACT "ref2zem developers <ref2zem@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "convert multiple REF crystal-structure files into ZEM tables")
# The extended description; CPack indents its lines for the control file.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "ref2zem reads a reference file of many crystal-structure entries (title,
chemical formula, six unit-cell parameters, descriptor) and writes one quoted,
semicolon-separated table line per entry, numbered as ZEM entries: the
normalised formula with summed element counts, the cell parameters and the
computed cell volume. An error log beside the table echoes every parsed
formula. The program asks for its file names in a short console dialogue.")
include(CPack)

if(BUILD_TESTING AND NOT REF2ZEM_FUZZ)
  # The page must format without a single groff warning, both as written and as
  # installed (compressed, through man).
  add_test(NAME man_page_lint
           COMMAND sh ${PROJECT_SOURCE_DIR}/tests/package/man_lint.sh ${REF2ZEM_MAN_SOURCE}
                   ${REF2ZEM_MAN_FILE} ${PROJECT_VERSION})
  set_tests_properties(man_page_lint PROPERTIES SKIP_RETURN_CODE 77)

  add_test(NAME debian_package
           COMMAND sh ${PROJECT_SOURCE_DIR}/tests/package/package_test.sh ${PROJECT_BINARY_DIR}
                   ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/package_test)
  set_tests_properties(debian_package PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()
