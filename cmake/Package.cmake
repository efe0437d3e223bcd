# Installation (cmake --install) and the Debian package (cpack -G DEB, see scripts/package).
# The binary goes to bin/, the files it serves to share/norvo/ in the layout of the repository
# (APP_DATA_DIR names that folder), the systemd unit and the example environment file beside.

include(GNUInstallDirs)

set(NORVO_DATA_DESTINATION ${CMAKE_INSTALL_DATADIR}/norvo)
install(TARGETS norvo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The favicon, the public files and the front-end build (assets/public/dist, when built).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/public DESTINATION ${NORVO_DATA_DESTINATION}/assets)
# The documentation viewer's files, fetched by scripts/setup.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/app/api/swagger/assets
  DESTINATION ${NORVO_DATA_DESTINATION}/app/api/swagger PATTERN .gitkeep EXCLUDE)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/norvo.service DESTINATION lib/systemd/system)
# /etc/norvo when installed under /usr (GNUInstallDirs' rule), else etc/norvo under the prefix.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/norvo.env
  DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/norvo PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME norvo)
set(CPACK_PACKAGE_VENDOR "norvo")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "norvo API: the back-office service of an online shop")
set(CPACK_PACKAGE_CONTACT "norvo maintainers <support@example.com>")
# Debian versions start with a digit; the build-time version is one (scripts/package sets it).
if(NORVO_VERSION MATCHES "^[0-9]")
  set(CPACK_PACKAGE_VERSION ${NORVO_VERSION})
else()
  set(CPACK_PACKAGE_VERSION 0.0.0)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # the shared libraries the binary links, as dependencies
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The environment file is the operator's once installed: upgrades keep their edits.
file(WRITE ${PROJECT_BINARY_DIR}/package/conffiles "/etc/norvo/norvo.env\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/package/conffiles)
include(CPack)
