# Reads the import table of the DLL with objdump and fails on any import from
# the host libraries that their tables of ordinals do not offer: DODEVOVN's tag
# and format operations, QELLOCN's four text operations. Both are bound by
# ordinal only; an import by name from either fails as well.
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${DLL}")
endif()

set(offered_DODEVOVN 2 10 12 13 14 15 16 17 18 19 20 21 23 24 78 79)
set(offered_QELLOCN 64 67 70 71)

foreach(library DODEVOVN QELLOCN)
  # The library's block: "DLL Name: X.dll", a header line, then one line per
  # import ("vma  ordinal  <none>" by ordinal, "vma  hint  Name" by name) up
  # to an empty line.
  string(REGEX MATCH "DLL Name: ${library}\\.dll\n[^\n]*\n(([^\n]+\n)*)" block "${dump}")
  if(NOT block)
    message(FATAL_ERROR "${DLL} imports nothing from ${library}")
  endif()
  set(lines "${CMAKE_MATCH_1}")
  string(REGEX MATCHALL "[^\n]+" entries "${lines}")
  set(imported "")
  foreach(entry IN LISTS entries)
    if(NOT entry MATCHES "^[ \t]*[0-9a-f]+[ \t]+([0-9]+)[ \t]+(.*)$")
      message(FATAL_ERROR "unexpected import line of ${library}: ${entry}")
    endif()
    set(ordinal ${CMAKE_MATCH_1})
    string(STRIP "${CMAKE_MATCH_2}" name)
    if(NOT name STREQUAL "<none>")
      message(FATAL_ERROR "${DLL} imports ${name} from ${library} by name")
    endif()
    list(FIND offered_${library} ${ordinal} found)
    if(found EQUAL -1)
      message(FATAL_ERROR "${DLL} imports ordinal ${ordinal} from ${library}, which it does not offer")
    endif()
    list(APPEND imported ${ordinal})
  endforeach()
  list(LENGTH imported count)
  message(STATUS "${library}: ${count} imports, every one offered (${imported})")
endforeach()
