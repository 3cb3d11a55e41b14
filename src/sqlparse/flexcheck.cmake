# Runs flex on the scanner rules and fails unless the scanner never backs up and no input can
# reach flex's default rule. Called as a script: -DFLEX -DINPUT -DOUTPUT -DBACKUP.
execute_process(
  COMMAND ${FLEX} -Cf -s -b --backup-file=${BACKUP} -o ${OUTPUT} ${INPUT}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "flex failed (${result}):\n${out}${err}")
endif()
if(err MATCHES "warning")
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "flex warned about the scanner rules:\n${err}")
endif()
file(READ ${BACKUP} backup)
if(NOT backup STREQUAL "No backing up.\n")
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "The scanner backs up; flex's report:\n${backup}")
endif()
