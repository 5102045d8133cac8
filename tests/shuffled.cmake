# Runs a test program whole with its cases in random order by one seed; fails naming the
# seed, so that the run can be repeated by hand:
#   build/bin/test_NAME --gtest_shuffle --gtest_random_seed=SEED
# CTest has one per seed, for programs of two cases or more (tests/CMakeLists.txt).
# -DPROGRAM=<program> -DSEED=<seed> -DTIMEOUT=<seconds for the run>
execute_process(COMMAND ${PROGRAM} --gtest_shuffle --gtest_random_seed=${SEED} --gtest_brief=1
                TIMEOUT ${TIMEOUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} with its cases shuffled by seed ${SEED}: ${result}")
endif()
