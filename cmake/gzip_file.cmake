# cmake -DGZIP=... -DINPUT=... -DOUTPUT=... -P gzip_file.cmake
# Compresses INPUT into OUTPUT at the highest level, without the name or
# time stamp of the input, so the result depends on the content alone.
execute_process(COMMAND "${GZIP}" -9 -n -c "${INPUT}" OUTPUT_FILE "${OUTPUT}"
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "gzip failed on ${INPUT}: ${result}")
endif()
