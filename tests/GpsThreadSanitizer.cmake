# The GPS receiver's tests under ThreadSanitizer: the receiver, its serial port and dialogs and
# the few platform services they call, compiled on their own.
set(_src ${KORVANE_SRC})
add_library(kv_gps_tsan STATIC
  ${_src}/geo/Nmea.cpp ${_src}/geo/GpsReport.cpp ${_src}/geo/Gps.cpp ${_src}/geo/GpsDialog.cpp ${_src}/geo/GoToDialog.cpp
  ${_src}/platform/SerialPort.cpp ${_src}/platform/Messages.cpp
  ${_src}/platform/DialogRunner.cpp ${_src}/platform/FrameLink.cpp
  ${_src}/platform/AppGlobals.cpp ${_src}/platform/TitleFit.cpp
  ${_src}/platform/Settings.cpp)
target_include_directories(kv_gps_tsan PUBLIC ${KORVANE_SRC})
target_link_libraries(kv_gps_tsan PUBLIC Qt6::Widgets Qt6::PrintSupport)

set(KORVANE_TESTDATA_DIR "${CMAKE_SOURCE_DIR}/../shared/testdata" CACHE PATH
    "Folder of the real test data (skipped when absent)")
set(_tests ${CMAKE_SOURCE_DIR}/tests)
add_executable(gps_tsan_tests ${_tests}/geo/nmea_test.cpp ${_tests}/geo/gps_test.cpp
  ${_tests}/support/qt_main.cpp)
target_include_directories(gps_tsan_tests PRIVATE ${_tests})
target_link_libraries(gps_tsan_tests PRIVATE kv_gps_tsan util GTest::gtest)
target_compile_definitions(gps_tsan_tests PRIVATE KORVANE_TESTDATA="${KORVANE_TESTDATA_DIR}")
gtest_discover_tests(gps_tsan_tests DISCOVERY_MODE PRE_TEST
  PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TSAN_OPTIONS=halt_on_error=1")
