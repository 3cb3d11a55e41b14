# Generates the statement parser with byacc (no #define for the quoted token names, which
# would shadow NULL and the like) and stops the build unless the generator's reports
# show the automaton the grammar is meant to give: the grammar without its precedences has
# exactly 76 shift/reduce and no reduce/reduce conflicts, and with them none at all, 1336 states
# and 416 default reductions.
#
# Called with -DBYACC=<byacc> -DGRAMMAR=<odbcgrammar.y> -DOUTPUT=<generated .cpp> -DWORK=<folder>.

set(expected_conflicts 76)
set(expected_states 1336)
set(expected_default_reductions 416)

function(run_byacc grammar prefix output stderr_var)
  execute_process(COMMAND ${BYACC} -s -v -b ${prefix} -o ${output} ${grammar}
                  RESULT_VARIABLE status ERROR_VARIABLE stderr OUTPUT_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "byacc failed on ${grammar}:\n${stderr}")
  endif()
  set(${stderr_var} "${stderr}" PARENT_SCOPE)
endfunction()

file(MAKE_DIRECTORY ${WORK})

# ---- The grammar without its precedences: the conflicts the precedences settle.
file(READ ${GRAMMAR} grammar)
string(REGEX REPLACE "\n%(left|right|nonassoc)[^\n]*" "" bare "${grammar}")
string(REGEX REPLACE "[ \t]+%prec[ \t]+[A-Za-z_]+" "" bare "${bare}")
file(WRITE ${WORK}/odbcgrammar_bare.y "${bare}")
run_byacc(${WORK}/odbcgrammar_bare.y ${WORK}/odbcgrammar_bare ${WORK}/odbcgrammar_bare.cpp
          bare_report)
if(bare_report MATCHES "reduce/reduce")
  message(FATAL_ERROR "The grammar has reduce/reduce conflicts:\n${bare_report}")
endif()
if(NOT bare_report MATCHES "byacc: ${expected_conflicts} shift/reduce conflicts\\.")
  message(FATAL_ERROR "Without its precedences the grammar must have ${expected_conflicts} "
                      "shift/reduce conflicts; byacc reports:\n${bare_report}")
endif()

# ---- The grammar itself.
run_byacc(${GRAMMAR} ${WORK}/odbcgrammar ${OUTPUT} report)
if(report MATCHES "conflict")
  message(FATAL_ERROR "The precedences leave conflicts:\n${report}")
endif()
if(report MATCHES "[^ \t\n]")
  message(FATAL_ERROR "byacc warns about the grammar:\n${report}")
endif()

file(READ ${WORK}/odbcgrammar.output listing)
if(NOT listing MATCHES "\n494 grammar rules, ([0-9]+) states\n")
  message(FATAL_ERROR "byacc's listing does not report 494 rules (493 and the accept rule)")
endif()
if(NOT CMAKE_MATCH_1 EQUAL expected_states)
  message(FATAL_ERROR "The automaton has ${CMAKE_MATCH_1} states, not ${expected_states}")
endif()
# A state that reduces without a lookahead lists its rule as the default action "." alone.
string(REGEX MATCHALL "\n\t\\.  reduce [0-9]+\n" defaults "${listing}")
list(LENGTH defaults default_count)
if(NOT default_count EQUAL expected_default_reductions)
  message(FATAL_ERROR "The automaton has ${default_count} default reductions, "
                      "not ${expected_default_reductions}")
endif()
