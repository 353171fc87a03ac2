# Run by CPack in its staging install (CPACK_INSTALL_SCRIPTS): puts what only the Debian
# package carries into it: its changelog, compressed as gzip -9n does, as
# share/doc/orvane/changelog.Debian.gz, and its lintian overrides. The staging folder is
# DESTDIR; the package's prefix (/usr) is not the build's.
set(share "$ENV{DESTDIR}${CPACK_PACKAGING_INSTALL_PREFIX}/share")
file(MAKE_DIRECTORY "${share}/doc/orvane" "${share}/lintian/overrides")
execute_process(
  COMMAND gzip -9n -c "${CPACK_ORVANE_DEBIAN_DIR}/changelog.Debian"
  OUTPUT_FILE "${share}/doc/orvane/changelog.Debian.gz"
  COMMAND_ERROR_IS_FATAL ANY)
file(COPY_FILE "${CPACK_ORVANE_DEBIAN_SOURCE_DIR}/lintian-overrides"
     "${share}/lintian/overrides/orvane")
