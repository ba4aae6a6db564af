# cmake -DTOOL=path -DPROGRAM=name -DTEMPLATE=completion.bash.in
#   -DOUTPUT=file -P completion.cmake
# Writes the bash completion of PROGRAM from the options that the tool
# lists, one a line with its value's name and, for an enumerated value, its
# names ("--density LIST", "--quiet", "--fill NAME bernoulli|canonical").
execute_process(COMMAND ${TOOL} --list-options
  OUTPUT_VARIABLE listed RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR listed STREQUAL "")
  message(FATAL_ERROR "${TOOL} --list-options failed (${status})")
endif()
string(REPLACE "\n" ";" lines "${listed}")
set(names "")
set(VALUES "")
set(CHOICES "")
foreach(line IN LISTS lines)
  if(line MATCHES "^(-[^ ]+)( ([^ ]+))?( ([^ ]+))?$")
    list(APPEND names ${CMAKE_MATCH_1})
    if(NOT CMAKE_MATCH_3 STREQUAL "")  # not if(): "N" would read as false
      string(APPEND VALUES "\n    [${CMAKE_MATCH_1}]='${CMAKE_MATCH_3}'")
    endif()
    if(NOT CMAKE_MATCH_5 STREQUAL "")
      string(REPLACE "|" " " choices "${CMAKE_MATCH_5}")
      string(APPEND CHOICES "\n    [${CMAKE_MATCH_1}]='${choices}'")
    endif()
  elseif(NOT line STREQUAL "")
    message(FATAL_ERROR "${TOOL} --list-options: unexpected line '${line}'")
  endif()
endforeach()
list(JOIN names " " OPTIONS)
string(MAKE_C_IDENTIFIER ${PROGRAM} FUNCTION)
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
