# Runs a test program whole, once for each seed, with its cases in random order; fails on
# the first run that fails and names its seed, so that run can be repeated by hand:
#   build/bin/test_NAME --gtest_shuffle --gtest_random_seed=SEED
# A program of one case has no order to change: CTest runs that case on its own already.
# -DPROGRAM=<program> -DSEEDS=<seed>,<seed>,... -DTIMEOUT=<seconds for one run>
execute_process(COMMAND ${PROGRAM} --gtest_list_tests TIMEOUT 30 OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests: ${result}")
endif()
string(REGEX MATCHALL "\n  [^\n]+" cases "\n${listing}")
list(LENGTH cases count)
if(count LESS 2)
  return()
endif()
string(REPLACE "," ";" seeds "${SEEDS}")
foreach(seed ${seeds})
  execute_process(COMMAND ${PROGRAM} --gtest_shuffle --gtest_random_seed=${seed} --gtest_brief=1
                  TIMEOUT ${TIMEOUT} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} with its cases shuffled by seed ${seed}: ${result}")
  endif()
endforeach()
