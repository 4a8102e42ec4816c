# Compares the export table that objdump reads from the DLL with the ordinals
# and undecorated names of the .def file.
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${DLL}")
endif()

# "[Ordinal/Name Pointer] Table" lists "[   n] Name"; the export address
# table before it gives the ordinal base. Read the pairs from "Export Address
# Table" lines instead: objdump -p prints, per export, "\t[%4u] +base[%4d] ..."
# in newer versions; older ones print the name table only. Use the name table
# with the ordinal base.
string(REGEX MATCH "Ordinal Base[^\n]*\n" base_line "${dump}")
string(REGEX MATCH "[0-9]+" ordinal_base "${base_line}")

string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n(([ \t]+\\[[ 0-9]+\\] [^\n]+\n)+)" table "${dump}")
set(table "${CMAKE_MATCH_1}")
string(REGEX MATCHALL "\\[[ 0-9]+\\] [^\n]+" entries "${table}")
set(actual "")
foreach(entry IN LISTS entries)
  string(REGEX MATCH "\\[ *([0-9]+)\\] ([^\n ]+)" _ "${entry}")
  math(EXPR ordinal "${CMAKE_MATCH_1} + ${ordinal_base}")
  list(APPEND actual "${CMAKE_MATCH_2}@${ordinal}")
endforeach()

file(STRINGS ${DEF} def_lines REGEX "^  Qel")
set(expected "")
foreach(line IN LISTS def_lines)
  string(REGEX MATCH "^  ([A-Za-z0-9]+)@[0-9]+ @([0-9]+)" _ "${line}")
  list(APPEND expected "${CMAKE_MATCH_1}@${CMAKE_MATCH_2}")
endforeach()

list(SORT actual)
list(SORT expected)
list(LENGTH expected count)
if(NOT count EQUAL 24)
  message(FATAL_ERROR "the .def file lists ${count} exports, not QelIFSetup and 23 operations")
endif()
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "exports differ\n  expected: ${expected}\n  actual:   ${actual}")
endif()
message(STATUS "qelpng.dll exports ${count} entries at their ordinals")
