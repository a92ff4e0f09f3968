# Runs tovik --threads T ARGS in WORKDIR for every T in THREADS (a comma
# list, first entry the reference) and requires the same standard output, standard
# error and exit status (STATUS, default 0) from each. With CLASSIC, the
# reviewed output of the same command without --threads, the header before
# the "# streams: " line must be that output's first lines.
separate_arguments(args UNIX_COMMAND "${ARGS}")
if(NOT DEFINED STATUS)
  set(STATUS 0)
endif()
string(REPLACE "," ";" threads "${THREADS}")
set(first "")
foreach(t IN LISTS threads)
  execute_process(
    COMMAND ${TOVIK} --threads ${t} ${args}
    WORKING_DIRECTORY ${WORKDIR}
    INPUT_FILE /dev/null
    OUTPUT_FILE ${ACTUAL}.${t}
    ERROR_VARIABLE err
    RESULT_VARIABLE status)
  if(NOT status EQUAL STATUS)
    message(FATAL_ERROR "tovik --threads ${t} ${ARGS} ended with status ${status}, not ${STATUS}: ${err}")
  endif()
  if(first STREQUAL "")
    set(first ${t})
    set(first_err "${err}")
    continue()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${ACTUAL}.${t} ${ACTUAL}.${first} RESULT_VARIABLE same)
  if(NOT same EQUAL 0)
    message(FATAL_ERROR "tovik --threads ${t} ${ARGS} printed other output than --threads ${first} "
                        "(see ${ACTUAL}.${t} and ${ACTUAL}.${first})")
  endif()
  if(NOT err STREQUAL first_err)
    message(FATAL_ERROR "tovik --threads ${t} ${ARGS} wrote other errors than --threads ${first}:\n${err}\n---\n${first_err}")
  endif()
endforeach()

if(DEFINED CLASSIC)
  file(READ ${ACTUAL}.${first} out)
  file(READ ${CLASSIC} classic)
  string(FIND "${out}" "# streams: " at)
  if(at LESS 0)
    message(FATAL_ERROR "tovik --threads ${first} ${ARGS} printed no '# streams: ' line (see ${ACTUAL}.${first})")
  endif()
  string(SUBSTRING "${out}" 0 ${at} header)
  string(SUBSTRING "${classic}" 0 ${at} classic_header)
  if(NOT header STREQUAL classic_header)
    message(FATAL_ERROR "the header of tovik --threads ${first} ${ARGS} is not that of ${CLASSIC} (see ${ACTUAL}.${first})")
  endif()
endif()
