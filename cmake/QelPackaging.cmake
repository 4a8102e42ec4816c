# The installed package as other builds find it, a CMake package
# (find_package(qelpng CONFIG) gives qelpng::host, qelpng::driver,
# qelpng::localisation, qelpng::dazevud and the project's other libraries) and a pkg-config
# file, both relocatable with their prefix; and the packages that CPack makes
# of an installed build: a .deb on Linux, a .zip on win32.
include(CMakePackageConfigHelpers)

install(EXPORT ${QEL_EXPORT_SET} NAMESPACE qelpng:: DESTINATION ${QEL_INSTALL_CMAKEDIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/qelpngConfig.cmake.in
  ${CMAKE_BINARY_DIR}/package/qelpngConfig.cmake
  INSTALL_DESTINATION ${QEL_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/qelpngConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/qelpngConfig.cmake ${CMAKE_BINARY_DIR}/package/qelpngConfigVersion.cmake
  DESTINATION ${QEL_INSTALL_CMAKEDIR})

# The .pc file finds its prefix from its own folder.
file(RELATIVE_PATH QEL_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" QEL_PC_TO_PREFIX "${QEL_PC_TO_PREFIX}")
if(WIN32)
  set(QEL_PC_DRIVER "\${prefix}/${CMAKE_INSTALL_BINDIR}/qelpng.dll")
else()
  set(QEL_PC_DRIVER "\${libdir}/libqelpng.so")
endif()
# What hosts link: the host library, and the libraries whose calls they may
# make (the RAM disk's files, the localisation's catalogue).
set(QEL_PC_LIBS "-lDODEVOVN")
foreach(library dazevud QELLOCN)
  if(TARGET ${library})
    string(APPEND QEL_PC_LIBS " -l${library}")
  endif()
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/qelpng.pc.in ${CMAKE_BINARY_DIR}/package/qelpng.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/package/qelpng.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

set(CPACK_PACKAGE_NAME qelpng)
set(CPACK_PACKAGE_VENDOR qelpng)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "PNG file-format driver for a host imaging library, with the qelpng tool")
set(CPACK_PACKAGE_DESCRIPTION
  "The driver library that hosts load at run time, the host library's tag sets, format registry and driver loader, localisation, their headers with a CMake package and a pkg-config file, and qelpng, a command-line converter between PNG and Netpbm.")
set(CPACK_PACKAGE_CONTACT "qelpng developers <qelpng@localhost>")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win32)
  # One folder in the archive: bin/, lib/ and include/ under qelpng-VERSION-win32/.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  # The Debian libraries that the programs and libraries link, found by
  # dpkg-shlibdeps; the package's own libraries it finds through their run
  # paths ($ORIGIN).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
# Debugging information stays in the build.
set(CPACK_STRIP_FILES ON)
include(CPack)
