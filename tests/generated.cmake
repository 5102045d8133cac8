# Runs scripts/gen_translate.py into a scratch folder and compares what it makes with the
# translation sources in the tree.
# -DPYTHON=<python3> -DSOURCE_DIR=<the project> -DOUT=<scratch folder>
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${PYTHON} ${SOURCE_DIR}/scripts/gen_translate.py --out ${OUT}
                TIMEOUT 30 RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "scripts/gen_translate.py failed: ${result} (python3 is installed by scripts/setup)")
endif()
set(stale)
foreach(file framework/translate_ids.h framework/translate_text.cpp)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/${file} ${SOURCE_DIR}/${file}
                  RESULT_VARIABLE differs)
  if(differs)
    list(APPEND stale ${file})
  endif()
endforeach()
if(stale)
  message(FATAL_ERROR "Out of date against scripts/gen_translate.py and its inputs: ${stale}\n"
                      "Run python3 scripts/gen_translate.py and commit the result.")
endif()
file(REMOVE_RECURSE ${OUT})
