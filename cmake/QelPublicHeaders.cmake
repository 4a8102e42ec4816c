# Makes the installed headers: each public header of the source tree copied
# into one flat folder, with its includes of the other public headers
# ("support/io_fns.h") rewritten to the file beside it ("io_fns.h"), so that a
# host reaches every one as <qelpng/NAME.h> with only PREFIX/include on its
# search path. An include of a header of the tree outside the set stops the
# build: that header would be missing from the installed copy.
#
#   cmake -DSOURCE_DIR=... -DOUTPUT_DIR=... -DHEADERS="driver/qelpng.h;..." -P QelPublicHeaders.cmake

cmake_minimum_required(VERSION 3.25)

foreach(variable SOURCE_DIR OUTPUT_DIR HEADERS)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "QelPublicHeaders.cmake needs -D${variable}=...")
  endif()
endforeach()

file(MAKE_DIRECTORY ${OUTPUT_DIR})
foreach(header IN LISTS HEADERS)
  file(READ ${SOURCE_DIR}/${header} text)
  string(REGEX MATCHALL "#[ \t]*include[ \t]*\"[^\"]+\"" includes "${text}")
  list(REMOVE_DUPLICATES includes)
  foreach(include IN LISTS includes)
    string(REGEX REPLACE "^.*\"([^\"]+)\"$" "\\1" included "${include}")
    if(NOT included IN_LIST HEADERS)
      message(FATAL_ERROR "${header} includes \"${included}\", which is not installed; run CMake again")
    endif()
    get_filename_component(name ${included} NAME)
    string(REPLACE "${include}" "#include \"${name}\"" text "${text}")
  endforeach()
  get_filename_component(name ${header} NAME)
  file(WRITE ${OUTPUT_DIR}/${name} "${text}")
endforeach()
