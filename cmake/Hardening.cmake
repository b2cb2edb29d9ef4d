# The distribution's hardening flags (fortified string and memory calls, the
# stack protector, relocations read-only and bound at start), as Debian builds
# its own packages: `make package` packs this build, and lintian checks it.
# Taken from dpkg-buildflags without its -g, -O and path map, which the build
# type and the build folder decide. Not in a Debug build (fortification needs
# the optimiser) nor under the sanitizers, which wrap the same calls.
find_program(OVRIN_DPKG_BUILDFLAGS dpkg-buildflags)
if(OVRIN_DPKG_BUILDFLAGS AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug"
   AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${OVRIN_DPKG_BUILDFLAGS} --get ${kind}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-g|^-O|^-ffile-prefix-map=")
    if(kind STREQUAL "LDFLAGS")
      add_link_options(${flags})
    else()
      add_compile_options(${flags})
      list(APPEND OVRIN_SHIPPED_ONLY_OPTIONS ${flags})
    endif()
  endforeach()
endif()
