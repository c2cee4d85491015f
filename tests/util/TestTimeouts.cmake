# Read by ctest after the list of the util tests: a test that would hang on the fault it shows
# fails in its own time instead of the whole run's.
set_tests_properties(zQSort.ARangeEndingAtTheTopOfTheIntRangeSorts PROPERTIES TIMEOUT 60)
