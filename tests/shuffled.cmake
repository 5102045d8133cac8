# Runs a test program whole, once for each seed, with its cases in random order; fails on
# the first run that fails and names its seed, so that run can be repeated by hand:
#   build/bin/test_NAME --gtest_shuffle --gtest_random_seed=SEED
# CTest has it only for programs of two cases or more (tests/CMakeLists.txt).
# -DPROGRAM=<program> -DSEEDS=<seed>,<seed>,... -DTIMEOUT=<seconds for one run>
string(REPLACE "," ";" seeds "${SEEDS}")
foreach(seed ${seeds})
  execute_process(COMMAND ${PROGRAM} --gtest_shuffle --gtest_random_seed=${seed} --gtest_brief=1
                  TIMEOUT ${TIMEOUT} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} with its cases shuffled by seed ${seed}: ${result}")
  endif()
endforeach()
