# Where `cmake --install` puts things, and the rule that installs each shared
# library of the project.
#
#   Linux                          win32
#   bin/qelpng                     bin/qelpng.exe and the DLLs beside it
#   lib/lib*.so                    lib/lib*.dll.a, the import libraries
#   include/qelpng/*.h             the same
#   lib/cmake/qelpng, lib/pkgconfig the same
#   share/man/man1/qelpng.1
#   share/doc/qelpng               the same: guide, reference, examples
#
# Hosts include the headers as <qelpng/dodevovn.h>, with only include/ on
# their search path. The installed headers are one flat folder, made from the
# source tree's headers with their includes of each other ("support/io_fns.h")
# rewritten to name the file beside them ("io_fns.h"); the sources keep their
# own include lines. The driver loads its companions from its own folder, so
# every library lands in one folder: lib/ on Linux, bin/ (beside the programs)
# on win32.

include(GNUInstallDirs)

set(QEL_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/qelpng)
# The public headers as they are installed, made in the build for the install,
# the reference (docs/) and the tests.
set(QEL_PUBLIC_HEADER_DIR ${CMAKE_BINARY_DIR}/include/qelpng)
set(QEL_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/qelpng)
set(QEL_EXPORT_SET qelpngTargets)

# The run path from the programs' folder to the libraries' folder, so that an
# installed program finds them wherever the prefix is moved.
file(RELATIVE_PATH QEL_BIN_TO_LIB /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
set(QEL_PROGRAM_INSTALL_RPATH "\$ORIGIN/${QEL_BIN_TO_LIB}")

# The headers of the project that the given ones include, directly or through
# others, with the given ones themselves; paths relative to the source tree.
function(qel_header_closure out)
  set(pending ${ARGN})
  set(found "")
  while(pending)
    list(POP_FRONT pending header)
    if(header IN_LIST found)
      continue()
    endif()
    list(APPEND found ${header})
    file(STRINGS ${PROJECT_SOURCE_DIR}/${header} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" included "${line}")
      if(EXISTS ${PROJECT_SOURCE_DIR}/${included})
        list(APPEND pending ${included})
      else()
        message(FATAL_ERROR "${header} includes \"${included}\", which is no header of the source tree")
      endif()
    endforeach()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# qel_install_library(target [EXPORT_NAME name] [PUBLIC_HEADERS header...]):
# installs a shared library, into the package's export set as qelpng::<name>
# (the target's name in lower case unless given), with its public headers
# (paths relative to the calling folder; the header named after the library
# in that folder unless given) and every header of the tree they include.
# Libraries made for the tests (under tests/) are not installed.
function(qel_install_library target)
  cmake_parse_arguments(ARG "" "EXPORT_NAME" "PUBLIC_HEADERS" ${ARGN})
  set(tests_folder ${PROJECT_SOURCE_DIR}/tests)
  cmake_path(IS_PREFIX tests_folder ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE for_tests)
  if(for_tests)
    return()
  endif()
  if(NOT ARG_EXPORT_NAME)
    string(TOLOWER ${target} ARG_EXPORT_NAME)
  endif()
  if(NOT ARG_PUBLIC_HEADERS)
    get_target_property(file_name ${target} OUTPUT_NAME)
    if(NOT file_name)
      set(file_name ${target})
    endif()
    string(TOLOWER ${file_name} file_name)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${file_name}.h)
      set(ARG_PUBLIC_HEADERS ${file_name}.h)
    endif()
  endif()

  set_target_properties(${target} PROPERTIES EXPORT_NAME ${ARG_EXPORT_NAME} INSTALL_RPATH "\$ORIGIN")
  target_include_directories(${target} INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  install(TARGETS ${target} EXPORT ${QEL_EXPORT_SET}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})

  set(headers "")
  foreach(header IN LISTS ARG_PUBLIC_HEADERS)
    cmake_path(ABSOLUTE_PATH header BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE OUTPUT_VARIABLE absolute)
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${absolute})
    list(APPEND headers ${relative})
  endforeach()
  qel_header_closure(headers ${headers})
  set_property(GLOBAL APPEND PROPERTY QEL_PUBLIC_HEADERS ${headers})
endfunction()

# qel_install_public_headers(): once, after every library is declared. Makes
# include/qelpng/ in the build from the headers the libraries named (target
# qel_public_headers, part of every build) and installs it. The headers are
# read when CMake runs, so a changed one runs it again: a new include line
# then joins its header to the set.
function(qel_install_public_headers)
  get_property(headers GLOBAL PROPERTY QEL_PUBLIC_HEADERS)
  list(REMOVE_DUPLICATES headers)
  list(SORT headers)
  set(names "")
  set(outputs "")
  foreach(header IN LISTS headers)
    get_filename_component(name ${header} NAME)
    if(name IN_LIST names)
      message(FATAL_ERROR "two public headers are named ${name}; the installed folder is flat")
    endif()
    list(APPEND names ${name})
    list(APPEND outputs ${QEL_PUBLIC_HEADER_DIR}/${name})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${header})
  endforeach()
  set(script ${PROJECT_SOURCE_DIR}/cmake/QelPublicHeaders.cmake)
  add_custom_command(OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DOUTPUT_DIR=${QEL_PUBLIC_HEADER_DIR}
            "-DHEADERS=${headers}" -P ${script}
    DEPENDS ${script} ${headers}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    COMMENT "Making the installed headers in include/qelpng"
    VERBATIM)
  add_custom_target(qel_public_headers ALL DEPENDS ${outputs})
  set_property(GLOBAL PROPERTY QEL_PUBLIC_HEADER_FILES ${outputs})
  install(FILES ${outputs} DESTINATION ${QEL_INSTALL_INCLUDEDIR})
endfunction()
