# Writes the public key of the local platform in DATA to OUT, touching OUT only
# when the key differs. Run with: cmake -DPROGRAM=yarnly-local -DDATA=dir
# -DOUT=file -P PublicPem.cmake
execute_process(
    COMMAND "${PROGRAM}" --data "${DATA}" --print-public-pem
    OUTPUT_FILE "${OUT}.part"
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "yarnly-local could not give its public key (status ${status})")
endif()
file(COPY_FILE "${OUT}.part" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.part")
