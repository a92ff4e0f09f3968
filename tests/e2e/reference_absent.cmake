# Registered when the reference outputs are not there: fails under CI=true,
# where they must be, and reports a skip everywhere else.
if("$ENV{CI}" STREQUAL "true")
  message(FATAL_ERROR "the reference outputs ${REFERENCE}/quant.out etc. are missing; CI needs them")
endif()
message("reference comparisons skipped: no ${REFERENCE}/quant.out")
