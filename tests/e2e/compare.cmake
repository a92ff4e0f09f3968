# Runs tovik with ARGS in WORKDIR, standard input empty, and compares its
# standard output byte for byte with EXPECTED; the exit status must be 0.
separate_arguments(args UNIX_COMMAND "${ARGS}")
execute_process(
  COMMAND ${TOVIK} ${args}
  WORKING_DIRECTORY ${WORKDIR}
  INPUT_FILE /dev/null
  OUTPUT_FILE ${ACTUAL}
  ERROR_VARIABLE err
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "tovik ${ARGS} ended with status ${status}: ${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${ACTUAL} ${EXPECTED} RESULT_VARIABLE same)
if(NOT same EQUAL 0)
  message(FATAL_ERROR "output of tovik ${ARGS} differs from ${EXPECTED} (see ${ACTUAL})")
endif()
