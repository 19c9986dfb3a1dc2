# cmake -DPROGRAM=vellastrix -DOUTPUT=vellastrix.1 -P make_manual.cmake: the manual page as the
# program prints it.
execute_process(COMMAND ${PROGRAM} help --man OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} help --man failed: ${status}")
endif()
