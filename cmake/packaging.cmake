# Distribution: the manual page, the licence and the changelog as installed, and the
# tests of the Debian package (which debian/ describes). Included at the end of the top
# CMakeLists.txt.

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

# The licence, in the machine-readable copyright format Debian expects beside the
# program's documentation; the package test checks its text against LICENSE.
install(FILES ${PROJECT_SOURCE_DIR}/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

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

if(BUILD_TESTING AND NOT REF2ZEM_FUZZ)
  # The page must format without a single groff warning, both as written and as
  # installed (compressed, through man).
  add_test(NAME man_page_lint
           COMMAND sh ${PROJECT_SOURCE_DIR}/tests/package/man_lint.sh ${REF2ZEM_MAN_SOURCE}
                   ${REF2ZEM_MAN_FILE} ${PROJECT_VERSION})
  set_tests_properties(man_page_lint PROPERTIES SKIP_RETURN_CODE 77 LABELS package)

  # Builds the Debian package from the tracked files with dpkg-buildpackage, as a
  # distribution would, and checks it; about a minute of compiling.
  add_test(NAME debian_package
           COMMAND sh ${PROJECT_SOURCE_DIR}/tests/package/package_test.sh ${PROJECT_SOURCE_DIR}
                   ${PROJECT_BINARY_DIR}/package_test ${PROJECT_VERSION})
  set_tests_properties(debian_package PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900
                                                 LABELS "package;slow")
endif()
