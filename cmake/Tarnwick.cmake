# One static library per subsystem folder: every .cpp of the folder except the program files.
function(tarnwick_library name)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;LINKS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "/${ex}$")
  endforeach()
  if(NOT sources MATCHES "\\.cpp")
    # A folder with nothing compiled yet still gives a library others can link. Written only when
    # its text changes, so that configuring again relinks nothing.
    file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp CONTENT "// no sources yet\n")
    list(APPEND sources ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LINKS})
endfunction()

# One test program per test folder: every .cpp of the folder plus the shared test main. PROPERTIES
# are further test properties for every test of the program (a RESOURCE_LOCK, say).
function(tarnwick_test name)
  cmake_parse_arguments(ARG "" "" "LINKS;PROPERTIES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE tarnwick_testmain ${ARG_LINKS} GTest::gtest GTest::gmock)
  if("tarnwick_client" IN_LIST ARG_LINKS)
    target_link_libraries(${name} PRIVATE tarnwick_mailpage_teststart)
  endif()
  # The build and source folders reach the tests compiled into the test main (TestSupport);
  # one environment entry only, as the discovered tests' property list takes no nested list.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${ARG_PROPERTIES})
endfunction()
