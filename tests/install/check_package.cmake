# Makes the build's package with CPack, as the README says, and looks into it
# as its user does: on Linux the .deb's name, version, dependencies and files,
# on win32 the .zip's folder; then the tool unpacked from it converts an image
# (its version data survived the stripping: the format list needs them) and
# gives the rows that the build's own tool gives.
#
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DIMAGE=... -DREFERENCE_TOOL=...
#         -DVERSION=... [-DEMULATOR=wine] -P check_package.cmake

foreach(variable BUILD_DIR WORK_DIR IMAGE REFERENCE_TOOL VERSION)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "check_package.cmake needs -D${variable}=...")
  endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/run_checked.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
run(COMMAND cpack --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}/packages)

if(EMULATOR)
  set(package ${WORK_DIR}/packages/qelpng-${VERSION}-win32.zip)
  if(NOT EXISTS ${package})
    message(FATAL_ERROR "cpack made no ${package}")
  endif()
  file(ARCHIVE_EXTRACT INPUT ${package} DESTINATION ${WORK_DIR}/unpacked)
  set(root ${WORK_DIR}/unpacked/qelpng-${VERSION}-win32)
  set(expected bin/qelpng.exe bin/qelpng.dll bin/DODEVOVN.dll bin/QELLOCN.dll bin/dazevud.dll
               lib/libqelpng.dll.a lib/libDODEVOVN.dll.a lib/libQELLOCN.dll.a lib/libdazevud.dll.a
               include/qelpng/qelpng.h include/qelpng/dodevovn.h include/qelpng/dazevud.h
               lib/cmake/qelpng/qelpngConfig.cmake lib/pkgconfig/qelpng.pc)
  set(tool ${EMULATOR} ${root}/bin/qelpng.exe)
  set(image Z:${IMAGE})
  set(work Z:${WORK_DIR})
else()
  set(package ${WORK_DIR}/packages/qelpng_${VERSION}_amd64.deb)
  if(NOT EXISTS ${package})
    message(FATAL_ERROR "cpack made no ${package}")
  endif()
  run(COMMAND dpkg-deb --field ${package} Package Version Depends OUTPUT fields)
  foreach(field "Package: qelpng" "Version: ${VERSION}" "Depends: [^\n]*libc6")
    if(NOT fields MATCHES "${field}")
      message(FATAL_ERROR "the package's control fields lack \"${field}\":\n${fields}")
    endif()
  endforeach()
  # The modules carry their C++ runtime, as the win32 DLLs do: the package
  # needs neither libstdc++ nor libgcc_s.
  foreach(field "Depends: [^\n]*libstdc\\+\\+" "Depends: [^\n]*libgcc-s")
    if(fields MATCHES "${field}")
      message(FATAL_ERROR "the package's control fields name the C++ runtime (\"${field}\"):\n${fields}")
    endif()
  endforeach()
  run(COMMAND dpkg-deb --extract ${package} ${WORK_DIR}/unpacked)
  set(root ${WORK_DIR}/unpacked/usr)
  set(expected bin/qelpng lib/libqelpng.so lib/libDODEVOVN.so lib/libQELLOCN.so lib/libdazevud.so
               include/qelpng/qelpng.h include/qelpng/dodevovn.h include/qelpng/dazevud.h
               lib/cmake/qelpng/qelpngConfig.cmake lib/pkgconfig/qelpng.pc share/man/man1/qelpng.1)
  set(tool ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${root}/bin/qelpng)
  set(image ${IMAGE})
  set(work ${WORK_DIR})
endif()
# The documents: the licence as Debian's copyright file, the README, the host
# guide, the reference, the examples and a changelog that has this version.
set(docs share/doc/qelpng)
list(APPEND expected ${docs}/copyright ${docs}/README.md ${docs}/host-guide.md ${docs}/html/index.html
                     ${docs}/html/host-guide.html ${docs}/examples/CMakeLists.txt ${docs}/examples/png_copy.cpp
                     ${docs}/examples/mem_round_trip.cpp)
if(EMULATOR)
  list(APPEND expected ${docs}/changelog.md)
else()
  list(APPEND expected ${docs}/changelog.gz)
endif()
foreach(file IN LISTS expected)
  if(NOT EXISTS ${root}/${file})
    message(FATAL_ERROR "${package} lacks ${file}")
  endif()
endforeach()
file(READ ${root}/${docs}/copyright copyright)
if(NOT copyright MATCHES "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
   OR NOT copyright MATCHES "\nLicense: MIT\n Permission is hereby granted|\nLicense: MIT\n MIT License")
  message(FATAL_ERROR "${package}'s copyright file is not the machine-readable form with the MIT licence:\n${copyright}")
endif()
if(EMULATOR)
  file(READ ${root}/${docs}/changelog.md changelog)
else()
  run(COMMAND gzip -dc ${root}/${docs}/changelog.gz OUTPUT changelog)
endif()
if(NOT changelog MATCHES "\n## ${VERSION}\n")
  message(FATAL_ERROR "${package}'s changelog has no entry for ${VERSION}")
endif()

run(COMMAND ${tool} formats OUTPUT formats)
if(NOT formats MATCHES "24 bit Color")
  message(FATAL_ERROR "the packaged tool lists the formats as:\n${formats}")
endif()
run(COMMAND ${tool} decode ${image} ${work}/packaged.ppm)
run(COMMAND ${EMULATOR} ${REFERENCE_TOOL} decode ${image} ${work}/reference.ppm)
file(SHA256 ${WORK_DIR}/packaged.ppm packaged)
file(SHA256 ${WORK_DIR}/reference.ppm reference)
if(NOT packaged STREQUAL reference)
  message(FATAL_ERROR "the packaged tool decodes ${IMAGE} otherwise than the build's")
endif()
message(STATUS "${package}: complete, and its tool converts")
