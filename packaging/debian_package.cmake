# The Debian package irtouch-tools: both programs with everything of the component
# "integration", and the copyright file and change log that every Debian package carries.
# `make package` builds it from the default preset's build as
# build/default/irtouch-tools_<version>_<architecture>.deb.

# The copyright file, which holds the project's licence (Debian keeps a package's licences there
# and nowhere else under /usr/share/doc), and the change log only make sense inside the package,
# so `cmake --install` leaves them out unless their component is asked for by name, as CPack does
# below.
irtouch_gzip_file(debian/changelog ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.gz)
# The reports' format, which the manual pages name for scripts and test stations.
install(FILES debian/copyright ${CMAKE_CURRENT_BINARY_DIR}/debian/changelog.gz
  ${PROJECT_SOURCE_DIR}/docs/report-format.md
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/irtouch-tools
  COMPONENT debian
  EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME irtouch-tools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "irtouch tools developers")
set(CPACK_PACKAGE_CONTACT "irtouch tools developers <support@irtouch.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

# The named components in one package: whatever else a dependency might install stays out.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL programs integration debian)

# The default preset builds with debugging information; the package carries none.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_NAME irtouch-tools)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "service tools for infrared touchscreen controllers")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Two desktop tools for infrared touchscreen controllers that attach over USB as\n"
  "vendor-defined HID devices:\n"
  " - orvanta, the signal viewer, streams a controller's raw sensor frames, so\n"
  "   that a technician sees a dead LED, a dirty bezel or a failing receiver at\n"
  "   a glance;\n"
  " - kestrune, the firmware updater, switches a controller into its download\n"
  "   mode and writes a firmware image into it, from its window or from the\n"
  "   command line.\n"
  "A udev rule lets the user at the local seat open the controllers without\n"
  "root.")

# The libraries the programs link are found by dpkg-shlibdeps from the binaries themselves. The
# window asks for fonts by names that these packages' fonts stand in for.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core, fonts-liberation")

# postinst and postrm make udev reload its rules; dpkg wants them executable and the control
# files read-only, whatever the permissions of the working tree.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${CMAKE_CURRENT_SOURCE_DIR}/debian/postinst
  ${CMAKE_CURRENT_SOURCE_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
