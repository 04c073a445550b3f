# Runs one fuzz target over its seeds and then RUNS new inputs, in a scratch
# corpus emptied first; fails on a crash, a leak or a violated oracle.
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
execute_process(
  COMMAND ${FUZZER} -runs=${RUNS} -seed=1 -max_len=4096 -timeout=30 -rss_limit_mb=2048 -dict=${DICT}
          -artifact_prefix=${SCRATCH}/ ${SCRATCH} ${SEEDS}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${FUZZER} found a fault (exit ${status}); the input is in ${SCRATCH}")
endif()
