# The Debian package (scripts/package builds it): the four programs, their
# manual pages, and the files Debian wants beside them. Nothing here changes
# what `cmake --install` puts down; the Debian-only files are added to CPack's
# staging tree by debian-files.cmake, just before the package is made.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME cadensav)
# The version the programs call themselves (the scheduler's banner).
set(CPACK_PACKAGE_VERSION 4.00e)
set(CPACK_PACKAGE_CONTACT "Seed 56567760 maintainers <maintainers@users.noreply.c-seed-56567760.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "virus scans on a schedule, with ClamAV as the scanner")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Two small console programs keep a workstation's virus scans on a schedule,
as the PC programs of the same names did, running on a modern host. cadensav,
the scheduler, runs an outside command-line scanner only when an interval has
passed since the last clean scan, and acts on its result: a clean scan stamps
the log file, any other result fills the screen with an alarm panel, and a
found virus sounds a tone and locks the keyboard. cadnq, the quick checker,
only says whether a scan is due, for menus and login scripts.

F-PROT, the scanner the scheduler runs, is a front end to ClamAV's engine
that answers with F-PROT's errorlevels. dryrunnr, the checkout program, stands
in for the scanner, so that every screen and action can be tried without a
scan.

The programs see the PC they were written for: drive letters, DOS paths and
errorlevels, the drives mapped to host folders by DOS_DRIVES.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The engine's library comes through shlibdeps; its database only through
# freshclam, without which every scan ends with the self-test's errorlevel.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS clamav-freshclam)
# The engine's own user is made at install.
set(CPACK_DEBIAN_PACKAGE_DEPENDS adduser)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS clamav-daemon)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The scheduler checks a hash of its own file at every start: a stripped one
# ends every run with errorlevel 205. The release link already drops the
# symbols, before the hash is stamped on.
set(CPACK_STRIP_FILES OFF)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# Enabling and disabling the timers, as debhelper's scripts do it.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/debian/postinst ${CMAKE_CURRENT_LIST_DIR}/debian/prerm ${CMAKE_CURRENT_LIST_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/debian-files.cmake)
# Read by debian-files.cmake, which runs inside cpack.
set(CPACK_SUITE_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
include(CPack)
