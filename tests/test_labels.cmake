# Labels of the discovered tests, for running a subset (ctest -L unit -LE slow, -L e2e).
# CTest reads this file after the discovered list, which names every test in
# ref2zem_tests_TESTS.
#   e2e   the suites that run the built program as a process (e2e_test.cpp, faults_test.cpp,
#         interrupt_races_test.cpp, terminal_test.cpp); a new such suite goes in this list
#   unit  every other test of the test program
#   slow  the cross-checks that take seconds under the sanitizers
set(ref2zem_e2e_suites
    "EndToEnd|StartFailure|BrokenPipe|DiskFull|EnormousLine|FileSizeLimit|FullDisk"
    "|Interrupt[A-Z][A-Za-z]*|LineBeyondTheMemory|RemovedCurrentFolder|WriteFailureBeforeAReport"
    "|Terminal")
string(CONCAT ref2zem_e2e_suites ${ref2zem_e2e_suites})
set(ref2zem_slow_tests
    "ReadCellValuesCrossCheck.TakesEachNumberAsConvertNumberDoes"
    "|ReadCellValuesCrossCheck.ListsOfDigitsAndPointsReadAsConvertNumberReadsEachToken"
    "|OnePassCounts.EveryHundredthAgreesWithTheGeneralWay"
    "|FlatWrite.ProgramLayoutsAgreeWithTheReference|FlatWrite.RandomListsWalkAsTheReferenceWrites"
    "|RenderSqueezedTextCross.AgreesWithRenderingThenSqueezing")
string(CONCAT ref2zem_slow_tests ${ref2zem_slow_tests})
foreach(ref2zem_test IN LISTS ref2zem_tests_TESTS)
  if(ref2zem_test MATCHES "^([A-Za-z0-9_]+/)?(${ref2zem_e2e_suites})\\.")
    set(ref2zem_labels e2e)
  else()
    set(ref2zem_labels unit)
  endif()
  if(ref2zem_test MATCHES "^(${ref2zem_slow_tests})$")
    list(APPEND ref2zem_labels slow)
  endif()
  set_tests_properties("${ref2zem_test}" PROPERTIES LABELS "${ref2zem_labels}")
endforeach()
