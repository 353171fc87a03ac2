# `cpack -G DEB` in a build folder: a Debian package of what `cmake --install` installs,
# under /usr. The shared libraries' packages come from dpkg-shlibdeps; the rest are the
# Debian packages the program needs at run time without linking them.
set(CPACK_PACKAGE_NAME orvane)
set(CPACK_PACKAGE_VENDOR "The Orvane developers")
set(CPACK_PACKAGE_CONTACT "The Orvane developers <orvane@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "publish the machine's Internet address as a web page over FTP")
# Lines of at most 80 characters, as Debian's extended descriptions want them.
set(CPACK_PACKAGE_DESCRIPTION
    "Orvane fills the machine's Internet address, the date, the time and a free text
into an HTML template and uploads the page to a web space over FTP or FTPS, so
that visitors of a service run at home find the host although its address
changes with every connection. It publishes from its window, unattended from
NetworkManager and ppp connection scripts, or from a systemd user unit that
watches the address (a router's public one included).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${ORVANE_DEBIAN_REVISION})
# The package's changelog (compressed, beside the copyright file) and lintian overrides:
# a Debian package carries them, `cmake --install` has no use for them.
set(CPACK_ORVANE_DEBIAN_DIR ${PROJECT_BINARY_DIR}/data)
set(CPACK_ORVANE_DEBIAN_SOURCE_DIR ${PROJECT_SOURCE_DIR}/data/debian)
set(CPACK_INSTALL_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/OrvaneDebianFiles.cmake)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The fonts of the window's Japanese text and of its fixed-pitch memos, xdg-open for the page
# preview, libsecret, which the program loads only when a session bus is there (so it is
# not linked), and libssh for publishing over SFTP.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-ipafont-gothic, fonts-ipafont-mincho, fonts-dejavu-core, xdg-utils, libsecret-1-0, libssh-4")
# A Secret Service for the password; without one the encrypted copy alone holds it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring")

include(CPack)
