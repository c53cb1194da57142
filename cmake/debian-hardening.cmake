# Debian's hardening flags, as dpkg-buildflags gives them to a package with
# every hardening feature on: fortified library calls, the strong stack
# protector, format checks, position-independent code, and a read-only
# relocation table bound at start (relro, now). The optimisation and debug
# flags among them are left out: the build type chooses those. Without
# dpkg-buildflags (dpkg-dev) nothing is added. A cross-build takes the flags
# of its target architecture.
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
set(target_architecture)
if(LAST10CA_DEB_ARCHITECTURE)
  set(target_architecture DEB_HOST_ARCH=${LAST10CA_DEB_ARCHITECTURE})
endif()
if(DPKG_BUILDFLAGS)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${target_architecture}
              ${DPKG_BUILDFLAGS} --get ${kind}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-(O.*|g)$")
    if(kind STREQUAL "LDFLAGS")
      add_link_options(${flags})
    else()
      add_compile_options(${flags})
    endif()
  endforeach()
endif()
