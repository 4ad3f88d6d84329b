# lmcourse refuses a home another process holds, naming its pid and changing nothing there, and
# starts on a home whose lock file a killed process left. Run by ctest with LMCOURSE and WORK set.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/Library)
set(ENV{LM_HOME} ${WORK})
set(lock ${WORK}/lmcourse.lock)
file(WRITE ${lock} "424242\n")
file(WRITE ${WORK}/Library/DemoWorld.json "the world of the first")

# flock(1) holds the lock as the first client would.
execute_process(COMMAND flock --nonblock ${lock} ${LMCOURSE} --screenshot ${WORK}/screen.png
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 60)
if(rc EQUAL 0)
  message(FATAL_ERROR "a second client started on a home in use:\n${out}")
endif()
string(FIND "${out}" "in use by another lmcourse (pid 424242)" told)
if(told EQUAL -1)
  message(FATAL_ERROR "the refusal does not name the holder:\n${out}")
endif()
file(GLOB_RECURSE files LIST_DIRECTORIES true RELATIVE ${WORK} ${WORK}/*)
if(NOT files STREQUAL "Library;Library/DemoWorld.json;lmcourse.lock")
  message(FATAL_ERROR "the refused client changed the home: ${files}")
endif()
file(READ ${lock} holder)
file(READ ${WORK}/Library/DemoWorld.json world)
if(NOT holder STREQUAL "424242\n" OR NOT world STREQUAL "the world of the first")
  message(FATAL_ERROR "the refused client changed the holder's files")
endif()

# No process holds it now: the file left behind blocks nothing.
execute_process(COMMAND ${LMCOURSE} --screenshot ${WORK}/screen.png
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 60)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "a lock file left by a killed process blocks the home: exit ${rc}\n${out}")
endif()
file(REMOVE_RECURSE ${WORK})
