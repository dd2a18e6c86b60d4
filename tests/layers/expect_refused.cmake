# cmake -DBUILD_DIR=... -DTARGET=... -DHEADER=... -P expect_refused.cmake
# Builds TARGET and passes only when its compile fails because HEADER is not in its include view.
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BUILD_DIR}" --target "${TARGET}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(rc EQUAL 0)
  message(FATAL_ERROR "${TARGET} compiled, but its library does not link the layer of ${HEADER}")
endif()
string(REPLACE "." "\\." header_pattern "${HEADER}")
if(NOT out MATCHES "${header_pattern}'?: (No such file|file not found)")
  message(FATAL_ERROR "${TARGET} failed for another reason than the missing ${HEADER}:\n${out}")
endif()
message(STATUS "${TARGET}: refused as it should be (${HEADER}: No such file)")
