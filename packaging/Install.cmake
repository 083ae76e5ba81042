# Install rules of the desktop program: the program, its read-only program
# folder, the desktop entry, the file types and the icon.
#   cmake --install build --prefix ~/.local     (then update-mime-database and
#   update-desktop-database on share/mime and share/applications)
include(GNUInstallDirs)
install(TARGETS orvalis RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/share/orvalis DESTINATION ${CMAKE_INSTALL_DATADIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/orvalis.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/orvalis-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME orvalis.xml)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/orvalis.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/src/websurvey/templates/ DESTINATION ${CMAKE_INSTALL_DATADIR}/orvalis
        PATTERN CMakeLists.txt EXCLUDE)
