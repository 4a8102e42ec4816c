# The example hosts as a host developer meets them: a build installed into a
# fresh prefix, the examples built from the prefix's copy of them
# (share/doc/qelpng/examples) with find_package(qelpng), without a warning,
# and run on PngSuite, a photograph and images made for the purpose, their
# output checked by check_examples.py against Pillow and pngcheck.
#
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DPNGSUITE=... -DIMAGE=... -DPYTHON=...
#         [-DCXX=...] [-DTOOLCHAIN_FILE=... -DEMULATOR=wine] -P check_examples.cmake

foreach(variable BUILD_DIR WORK_DIR PNGSUITE IMAGE PYTHON)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "check_examples.cmake needs -D${variable}=...")
  endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/run_checked.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
run(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

if(TOOLCHAIN_FILE)
  set(compiler -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE})
else()
  set(compiler -DCMAKE_CXX_COMPILER=${CXX})
endif()
run(COMMAND ${CMAKE_COMMAND} -S ${prefix}/share/doc/qelpng/examples -B ${WORK_DIR}/build -G Ninja
            -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH=${prefix} ${compiler}
            "-DCMAKE_CXX_FLAGS=-Wall -Wextra -Werror")
run(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/build)

set(arguments --bin ${WORK_DIR}/build --work ${WORK_DIR}/run --pngsuite ${PNGSUITE} --image ${IMAGE})
if(EMULATOR)
  list(APPEND arguments --emulator ${EMULATOR} --dll-dir ${prefix}/bin)
endif()
run(COMMAND ${PYTHON} ${CMAKE_CURRENT_LIST_DIR}/check_examples.py ${arguments} OUTPUT said)
message(STATUS "${said}")
