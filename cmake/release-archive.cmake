# A release archive for a BBS file area, last10ca-<version>-<kind>.zip,
# made by `cpack` in the build tree of a Release build: for Windows (kind
# win32 or win64, LAST10CA_ARCHIVE from the toolchain file, or by the
# pointer size) and for DOS (kind dos). Its files have 8.3 names, so that a
# DOS board's file area, DOS itself and NTVDM see them as they are:
#   LAST10CA.EXE  the program (Windows: stripped, ASLR and DEP in a Release
#                 build)
#   README.TXT    the sysop's first page, packaging/<windows|dos>/README.TXT.in
#   SYSOP.TXT     docs/SYSOP.md
#   LICENSE.TXT   the repository's licence file, where it has one
#   FILE_ID.DIZ   the description that BBS file areas show
# Every text is plain ASCII with CR LF line ends and lines of at most 79
# characters (cmake/crlf.cmake wraps the longer ones of SYSOP.TXT), as DOS
# TYPE and Notepad show it (scripts/check-archive-texts.sh checks them).
#
# Set before including: LAST10CA_ARCHIVE_PROGRAM (the .exe's path) and
# LAST10CA_ARCHIVE_TARGET (the target that makes it).
if(NOT LAST10CA_ARCHIVE)
  if(LAST10CA_DOS)
    set(LAST10CA_ARCHIVE dos)
  elseif(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(LAST10CA_ARCHIVE win64)
  else()
    set(LAST10CA_ARCHIVE win32)
  endif()
endif()
if(LAST10CA_ARCHIVE STREQUAL "dos")
  set(archive_packaging packaging/dos)
  set(LAST10CA_DIZ_SYSTEM "for DOS 3.3 and later on a 386 or later")
elseif(LAST10CA_ARCHIVE STREQUAL "win32")
  set(archive_packaging packaging/windows)
  set(LAST10CA_DIZ_SYSTEM "for 32-bit Windows XP SP3 and later")
else()
  set(archive_packaging packaging/windows)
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
  configure_file(${archive_packaging}/${text}.in ${archive_dir}/${text} @ONLY NEWLINE_STYLE CRLF)
endforeach()
add_custom_target(last10ca_archive_texts ALL DEPENDS ${archive_texts})
add_dependencies(${LAST10CA_ARCHIVE_TARGET} last10ca_archive_texts)

install(PROGRAMS ${LAST10CA_ARCHIVE_PROGRAM} DESTINATION . RENAME LAST10CA.EXE)
install(FILES ${archive_dir}/README.TXT ${archive_texts} ${archive_dir}/FILE_ID.DIZ DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME "last10ca-${PROJECT_VERSION}-${LAST10CA_ARCHIVE}")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
include(CPack)
