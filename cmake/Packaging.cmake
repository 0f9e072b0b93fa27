# What `cmake --install` puts where, and the Debian package built from it
# with `cpack -G DEB`. Only the program, its manual page and its two
# documentation files are installed; the tests and the tools are not.

include(GNUInstallDirs)

install(TARGETS ovrank RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped program also loses the compilers' notes in .comment, which
# nothing reads at run time.
if(CMAKE_OBJCOPY AND NOT WIN32 AND NOT APPLE)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:ovrank>\"
        RESULT_VARIABLE status)
      if(status)
        message(FATAL_ERROR \"objcopy could not remove .comment from the installed program\")
      endif()
    endif()")
endif()

# Manual pages and changelogs go out compressed, as Debian wants them
# (gzip -9 -n); without gzip the manual page is installed as it is.
find_program(OVRANK_GZIP gzip)
set(ovrank_man_page ${CMAKE_CURRENT_SOURCE_DIR}/doc/ovrank.1)
set(ovrank_changelog ${CMAKE_CURRENT_SOURCE_DIR}/cmake/debian/changelog)
if(OVRANK_GZIP)
  set(ovrank_gz_outputs)
  foreach(pair "${ovrank_man_page}=ovrank.1.gz" "${ovrank_changelog}=changelog.gz")
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 input)
    list(GET pair 1 output)
    add_custom_command(
      OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${output}
      COMMAND ${CMAKE_COMMAND} -DGZIP=${OVRANK_GZIP} -DINPUT=${input}
              -DOUTPUT=${CMAKE_CURRENT_BINARY_DIR}/${output}
              -P ${CMAKE_CURRENT_LIST_DIR}/gzip_file.cmake
      DEPENDS ${input} ${CMAKE_CURRENT_LIST_DIR}/gzip_file.cmake
      VERBATIM)
    list(APPEND ovrank_gz_outputs ${CMAKE_CURRENT_BINARY_DIR}/${output})
  endforeach()
  add_custom_target(ovrank_compressed_docs ALL DEPENDS ${ovrank_gz_outputs})
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/ovrank.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
  install(FILES ${ovrank_man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${ovrank_changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/cmake/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Only the Debian package carries its lintian overrides.
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/cmake/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ovrank
        COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_PACKAGE_NAME ovrank)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "ovrank developers")
set(CPACK_PACKAGE_CONTACT "ovrank developers <ovrank@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "rearrange the satellites of an orbital database")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# One package that also holds the component of Debian's own files.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Unspecified debian)
# The summary above is the first line of the package's description; this
# is the rest.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "ovrank puts the 198 satellite slots of the orbital database OV.ORB of a
satellite-tracking program in the order the user chooses. A first run
writes the names of the satellites into the text file SATNAMES.LST; the
user reorders, deletes, repeats or adds names with any text editor; a
second run rebuilds the database in that order, keeps the old one as
OVORB.BAK and reports what was copied, created, deleted and duplicated.")

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(CPACK_GENERATOR DEB)
elseif(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR TGZ)
endif()

include(CPack)
