# Run by smsdesk_keep_delayed_functions (cmake/delay_load.cmake) after a library is built:
# writes to OUT the linker options that keep the code of every delayed function (a slot listed
# in SLOTS) that one of ARCHIVES calls.
#   cmake -DNM=nm -DARCHIVES="a.a;b.a" -DSLOTS=delay_slots.txt -DOUT=kept.rsp -P delayed_functions.cmake
cmake_minimum_required(VERSION 3.25)
file(STRINGS ${SLOTS} slots)
set(called "")
foreach(archive IN LISTS ARCHIVES)
    execute_process(COMMAND ${NM} ${archive} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "${NM} could not read ${archive}")
    endif()
    string(REGEX MATCHALL "U __imp_[A-Za-z0-9_@]+" undefined "${symbols}")
    list(TRANSFORM undefined REPLACE "^U (.*)$" "\\1")
    list(APPEND called ${undefined})
endforeach()
list(REMOVE_DUPLICATES called)
list(SORT called)
set(options "")
foreach(slot IN LISTS called)
    if(slot IN_LIST slots)
        # The function's own name is its slot's without __imp_.
        string(SUBSTRING "${slot}" 6 -1 name)
        string(APPEND options "--undefined=${name}\n")
    endif()
endforeach()
file(WRITE ${OUT} "${options}")
