# Installs a build into a prefix, moves the prefix elsewhere, and uses it as
# a user outside the tree does: a host program built against it once with
# find_package(qelpng CONFIG) and once with pkg-config, run on a PNG image;
# and the installed tool run from the prefix, with nothing in the environment
# that points at the libraries.
#
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DHOST_SOURCE_DIR=... -DIMAGE=...
#         -DCXX=... [-DTOOLCHAIN_FILE=... -DEMULATOR=wine] -P check_install.cmake

foreach(variable BUILD_DIR WORK_DIR HOST_SOURCE_DIR IMAGE CXX)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "check_install.cmake needs -D${variable}=...")
  endif()
endforeach()
set(windows FALSE)
if(TOOLCHAIN_FILE)
  set(windows TRUE)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/run_checked.cmake)

function(expect_same_file a b what)
  file(SHA256 ${a} hash_a)
  file(SHA256 ${b} hash_b)
  if(NOT hash_a STREQUAL hash_b)
    message(FATAL_ERROR "${what}: ${a} and ${b} differ")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
run(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/installed)
# Whatever the prefix was at install time, the copy must work where it is now.
set(prefix ${WORK_DIR}/moved)
file(RENAME ${WORK_DIR}/installed ${prefix})

if(windows)
  set(libraries ${prefix}/bin)
  set(expected bin/qelpng.exe bin/qelpng.dll bin/DODEVOVN.dll bin/QELLOCN.dll bin/dazevud.dll
               lib/libqelpng.dll.a lib/libDODEVOVN.dll.a lib/libQELLOCN.dll.a lib/libdazevud.dll.a)
  set(exe .exe)
else()
  set(libraries ${prefix}/lib)
  set(expected bin/qelpng lib/libqelpng.so lib/libDODEVOVN.so lib/libQELLOCN.so lib/libdazevud.so
               share/man/man1/qelpng.1)
  set(exe "")
endif()
list(APPEND expected include/qelpng/qelpng.h include/qelpng/dodevovn.h include/qelpng/dazevud.h
                     lib/cmake/qelpng/qelpngConfig.cmake lib/pkgconfig/qelpng.pc)
foreach(file IN LISTS expected)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "the installed copy lacks ${file}")
  endif()
endforeach()

# Every installed header compiles on its own, reached as <qelpng/NAME.h> with
# nothing but the prefix's include/ on the search path, in the oldest C++ the
# headers promise, without a warning.
file(GLOB headers RELATIVE ${prefix}/include ${prefix}/include/qelpng/*.h)
if(NOT headers)
  message(FATAL_ERROR "the installed copy has no headers in include/qelpng")
endif()
foreach(header IN LISTS headers)
  string(MAKE_C_IDENTIFIER ${header} stem)
  file(WRITE ${WORK_DIR}/headers/${stem}.cpp "#include <${header}>\n")
  run(COMMAND ${CXX} -std=c++17 -Wall -Wextra -Wpedantic -Werror -fsyntax-only -I${prefix}/include
              ${WORK_DIR}/headers/${stem}.cpp)
endforeach()

# Names as the program that is handed them reads them: under Wine a path of
# the build machine is a path on drive Z:.
function(program_path output path)
  if(windows)
    set(path Z:${path})
  endif()
  set(${output} ${path} PARENT_SCOPE)
endfunction()

# A program run from the build machine: natively with no library path, under
# Wine with the installed DLLs' folder on the search path, as a Windows host
# that is not installed beside them has it.
function(run_program output program)
  if(windows)
    set(command ${CMAKE_COMMAND} -E env "WINEPATH=Z:${libraries}" ${EMULATOR} ${program})
  else()
    set(command ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${program})
  endif()
  run(COMMAND ${command} ${ARGN} OUTPUT out)
  set(${output} "${out}" PARENT_SCOPE)
endfunction()

# The installed tool, from the prefix, beside its libraries or finding them
# by its run path: the reference for the hosts below.
set(tool ${EMULATOR} ${prefix}/bin/qelpng${exe})
program_path(image ${IMAGE})
program_path(work ${WORK_DIR})
run(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${tool} --version OUTPUT version)
if(NOT version MATCHES "^qelpng [0-9]")
  message(FATAL_ERROR "the installed tool answers --version with: ${version}")
endif()
run(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${tool} decode ${image} ${work}/tool.ppm)

# The host built with find_package.
if(windows)
  set(compiler -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE})
else()
  set(compiler -DCMAKE_CXX_COMPILER=${CXX})
endif()
run(COMMAND ${CMAKE_COMMAND} -S ${HOST_SOURCE_DIR} -B ${WORK_DIR}/cmake-host -G Ninja -DCMAKE_BUILD_TYPE=Release
            -DCMAKE_PREFIX_PATH=${prefix} ${compiler})
run(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/cmake-host)

# The host built with pkg-config.
set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
set(ENV{PKG_CONFIG_LIBDIR} ${prefix}/lib/pkgconfig)
run(COMMAND pkg-config --cflags qelpng OUTPUT cflags)
run(COMMAND pkg-config --libs qelpng OUTPUT libs)
run(COMMAND pkg-config --variable=libdir qelpng OUTPUT libdir)
separate_arguments(cflags UNIX_COMMAND "${cflags}")
separate_arguments(libs UNIX_COMMAND "${libs}")
string(STRIP "${libdir}" libdir)
if(windows)
  # The C++ runtime linked in, as the project's own programs have it, and the
  # installed DLLs through their import libraries.
  set(libs -static -Wl,-Bdynamic ${libs} -Wl,-Bstatic)
else()
  list(APPEND libs -Wl,-rpath,${libdir})
endif()
run(COMMAND ${CXX} -std=c++20 ${cflags} ${HOST_SOURCE_DIR}/png_host.cpp -o ${WORK_DIR}/pkg-config-host${exe} ${libs})

foreach(host cmake-host/png_host pkg-config-host)
  get_filename_component(label ${host} NAME)
  run_program(said ${WORK_DIR}/${host}${exe} ${image} ${work}/${label}.ppm ${work}/${label}.png)
  if(NOT said MATCHES "768x512, 3 samples of 8 bits, read and written by the Portable Network Graphics.*on the RAM disk")
    message(FATAL_ERROR "${host} says: ${said}")
  endif()
  expect_same_file(${WORK_DIR}/${label}.ppm ${WORK_DIR}/tool.ppm "the rows ${host} read")
  # What the host wrote reads back as the same picture.
  run(COMMAND ${tool} decode ${work}/${label}.png ${work}/${label}-again.ppm)
  expect_same_file(${WORK_DIR}/${label}-again.ppm ${WORK_DIR}/tool.ppm "the image ${host} wrote")
endforeach()
message(STATUS "installed, moved, and used by hosts built with find_package and pkg-config")
