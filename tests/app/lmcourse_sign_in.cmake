# lmcourse on its demo platform signs the demo learner in from the command line, refuses a wrong
# password, and never prints the password. Run by ctest with LMCOURSE and WORK set.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(ENV{LM_HOME} ${WORK})

foreach(attempt "demo1234;0" "wrong-secret-9;1")
  list(GET attempt 0 password)
  list(GET attempt 1 expected)
  execute_process(COMMAND ${LMCOURSE} --sign-in demo@kelvora.com:${password} --screenshot ${WORK}/screen.png
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 60)
  if(NOT rc EQUAL expected)
    message(FATAL_ERROR "--sign-in with password ${password}: exit ${rc}, expected ${expected}\n${out}")
  endif()
  string(FIND "${out}" "${password}" shown)
  if(NOT shown EQUAL -1)
    message(FATAL_ERROR "the password shows in the output:\n${out}")
  endif()
endforeach()
string(FIND "${out}" "sign-in failed: LOGIN_STATE_PASSWORD_ERROR" told)
if(told EQUAL -1)
  message(FATAL_ERROR "a wrong password is not reported:\n${out}")
endif()
file(REMOVE_RECURSE ${WORK})
