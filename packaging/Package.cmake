# The Debian package, made by CPack:  cmake --build build --target package  (or ./run package).
# Its dependencies are those dpkg-shlibdeps finds for the programs' shared libraries, and the
# ODBC drivers the program loads at run time, which no link shows: the SQLite driver the
# library files need (its Debian package registers it with the driver manager when it is
# installed, so this package writes nothing into odbcinst.ini), and PostgreSQL's driver for
# libraries kept on a server.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvane)
set(CPACK_PACKAGE_VENDOR "The Korvane team")
set(CPACK_PACKAGE_CONTACT "Korvane maintainers <maintainers@korvane.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "browser for map and diagram libraries")
# The package's summary line and its long description (CPack puts them together).
set(CPACK_PACKAGE_DESCRIPTION [=[
Korvane shows the maps, diagrams and photographs of a map library: maps cut
into tiles over five layers of detail, with area names and network items on
top. It finds places and items by name, reads values of elevation and rainfall
maps, draws line profiles and 3D views, measures distances and areas, keeps
notes and tracks, and follows a GPS receiver.

The package also holds the library maker (korvane-libmake), the Access
importer (korvane-import) and the command-line tools korvane-render,
korvane-probe and korvane-gpscheck.]=])
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://korvane.example.org)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsqliteodbc, odbcinst")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "odbc-postgresql")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
