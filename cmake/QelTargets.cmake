# Compiler settings shared by every target, and the helpers that build the
# driver's modules and DLLs the same way on both targets.

add_library(qel_settings INTERFACE)
target_include_directories(qel_settings INTERFACE ${PROJECT_SOURCE_DIR})
if(MSVC)
  target_compile_options(qel_settings INTERFACE /W4)
else()
  # Compiler options only: resource scripts go through windres, which knows none.
  target_compile_options(qel_settings INTERFACE $<$<COMPILE_LANGUAGE:C,CXX>:-Wall -Wextra -Wno-unused-parameter>)
endif()

if(WIN32)
  # Self-contained DLLs and programs: no C++ runtime DLL beside them.
  target_link_options(qel_settings INTERFACE -static -static-libgcc -static-libstdc++)
  target_compile_definitions(qel_settings INTERFACE WIN32_LEAN_AND_MEAN NOMINMAX)
else()
  target_compile_options(qel_settings INTERFACE -fvisibility=hidden)
endif()

if(QEL_SANITIZE)
  target_compile_options(qel_settings INTERFACE
    $<$<COMPILE_LANGUAGE:C,CXX>:-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined>)
  target_link_options(qel_settings INTERFACE -fsanitize=address,undefined)
endif()

if(QEL_SANITIZE_THREAD)
  if(QEL_SANITIZE)
    message(FATAL_ERROR "ThreadSanitizer and AddressSanitizer do not go together: choose one")
  endif()
  # Everything, GoogleTest as well, so that no lock escapes the sanitizer.
  add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-fsanitize=thread> -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# qel_static_runtime(target): the C++ runtime linked into the module, as the
# win32 DLLs have it. No module hands another a C++ exception or an
# allocation, so each may keep its own; a process then starts without
# loading and relocating libstdc++ and libgcc_s. The sanitizers (of the
# sanitizer builds and the fuzz targets' build) bring their own runtime, which
# wants the shared one.
function(qel_static_runtime target)
  if(NOT WIN32 AND NOT QEL_SANITIZE AND NOT QEL_SANITIZE_THREAD AND NOT QEL_BUILD_FUZZERS)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()

# qel_module(name SOURCES...): a static library of one subsystem, linked into
# the DLLs and directly into the unit tests.
function(qel_module name)
  add_library(${name} STATIC ${ARGN})
  target_link_libraries(${name} PUBLIC qel_settings)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/QelInstall.cmake)

# qel_shared_library(name DEF file.def SOURCES ... LINK ... [OUTPUT_NAME file]
#                    [EXPORT_NAME name] [PUBLIC_HEADERS header...]): a shared
# library with its exports from a .def file: on win32 undecorated names at
# fixed ordinals; on Linux the same names and nothing else (a version script
# made from the .def, so that no template of the C++ library leaks out). The
# output name is the same on both targets. It is installed with its public
# headers (qel_install_library).
function(qel_shared_library name)
  cmake_parse_arguments(ARG "" "DEF;OUTPUT_NAME;EXPORT_NAME" "SOURCES;LINK;PUBLIC_HEADERS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE qel_settings ${ARG_LINK})
  if(ARG_OUTPUT_NAME)
    set_target_properties(${name} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME})
  endif()
  get_filename_component(ARG_DEF ${ARG_DEF} ABSOLUTE)
  if(WIN32)
    set_target_properties(${name} PROPERTIES PREFIX "")
    target_sources(${name} PRIVATE ${ARG_DEF})
    target_link_options(${name} PRIVATE -Wl,--kill-at)
    # The linker's own import library would name the undecorated exports;
    # callers reference the decorated __stdcall symbols, which dlltool maps
    # onto the undecorated names.
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_DLLTOOL} -d ${ARG_DEF} -D $<TARGET_FILE_NAME:${name}> -l $<TARGET_LINKER_FILE:${name}> -k
      VERBATIM)
  else()
    # The build tree's run path is the installed one, $ORIGIN: with a build
    # run path of its own CMake would pad it for its editor with an empty
    # entry, which the dynamic loader takes as the current folder.
    set_target_properties(${name} PROPERTIES BUILD_WITH_INSTALL_RPATH ON)
    qel_static_runtime(${name})
    file(STRINGS ${ARG_DEF} def_lines REGEX "^  [A-Za-z_][A-Za-z0-9_]*@")
    set(globals "")
    foreach(line IN LISTS def_lines)
      string(REGEX MATCH "^  ([A-Za-z_][A-Za-z0-9_]*)@" _ "${line}")
      string(APPEND globals "    ${CMAKE_MATCH_1};\n")
    endforeach()
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}.exports)
    file(WRITE ${script} "{\n  global:\n${globals}  local: *;\n};\n")
    target_link_options(${name} PRIVATE -Wl,--version-script=${script})
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${script} ${ARG_DEF})
    # The script is written when CMake runs: a changed .def must run it again.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ARG_DEF})
  endif()
  set(install_arguments "")
  if(ARG_EXPORT_NAME)
    list(APPEND install_arguments EXPORT_NAME ${ARG_EXPORT_NAME})
  endif()
  if(ARG_PUBLIC_HEADERS)
    list(APPEND install_arguments PUBLIC_HEADERS ${ARG_PUBLIC_HEADERS})
  endif()
  qel_install_library(${name} ${install_arguments})
endfunction()

# qel_ordinal_import(target def name): on win32, an import library built from a
# .def file whose entries are NONAME, so that the importing module binds by
# ordinal as the hosts' libraries expect. On Linux the target itself is linked.
function(qel_ordinal_import target def library)
  if(WIN32)
    get_filename_component(base ${def} NAME_WE)
    set(implib ${CMAKE_BINARY_DIR}/lib/lib${base}.a)
    add_custom_command(OUTPUT ${implib}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/lib
      COMMAND ${CMAKE_DLLTOOL} -d ${def} -l ${implib}
      DEPENDS ${def} VERBATIM)
    add_custom_target(${target}_implib DEPENDS ${implib})
    add_library(${target} INTERFACE)
    add_dependencies(${target} ${target}_implib)
    target_link_libraries(${target} INTERFACE ${implib})
    add_dependencies(${target} ${library})
  else()
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ${library})
  endif()
endfunction()
