# The Windows release archive, last10ca-<version>-win32.zip or -win64.zip
# (LAST10CA_WINDOWS_ARCHIVE, from the toolchain file), made by `cpack` in the
# build tree of a Release build. Its files have 8.3 names, so that a DOS
# board's file area and NTVDM see them as they are:
#   LAST10CA.EXE  the program (stripped, ASLR and DEP in a Release build)
#   README.TXT    the sysop's first page, packaging/windows/README.TXT.in
#   SYSOP.TXT     docs/SYSOP.md
#   LICENSE.TXT   the repository's licence file, where it has one
#   FILE_ID.DIZ   the description that BBS file areas show
# Every text is plain ASCII with CR LF line ends, as DOS TYPE and Notepad
# show it (scripts/check-windows-archive.sh checks them).
if(NOT LAST10CA_WINDOWS_ARCHIVE)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(LAST10CA_WINDOWS_ARCHIVE win64)
  else()
    set(LAST10CA_WINDOWS_ARCHIVE win32)
  endif()
endif()
if(LAST10CA_WINDOWS_ARCHIVE STREQUAL "win32")
  set(LAST10CA_DIZ_SYSTEM "for 32-bit Windows XP SP3 and later")
else()
  set(LAST10CA_DIZ_SYSTEM "for 64-bit Windows XP x64 and later")
endif()

set(archive_dir ${CMAKE_CURRENT_BINARY_DIR}/archive)
set(archive_texts)
foreach(pair "docs/SYSOP.md=SYSOP.TXT" "LICENSE=LICENSE.TXT"
             "LICENSE.md=LICENSE.TXT" "COPYING=LICENSE.TXT")
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 target)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${source})
    add_custom_command(
      OUTPUT ${archive_dir}/${target}
      COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_CURRENT_SOURCE_DIR}/${source}
              -DOUTPUT=${archive_dir}/${target} -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/crlf.cmake
      DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${source} ${CMAKE_CURRENT_SOURCE_DIR}/cmake/crlf.cmake
      VERBATIM)
    list(APPEND archive_texts ${archive_dir}/${target})
  endif()
endforeach()
foreach(text README.TXT FILE_ID.DIZ)
  configure_file(packaging/windows/${text}.in ${archive_dir}/${text} @ONLY NEWLINE_STYLE CRLF)
endforeach()
add_custom_target(last10ca_archive_texts ALL DEPENDS ${archive_texts})
add_dependencies(last10ca last10ca_archive_texts)

install(PROGRAMS $<TARGET_FILE:last10ca> DESTINATION . RENAME LAST10CA.EXE)
install(FILES ${archive_dir}/README.TXT ${archive_texts} ${archive_dir}/FILE_ID.DIZ DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME "last10ca-${PROJECT_VERSION}-${LAST10CA_WINDOWS_ARCHIVE}")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
include(CPack)
