# Read by cpack before it makes a package or an archive
# (CPACK_PROJECT_CONFIG_FILE). A release is made from a Release build only:
# any other build type gives a file with the release's name holding a
# program built for debugging, unstripped or without the hardening flags.
set(build_type "${CPACK_BUILD_CONFIG}") # set by `cpack -C` in a multi-config tree
if(NOT build_type)
  set(build_type "${CPACK_LAST10CA_BUILD_TYPE}")
endif()
if(NOT build_type STREQUAL "Release")
  if(NOT build_type)
    set(build_type "no build type")
  endif()
  message(FATAL_ERROR
    "last10ca: packages and archives are made from Release builds only; this build is "
    "${build_type}. Configure a build directory with -DCMAKE_BUILD_TYPE=Release, "
    "build it, and run cpack there.")
endif()
# The Debian package's changelog names the version it is of.
if(CPACK_GENERATOR STREQUAL "DEB" AND
   NOT CPACK_LAST10CA_CHANGELOG_VERSION STREQUAL CPACK_PACKAGE_VERSION)
  message(FATAL_ERROR
    "last10ca: the newest entry of packaging/debian/changelog is version "
    "'${CPACK_LAST10CA_CHANGELOG_VERSION}', the project is ${CPACK_PACKAGE_VERSION}: "
    "add an entry for ${CPACK_PACKAGE_VERSION}.")
endif()
