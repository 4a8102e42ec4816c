# pngcheck over every file that the write conformance suite left in its
# scratch folders: each must pass without a complaint.
file(GLOB written "${FOLDER}/WriteConformance.*/*.png")
list(LENGTH written count)
if(count EQUAL 0)
  message(FATAL_ERROR "no written files under ${FOLDER}")
endif()
foreach(path IN LISTS written)
  execute_process(COMMAND pngcheck -q ${path} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(SEND_ERROR "pngcheck refuses ${path}: ${output}")
  endif()
endforeach()
message(STATUS "pngcheck passed ${count} files")
