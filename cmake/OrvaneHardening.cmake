# Debian's hardening build flags, as dpkg-buildflags gives them with every hardening feature
# (DEB_BUILD_MAINT_OPTIONS=hardening=+all: stack protector, format checks, fortified
# functions, read-only relocations bound at start, control-flow protection), added to every
# target. The build type keeps its own optimisation and debug flags (-O2 and -g are left
# out). Fortified functions need optimisation and do not mix with AddressSanitizer, so a
# build without optimisation or with the sanitizers goes without them.
option(ORVANE_DEBIAN_BUILDFLAGS "Build with Debian's hardening flags (dpkg-buildflags)" ON)

if(ORVANE_DEBIAN_BUILDFLAGS)
  find_program(ORVANE_DPKG_BUILDFLAGS dpkg-buildflags)
endif()

if(ORVANE_DEBIAN_BUILDFLAGS AND ORVANE_DPKG_BUILDFLAGS)
  function(orvane_debian_buildflags kind out)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${ORVANE_DPKG_BUILDFLAGS} --get ${kind}
      # Its -ffile-prefix-map names the folder it runs in: the sources.
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-g$|^-O[0-9s]?$")
    set(${out} ${flags} PARENT_SCOPE)
  endfunction()

  orvane_debian_buildflags(CPPFLAGS cppflags)
  orvane_debian_buildflags(CXXFLAGS cxxflags)
  orvane_debian_buildflags(LDFLAGS ldflags)
  if(ORVANE_SANITIZE OR NOT CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
    list(FILTER cppflags EXCLUDE REGEX "^-D_FORTIFY_SOURCE")
  endif()
  add_compile_options(${cppflags} ${cxxflags})
  add_link_options(${ldflags})
  list(JOIN cppflags " " cppflags_text)
  list(JOIN cxxflags " " cxxflags_text)
  list(JOIN ldflags " " ldflags_text)
  message(STATUS "Debian build flags: ${cppflags_text} ${cxxflags_text} ${ldflags_text}")
endif()
