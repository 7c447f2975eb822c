# cmake -DBUILD=<build folder> -P droppedresult.cmake: builds the two probes of droppedresult.cpp
# in that build, the one that looks at its write's result and the one that drops it. The first
# must build; the second must not, and for the dropped result alone.
function(build_probe target result output)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target ${target}
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(${result} ${code} PARENT_SCOPE)
  set(${output} "${out}" PARENT_SCOPE)
endfunction()

build_probe(dropped_result_looked_at looked out)
if(NOT looked EQUAL 0)
  message(FATAL_ERROR "the probe that looks at the result does not build:\n${out}")
endif()
build_probe(dropped_result_dropped dropped out)
if(dropped EQUAL 0)
  message(FATAL_ERROR "a write whose result is dropped built")
endif()
string(REGEX MATCHALL "[^\n]*error:[^\n]*" errors "${out}")
list(LENGTH errors count)
string(REGEX MATCHALL "[^\n]*error:[^\n]*unused-result[^\n]*" dropped_errors "${out}")
list(LENGTH dropped_errors dropped_count)
# One error for the function's result, one for the result type's.
if(NOT count EQUAL 2 OR NOT dropped_count EQUAL 2)
  message(FATAL_ERROR "the probe that drops the results did not stop for them alone:\n${out}")
endif()
