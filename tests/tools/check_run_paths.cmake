# The run paths of the installed programs and libraries as the build tree
# holds them: no empty entry, which the dynamic loader would take as the
# current folder (so that a library there would be loaded in place of ours).
#   cmake -DFILES="a;b" -P check_run_paths.cmake
foreach(file IN LISTS FILES)
  execute_process(COMMAND readelf -d ${file} OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "readelf cannot read ${file}")
  endif()
  string(REGEX MATCH "\\((RPATH|RUNPATH)\\)[^[]*\\[([^]]*)\\]" found "${dynamic}")
  if(NOT found)
    message(FATAL_ERROR "${file} has no run path")
  endif()
  set(path "${CMAKE_MATCH_2}")
  if(path MATCHES "^:|::|:$")
    message(FATAL_ERROR "${file}'s run path [${path}] has an empty entry")
  endif()
  message(STATUS "${file}: [${path}]")
endforeach()
